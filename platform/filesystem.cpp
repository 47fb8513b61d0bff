#include "platform/filesystem.h"

#include "platform/masks.h"
#include "platform/names.h"

#include <QDir>

namespace tabulo::platform {

NameList listFiles(const QString &dir, const QStringList &patterns, const std::function<void()> &onMany,
                   std::size_t manyAfter)
{
    const bool all = matchesEveryName(patterns);
    NameList names;
    eachEntry(dir, EntryKind::File, [&](QByteArrayView native) {
        if (!all && !matchesMask(fromNative(native), patterns))
            return true;
        if (!names.append(native))
            return false; // the list is full
        if (names.size() == manyAfter + 1 && onMany)
            onMany();
        return true;
    });
    names.sort();
    return names;
}

std::vector<QByteArray> listFolders(const QString &dir)
{
    std::vector<QByteArray> out;
    eachEntry(dir, EntryKind::Folder, [&](QByteArrayView native) {
        out.emplace_back(native.toByteArray());
        return true;
    });
    return out;
}

QString joinPath(const QString &dir, const QString &name)
{
    if (dir.endsWith(u'/') || dir.endsWith(QDir::separator()))
        return dir + name;
    return dir + QDir::separator() + name;
}

} // namespace tabulo::platform
