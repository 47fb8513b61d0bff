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

namespace {

// An inotify instance of one watch's own: a watch begun for a folder left
// meanwhile then goes with its instance, and can never share a watch number
// with the one that took its place.
class InotifyInstance final : public SystemWatch
{
public:
    InotifyInstance(int instance, int watch)
        : fd(instance)
        , wd(watch)
    {
    }
    ~InotifyInstance() override { ::close(fd); }
    InotifyInstance(const InotifyInstance &) = delete;
    InotifyInstance &operator=(const InotifyInstance &) = delete;

    const int fd;
    const int wd;
};

} // namespace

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

    ~InotifyWatch() override { take(nullptr); }

    InotifyWatch(const InotifyWatch &) = delete;
    InotifyWatch &operator=(const InotifyWatch &) = delete;

    bool stands() const override { return m_watch && m_standing; }

    void take(std::shared_ptr<SystemWatch> watch) override
    {
        // The notifier goes first: a descriptor closed under it could be
        // reused by the next open while the event loop still polls it.
        m_notifier.reset();
        letGo(std::move(m_watch));
        m_watch = std::static_pointer_cast<InotifyInstance>(std::move(watch));
        m_standing = m_watch != nullptr;
        if (!m_watch)
            return;
        m_notifier = std::make_unique<QSocketNotifier>(qintptr(m_watch->fd), QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_owner, [this] { readEvents(); });
    }

    void drop() override
    {
        m_notifier.reset();
        m_watch.reset();
        m_standing = false;
    }

private:
    void readEvents()
    {
        alignas(inotify_event) char buffer[16 * 1024];
        for (;;) {
            const ssize_t got = ::read(m_watch->fd, buffer, sizeof buffer);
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
                if (event.wd != m_watch->wd || !m_standing)
                    continue;
                if (event.mask & IN_IGNORED)
                    m_standing = false; // the watch is gone with its folder
                if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT))
                    noteWhole(m_owner);
                else if (event.len > 0)
                    noteName(m_owner, QByteArray(name, qsizetype(::strnlen(name, event.len))));
            }
        }
    }

    FolderWatcher *m_owner;
    std::shared_ptr<InotifyInstance> m_watch;
    bool m_standing = false; // no IN_IGNORED seen on m_watch
    std::unique_ptr<QSocketNotifier> m_notifier;
};

// Refused when the system gives no watch now: no inotify instance (the
// user's all taken, or no descriptor left) or no watch (the user's all
// set). A folder that is gone or may not be read is not watched, and that
// is no want of a watch. The path's walk may wait on its server.
WatchStart FolderWatchBackend::begin(const QString &folder)
{
    WatchStart start;
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) {
        start.refused = true;
        return start;
    }
    const int wd = ::inotify_add_watch(fd, core::toNative(folder).constData(),
                                       IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF
                                           | IN_MOVE_SELF | IN_ONLYDIR);
    if (wd < 0) {
        start.refused = errno == ENOSPC || errno == ENOMEM;
        ::close(fd);
        return start;
    }
    start.watch = std::make_shared<InotifyInstance>(fd, wd);
    start.watch->folder = folder;
    return start;
}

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
