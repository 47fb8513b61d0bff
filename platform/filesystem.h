// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/namelist.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// The disk: folder walks, sizes, existence, the current folder, renaming.
// Paths are fromNative text (see names.h).
namespace tabulo::platform {

enum class EntryKind { File, Folder, Any };

// Calls each(name) for every entry of dir, in the folder's own order, until
// each returns false: with File or Folder those that are not hidden and are,
// links followed, a regular file or a folder; with Any every entry, hidden
// ones included, but "." and "..". The type comes from the folder's entry
// where the file system gives it there; links and entries without it are
// looked up together (EntryLookup), a batch at a time, and come after the
// entries read with them. A folder that cannot be opened has no entries;
// one whose read fails partway throws Error "Cannot read folder %s" (its
// path as shown), after the entries before the failure.
void eachEntry(const QString &dir, EntryKind kind, const std::function<bool(QByteArrayView nativeName)> &each);

// The names of a folder's regular files that match the patterns: no
// folders, no hidden or system files, no fifos, sockets or devices; a link
// to a regular file counts. Sorted as NameList::sort sorts.
// going, when given, is asked after each file looked at with the count of
// names found so far; once it says false the read stops and gives no names.
// A folder that cannot be opened gives no names; one whose read fails
// partway throws as eachEntry does; one whose names fill a NameList gives
// those that fit.
NameList listFiles(const QString &dir, const QStringList &patterns,
                   const std::function<bool(std::size_t names)> &going = {});

// Reads the sizes of one folder's files, the folder held open meanwhile.
class FileSizeReader
{
public:
    explicit FileSizeReader(const QString &dir);
    ~FileSizeReader();
    FileSizeReader(const FileSizeReader &) = delete;
    FileSizeReader &operator=(const FileSizeReader &) = delete;

    // The size in bytes of the file of that native name, read from its
    // metadata (never opened, so a fifo cannot block). Throws Error "Cannot
    // open file %s", the file named by its shown name, when the name no
    // longer names a file that can be reached.
    quint64 fileSize(QByteArrayView nativeName) const;

private:
    QString m_dir;
    int m_fd = -1;
    int m_sync = 0; // POSIX: the lookups' statx sync flags
};

enum class DanglingLinks { AreNothing, AreFiles };
// True when path names an existing entry that is not a folder; a link to a
// folder is that folder. A link that leads nowhere is nothing, or, with
// AreFiles, a name in use (which a save must not take over unasked).
bool isExistingFile(const QString &path, DanglingLinks dangling = DanglingLinks::AreNothing);
// True when path names an existing folder (a link to one counts).
bool isExistingFolder(const QString &path);

// The process's current directory. On Windows a folder deeper than the
// system takes as one (past MAX_PATH without its long-path setting) is kept
// by the program, and relative paths given here resolve against it alike.
QString currentDirectory();
bool setCurrentDirectory(const QString &path);
// The current folder the system keeps for a drive ("D:\Games"), which
// "D:" alone names; Windows only.
QString driveCurrentFolder(QChar drive);
// The folder path leads to, as the system names it once a process has
// entered it (links resolved, as the current directory would be named);
// empty when it cannot be entered (it does not exist, or access is denied).
// Nothing is entered: the process's current directory stays where it is.
QString enterableFolder(const QString &path);
// Whether name (fromNative text) names a file of dir that listFiles gives
// under those patterns: a regular file, not hidden, matching them.
bool isListedFile(const QString &dir, const QString &name, const QStringList &patterns);

// The names of a folder's subfolders as the file system holds them: no
// hidden ones (a leading '.'), links to folders included, in no particular
// order. A folder that cannot be opened gives none; one whose read fails
// partway throws as eachEntry does.
std::vector<QByteArray> listFolders(const QString &dir);
// False where the file system tells cheaply that dir holds no subfolders:
// a link count of 2 (itself and "."), on the file systems known to count a
// folder's subfolders in it (ext2/3/4, XFS, tmpfs; others, btrfs, FUSE,
// network file systems, say 1 or anything), and no symbolic link among its
// entries that are not hidden, as a link may lead to a folder and is not
// counted. True everywhere else.
bool mayHoldFolders(const QString &dir);
// What a look at a folder sees without reading it, which any entry made,
// removed or renamed in it changes: its times; "gone" where it cannot be
// looked at.
QByteArray folderStamp(const QString &dir);
// Whether name, one entry of dir, is a subfolder that listFolders gives.
bool isListedFolder(const QString &dir, const QByteArray &name);

// Gives folder (its path as fromNative text) the name newName within the
// same parent folder and returns the new path; newName equal to the old
// name returns folder and changes nothing. Throws Error "Rename to %s
// failed" (the new name as shown) for an empty name, "." or "..", a name
// holding a separator, a name any entry already has, a folder that is gone,
// or a rename the system refuses. Every byte of newName's escaped invalid
// sequences (fromNative) reaches the disk as it was. goOn, where given, is
// asked after the checks, just before the rename itself: false (the user no
// longer waits) renames nothing and returns folder.
QString renameFolder(const QString &folder, const QString &newName, const std::function<bool()> &goOn = {});

// Whether folder holds more than limit entries (EntryKind::Any); reads no
// further than that. A read that fails partway counts as more.
bool holdsMoreThan(const QString &folder, int limit);

// What tells one folder from another at the same path: its device, inode
// and, where the file system keeps one, birth time (a removed folder's inode
// number is soon given to a new one), or where there are none its resolved
// path. Empty when path names no folder.
QByteArray folderIdentity(const QString &path);

} // namespace tabulo::platform
