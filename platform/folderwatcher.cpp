// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/folderwatcher.h"

#include "platform/background.h"
#include "platform/filesystem.h"
#include "platform/folderwatcher_p.h"

#include <QCoreApplication>

#include <mutex>

namespace tabulo::platform {

namespace {

std::mutex hookLock;
std::function<void(const QString &)> &beforeBegin()
{
    static std::function<void(const QString &)> hook;
    return hook;
}

// Asks for the watch, on the look's thread.
WatchStart beginWatch(const QString &folder)
{
    std::function<void(const QString &)> hook;
    {
        const std::lock_guard<std::mutex> hold(hookLock);
        hook = beforeBegin();
    }
    if (hook)
        hook(folder);
    return FolderWatchBackend::begin(folder);
}

} // namespace

// What a look off the watcher's thread gave. A copy that goes with the
// watch still in it (the future keeps one until its watcher is deleted, on
// the watcher's thread) lets go of it off that thread.
struct FolderWatcher::Seen
{
    Seen() = default;
    Seen(const Seen &) = default;
    Seen(Seen &&) = default;
    Seen &operator=(const Seen &) = default;
    Seen &operator=(Seen &&) = default;
    ~Seen() { letGo(std::move(begun.watch)); }

    mutable WatchStart begun;
    bool seesAll = true;
    QByteArray stamp;
};

void letGo(std::shared_ptr<SystemWatch> watch)
{
    // No pool once the application has gone.
    if (!watch || !QCoreApplication::instance())
        return;
    const Look look(watch->folder);
    readInBackground(look, [watch = std::move(watch)]() mutable { watch.reset(); });
}

void setBeforeWatchBegins(std::function<void(const QString &)> hook)
{
    const std::lock_guard<std::mutex> hold(hookLock);
    beforeBegin() = std::move(hook);
}

FolderWatcher::FolderWatcher(QObject *parent)
    : QObject(parent)
{
    setUpTimers();
    m_backend = FolderWatchBackend::make(this);
}

FolderWatcher::~FolderWatcher() = default;

void FolderWatcher::setUpTimers()
{
    m_delay.setSingleShot(true);
    m_delay.setInterval(50);
    connect(&m_delay, &QTimer::timeout, this, &FolderWatcher::report);
    m_poll.setInterval(2000);
    connect(&m_poll, &QTimer::timeout, this, &FolderWatcher::lookAgain);
}

void FolderWatcher::noteName(const QByteArray &name)
{
    m_names.insert(name);
    if (!m_delay.isActive())
        m_delay.start();
}

void FolderWatcher::noteWhole()
{
    m_whole = true;
    if (!m_delay.isActive())
        m_delay.start();
}

void FolderWatcher::switchTo(const QString &folder)
{
    if (folder != m_folder) {
        m_names.clear();
        m_whole = false;
        m_delay.stop();
    }
    m_folder = folder;
}

void FolderWatcher::watch(const QString &folder)
{
    const bool same = folder == m_folder;
    if (same && (m_poll.isActive() || m_looking))
        return;
    switchTo(folder);
    m_poll.stop();
    ++m_looks;
    // The watch of the same folder stays while it stands; any other is let
    // go now, so that nothing of the old folder is taken for the new one's.
    if (!same || !m_backend->stands())
        m_backend->take(nullptr);
    if (folder.isEmpty()) {
        m_looking = false;
        m_seesAll = true;
        return;
    }
    lookAt(true, [this](const Seen &got) {
        m_seesAll = got.seesAll;
        m_looked = got.stamp;
        if (got.begun.refused || !m_seesAll)
            m_poll.start();
        Q_EMIT started(got.stamp);
    });
}

void FolderWatcher::stopNow()
{
    m_backend->drop();
    watch(QString());
}

void FolderWatcher::lookAgain()
{
    if (m_looking)
        return; // the last look has not answered yet
    lookAt(false, [this](const Seen &got) {
        if (!got.begun.refused && m_seesAll)
            m_poll.stop();
        if (got.stamp == m_looked)
            return;
        m_looked = got.stamp;
        noteWhole();
    });
}

void FolderWatcher::lookAt(bool remote, std::function<void(const Seen &)> done)
{
    // Every look at the folder and the watch's own start run off this
    // thread: a server that does not answer would keep this thread with
    // it. A look that comes too late lets go of the watch it began.
    m_looking = true;
    const quint64 look = m_looks;
    const bool keep = m_backend->stands();
    inBackground<Seen>(
        this, Look(m_folder, lookKey("watch", this)),
        [folder = m_folder, keep, remote] {
            Seen got;
            if (remote)
                got.seesAll = FolderWatchBackend::seesEveryChange(folder);
            if (!keep)
                got.begun = beginWatch(folder);
            // The stamp after the watch: what changes later, the watch sees.
            got.stamp = folderStamp(folder);
            return got;
        },
        [this, look, keep, done = std::move(done)](const Seen &got) {
            if (look != m_looks) {
                letGo(std::move(got.begun.watch));
                return;
            }
            m_looking = false;
            if (!keep)
                m_backend->take(std::move(got.begun.watch));
            done(got);
        },
        [this, look] { lookNotMade(look); });
}

void FolderWatcher::lookNotMade(quint64 look)
{
    // Its disk kept too many others waiting: the folder is looked at again
    // when it is watched again or polled. A look of its own made now would
    // push another out of the same queue.
    if (look == m_looks)
        m_looking = false;
}

void FolderWatcher::report()
{
    const QList<QByteArray> names(m_names.begin(), m_names.end());
    const bool whole = m_whole;
    m_names.clear();
    m_whole = false;
    Q_EMIT changed(names, whole);
}

} // namespace tabulo::platform
