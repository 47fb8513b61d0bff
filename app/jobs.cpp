// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/jobs.h"

#include "platform/process.h"
#include "platform/taskprogress.h"

#include <QApplication>
#include <QKeyEvent>
#include <QProgressBar>
#include <QThreadPool>
#include <QWidget>

#include <algorithm>

namespace tabulo {

namespace {

QThreadPool &workers()
{
    // Never destroyed, unlike Qt's global pool, whose end waits for every
    // thread (see afterEventLoop). Its threads stay once made, so that a run started where
    // memory is short needs no new one.
    static QThreadPool *const pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(std::max(4, QThread::idealThreadCount()));
        p->setExpiryTimeout(-1);
        return p;
    }();
    return *pool;
}

} // namespace

void runOffThread(std::function<void()> work)
{
    workers().start(std::move(work));
}

int afterEventLoop(int status)
{
    // The file list's and the tree's reads run in Qt's global pool.
    if (workers().activeThreadCount() > 0 || QThreadPool::globalInstance()->activeThreadCount() > 0)
        platform::endProcessNow(status);
    return status;
}

Jobs::Jobs(QWidget *window, QProgressBar *bar)
    : QObject(window)
    , m_window(window)
    , m_bar(bar)
    , m_taskbar(std::make_unique<platform::TaskProgress>(window))
{
    m_bar->hide();
    // The first thread, made while the window is: see workers().
    runOffThread([] {});
}

Jobs::~Jobs()
{
    if (running())
        qApp->removeEventFilter(this);
}

void Jobs::begin(const void *key, std::function<void()> stop, Hold hold)
{
    end(key);
    const bool first = m_jobs.empty();
    const bool wasHolding = holding();
    m_jobs.push_back({key, std::move(stop), hold});
    if (first) {
        // Before the window's children see the key.
        qApp->installEventFilter(this);
    }
    show();
    if (!wasHolding && holding())
        emit holdingChanged(true);
}

void Jobs::progress(const void *key, qint64 done, qint64 total)
{
    const auto it = std::find_if(m_jobs.begin(), m_jobs.end(), [key](const Job &j) { return j.key == key; });
    if (it == m_jobs.end())
        return;
    it->done = done;
    it->total = total;
    show();
}

void Jobs::end(const void *key)
{
    const auto it = std::find_if(m_jobs.begin(), m_jobs.end(), [key](const Job &j) { return j.key == key; });
    if (it == m_jobs.end())
        return;
    const bool wasHolding = holding();
    m_jobs.erase(it);
    if (m_jobs.empty()) {
        qApp->removeEventFilter(this);
        m_bar->hide();
        m_taskbar->hide();
    } else {
        show();
    }
    if (wasHolding && !holding())
        emit holdingChanged(false);
}

bool Jobs::holding() const
{
    return std::any_of(m_jobs.begin(), m_jobs.end(), [](const Job &j) { return j.hold == Hold::Window; });
}

bool Jobs::stoppable() const
{
    return std::all_of(m_jobs.begin(), m_jobs.end(), [](const Job &j) { return bool(j.stop); });
}

void Jobs::stopAll()
{
    // A stop may end its job, and another one's with it.
    std::vector<std::function<void()>> stops;
    for (const Job &j : m_jobs) {
        if (j.stop)
            stops.push_back(j.stop);
    }
    for (const auto &stop : stops)
        stop();
}

void Jobs::show()
{
    // The job that started last is the one the user waits for.
    const Job &job = m_jobs.back();
    if (job.total > 0) {
        // The bar counts in ints; a permille is fine enough for its width.
        m_bar->setRange(0, 1000);
        m_bar->setValue(int(1000 * qBound<qint64>(0, job.done, job.total) / job.total));
    } else {
        m_bar->setRange(0, 0);
    }
    m_bar->show();
    m_taskbar->show(job.done, job.total);
}

bool Jobs::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    auto *widget = qobject_cast<QWidget *>(watched);
    if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier || !widget
        || widget->window() != m_window || !stoppable())
        return false;
    if (event->type() == QEvent::ShortcutOverride) {
        // Taken as a key press, which no editor's own Escape sees first.
        event->accept();
        return true;
    }
    stopAll();
    return true;
}

} // namespace tabulo
