#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace tabulo::fs {

// How a system spells paths: Posix has one root "/" and '/' separators;
// Windows has drive (X:) and share (\\server\share) roots and takes '\',
// '/' and ':' as separators.
enum class PathStyle { Posix, Windows };
PathStyle nativePathStyle();

// The disk lookups that splitting a typed text needs, passed in so that the
// string rules can be checked without a disk.
struct PathProbes
{
    // The process's current directory, absolute.
    std::function<QString()> currentDirectory;
    // The current folder of a drive, with its letter ("C:\Data"); Windows only.
    std::function<QString(QChar drive)> driveCurrentFolder;
    // Whether path (absolute, or relative to the current directory) names an
    // existing entry that is not a folder.
    std::function<bool(const QString &path)> isFile;
};
// The probes that ask the real disk.
PathProbes diskProbes();

// A typed text taken apart the way the file list reads it.
struct SplitPath
{
    QString root;   // "C:" or "\\server\share"; empty for Posix
    QString folder; // the folder part, as it stands after the rules
    QString file;   // empty, the name of an existing file, or a pattern
    QString target; // the folder the file list changes to
};

// Splits text into root, folder part and file part. A last part that is not
// an existing file and holds no wildcard is taken as one more folder, so a
// name that does not exist at all counts as a folder. "[name]" is a folder
// relative to the current one.
SplitPath splitPath(const QString &text, PathStyle style, const PathProbes &probes);

// The check of a typed text: the folder (absolute, '/' separators) that an
// accepted text leads to, or nothing when the text is refused. Accepted: a
// text naming an existing file or folder, or one whose last part holds '*'
// or '?' after an existing folder.
std::optional<QString> typedPathFolder(const QString &text);

// Whether s holds '*' or '?'.
bool hasWildcards(QStringView s);

} // namespace tabulo::fs
