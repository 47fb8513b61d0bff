// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/paths.h"

#include "core/names.h"

namespace tabulo::core {

namespace {

// Joins paths and finds their parts by text alone, without asking the disk. The QByteArray
// functions know only '/', the QString ones use the given separator or isPathSeparator(), and the
// Windows root functions take both slashes on any system.
template<typename Text>
Text folderPart(const Text &path, const Text &root)
{
    const qsizetype slash = path.lastIndexOf('/');
    // "a" gives nothing, "/a" the root, "/a/b" gives "/a".
    return slash < 0 ? Text() : slash == 0 ? root : path.left(slash);
}

} // namespace

QString joinPath(const QString &folder, const QString &name, QChar separator)
{
    if (folder.isEmpty())
        return name;
    const QChar last = folder.back();
    // With '/' as separator, a final '\' is part of the name and gets a '/' after it.
    if (last == separator || (separator == u'\\' && last == u'/'))
        return folder + name;
    return folder + separator + name;
}

QByteArray joinPath(const QByteArray &folder, const QByteArray &name)
{
    if (folder.isEmpty())
        return name;
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

qsizetype fileNameStart(QStringView path)
{
    // A path ending in a separator gives its size, so its file name is empty.
    for (qsizetype i = path.size(); i > 0; --i) {
        if (isPathSeparator(path[i - 1]))
            return i;
    }
    return 0;
}

QString folderOf(const QString &path)
{
    const qsizetype start = fileNameStart(path);
    if (start == 0)
        return {};
    // A root keeps its separator: "/", "C:\".
    const bool root = start == 1 || (usesDriveLetters() && start == 3 && path[1] == u':');
    // "/usr/x" has start 5 and gives "/usr"; "C:\x" has start 3 and, with drive letters, gives
    // "C:\".
    return path.left(root ? start : start - 1);
}

QByteArray folderOf(const QByteArray &path)
{
    return folderPart(path, QByteArray("/"));
}

QByteArray fileNameOf(const QByteArray &path)
{
    // Without a '/', -1 + 1 = 0 keeps the whole path.
    return path.mid(path.lastIndexOf('/') + 1);
}

bool startsWithDrive(QStringView path)
{
    // The bound of 128 matters because isLetter() also accepts letters such as 'é'.
    return path.size() >= 2 && path[1] == u':' && path[0].unicode() < 128 && path[0].isLetter();
}

qsizetype shareRootLength(QStringView path)
{
    const auto separator = [](QChar c) { return c == u'\\' || c == u'/'; };
    if (path.size() < 3 || !separator(path[0]) || !separator(path[1]))
        return 0;
    qsizetype i = 2;
    while (i < path.size() && !separator(path[i]))
        ++i;
    if (i == 2 || i == path.size())
        return 0; // no server, or no share after it
    ++i;
    const qsizetype shareStart = i;
    while (i < path.size() && !separator(path[i]))
        ++i;
    // "\\srv\share\x" gives 11, the separator after the share left out; "\\srv\" gives 0.
    return i == shareStart ? 0 : i;
}

qsizetype windowsRootLength(QStringView path)
{
    return startsWithDrive(path) ? 2 : shareRootLength(path);
}

} // namespace tabulo::core
