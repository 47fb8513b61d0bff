// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/folderwatcher_p.h"

#include "platform/filesystem.h"
#include "platform/winpath.h"

#include <QFileSystemWatcher>
#include <QThread>

#include <chrono>
#include <future>
#include <mutex>

namespace tabulo::platform {

namespace {

// Where a watch's thread hands what it sees: to the watcher once it has
// taken the watch, kept until then.
struct ChangeSink
{
    std::mutex lock;
    std::function<void(bool stands)> to;
    bool pending = false; // a change seen before the watch was taken
    bool stands = true;   // the folder still watched
};

// Qt's watcher, which tells only that something in the folder changed, on
// a thread of its own: its start looks at the folder and starts the
// system's change notification, its end closes that, and on a share that
// does not answer each may wait. Its own waiting thread looks at the
// folder after each change, and a removable drive's watch it lets go of
// when the drive is to be taken out: all off the window's thread.
class WatchThread final : public QThread
{
public:
    WatchThread(QString folder, std::shared_ptr<ChangeSink> sink)
        : m_folder(std::move(folder))
        , m_sink(std::move(sink))
    {
    }

    // Whether the system gave the watch, once its start is over.
    std::future<bool> started() { return m_started.get_future(); }

protected:
    void run() override
    {
        QFileSystemWatcher watcher;
        QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, &watcher, [&watcher, sink = m_sink] {
            const bool stands = !watcher.directories().isEmpty();
            const std::lock_guard<std::mutex> hold(sink->lock);
            sink->stands = sink->stands && stands;
            if (sink->to)
                sink->to(sink->stands);
            else
                sink->pending = true;
        });
        bool given = false;
        {
            const win::NoErrorBoxes quiet;
            given = watcher.addPath(m_folder);
        }
        m_started.set_value(given);
        if (given)
            exec();
    }

private:
    const QString m_folder;
    const std::shared_ptr<ChangeSink> m_sink;
    std::promise<bool> m_started;
};

class ThreadWatch final : public SystemWatch
{
public:
    ThreadWatch(std::shared_ptr<ChangeSink> itsSink, std::unique_ptr<WatchThread> thread)
        : sink(std::move(itsSink))
        , m_thread(std::move(thread))
    {
    }
    // Where the handle is closed: this thread waits for it.
    ~ThreadWatch() override
    {
        m_thread->quit();
        m_thread->wait();
    }
    ThreadWatch(const ThreadWatch &) = delete;
    ThreadWatch &operator=(const ThreadWatch &) = delete;

    const std::shared_ptr<ChangeSink> sink;

private:
    std::unique_ptr<WatchThread> m_thread;
};

} // namespace

class QtWatch final : public FolderWatchBackend
{
public:
    explicit QtWatch(FolderWatcher *owner)
        : m_owner(owner)
    {
    }

    ~QtWatch() override { take(nullptr); }

    QtWatch(const QtWatch &) = delete;
    QtWatch &operator=(const QtWatch &) = delete;

    bool stands() const override { return m_watch && m_standing; }

    void take(std::shared_ptr<SystemWatch> watch) override
    {
        letGo(release());
        m_watch = std::static_pointer_cast<ThreadWatch>(std::move(watch));
        if (!m_watch)
            return;
        m_standing = true;
        const quint64 taken = ++m_taken;
        bool pending = false;
        {
            const std::lock_guard<std::mutex> hold(m_watch->sink->lock);
            // Called on the watch's thread; the watcher is there as long as
            // it is set.
            m_watch->sink->to = [this, taken](bool stands) {
                QMetaObject::invokeMethod(
                    m_owner,
                    [this, taken, stands] {
                        if (taken != m_taken)
                            return; // a watch let go meanwhile
                        m_standing = m_standing && stands;
                        noteWhole(m_owner);
                    },
                    Qt::QueuedConnection);
            };
            pending = std::exchange(m_watch->sink->pending, false);
            m_standing = m_watch->sink->stands;
        }
        if (pending)
            noteWhole(m_owner);
    }

    // The handle closed before this returns, also on a share that is slow
    // to answer: a command of the shell's may be about to remove the folder.
    void drop() override { release().reset(); }

private:
    // The watch had, which hands nothing on any more.
    std::shared_ptr<ThreadWatch> release()
    {
        ++m_taken;
        if (m_watch) {
            const std::lock_guard<std::mutex> hold(m_watch->sink->lock);
            m_watch->sink->to = nullptr;
        }
        return std::exchange(m_watch, nullptr);
    }

    FolderWatcher *m_owner;
    std::shared_ptr<ThreadWatch> m_watch;
    bool m_standing = false;
    quint64 m_taken = 0; // the watches taken, so that a late change of one let go goes nowhere
};

// A drive without a medium is no folder to watch; the disk's own check
// answers at once and raises no box asking for a disk. Refused when the
// system gives no watch of a folder that is there, or no thread for it.
WatchStart FolderWatchBackend::begin(const QString &folder)
{
    WatchStart start;
    if (!isExistingFolder(folder))
        return start;
    auto sink = std::make_shared<ChangeSink>();
    auto thread = std::make_unique<WatchThread>(folder, sink);
    std::future<bool> given = thread->started();
    thread->start();
    // A thread that could not start ends without a word.
    while (given.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        if (thread->isFinished()) {
            start.refused = true;
            return start;
        }
    }
    if (!given.get()) {
        thread->wait();
        start.refused = true;
        return start;
    }
    start.watch = std::make_shared<ThreadWatch>(std::move(sink), std::move(thread));
    start.watch->folder = folder;
    return start;
}

// The system's own watch of a share reports the server's changes too.
bool FolderWatchBackend::seesEveryChange(const QString &)
{
    return true;
}

std::unique_ptr<FolderWatchBackend> FolderWatchBackend::make(FolderWatcher *owner)
{
    return std::make_unique<QtWatch>(owner);
}

} // namespace tabulo::platform
