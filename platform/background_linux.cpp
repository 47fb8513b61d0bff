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

// The mount whose mount point is the longest that path starts with, from
// /proc/self/mountinfo: for a kernel without cache-only lookups.
QString mountOfPath(const QByteArray &path)
{
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly))
        return {};
    QString best;
    qsizetype bestLength = -1;
    for (const QByteArray &line : table.readAll().split('\n')) {
        // id parent major:minor root mount-point ...; a space is \040.
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 5)
            continue;
        QByteArray point = fields[4];
        for (qsizetype at = point.indexOf('\\'); at >= 0 && at + 3 < point.size(); at = point.indexOf('\\', at + 1))
            point.replace(at, 4, QByteArray(1, char(std::strtol(point.mid(at + 1, 3).constData(), nullptr, 8))));
        const bool under = path == point || point == "/"
            || (path.startsWith(point) && path.size() > point.size() && path[point.size()] == '/');
        // The later of two on one point is the one on top.
        if (under && point.size() >= bestLength) {
            bestLength = point.size();
            best = QStringLiteral("mount ") + QString::fromLatin1(fields[0]);
        }
    }
    return best;
}

} // namespace

QString diskOf(const QString &path)
{
    if (path.isEmpty())
        return {};
    // The longest leading part of the path the kernel's cache resolves; a
    // mount point is always there, so the part past it stays on its mount.
    const QByteArray absolute =
        QFile::encodeName(QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path)));
    QByteArray at = absolute;
    for (;;) {
        open_how how{};
        how.flags = O_PATH | O_CLOEXEC;
        how.resolve = RESOLVE_CACHED;
        const int fd = int(::syscall(SYS_openat2, AT_FDCWD, at.constData(), &how, sizeof how));
        if (fd >= 0) {
            const QString mount = mountOfOpen(fd);
            ::close(fd);
            if (!mount.isEmpty())
                return mount;
            break;
        }
        // An older kernel, or no descriptor left.
        if (errno == ENOSYS || errno == EINVAL || errno == E2BIG || errno == EMFILE || errno == ENFILE || at == "/")
            break;
        const qsizetype slash = at.lastIndexOf('/');
        at = slash <= 0 ? QByteArray("/") : at.left(slash);
    }
    return mountOfPath(absolute);
}

} // namespace tabulo::platform
