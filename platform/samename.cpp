// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/samename.h"

namespace tabulo::platform {

bool isUnder(QStringView path, QStringView folder)
{
    if (sameFileName(path, folder))
        return true;
    if (folder.isEmpty())
        return false;
    // "/" is the one folder that already ends with its separator.
    const qsizetype cut = folder.endsWith(u'/') ? folder.size() : folder.size() + 1;
    return path.size() > cut && (folder.endsWith(u'/') || path[folder.size()] == u'/')
        && sameFileName(path.first(folder.size()), folder);
}

} // namespace tabulo::platform
