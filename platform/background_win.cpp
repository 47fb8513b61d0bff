// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/background_p.h"

#include <QDir>

namespace tabulo::platform {

QString diskOf(const QString &path)
{
    if (path.isEmpty())
        return {};
    QString at = QDir::fromNativeSeparators(path);
    if (at.startsWith(u"//?/UNC/", Qt::CaseInsensitive))
        at = QStringLiteral("//") + at.mid(8);
    else if (at.startsWith(u"//?/") || at.startsWith(u"//./"))
        at = at.mid(4);
    // A drive, relative ones included ("D:folder").
    if (at.size() >= 2 && at[1] == u':' && at[0].isLetter())
        return at.left(2).toUpper();
    // A share: its server and its name.
    if (at.startsWith(u"//")) {
        const qsizetype server = at.indexOf(u'/', 2);
        const qsizetype share = server < 0 ? -1 : at.indexOf(u'/', server + 1);
        return (share < 0 ? at : at.left(share)).toLower();
    }
    // Relative to the current folder, which the process keeps in memory.
    const QString current = QDir::currentPath();
    return current.size() >= 2 && current != at ? diskOf(current) : QString();
}

} // namespace tabulo::platform
