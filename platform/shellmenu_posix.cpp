// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/shellmenu.h"

namespace tabulo::platform {

// There is no shell menu to show here, so callers get None and verbs are neither listed nor kept.
ShellMenu showShellMenu(QWidget *, const QString &, const QPoint &, const std::function<void()> &)
{
    return ShellMenu::None;
}

QStringList shellMenuVerbs(const QString &)
{
    return {};
}

void chooseShellMenuVerb(const QString &) {}

} // namespace tabulo::platform
