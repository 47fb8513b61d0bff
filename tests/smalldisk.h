#pragma once

#include "testdir.h"

#include <QByteArray>
#include <QString>

#include <cerrno>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

// A small tmpfs mounted over a temporary folder and filled up to the page
// where a test wants the disk to be full: a real full disk, which a file-size
// limit only imitates. Mounting takes root (as in CI); isMounted() tells.
class SmallDisk : public TestDir
{
public:
    explicit SmallDisk(qint64 bytes)
    {
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
        m_mounted = isValid()
            && ::mount("tmpfs", QFile::encodeName(path()).constData(), "tmpfs", 0, options.constData()) == 0;
        if (!m_mounted)
            m_why = QString::fromLocal8Bit(::strerror(errno));
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(path()).constData(), MNT_DETACH);
    }

    bool isMounted() const { return m_mounted; }
    QString whyNot() const { return m_why; }

    static qint64 pageSize() { return qint64(::sysconf(_SC_PAGESIZE)); }

    // Fills the disk with a file of that name, so that exactly freePages
    // pages stay free; gives whether that worked.
    bool fillLeaving(const QString &name, qint64 freePages) const
    {
        const int fd = ::open(QFile::encodeName(file(name)).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0)
            return false;
        const QByteArray chunk(1 << 16, 'f');
        qint64 written = 0;
        for (;;) {
            const ssize_t n = ::write(fd, chunk.constData(), size_t(chunk.size()));
            if (n <= 0)
                break;
            written += n;
        }
        const bool full = errno == ENOSPC;
        const bool cut = ::ftruncate(fd, written - freePages * pageSize()) == 0;
        ::close(fd);
        struct statvfs vfs = {};
        return full && cut && ::statvfs(QFile::encodeName(path()).constData(), &vfs) == 0
            && qint64(vfs.f_bavail) * qint64(vfs.f_frsize) == freePages * pageSize();
    }

private:
    bool m_mounted = false;
    QString m_why;
};
