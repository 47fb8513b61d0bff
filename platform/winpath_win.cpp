// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/winpath.h"

#include "core/paths.h"

#include <QStringList>

#include <optional>
#include <vector>

namespace tabulo::platform::win {

namespace {

// A folder deeper than the system takes as its current directory (more than
// MAX_PATH without the long-path setting): the program's own current folder
// then, against which relative paths are resolved all the same.
std::optional<QString> &longCurrentFolder()
{
    static std::optional<QString> folder;
    return folder;
}

bool isDriveAbsolute(const QString &p)
{
    return core::startsWithDrive(p) && p.size() >= 3 && p[2] == u'\\';
}

bool isDriveRelative(const QString &p)
{
    return core::startsWithDrive(p) && (p.size() == 2 || p[2] != u'\\');
}

bool isShare(const QString &p)
{
    return p.startsWith(u"\\\\");
}

QString systemFullPath(const QString &p)
{
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = ::GetFullPathNameW(wide(p), DWORD(buffer.size()), buffer.data(), nullptr);
        if (n == 0)
            return p;
        if (n < buffer.size())
            return QString::fromWCharArray(buffer.data(), n);
        buffer.resize(n);
    }
}

// Whether any part of the path is "." or "..".
bool hasDotParts(const QString &p)
{
    for (const QStringView part : QStringView(p).split(u'\\')) {
        if (part == u"." || part == u"..")
            return true;
    }
    return false;
}

// The drive or share a path starts with ("C:", "\\server\share"); a
// server without a share is a root as a whole.
QString rootOf(const QString &p)
{
    const qsizetype root = core::windowsRootLength(p);
    return root == 0 && isShare(p) ? p : p.left(root);
}

} // namespace

QString currentFolder()
{
    if (longCurrentFolder())
        return *longCurrentFolder();
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = ::GetCurrentDirectoryW(DWORD(buffer.size()), buffer.data());
        if (n == 0)
            return {};
        if (n < buffer.size())
            return QString::fromWCharArray(buffer.data(), n);
        buffer.resize(n);
    }
}

bool setCurrentFolder(const QString &path)
{
    if (path.isEmpty())
        return false;
    const NoErrorBoxes quiet;
    const QString full = fullPath(path);
    const DWORD a = ::GetFileAttributesW(extended(full).c_str());
    if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    if (::SetCurrentDirectoryW(wide(full))) {
        longCurrentFolder().reset();
        return true;
    }
    if (::GetLastError() != ERROR_FILENAME_EXCED_RANGE && full.size() < MAX_PATH - 1)
        return false; // not for the length: no access, say
    QString folder = full;
    while (folder.size() > rootOf(folder).size() + 1 && folder.endsWith(u'\\'))
        folder.chop(1);
    longCurrentFolder() = folder;
    return true;
}

QString fullPath(const QString &path)
{
    QString p = path;
    p.replace(u'/', u'\\');
    if (p.startsWith(u"\\\\?\\"))
        return p;
    if (!isDriveAbsolute(p) && !isShare(p)) {
        const QString current = currentFolder();
        const QString root = rootOf(current);
        if (isDriveRelative(p)) {
            // "D:x" is relative to D:'s own current folder, which the system
            // keeps, unless D: is the drive of the current folder.
            if (root.compare(p.left(2), Qt::CaseInsensitive) != 0)
                return systemFullPath(p);
            p = current + u'\\' + p.mid(2);
        } else if (p.startsWith(u'\\')) {
            p = root + p;
        } else {
            p = current + u'\\' + p;
        }
    }
    if (hasDotParts(p))
        return systemFullPath(p);
    // Doubled separators go; the names stay exactly as they are.
    const QString root = rootOf(p);
    QString out = root;
    for (const QStringView part : QStringView(p).sliced(root.size()).split(u'\\', Qt::SkipEmptyParts))
        out += u'\\' + part.toString();
    if (out == root)
        out += u'\\';
    if (p.endsWith(u'\\') && !out.endsWith(u'\\'))
        out += u'\\';
    return out;
}

std::wstring extended(const QString &absolute)
{
    if (absolute.startsWith(u"\\\\?\\") || absolute.startsWith(u"\\\\.\\"))
        return absolute.toStdWString();
    if (isShare(absolute))
        return L"\\\\?\\UNC\\" + absolute.mid(2).toStdWString();
    return L"\\\\?\\" + absolute.toStdWString();
}

DWORD attributes(const QString &path)
{
    const NoErrorBoxes quiet;
    return ::GetFileAttributesW(longPath(path).c_str());
}

Handle openForAttributes(const std::wstring &path)
{
    return Handle(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

std::optional<Entry> entryAt(const std::wstring &path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return std::nullopt;
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            return Entry{.folder = true, .size = 0};
        return Entry{.folder = false, .size = quint64(data.nFileSizeHigh) << 32 | data.nFileSizeLow};
    }
    // A link's own attributes and size say nothing of what it leads to.
    const Handle h = openForAttributes(path);
    FILE_STANDARD_INFO standard;
    if (!h || !::GetFileInformationByHandleEx(h.get(), FileStandardInfo, &standard, sizeof standard))
        return std::nullopt; // leads nowhere
    if (standard.Directory)
        return Entry{.folder = true, .size = 0};
    return Entry{.folder = false, .size = quint64(standard.EndOfFile.QuadPart)};
}

} // namespace tabulo::platform::win
