// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/filesystem.h"

#include "core/error.h"
#include "core/masks.h"
#include "core/names.h"

namespace tabulo::platform {

NameList listFiles(const QString &dir, const QStringList &patterns, const std::function<bool(std::size_t)> &going)
{
    const bool all = core::matchesEveryName(patterns);
    NameList names;
    bool stopped = false;
    eachEntry(dir, EntryKind::File, [&](QByteArrayView native) {
        if ((all || core::matchesMask(core::fromNative(native), patterns)) && !names.append(native))
            return false; // the list is full
        if (going && !going(names.size())) {
            stopped = true;
            return false;
        }
        return true;
    });
    if (stopped)
        return {};
    names.sort();
    return names;
}

bool holdsMoreThan(const QString &folder, int limit)
{
    int seen = 0;
    try {
        eachEntry(folder, EntryKind::Any, [&](QByteArrayView) { return ++seen <= limit; });
    } catch (const core::Error &) {
        return true; // a folder that breaks off is no place to start in
    }
    return seen > limit;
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

} // namespace tabulo::platform
