// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QString>

#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace tabulo::platform {

// The disk a path is on, as the looks at it share threads: on Linux its
// mount (through the kernel's cache of names alone, so that a path into a
// mount whose server has stopped is told at once; a link followed where the
// cache knows it, or read where its folder is on a disk with no server
// behind it); on Windows its drive or share, from the path alone. Empty
// when nothing can be told.
QString diskOf(const QString &path);

// Which looks at the disk run now and which wait. A disk whose server has
// stopped keeps every look that reached it for good, each on a thread of
// its own: so at most perDisk looks run on one disk at a time, and the next
// waits in the disk's queue until one of them ends, to run on its thread.
// The looks at other disks start at once. Looks that ask for more than one
// disk (the arrows of siblings that are mounts) count as a disk of their
// own, so that none of theirs waits behind the others' dead one. A queue
// holds at most waiting looks, the oldest pushed out first; a new look of
// a key replaces the one of that key still waiting, on whatever disk. A
// look pushed out or replaced is dropped: never run.
class LookLanes
{
public:
    using Read = std::function<void()>;

    static constexpr int LooksPerDisk = 4;
    static constexpr int WaitingPerDisk = 64;

    explicit LookLanes(int perDisk = LooksPerDisk, int waiting = WaitingPerDisk);

    // Takes a look at disk with key (empty: none), read: true when it is to
    // start now, read left to the caller; false when it waits, read taken.
    // What it replaces or pushes out is moved to dropped, for the caller to
    // destroy once this has let go of its lock.
    bool take(const QString &disk, const QString &key, Read &read, std::vector<Read> &dropped);
    // A look at disk ended on its thread: the next one waiting there, for
    // that thread to run, or none, and the disk has one look less running.
    Read next(const QString &disk);
    // A look that start gave back finds no thread to run on: true when it
    // now waits for one of the disk's running threads, read taken; false
    // when no other look runs there, and read is the caller's to make.
    bool wait(const QString &disk, Read &read);

    int running(const QString &disk) const;
    int waiting(const QString &disk) const;

private:
    struct Waiting
    {
        QString key;
        Read read;
    };
    struct Lane
    {
        int running = 0;
        std::deque<Waiting> waiting;
    };

    const int m_perDisk;
    const int m_waiting;
    mutable std::mutex m_lock;
    QHash<QString, Lane> m_lanes;
};

} // namespace tabulo::platform
