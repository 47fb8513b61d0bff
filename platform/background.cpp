// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/background.h"
#include "platform/background_p.h"

#include "platform/process.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <algorithm>

namespace tabulo::platform {

LookLanes::LookLanes(int perDisk, int waiting)
    : m_perDisk(std::max(perDisk, 1))
    , m_waiting(std::max(waiting, 1))
{
}

bool LookLanes::take(const QString &disk, const QString &key, Read &read, std::vector<Read> &dropped)
{
    const std::lock_guard<std::mutex> hold(m_lock);
    if (!key.isEmpty()) {
        for (Lane &lane : m_lanes) {
            const auto same = std::find_if(lane.waiting.begin(), lane.waiting.end(),
                                           [&key](const Waiting &w) { return w.key == key; });
            if (same != lane.waiting.end()) {
                dropped.push_back(std::move(same->read));
                lane.waiting.erase(same);
                break; // there is never more than one
            }
        }
    }
    Lane &lane = m_lanes[disk];
    if (lane.running < m_perDisk) {
        ++lane.running;
        return true;
    }
    lane.waiting.push_back({key, std::move(read)});
    if (int(lane.waiting.size()) > m_waiting) {
        dropped.push_back(std::move(lane.waiting.front().read));
        lane.waiting.pop_front();
    }
    return false;
}

LookLanes::Read LookLanes::next(const QString &disk)
{
    const std::lock_guard<std::mutex> hold(m_lock);
    const auto lane = m_lanes.find(disk);
    if (lane == m_lanes.end())
        return {};
    if (!lane->waiting.empty()) {
        Read read = std::move(lane->waiting.front().read);
        lane->waiting.pop_front();
        return read;
    }
    if (--lane->running <= 0)
        m_lanes.erase(lane);
    return {};
}

bool LookLanes::wait(const QString &disk, Read &read)
{
    const std::lock_guard<std::mutex> hold(m_lock);
    const auto lane = m_lanes.find(disk);
    if (lane == m_lanes.end() || lane->running <= 1)
        return false;
    --lane->running;
    lane->waiting.push_front({QString(), std::move(read)});
    return true;
}

int LookLanes::running(const QString &disk) const
{
    const std::lock_guard<std::mutex> hold(m_lock);
    const auto lane = m_lanes.constFind(disk);
    return lane == m_lanes.cend() ? 0 : lane->running;
}

int LookLanes::waiting(const QString &disk) const
{
    const std::lock_guard<std::mutex> hold(m_lock);
    const auto lane = m_lanes.constFind(disk);
    return lane == m_lanes.cend() ? 0 : int(lane->waiting.size());
}

namespace {

struct Pool
{
    QThreadPool *threads;
    LookLanes *lanes;
};

// Qt's global pool, with the lanes of its looks. A forked child has none of
// its parent's threads, which the global pool and the lanes still count as
// their own: it gets a pool and lanes of its own.
Pool pool()
{
    static const qint64 parent = QCoreApplication::applicationPid();
    static LookLanes *lanes = new LookLanes;
    static Pool child{nullptr, nullptr};
    if (QCoreApplication::applicationPid() == parent)
        return {QThreadPool::globalInstance(), lanes};
    if (!child.threads)
        child = {new QThreadPool, new LookLanes};
    return child;
}

// Runs read, then every look at disk that waits for it, on this thread of
// the pool; a thread stuck on a disk that does not answer holds no more
// than its own look.
void runOn(LookLanes *lanes, const QString &disk, LookLanes::Read read)
{
    while (read) {
        read();
        read = {}; // what it holds goes before the next one starts
        read = lanes->next(disk);
    }
}

// No look waits in Qt's queue behind one stuck in the kernel; the lanes
// keep the growth to a few threads a disk.
void startThread(QThreadPool *threads, std::function<void()> run)
{
    if (threads->activeThreadCount() >= threads->maxThreadCount())
        threads->setMaxThreadCount(threads->activeThreadCount() + 1);
    threads->start(std::move(run));
}

void startOn(const Pool &to, const QString &disk, LookLanes::Read read)
{
    // Qt ends the program when a thread it starts finds no descriptor left.
    // The look then waits for a thread of its disk, so that a disk that keeps
    // its looks never keeps the caller's thread; where no other look runs
    // there, the disk keeps none, and the look is made here.
    if (!threadCanStart()) {
        if (to.lanes->wait(disk, read))
            return;
        read();
        read = {};
        if (LookLanes::Read next = to.lanes->next(disk))
            startOn(to, disk, std::move(next));
        return;
    }
    startThread(to.threads, [lanes = to.lanes, disk, read = std::move(read)]() mutable {
        runOn(lanes, disk, std::move(read));
    });
}

// The lane of a look: its one disk, or all of them.
QString laneOf(const QStringList &paths)
{
    QStringList disks;
    for (const QString &path : paths) {
        const QString disk = diskOf(path);
        if (!disks.contains(disk))
            disks << disk;
    }
    if (disks.size() == 1)
        return disks.front();
    disks.sort();
    return disks.join(u'\n');
}

// Puts read in its lane: started at once, made on this very thread of the
// pool (here), or left to wait.
void take(const Pool &to, const QString &lane, const QString &key, LookLanes::Read read, bool here)
{
    std::vector<LookLanes::Read> dropped;
    const bool now = to.lanes->take(lane, key, read, dropped);
    // Those pushed out end now, not once the look that came in has.
    dropped.clear();
    if (!now)
        return;
    if (here)
        runOn(to.lanes, lane, std::move(read));
    else
        startOn(to, lane, std::move(read));
}

} // namespace

void readInBackground(const Look &look, std::function<void()> read)
{
    const Pool to = pool();
    // Telling many paths' disks apart takes a while (the arrows of 2,000
    // siblings, some 20 ms): a thread of the pool does it, which a disk that
    // does not answer never keeps. A look of a key is told here, so that its
    // newer one never comes first.
    if (look.paths.size() > 1 && look.key.isEmpty() && threadCanStart()) {
        startThread(to.threads, [to, paths = look.paths, read = std::move(read)]() mutable {
            take(to, laneOf(paths), {}, std::move(read), true);
        });
        return;
    }
    take(to, laneOf(look.paths), look.key, std::move(read), false);
}

} // namespace tabulo::platform
