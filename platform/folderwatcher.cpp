// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/folderwatcher.h"

#include "platform/background.h"
#include "platform/filesystem.h"
#include "platform/folderwatcher_p.h"

namespace tabulo::platform {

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
    const quint64 look = ++m_looks;
    if (folder.isEmpty()) {
        m_looking = false;
        m_backend->watch(folder, same);
        m_seesAll = true;
        return;
    }
    // Every look at the folder runs off this thread, the watch only once
    // the folder has answered: a server that does not answer would keep
    // this thread with it. A look that comes too late goes nowhere.
    m_looking = true;
    inBackground<bool>(
        this, Look(folder, lookKey("watch", this)), [folder] { return FolderWatchBackend::seesEveryChange(folder); },
        [this, look, folder, same](const bool &seesAll) {
            if (look != m_looks)
                return;
            const bool watched = m_backend->watch(folder, same);
            m_seesAll = seesAll;
            // The stamp after the watch: what changes later, the watch sees.
            inBackground<QByteArray>(
                this, Look(folder, lookKey("watch", this)), [folder] { return folderStamp(folder); },
                [this, look, watched](const QByteArray &stamp) {
                    if (look != m_looks)
                        return;
                    m_looking = false;
                    m_looked = stamp;
                    if (!watched || !m_seesAll)
                        m_poll.start();
                    Q_EMIT started(stamp);
                },
                [this, look] { lookNotMade(look); });
        },
        [this, look] { lookNotMade(look); });
}

void FolderWatcher::lookAgain()
{
    if (m_looking)
        return; // the last look has not answered yet
    // The watch first, so that nothing made between the look and it is missed.
    if (m_backend->watch(m_folder, true) && m_seesAll)
        m_poll.stop();
    m_looking = true;
    const quint64 look = m_looks;
    inBackground<QByteArray>(
        this, Look(m_folder, lookKey("watch", this)), [folder = m_folder] { return folderStamp(folder); },
        [this, look](const QByteArray &seen) {
            if (look != m_looks)
                return;
            m_looking = false;
            if (seen == m_looked)
                return;
            m_looked = seen;
            noteWhole();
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
