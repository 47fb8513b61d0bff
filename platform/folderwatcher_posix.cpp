// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/folderwatcher_p.h"

#include "core/names.h"
#include "platform/remotefs_p.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tabulo::platform {

// Our own inotify rather than QFileSystemWatcher: it takes the folder's
// bytes as they are and names each changed entry, so a change can be
// handled by name.
class InotifyWatch final : public FolderWatchBackend
{
public:
    explicit InotifyWatch(FolderWatcher *owner)
        : m_owner(owner)
    {
    }

    ~InotifyWatch() override
    {
        // The notifier goes first: a descriptor closed under it could be
        // reused by the next open while the event loop still polls it.
        m_notifier.reset();
        if (m_fd >= 0)
            ::close(m_fd);
    }

    InotifyWatch(const InotifyWatch &) = delete;
    InotifyWatch &operator=(const InotifyWatch &) = delete;

    // False when the system gives no watch now: no inotify instance (the
    // user's all taken, or no descriptor left) or no watch (the user's all
    // set). A folder that is gone or may not be read is not watched, and
    // that is no want of a watch.
    bool watch(const QString &folder, bool same) override
    {
        if (same && (m_wd >= 0 || folder.isEmpty()))
            return true;
        if (m_wd >= 0)
            ::inotify_rm_watch(m_fd, m_wd);
        m_wd = -1;
        if (folder.isEmpty())
            return true;
        if (m_fd < 0 && !open())
            return false;
        m_wd = ::inotify_add_watch(m_fd, core::toNative(folder).constData(),
                                   IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF
                                       | IN_MOVE_SELF | IN_ONLYDIR);
        return m_wd >= 0 || (errno != ENOSPC && errno != ENOMEM);
    }

private:
    // The instance is made with the first watch, and again later when none
    // could be had then.
    bool open()
    {
        m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd < 0)
            return false;
        m_notifier = std::make_unique<QSocketNotifier>(qintptr(m_fd), QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_owner, [this] { readEvents(); });
        return true;
    }

    void readEvents()
    {
        alignas(inotify_event) char buffer[16 * 1024];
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
                    noteWhole(m_owner);
                    continue;
                }
                if (event.wd != m_wd || m_wd < 0)
                    continue; // a folder watched before
                if (event.mask & IN_IGNORED)
                    m_wd = -1; // the watch is gone with its folder
                if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT))
                    noteWhole(m_owner);
                else if (event.len > 0)
                    noteName(m_owner, QByteArray(name, qsizetype(::strnlen(name, event.len))));
            }
        }
    }

    FolderWatcher *m_owner;
    int m_fd = -1;
    int m_wd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

bool FolderWatchBackend::seesEveryChange(const QString &folder)
{
    const int fd = ::open(core::toNative(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool remote = isOnRemoteFileSystem(fd);
    if (fd >= 0)
        ::close(fd);
    return !remote;
}

std::unique_ptr<FolderWatchBackend> FolderWatchBackend::make(FolderWatcher *owner)
{
    return std::make_unique<InotifyWatch>(owner);
}

} // namespace tabulo::platform
