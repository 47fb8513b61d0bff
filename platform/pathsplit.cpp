#include "platform/pathsplit.h"

#include "platform/filesystem.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace tabulo::fs {

PathStyle nativePathStyle()
{
#ifdef Q_OS_WIN
    return PathStyle::Windows;
#else
    return PathStyle::Posix;
#endif
}

PathProbes diskProbes()
{
    PathProbes probes;
    probes.currentDirectory = [] { return currentDirectory(); };
    probes.driveCurrentFolder = [](QChar drive) {
        // "X:" alone resolves against that drive's own current folder.
        return QDir::toNativeSeparators(QFileInfo(QString(drive) + u':').absoluteFilePath());
    };
    probes.isFile = [](const QString &path) { return isExistingFile(path); };
    return probes;
}

std::optional<QString> typedPathFolder(const QString &text)
{
    QString folder;
    const QFileInfo info(text);
    if (!text.isEmpty() && info.exists()) {
        folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    } else {
        const qsizetype sep = std::max(text.lastIndexOf(u'/'), text.lastIndexOf(QDir::separator()));
        const QString last = text.mid(sep + 1);
        const QString rest = sep < 0 ? QStringLiteral(".") : sep == 0 ? text.left(1) : text.left(sep);
        const QFileInfo restInfo(rest);
        if (hasWildcards(last) && !hasWildcards(rest) && restInfo.isDir())
            folder = restInfo.absoluteFilePath();
    }
    if (folder.isEmpty())
        return std::nullopt;
    return QDir::cleanPath(folder);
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

// Joins a folder part and a name with one separator.
QString joined(const QString &folder, const QString &name, QChar separator)
{
    if (folder.isEmpty())
        return name;
    const QChar last = folder.back();
    if (last == separator || (separator == u'\\' && isWindowsSeparator(last)))
        return folder + name;
    return folder + separator + name;
}

// Length of a leading "\\server\share", or 0 when text has none.
qsizetype shareRootLength(const QString &text)
{
    if (text.size() < 3 || !isWindowsSeparator(text[0]) || !isWindowsSeparator(text[1]))
        return 0;
    qsizetype i = 2;
    while (i < text.size() && !isWindowsSeparator(text[i]))
        ++i;
    if (i == 2 || i == text.size())
        return 0; // no server, or no share after it
    ++i;
    const qsizetype shareStart = i;
    while (i < text.size() && !isWindowsSeparator(text[i]))
        ++i;
    return i == shareStart ? 0 : i;
}

bool isDriveRoot(const QString &text)
{
    return text.size() >= 2 && text[1] == u':' && text[0].isLetter() && text[0].unicode() < 128;
}

// The drive ("C:") or share root of an absolute Windows path.
QString windowsRootOf(const QString &path)
{
    if (isDriveRoot(path))
        return path.left(2);
    return path.left(shareRootLength(path));
}

SplitPath splitPosix(const QString &text, const PathProbes &probes)
{
    SplitPath parts;
    const qsizetype sep = text.lastIndexOf(u'/');
    if (sep >= 0) {
        parts.file = text.mid(sep + 1);
        parts.folder = text.left(sep);
        if (parts.folder.isEmpty())
            parts.folder = QStringLiteral("/");
    } else {
        parts.file = text;
        parts.folder = probes.currentDirectory();
    }
    if (!parts.file.isEmpty() && !hasWildcards(parts.file)
        && !probes.isFile(joined(parts.folder, parts.file, u'/'))) {
        parts.folder = joined(parts.folder, parts.file, u'/');
        parts.file.clear();
    }
    parts.target = parts.folder;
    return parts;
}

SplitPath splitWindows(const QString &text, const PathProbes &probes)
{
    SplitPath parts;
    QString rest = text;
    if (isDriveRoot(rest)) {
        parts.root = rest.left(2).toUpper();
        rest = rest.mid(2);
    } else if (const qsizetype share = shareRootLength(rest)) {
        parts.root = rest.left(share);
        rest = rest.mid(share);
    } else {
        parts.root = windowsRootOf(probes.currentDirectory());
    }
    const bool drive = isDriveRoot(parts.root);

    qsizetype sep = -1;
    for (qsizetype i = rest.size() - 1; i >= 0 && sep < 0; --i) {
        if (isWindowsSeparator(rest[i]) || rest[i] == u':')
            sep = i;
    }
    if (sep >= 0) {
        parts.file = rest.mid(sep + 1);
        parts.folder = rest.left(sep);
        if (parts.folder.isEmpty())
            parts.folder = QStringLiteral("\\");
    } else {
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
    if (!parts.file.isEmpty() && !hasWildcards(parts.file)
        && !probes.isFile(parts.root + joined(parts.folder, parts.file, u'\\'))) {
        parts.folder = joined(parts.folder, parts.file, u'\\');
        parts.file.clear();
    }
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
            parts.target = isDriveRoot(parts.root) ? parts.root + parts.folder : parts.folder;
        } else {
            parts.target = parts.folder;
        }
        return parts;
    }
    return style == PathStyle::Windows ? splitWindows(text, probes) : splitPosix(text, probes);
}

} // namespace tabulo::fs
