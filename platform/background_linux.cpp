// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/background_p.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <vector>

namespace tabulo::platform {

namespace {

// The mount of the file held open as fd, as /proc tells it: procfs asks no
// file system.
QString mountOfOpen(int fd)
{
    const QByteArray info = "/proc/self/fdinfo/" + QByteArray::number(fd);
    const int in = ::open(info.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return {};
    char text[512];
    const ssize_t got = ::read(in, text, sizeof text - 1);
    ::close(in);
    if (got <= 0)
        return {};
    text[got] = '\0';
    const QByteArray lines(text, got);
    const qsizetype at = lines.indexOf("mnt_id:");
    if (at < 0)
        return {};
    const qsizetype end = lines.indexOf('\n', at);
    bool ok = false;
    const int id = lines.mid(at + 7, end < 0 ? -1 : end - at - 7).trimmed().toInt(&ok);
    return ok ? QStringLiteral("mount %1").arg(id) : QString();
}

// A line of /proc/self/mountinfo: the mount's id, where it stands, and its
// file system's type.
struct Mount
{
    QByteArray id;
    QByteArray point;
    QByteArray type;
};

std::vector<Mount> mounts()
{
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly))
        return {};
    std::vector<Mount> all;
    for (const QByteArray &line : table.readAll().split('\n')) {
        // id parent major:minor root point options [tags] - type source ...;
        // a space is \040.
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype dash = fields.indexOf("-");
        if (fields.size() < 5 || dash < 0 || dash + 1 >= fields.size())
            continue;
        QByteArray point = fields[4];
        for (qsizetype at = point.indexOf('\\'); at >= 0 && at + 3 < point.size(); at = point.indexOf('\\', at + 1))
            point.replace(at, 4, QByteArray(1, char(std::strtol(point.mid(at + 1, 3).constData(), nullptr, 8))));
        all.push_back({fields[0], point, fields[dash + 1]});
    }
    return all;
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
            best = QStringLiteral("mount ") + QString::fromLatin1(m.id);
        }
    }
    return best;
}

// Whether mount is of a file system with no server behind it, whose links
// can be read without waiting on anyone.
bool isLocalMount(const QString &mount)
{
    static const QByteArrayList local{"ext2",  "ext3",    "ext4",     "xfs",   "btrfs", "f2fs",     "tmpfs",
                                      "ramfs", "devtmpfs", "overlay", "vfat",  "exfat", "ntfs3",    "jfs",
                                      "nilfs2", "bcachefs", "zfs",     "proc",  "sysfs", "squashfs"};
    for (const Mount &m : mounts()) {
        if (QStringLiteral("mount ") + QString::fromLatin1(m.id) == mount)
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
            const QString mount = mountOfOpen(fd);
            const qsizetype slash = rest.indexOf('/', 1);
            const QByteArray name = rest.mid(1, slash < 0 ? -1 : slash - 1);
            char target[4096];
            const ssize_t length = name.isEmpty() || ++links > 40 || !isLocalMount(mount)
                ? -1
                : ::readlinkat(fd, name.constData(), target, sizeof target);
            ::close(fd);
            if (length <= 0 || size_t(length) >= sizeof target)
                return mount.isEmpty() ? mountOfPath(absolute) : mount;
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
