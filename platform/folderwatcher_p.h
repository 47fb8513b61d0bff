// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/folderwatcher.h"

#include <functional>
#include <memory>

namespace tabulo::platform {

// The system's watch of one folder, begun on any thread. It lets go of
// what it holds when it goes, which on a server that does not answer may
// wait: it is let go off the watcher's thread (letGo).
class SystemWatch
{
public:
    virtual ~SystemWatch() = default;

    QString folder; // its disk's looks let go of it
};

// What asking the system for a watch gave.
struct WatchStart
{
    std::shared_ptr<SystemWatch> watch; // none: the folder is not there or may not be read
    bool refused = false; // the system had no watch to give now
};

// The system's own watch behind a FolderWatcher, one for each platform; it
// hands what it sees to the watcher's noteName and noteWhole.
class FolderWatchBackend
{
public:
    virtual ~FolderWatchBackend() = default;

    // Asks the system for a watch of folder. It looks at the disk, so it
    // runs off the watcher's thread; what the watch sees before it is
    // taken is kept for the watcher.
    static WatchStart begin(const QString &folder);
    // Whether the watch had still stands (its folder not gone).
    virtual bool stands() const = 0;
    // Takes watch (of begin, on the watcher's thread; null: none) in place
    // of the one had, which is let go off this thread.
    virtual void take(std::shared_ptr<SystemWatch> watch) = 0;
    // Lets go of the watch had before it returns.
    virtual void drop() = 0;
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

// Lets go of watch on a thread of the looks' pool.
void letGo(std::shared_ptr<SystemWatch> watch);

// For the tests: called on the thread of the start, with the folder, just
// before the system is asked for its watch (null: nothing).
void setBeforeWatchBegins(std::function<void(const QString &)> hook);

} // namespace tabulo::platform
