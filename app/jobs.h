// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFuture>
#include <QObject>
#include <QPromise>

#include <functional>
#include <memory>
#include <vector>

class QProgressBar;
class QWidget;

namespace tabulo {

namespace platform {
class TaskProgress;
}

// Runs work on a thread of its own pool, off the user-interface thread.
// Nothing waits for these threads, not even on the way out: one may be
// stuck in the kernel on a dead server (see afterEventLoop).
void runOffThread(std::function<void()> work);

// work(promise) off the user-interface thread; the future it gives takes a
// cancel and reports its progress and results to a QFutureWatcher.
template<typename T, typename Work>
QFuture<T> startWork(Work work)
{
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    runOffThread([promise, work = std::move(work)]() mutable {
        work(*promise);
        promise->finish();
    });
    return future;
}

// What main returns once the event loop is over: status; but where work
// started by runOffThread is still under way (a lookup stuck on a dead
// server, say), the process ends with status at once, waiting for nothing.
int afterEventLoop(int status);

// The jobs under way in one window, each known by a key of its own (the
// object that does it): their progress in the window's bar, on the taskbar
// button or launcher entry, to a screen reader through the bar; Escape in
// the window stops them.
class Jobs : public QObject
{
    Q_OBJECT

public:
    Jobs(QWidget *window, QProgressBar *bar);
    ~Jobs() override;

    // Whether a job keeps the window from starting another one: a run or a
    // save does; a folder's read does not, as the next click replaces it.
    enum class Hold { Window, Nothing };
    // A job starts; stop (empty for one that cannot be stopped) is called
    // by Escape and when the window closes.
    void begin(const void *key, std::function<void()> stop, Hold hold = Hold::Window);
    // done of total; a total of 0: how far is not known.
    void progress(const void *key, qint64 done, qint64 total);
    void end(const void *key);

    bool running() const { return !m_jobs.empty(); }
    // Whether a job that holds the window is under way.
    bool holding() const;
    // Whether every job under way can be stopped.
    bool stoppable() const;
    // Stops every job that can be stopped.
    void stopAll();

Q_SIGNALS:
    // The first job that holds the window began, or the last one ended.
    void holdingChanged(bool holding);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Job
    {
        const void *key;
        std::function<void()> stop;
        Hold hold = Hold::Window;
        qint64 done = 0;
        qint64 total = 0;
    };
    void show();

    QWidget *m_window;
    QProgressBar *m_bar;
    std::unique_ptr<platform::TaskProgress> m_taskbar;
    std::vector<Job> m_jobs;
};

} // namespace tabulo
