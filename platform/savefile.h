// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// How a save writes its file.
namespace tabulo::platform {

// Writes bytes as the whole new content of target and reports success only
// once every byte is on disk. Throws Error "Cannot create file <target>"
// when the file cannot be made (a folder, a read-only file, no such folder,
// no access, a link another user planted in a shared sticky folder) and
// "Stream write error" when writing or syncing fails (a full disk).
//
// Two roads. Atomic replace: the bytes go to an unnamed file beside the
// file that target names (through links, which stay), which is synced and
// then renamed over it; any failure leaves an existing file as it was and
// nothing behind. A replaced file keeps its permissions and, where allowed,
// its owner; on a file system that keeps none (FUSE vfat) it takes what the
// file system gives. In place: where the file may be written but not
// replaced (its folder is closed to the user, holds no free inode, or the
// file is mounted over its name) or has further hard links that a rename
// would part from the new text, the file itself is overwritten and cut to
// the new length, under a lock that makes a second save onto it wait; its
// old bytes are kept in memory meanwhile and put back on any failure.
//
// namedTemporary makes the atomic road use a named temporary file (a hidden
// ".NAME.tabulo-save-XXXXXX", removed on every failure), as it does by
// itself where the file system has no unnamed ones.
void saveFile(const QString &target, const QByteArray &bytes, bool namedTemporary = false);

} // namespace tabulo::platform
