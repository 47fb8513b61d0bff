// SPDX-License-Identifier: GPL-3.0-or-later
#include "listing/resultsfile.h"

#include "core/error.h"
#include "core/names.h"
#include "core/paths.h"
#include "platform/savefile.h"
#include "texts/texts.h"

#include <algorithm>

namespace tabulo::listing {

QString withTxt(const QString &path)
{
    if (QStringView(path).sliced(core::fileNameStart(path)).contains(u".txt", Qt::CaseInsensitive))
        return path;
    return path + QLatin1String(".txt");
}

void checkFileName(const QString &target)
{
    const QStringView name = QStringView(target).sliced(core::fileNameStart(target));
    // Every such character lies in the BMP, so one UTF-16 unit at a time will do.
    const bool breaks = std::any_of(name.begin(), name.end(), [](QChar c) { return core::breaksDisplay(c.unicode()); });
    if (breaks || core::isRefusedFileName(name))
        throw core::Error(texts::cannotCreateFile(target));
}

void writeResultsFile(const QString &target, const QByteArray &bytes, bool namedTemporary)
{
    checkFileName(target);
    platform::saveFile(target, bytes, namedTemporary);
}

} // namespace tabulo::listing
