#pragma once

#include "platform/namelist.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <functional>

namespace tabulo::fs {

// Whether this system's file names differ by letter case (Linux) or not
// (Windows, macOS).
bool caseSensitiveFileNames();
Qt::CaseSensitivity fileNameCase();
// Whether two names or paths name the same entry by spelling, with letter
// case as this system's file names treat it.
bool sameFileName(QStringView a, QStringView b);
// Whether path is folder itself or lies below it ('/' separators).
bool isUnder(QStringView path, QStringView folder);

// A native name or path as text that keeps its every byte: valid UTF-8 is
// decoded, and each byte of an invalid sequence becomes the lone surrogate
// U+DC80 + (byte - 0x80), so toNative(fromNative(b)) == b for any bytes.
// Paths held this way must reach the system through toNative, never through
// QFile::encodeName, QDir or QFileInfo, which would lose such bytes.
QString fromNative(QByteArrayView native);
QByteArray toNative(const QString &text);

// The code point of the UTF-8 sequence that starts at p (p < end), with its
// length in len; len is 0 when p starts no valid sequence (a stray or
// missing continuation byte, an overlong form, a surrogate, a value above
// U+10FFFF), which is where fromNative escapes a byte.
char32_t decodeUtf8(const uchar *p, const uchar *end, int &len);

// Shown form of a name: an escaped invalid byte or any other lone surrogate
// becomes U+FFFD, and every character that would break a line or reorder the
// display (controls, line and paragraph separators, bidirectional embeddings,
// overrides and isolates) becomes '?'.
QString displayName(QByteArrayView nativeName);
QString displayName(const QByteArray &nativeName);
QString displayName(const QString &name);
// Whether c is one of the characters displayName turns into '?'.
bool breaksDisplay(char32_t c);

// Name patterns of a mask such as "*.txt;*.doc"; empty parts are dropped.
QStringList splitMask(const QString &mask);
// '*' and '?' wildcards, without regard to letter case. A pattern ending in
// ".*" also matches names without an extension, so "*.*" matches every name.
bool matchesPattern(QStringView name, QStringView pattern);
bool matchesMask(QStringView name, const QStringList &patterns);

// Orders names ascending without regard to letter case; names equal but for
// case keep a fixed order.
bool nameLess(const QString &a, const QString &b);

// The names of a folder's regular files that match the patterns: no
// folders, no hidden or system files, no fifos, sockets or devices; a link
// to a regular file counts. Sorted as nameLess sorts their shown texts.
// onMany runs once when more than manyAfter names have been found, so that a
// caller can show that a long read is under way. A folder that cannot be
// read gives no names; one whose names fill a NameList gives those that fit.
NameList listFiles(const QString &dir, const QStringList &patterns, const std::function<void()> &onMany = {},
                   std::size_t manyAfter = 0);

// A folder held open for size lookups of its files.
class Folder
{
public:
    explicit Folder(const QString &dir);
    ~Folder();
    Folder(const Folder &) = delete;
    Folder &operator=(const Folder &) = delete;

    // The size in bytes of the file of that native name, read from its
    // metadata (never opened, so a fifo cannot block). Throws Error "Cannot
    // open file %s", the file named by its shown name, when the name no
    // longer names a file that can be reached.
    quint64 fileSize(QByteArrayView nativeName) const;

private:
    QString m_dir;
    int m_fd = -1;
};

// dir and name joined by one separator.
QString joinPath(const QString &dir, const QString &name);

// True when path names an existing entry that is not a folder.
bool isExistingFile(const QString &path);
// True when path names an existing folder (a link to one counts).
bool isExistingFolder(const QString &path);

QString currentDirectory();
bool setCurrentDirectory(const QString &path);

// The names of a folder's subfolders as the file system holds them: no
// hidden ones (a leading '.'), links to folders included, in no particular
// order. A folder that cannot be read gives none.
std::vector<QByteArray> listFolders(const QString &dir);
// Whether name, one entry of dir, is a subfolder that listFolders gives.
bool isListedFolder(const QString &dir, const QByteArray &name);

// Gives folder (its path as fromNative text) the name newName within the
// same parent folder and returns the new path; newName equal to the old
// name returns folder and changes nothing. Throws Error "Rename to %s
// failed" (the new name as shown) for an empty name, "." or "..", a name
// holding a separator, a name any entry already has, a folder that is gone,
// or a rename the system refuses. Every byte of newName's escaped invalid
// sequences (fromNative) reaches the disk as it was.
QString renameFolder(const QString &folder, const QString &newName);

} // namespace tabulo::fs
