// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace tabulo::core {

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
    // The user's home folder, absolute; Posix only.
    std::function<QString()> homeFolder;
    // Whether path (absolute, or relative to the current directory) names an
    // existing entry that is not a folder.
    std::function<bool(const QString &path)> isFile;
    // Whether path (as for isFile) names an existing folder.
    std::function<bool(const QString &path)> isFolder;
};
// probes taken from base, an absolute folder that stands for the current
// directory: relative texts are resolved against it before probes is asked,
// and on Windows a drive's current folder is driveFolder's (base itself on
// base's drive when none is given, else probes' own). probes' current
// directory is not looked at.
PathProbes rebasedProbes(const PathProbes &probes, const QString &base,
                         std::function<QString(QChar drive)> driveFolder = {});
// path made absolute against base as those probes resolve it: on Windows a
// leading '\' is base's drive (or share) root, and "X:rest" is taken from
// driveFolder(X).
QString resolvedAgainst(const QString &base, const QString &path, PathStyle style,
                        const std::function<QString(QChar)> &driveFolder);

// A typed text taken apart the way the file list reads it.
struct SplitPath
{
    QString root;   // "C:" or "\\server\share"; empty for Posix
    QString folder; // the folder part, as it stands after the rules
    QString file;   // empty, the name of an existing file, or a pattern
    QString target; // the folder the file list changes to
    bool pattern = false; // the file part is a pattern, not a file
};

// Splits text into root, folder part and file part. A last part that names
// an existing file is that file, whatever characters it holds; one that
// names an existing folder is one more folder, and so is one that names
// nothing and holds no '*' or '?': a name that does not exist at all counts
// as a folder. Only a last part that is neither a file nor a folder and holds
// '*' or '?' is a pattern. "[name]" is a folder relative to the current one.
// Posix: "~" alone or before a '/' is the home folder ("~user" is a name).
SplitPath splitPath(const QString &text, PathStyle style, const PathProbes &probes);

// The check of a typed text, built on splitPath so that the two always
// agree: the folder (absolute, '/' separators) that an accepted text leads
// to, or nothing when the text is refused. Accepted: a text that is not
// empty and whose split target is an existing folder; the file part is then
// empty, an existing file or a pattern.
std::optional<QString> typedPathFolder(const QString &text, PathStyle style, const PathProbes &probes);
// The same for text already split by splitPath with those probes.
std::optional<QString> typedPathFolder(const QString &text, const SplitPath &parts, PathStyle style,
                                       const PathProbes &probes);

// A text that means, whatever folder is current, what text means typed
// while folder (absolute) is current: a relative path or "[name]" is taken
// from folder; "~", "~/…" and absolute paths stay as they are, and so does
// a text that is refused wherever it is typed ("", "[]"). A "[name]" becomes
// the folder's path with a separator at its end, which keeps it a folder.
QString typedFrom(const QString &text, const QString &folder, PathStyle style);

// Whether s holds '*' or '?'.
bool hasWildcards(QStringView s);

} // namespace tabulo::core
