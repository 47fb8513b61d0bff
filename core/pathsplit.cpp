// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/pathsplit.h"

#include "core/paths.h"
#include "core/names.h"

#include <QDir>

#include <algorithm>

namespace tabulo::core {

PathStyle nativePathStyle()
{
    return usesDriveLetters() ? PathStyle::Windows : PathStyle::Posix;
}

bool hasWildcards(QStringView s)
{
    return s.contains(u'*') || s.contains(u'?');
}

namespace {

bool isWindowsSeparator(QChar c)
{
    return c == u'\\' || c == u'/';
}

// The drive ("C:") or share root of an absolute Windows path.
QString windowsRootOf(const QString &path)
{
    return path.left(windowsRootLength(path));
}

// Settles the last part of a split: an existing file stays the file part;
// an existing folder, or a name that is nothing and holds no wildcard, joins
// the folder part; what is left is a pattern. The disk is asked about that
// one name only.
void settleLastPart(SplitPath &parts, const QString &root, QChar separator, const PathProbes &probes)
{
    if (parts.file.isEmpty())
        return;
    const QString named = root + joinPath(parts.folder, parts.file, separator);
    if (probes.isFile(named))
        return;
    if (hasWildcards(parts.file) && !probes.isFolder(named)) {
        parts.pattern = true;
        return;
    }
    parts.folder = joinPath(parts.folder, parts.file, separator);
    parts.file.clear();
}

// "~" alone or before a '/' is the home folder, as in a shell.
QString withHomeFolder(const QString &text, const PathProbes &probes)
{
    if (text != u"~" && !text.startsWith(u"~/"))
        return text;
    QString home = probes.homeFolder();
    if (home.isEmpty())
        return text;
    while (home.size() > 1 && home.endsWith(u'/'))
        home.chop(1);
    if (home == u"/" && text.size() > 1)
        home.clear(); // "~/sub" is then "/sub", not "//sub"
    return home + text.mid(1);
}

// The folder part and the last part of text split at the separator at sep,
// the root when nothing stands before it; false where there is none.
bool splitAt(SplitPath &parts, const QString &text, qsizetype sep, QChar separator)
{
    if (sep < 0)
        return false;
    parts.file = text.mid(sep + 1);
    parts.folder = sep == 0 ? QString(separator) : text.left(sep);
    return true;
}

SplitPath splitPosix(const QString &typed, const PathProbes &probes)
{
    SplitPath parts;
    const QString text = withHomeFolder(typed, probes);
    if (!splitAt(parts, text, text.lastIndexOf(u'/'), u'/')) {
        parts.file = text;
        parts.folder = probes.currentDirectory();
    }
    settleLastPart(parts, {}, u'/', probes);
    parts.target = parts.folder;
    return parts;
}

SplitPath splitWindows(const QString &text, const PathProbes &probes)
{
    SplitPath parts;
    QString rest = text;
    if (startsWithDrive(rest)) {
        parts.root = rest.left(2).toUpper();
        rest = rest.mid(2);
    } else if (const qsizetype share = shareRootLength(rest)) {
        parts.root = rest.left(share);
        rest = rest.mid(share);
    } else {
        parts.root = windowsRootOf(probes.currentDirectory());
    }
    const bool drive = startsWithDrive(parts.root);

    qsizetype sep = -1;
    for (qsizetype i = rest.size() - 1; i >= 0 && sep < 0; --i) {
        if (isWindowsSeparator(rest[i]) || rest[i] == u':')
            sep = i;
    }
    if (!splitAt(parts, rest, sep, u'\\')) {
        parts.file = rest;
        // The system keeps a current folder per drive; on a share it is
        // the current directory when that lies on the share.
        QString current;
        if (drive) {
            current = probes.driveCurrentFolder(parts.root[0]);
        } else {
            current = probes.currentDirectory();
            if (windowsRootOf(current).compare(parts.root, Qt::CaseInsensitive) != 0)
                current = parts.root;
        }
        parts.folder = current.mid(windowsRootOf(current).size());
        if (parts.folder.isEmpty())
            parts.folder = QStringLiteral("\\");
    }
    settleLastPart(parts, parts.root, u'\\', probes);
    if (!drive)
        parts.folder = parts.root + parts.folder;
    parts.target = drive ? parts.root + parts.folder : parts.folder;
    return parts;
}

} // namespace

SplitPath splitPath(const QString &text, PathStyle style, const PathProbes &probes)
{
    if (text.size() >= 2 && text.startsWith(u'[') && text.endsWith(u']')) {
        // A folder name, relative to the current folder.
        SplitPath parts;
        parts.folder = text.mid(1, text.size() - 2);
        if (style == PathStyle::Windows) {
            parts.root = windowsRootOf(probes.currentDirectory());
            parts.target = startsWithDrive(parts.root) ? parts.root + parts.folder : parts.folder;
        } else {
            parts.target = parts.folder;
        }
        return parts;
    }
    return style == PathStyle::Windows ? splitWindows(text, probes) : splitPosix(text, probes);
}

namespace {

// A split's target as an absolute path.
QString absoluteFolder(const QString &target, PathStyle style, const PathProbes &probes)
{
    if (style == PathStyle::Posix) {
        if (target.startsWith(u'/'))
            return target;
        // A current directory that was removed has no name: stay relative.
        const QString current = probes.currentDirectory();
        return current.isEmpty() ? target : joinPath(current, target, u'/');
    }
    if (startsWithDrive(target) && (target.size() == 2 || !isWindowsSeparator(target[2])))
        return joinPath(probes.driveCurrentFolder(target[0]), target.mid(2), u'\\');
    return target;
}

} // namespace

std::optional<QString> typedPathFolder(const QString &text, PathStyle style, const PathProbes &probes)
{
    if (text.isEmpty())
        return std::nullopt;
    return typedPathFolder(text, splitPath(text, style, probes), style, probes);
}

std::optional<QString> typedPathFolder(const QString &text, const SplitPath &parts, PathStyle style,
                                       const PathProbes &probes)
{
    if (text.isEmpty() || !probes.isFolder(parts.target))
        return std::nullopt;
    QString folder = absoluteFolder(parts.target, style, probes);
    if (style == PathStyle::Posix)
        return QDir::cleanPath(folder);
    folder.replace(u'\\', u'/');
    QString cleaned = QDir::cleanPath(folder);
    // A share keeps its two leading separators, also where cleanPath would
    // take "//" for a doubled one.
    if (folder.startsWith(u"//") && !cleaned.startsWith(u"//"))
        cleaned.prepend(u'/');
    return cleaned;
}

QString typedFrom(const QString &text, const QString &folder, PathStyle style)
{
    const QChar separator = style == PathStyle::Posix ? u'/' : u'\\';
    const auto isSeparator = [style](QChar c) { return c == u'/' || (style == PathStyle::Windows && c == u'\\'); };
    const auto absolute = [&](const QString &path) {
        if (style == PathStyle::Posix)
            return path.startsWith(u'/');
        return shareRootLength(path) > 0 || (startsWithDrive(path) && path.size() > 2 && isSeparator(path[2]));
    };
    // The home folder is no name inside brackets.
    const auto fixed = [&](const QString &path) {
        return absolute(path) || (style == PathStyle::Posix && (path == u"~" || path.startsWith(u"~/")));
    };
    const auto taken = [&](const QString &path) {
        if (style == PathStyle::Windows && !path.isEmpty() && isSeparator(path[0]))
            return windowsRootOf(folder) + path; // the root of the folder's drive or share
        if (style == PathStyle::Windows && startsWithDrive(path)) {
            // "X:name" is relative to X:'s own current folder, which is the
            // folder only on the folder's drive.
            if (windowsRootOf(folder).compare(path.left(2), Qt::CaseInsensitive) != 0)
                return path;
            return joinPath(folder, path.mid(2), separator);
        }
        return joinPath(folder, path, separator);
    };

    if (text.isEmpty() || fixed(text))
        return text;
    if (text.size() >= 2 && text.startsWith(u'[') && text.endsWith(u']')) {
        const QString name = text.mid(1, text.size() - 2);
        if (name.isEmpty() || absolute(name) || (style == PathStyle::Windows && startsWithDrive(name)))
            return text;
        QString path = taken(name);
        if (!isSeparator(path.back()))
            path += separator;
        return path;
    }
    return taken(text);
}

QString resolvedAgainst(const QString &base, const QString &path, PathStyle style,
                        const std::function<QString(QChar)> &driveFolder)
{
    if (path.isEmpty())
        return base;
    if (style == PathStyle::Posix)
        return path.startsWith(u'/') ? path : joinPath(base, path, u'/');
    if (startsWithDrive(path)) {
        if (path.size() > 2 && isWindowsSeparator(path[2]))
            return path;
        const QString folder = driveFolder(path[0]);
        return path.size() == 2 ? folder : joinPath(folder, path.mid(2), u'\\'); // "X:rest"
    }
    if (shareRootLength(path) > 0)
        return path;
    if (!path.isEmpty() && isWindowsSeparator(path[0]))
        return windowsRootOf(base) + path; // from the root of base's drive
    return joinPath(base, path, u'\\');
}

PathProbes rebasedProbes(const PathProbes &probes, const QString &base,
                         std::function<QString(QChar drive)> driveFolder)
{
    if (!driveFolder) {
        driveFolder = [base, probes](QChar drive) {
            return windowsRootOf(base).compare(QString(drive) + u':', Qt::CaseInsensitive) == 0
                ? base
                : probes.driveCurrentFolder(drive);
        };
    }
    PathProbes rebased = probes;
    rebased.currentDirectory = [base] { return base; };
    rebased.driveCurrentFolder = driveFolder;
    rebased.isFile = [base, driveFolder, isFile = probes.isFile](const QString &path) {
        return isFile(resolvedAgainst(base, path, nativePathStyle(), driveFolder));
    };
    rebased.isFolder = [base, driveFolder, isFolder = probes.isFolder](const QString &path) {
        return isFolder(resolvedAgainst(base, path, nativePathStyle(), driveFolder));
    };
    return rebased;
}

} // namespace tabulo::core
