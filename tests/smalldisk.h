// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "testdir.h"

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <cerrno>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

// The test's mounts in a mount namespace of the process's own, so that no
// other test running beside it sees them among its volumes, and they go with
// the process however it ends. Without the right to do so (not root) the
// mounts below fail as they would anyway.
inline void useOwnMounts()
{
    static const bool own = ::unshare(CLONE_NEWNS) == 0
        && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    (void)own;
}
// A namespace belongs to a thread: taken before main, while the process has
// no other, the threads that read folders later share it.
inline const bool ownMountsFromStart = (useOwnMounts(), true);

// A small tmpfs mounted over a temporary folder and filled up to the page
// where a test wants the disk to be full: a real full disk, which a file-size
// limit only imitates. Mounting takes root (as in CI); isMounted() tells.
class SmallDisk : public TestDir
{
public:
    // inodes: how many files it may hold at most (0: tmpfs's own count).
    explicit SmallDisk(qint64 bytes, qint64 inodes = 0)
    {
        QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
        if (inodes > 0)
            options += ",nr_inodes=" + QByteArray::number(inodes);
        useOwnMounts();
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

    // Takes every free inode with empty files named "taken-N"; gives
    // whether the disk then refused the next one for want of room.
    bool takeAllInodes() const
    {
        for (int i = 0; i < 100000; ++i) {
            const int fd = ::open(QFile::encodeName(file(QStringLiteral("taken-%1").arg(i))).constData(),
                                  O_WRONLY | O_CREAT | O_EXCL, 0644);
            if (fd < 0)
                return errno == ENOSPC;
            ::close(fd);
        }
        return false;
    }

private:
    bool m_mounted = false;
    QString m_why;
};

// A file system made in an image file of the given size by mkfs and
// mounted over a temporary folder by a mount command (each given its
// options; the image, and for mount the folder, go last).
class ImageDisk : public TestDir
{
public:
    ImageDisk(const QString &mkfs, const QStringList &mkfsOptions, const QString &mount,
              const QStringList &mountOptions, qint64 size)
    {
        if (!isValid() || !m_image.isValid())
            return;
        const QString image = m_image.filePath(QStringLiteral("disk.img"));
        QFile f(image);
        if (!f.open(QIODevice::WriteOnly) || !f.resize(size))
            return;
        f.close();
        useOwnMounts();
        m_mounted = QProcess::execute(mkfs, mkfsOptions + QStringList{image}) == 0
            && QProcess::execute(mount, mountOptions + QStringList{image, path()}) == 0;
    }
    ~ImageDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(path()).constData(), MNT_DETACH);
    }

    bool isMounted() const { return m_mounted; }

private:
    QTemporaryDir m_image;
    bool m_mounted = false;
};

// A FAT file system through FUSE (fusefat): a file system that keeps no
// permissions and refuses to change them. Needs mkfs.vfat (dosfstools) and
// fusefat, which the test scripts install.
class FatDisk : public ImageDisk
{
public:
    FatDisk()
        : ImageDisk(QStringLiteral("mkfs.vfat"), {}, QStringLiteral("fusefat"),
                    {QStringLiteral("-o"), QStringLiteral("rw+")}, 8 << 20)
    {
    }
};

// ext4 on a loop device (mkfs.ext4 of e2fsprogs, which the test scripts
// install); mounting a block device takes root of the whole machine.
class Ext4Disk : public ImageDisk
{
public:
    Ext4Disk()
        : ImageDisk(QStringLiteral("mkfs.ext4"), {QStringLiteral("-q"), QStringLiteral("-F")}, QStringLiteral("mount"),
                    {QStringLiteral("-o"), QStringLiteral("loop")}, 16 << 20)
    {
    }
};

// A file bind-mounted over another, as containers do with files of /etc.
class BindMount
{
public:
    BindMount(const QString &from, const QString &over)
        : m_over(QFile::encodeName(over))
    {
        useOwnMounts();
        m_mounted = ::mount(QFile::encodeName(from).constData(), m_over.constData(), nullptr, MS_BIND, nullptr) == 0;
    }
    ~BindMount()
    {
        if (m_mounted)
            ::umount2(m_over.constData(), MNT_DETACH);
    }
    BindMount(const BindMount &) = delete;
    BindMount &operator=(const BindMount &) = delete;

    bool isMounted() const { return m_mounted; }

private:
    QByteArray m_over;
    bool m_mounted = false;
};
