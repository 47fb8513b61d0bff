#include "platform/folderwatcher.h"

#include "platform/filesystem.h"

#ifdef Q_OS_LINUX
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>
#else
#include <QFileInfo>
#include <QFileSystemWatcher>
#endif

namespace tabulo::platform {

FolderWatcher::FolderWatcher(QObject *parent)
    : QObject(parent)
{
    m_delay.setSingleShot(true);
    m_delay.setInterval(50);
    connect(&m_delay, &QTimer::timeout, this, &FolderWatcher::report);
#ifdef Q_OS_LINUX
    // Our own inotify rather than QFileSystemWatcher: it takes the folder's
    // bytes as they are and names each changed entry, so a change can be
    // handled by name.
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd >= 0) {
        m_notifier = new QSocketNotifier(qintptr(m_fd), QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &FolderWatcher::readEvents);
    }
#else
    m_fallback = new QFileSystemWatcher(this);
    connect(m_fallback, &QFileSystemWatcher::directoryChanged, this, [this] {
        m_whole = true;
        if (!m_delay.isActive())
            m_delay.start();
    });
#endif
}

FolderWatcher::~FolderWatcher()
{
#ifdef Q_OS_LINUX
    if (m_fd >= 0)
        ::close(m_fd);
#endif
}

void FolderWatcher::watch(const QString &folder)
{
#ifdef Q_OS_LINUX
    if (folder == m_folder && (m_wd >= 0 || folder.isEmpty()))
        return;
    if (m_wd >= 0)
        ::inotify_rm_watch(m_fd, m_wd);
    m_wd = -1;
    if (m_fd >= 0 && !folder.isEmpty()) {
        m_wd = ::inotify_add_watch(m_fd, fs::toNative(folder).constData(),
                                   IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF
                                       | IN_MOVE_SELF | IN_ONLYDIR);
    }
#else
    if (folder == m_folder && (m_fallback->directories().size() == 1 || folder.isEmpty()))
        return;
    if (!m_fallback->directories().isEmpty())
        m_fallback->removePaths(m_fallback->directories());
    // A folder we may not read cannot be watched; asking only makes noise.
    const QFileInfo info(folder);
    if (!folder.isEmpty() && info.isDir() && info.isReadable() && info.isExecutable())
        m_fallback->addPath(folder);
#endif
    if (folder != m_folder) {
        // What was gathered belongs to the old folder.
        m_names.clear();
        m_whole = false;
        m_delay.stop();
    }
    m_folder = folder;
}

void FolderWatcher::readEvents()
{
#ifdef Q_OS_LINUX
    alignas(inotify_event) char buffer[16 * 1024];
    bool any = false;
    for (;;) {
        const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
        if (got <= 0)
            break; // EAGAIN: all read
        for (ssize_t at = 0; at < got;) {
            inotify_event event;
            std::memcpy(&event, buffer + at, sizeof event);
            const char *name = buffer + at + sizeof event;
            at += ssize_t(sizeof event + event.len);
            if (event.mask & IN_Q_OVERFLOW) {
                m_whole = any = true;
                continue;
            }
            if (event.wd != m_wd || m_wd < 0)
                continue; // a folder watched before
            if (event.mask & IN_IGNORED)
                m_wd = -1; // the watch is gone with its folder
            if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) {
                m_whole = any = true;
            } else if (event.len > 0) {
                m_names.insert(QByteArray(name, qsizetype(::strnlen(name, event.len))));
                any = true;
            }
        }
    }
    if (any && !m_delay.isActive())
        m_delay.start();
#endif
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
