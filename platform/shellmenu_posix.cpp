// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/shellmenu.h"

namespace tabulo::platform {

ShellMenu showShellMenu(QWidget *, const QString &, const QPoint &)
{
    return ShellMenu::None;
}

QStringList shellMenuVerbs(const QString &)
{
    return {};
}

} // namespace tabulo::platform
