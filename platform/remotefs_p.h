// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/vfs.h>

// Linux and its kind only: the file systems whose files change where this
// kernel does not see it (on a server, in a FUSE daemon), so that the
// attributes it keeps may be old and inotify tells nothing of the change.
namespace tabulo::platform {

inline bool isRemoteFileSystemType(long type)
{
    constexpr long Fuse = 0x65735546, Nfs = 0x6969, Cifs = long(0xFF534D42), Smb2 = long(0xFE534D42),
                   Smb = 0x517B, NineP = 0x01021997, Ceph = 0x00C36400, Afs = 0x5346414F;
    for (const long remote : {Fuse, Nfs, Cifs, Smb2, Smb, NineP, Ceph, Afs}) {
        if (type == remote)
            return true;
    }
    return false;
}

// Of the folder held open as fd; false when that cannot be told.
inline bool isOnRemoteFileSystem(int fd)
{
    struct statfs fs;
    return fd >= 0 && ::fstatfs(fd, &fs) == 0 && isRemoteFileSystemType(long(fs.f_type));
}

} // namespace tabulo::platform
