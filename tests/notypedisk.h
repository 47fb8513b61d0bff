// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "smalldisk.h"
#include "testdir.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <sys/mount.h>

// A small ext2 file system without the filetype feature, loop-mounted over
// a temporary folder: its folder entries tell no type (DT_UNKNOWN), as on
// some old, network or FUSE file systems; every other disk here fills it
// in. Mounting takes root (as in CI); isMounted() and whyNot() tell. It is
// mounted in the test's own mount namespace, as the small disks are, so
// that no other program sees it among its volumes.
class NoTypeDisk : public TestDir
{
public:
    NoTypeDisk()
    {
        const QString image = m_image.filePath(QStringLiteral("disk.img"));
        QProcess make;
        make.start(QStringLiteral("mke2fs"), {QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-t"),
                                              QStringLiteral("ext2"), QStringLiteral("-O"), QStringLiteral("^filetype"),
                                              QStringLiteral("-N"), QStringLiteral("10000"), image,
                                              QStringLiteral("16M")});
        if (!make.waitForFinished(60000) || make.exitCode() != 0) {
            m_why = QStringLiteral("mke2fs: ") + QString::fromLocal8Bit(make.readAllStandardError()) + make.errorString();
            return;
        }
        useOwnMounts();
        QProcess mount;
        mount.start(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("loop"), image, path()});
        m_mounted = mount.waitForFinished(60000) && mount.exitCode() == 0;
        if (!m_mounted)
            m_why = QStringLiteral("mount: ") + QString::fromLocal8Bit(mount.readAllStandardError()) + mount.errorString();
    }
    ~NoTypeDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(path()).constData(), MNT_DETACH);
    }

    bool isMounted() const { return m_mounted; }
    QString whyNot() const { return m_why; }

private:
    QTemporaryDir m_image;
    bool m_mounted = false;
    QString m_why;
};
