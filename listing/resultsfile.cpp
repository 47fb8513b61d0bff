#include "listing/resultsfile.h"

#include "platform/error.h"
#include "platform/names.h"
#include "platform/savefile.h"
#include "texts/texts.h"

namespace tabulo::listing {

namespace {

qsizetype fileNameStart(const QString &path)
{
    for (qsizetype i = path.size(); i > 0; --i) {
        if (platform::isPathSeparator(path[i - 1]))
            return i;
    }
    return 0;
}

} // namespace

QString withTxt(const QString &path)
{
    if (QStringView(path).sliced(fileNameStart(path)).contains(u".txt", Qt::CaseInsensitive))
        return path;
    return path + QLatin1String(".txt");
}

void checkFileName(const QString &target)
{
    // Every such character lies in the BMP, so one UTF-16 unit at a time will do.
    for (const QChar c : QStringView(target).sliced(fileNameStart(target))) {
        if (platform::breaksDisplay(c.unicode()))
            throw platform::Error(texts::cannotCreateFile(target));
    }
}

void writeResultsFile(const QString &target, const QByteArray &bytes, bool namedTemporary)
{
    checkFileName(target);
    platform::saveFile(target, bytes, namedTemporary);
}

} // namespace tabulo::listing
