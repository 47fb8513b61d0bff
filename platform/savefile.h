#pragma once

#include <QByteArray>
#include <QString>

// How a save writes its file.
namespace tabulo::platform {

// Whether an entry of that name exists and is not a folder. The name itself
// counts, not what a link names: a link that leads nowhere exists.
bool targetExists(const QString &target);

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
// its owner. In place: where the file may be written but not replaced (its
// folder is closed to the user) or has further hard links that a rename
// would part from the new text, the file itself is cut to zero length and
// written; a failure then leaves it with whatever was written.
//
// namedTemporary makes the atomic road use a named temporary file (a hidden
// ".NAME.tabulo-save-XXXXXX", removed on every failure), as it does by
// itself where the file system has no unnamed ones.
void saveFile(const QString &target, const QByteArray &bytes, bool namedTemporary = false);

} // namespace tabulo::platform
