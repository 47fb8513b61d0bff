// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/background_p.h"
#include "platform/mountinfo_p.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <linux/openat2.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace tabulo::platform {

namespace {

// The id of the mount of the file held open as fd, as /proc tells it:
// procfs asks no file system. -1 where it cannot be told.
int mountOfOpen(int fd)
{
    const QByteArray info = "/proc/self/fdinfo/" + QByteArray::number(fd);
    const int in = ::open(info.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return -1;
    char text[512];
    const ssize_t got = ::read(in, text, sizeof text - 1);
    ::close(in);
    if (got <= 0)
        return -1;
    const QByteArray lines(text, got);
    const qsizetype at = lines.indexOf("mnt_id:");
    if (at < 0)
        return -1;
    const qsizetype end = lines.indexOf('\n', at);
    bool ok = false;
    const int id = lines.mid(at + 7, end < 0 ? -1 : end - at - 7).trimmed().toInt(&ok);
    return ok ? id : -1;
}

// A line of /proc/self/mountinfo: the mount's id, where it stands, its file
// system's type and what it mounts.
struct Mount
{
    int id = -1;
    QByteArray point;
    QByteArray type;
    QByteArray source;

    // The kernel gives an id free again to the next mount: a mount that
    // took the place of one whose server stopped must not wait for it.
    QString disk() const
    {
        return QStringLiteral("mount %1 %2 on %3")
            .arg(id)
            .arg(QString::fromLocal8Bit(type + ' ' + source), QString::fromLocal8Bit(point));
    }
};

// The process's mounts, read again when the kernel says they changed (the
// table is pollable) or when one asked for is not there. Each process reads
// its own: a forked child shares its parent's open table and would take the
// news of a change from it.
std::vector<Mount> mounts(int wanted = -1)
{
    static std::mutex lock;
    static int fd = -1;
    static pid_t reader = 0;
    static std::vector<Mount> known;
    const std::lock_guard<std::mutex> hold(lock);
    bool again = reader != ::getpid();
    if (again) {
        fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
        reader = ::getpid();
    } else if (fd >= 0) {
        pollfd changed{fd, POLLPRI, 0};
        again = ::poll(&changed, 1, 0) > 0 && (changed.revents & (POLLPRI | POLLERR));
        again = again || (wanted >= 0 && std::none_of(known.begin(), known.end(), [wanted](const Mount &m) {
                              return m.id == wanted;
                          }));
    }
    if (again && fd >= 0) {
        QByteArray table;
        char buffer[16384];
        ssize_t got = 0;
        if (::lseek(fd, 0, SEEK_SET) == 0) {
            while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
                table.append(buffer, got);
        }
        if (got == 0) {
            known.clear();
            for (MountLine &m : mountLines(table))
                known.push_back({m.id, std::move(m.point), std::move(m.type), std::move(m.source)});
        }
    }
    return known;
}

// The disk of the mount with id.
QString diskOfMount(int id)
{
    for (const Mount &m : mounts(id)) {
        if (m.id == id)
            return m.disk();
    }
    return QStringLiteral("mount %1").arg(id);
}

// The mount whose mount point is the longest that path starts with: for a
// kernel without lookups in its cache alone.
QString mountOfPath(const QByteArray &path)
{
    QString best;
    qsizetype bestLength = -1;
    for (const Mount &m : mounts()) {
        const bool under = path == m.point || m.point == "/"
            || (path.startsWith(m.point) && path.size() > m.point.size() && path[m.point.size()] == '/');
        // The later of two on one point is the one on top.
        if (under && m.point.size() >= bestLength) {
            bestLength = m.point.size();
            best = m.disk();
        }
    }
    return best;
}

// Whether the mount with id is of a file system with no server behind it,
// whose links can be read without waiting on anyone.
bool isLocalMount(int id)
{
    static const QByteArrayList local{"ext2",  "ext3",    "ext4",     "xfs",   "btrfs", "f2fs",     "tmpfs",
                                      "ramfs", "devtmpfs", "overlay", "vfat",  "exfat", "ntfs3",    "jfs",
                                      "nilfs2", "bcachefs", "zfs",     "proc",  "sysfs", "squashfs"};
    for (const Mount &m : mounts(id)) {
        if (m.id == id)
            return local.contains(m.type);
    }
    return false;
}

} // namespace

QString diskOf(const QString &path)
{
    if (path.isEmpty())
        return {};
    const QByteArray absolute =
        QFile::encodeName(QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path)));
    // The longest leading part of the path the kernel's cache resolves; a
    // mount point always is, so the part past it stays on its mount. A link
    // the cache cannot follow (its time of access is due) is read where its
    // folder is on a local disk, and followed.
    QByteArray at = absolute;
    QByteArray rest;
    for (int links = 0;;) {
        open_how how{};
        how.flags = O_PATH | O_CLOEXEC;
        how.resolve = RESOLVE_CACHED;
        const int fd = int(::syscall(SYS_openat2, AT_FDCWD, at.constData(), &how, sizeof how));
        if (fd >= 0) {
            const int mount = mountOfOpen(fd);
            const qsizetype slash = rest.indexOf('/', 1);
            const QByteArray name = rest.mid(1, slash < 0 ? -1 : slash - 1);
            char target[4096];
            const ssize_t length = name.isEmpty() || ++links > 40 || !isLocalMount(mount)
                ? -1
                : ::readlinkat(fd, name.constData(), target, sizeof target);
            ::close(fd);
            if (length <= 0 || size_t(length) >= sizeof target)
                return mount < 0 ? mountOfPath(absolute) : diskOfMount(mount);
            const QByteArray link(target, length);
            at = QFile::encodeName(QDir::cleanPath(QFile::decodeName(
                (link.startsWith('/') ? link : at + '/' + link) + (slash < 0 ? QByteArray() : rest.mid(slash)))));
            rest.clear();
            continue;
        }
        // An older kernel, or no descriptor left.
        if (errno == ENOSYS || errno == EINVAL || errno == E2BIG || errno == EMFILE || errno == ENFILE || at == "/")
            break;
        const qsizetype slash = at.lastIndexOf('/');
        rest.prepend(at.mid(slash));
        at = slash <= 0 ? QByteArray("/") : at.left(slash);
    }
    return mountOfPath(absolute);
}

} // namespace tabulo::platform
