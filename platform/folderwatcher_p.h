// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/folderwatcher.h"

#include <memory>

namespace tabulo::platform {

// The system's own watch behind a FolderWatcher, one for each platform; it
// hands what it sees to the watcher's noteName and noteWhole.
class FolderWatchBackend
{
public:
    virtual ~FolderWatchBackend() = default;

    // Watches folder (same: the one watched so far; empty: none); false
    // when the system has no watch to give now.
    virtual bool watch(const QString &folder, bool same) = 0;
    // Whether the watch sees every change of folder; not where the entries
    // change out of this system's sight (on a server). It needs no watch,
    // so that it may run on any thread, also after the watcher has gone.
    static bool seesEveryChange(const QString &folder);

    // This platform's.
    static std::unique_ptr<FolderWatchBackend> make(FolderWatcher *owner);

protected:
    static void noteName(FolderWatcher *owner, const QByteArray &name) { owner->noteName(name); }
    static void noteWhole(FolderWatcher *owner) { owner->noteWhole(); }
};

} // namespace tabulo::platform
