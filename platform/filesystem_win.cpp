// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/filesystem.h"

#include "core/error.h"
#include "core/masks.h"
#include "core/names.h"
#include "core/paths.h"
#include "platform/winpath.h"
#include "texts/texts.h"

#include <windows.h>

#include <memory>
#include <optional>

namespace tabulo::platform {

using core::Error;
using core::fromNative;
using core::isRefusedFileName;
using core::joinPath;
using core::matchesMask;
using core::toNative;

namespace {

bool isDots(const wchar_t *name)
{
    return name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0));
}

// Whether a symbolic link found in a folder leads to an entry that is
// there; other reparse points (deduplicated, cloud or app files) are files
// of their own.
bool linkLeadsSomewhere(const std::wstring &path)
{
    return bool(win::openForAttributes(path));
}

} // namespace

void eachEntry(const QString &dir, EntryKind kind, const std::function<bool(QByteArrayView nativeName)> &each)
{
    const win::NoErrorBoxes quiet;
    const std::wstring folder = win::longPath(dir);
    WIN32_FIND_DATAW found;
    // Basic: no short names to make; large fetch: fewer trips for a big folder.
    const HANDLE h = ::FindFirstFileExW(win::joined(folder, L"*").c_str(), FindExInfoBasic, &found,
                                        FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (h == INVALID_HANDLE_VALUE)
        return;
    // Closed however the walk ends, a throwing callback included.
    const std::unique_ptr<void, decltype(&::FindClose)> closer(h, &::FindClose);
    bool going = true;
    do {
        const DWORD a = found.dwFileAttributes;
        if (isDots(found.cFileName))
            continue;
        if (kind == EntryKind::Any) {
            going = each(toNative(QString::fromWCharArray(found.cFileName)));
            continue;
        }
        if (a & FILE_ATTRIBUTE_HIDDEN)
            continue;
        const bool isFolder = a & FILE_ATTRIBUTE_DIRECTORY;
        // A system file is no file the user keeps; a folder marked so (one
        // with a look of its own) is shown like any other.
        if (kind == EntryKind::File && (isFolder || (a & FILE_ATTRIBUTE_SYSTEM)))
            continue;
        if (kind == EntryKind::Folder && !isFolder)
            continue;
        if (kind == EntryKind::File && (a & FILE_ATTRIBUTE_REPARSE_POINT) && found.dwReserved0 == IO_REPARSE_TAG_SYMLINK
            && !linkLeadsSomewhere(win::joined(folder, found.cFileName)))
            continue;
        going = each(toNative(QString::fromWCharArray(found.cFileName)));
    } while (going && ::FindNextFileW(h, &found));
    // A read that broke off (a share gone, a disk error) is no whole folder.
    if (going && ::GetLastError() != ERROR_NO_MORE_FILES)
        throw Error(texts::cannotReadFolder(dir));
}

FileSizeReader::FileSizeReader(const QString &dir)
    : m_dir(dir)
{
}

FileSizeReader::~FileSizeReader() = default;

quint64 FileSizeReader::fileSize(QByteArrayView nativeName) const
{
    const auto fail = [&] { return Error(texts::cannotOpenFile(m_dir, nativeName)); };
    if (nativeName.isEmpty() || nativeName.contains('\0'))
        throw fail();
    const win::NoErrorBoxes quiet;
    const std::optional<win::Entry> entry
        = win::entryAt(win::joined(win::longPath(m_dir), fromNative(nativeName).toStdWString()));
    if (!entry || entry->folder)
        throw fail();
    return entry->size;
}

bool isExistingFile(const QString &path, DanglingLinks dangling)
{
    if (path.isEmpty())
        return false;
    // A link's attributes are its own: one to a folder says so, one to
    // nothing says nothing of that.
    const DWORD a = win::attributes(path);
    if (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    return !(a & FILE_ATTRIBUTE_REPARSE_POINT) || dangling == DanglingLinks::AreFiles
        || linkLeadsSomewhere(win::longPath(path));
}

bool isExistingFolder(const QString &path)
{
    if (path.isEmpty())
        return false;
    const DWORD a = win::attributes(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

QByteArray folderIdentity(const QString &path)
{
    if (path.isEmpty())
        return {};
    const win::NoErrorBoxes quiet;
    // The volume and the file's number there, Windows' device and inode.
    const win::Handle h = win::openForAttributes(win::longPath(path));
    if (!h)
        return {};
    QByteArray identity;
    BY_HANDLE_FILE_INFORMATION info;
    if (::GetFileInformationByHandle(h.get(), &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        // ReFS numbers its files with 128 bits, of which the older call gives half.
        FILE_ID_INFO id;
        identity = ::GetFileInformationByHandleEx(h.get(), FileIdInfo, &id, sizeof id)
            ? QByteArray::number(quint64(id.VolumeSerialNumber)) + ':'
                + QByteArray(reinterpret_cast<const char *>(id.FileId.Identifier), sizeof id.FileId.Identifier).toHex()
            : QByteArray::number(quint64(info.dwVolumeSerialNumber)) + ':'
                + QByteArray::number(quint64(info.nFileIndexHigh) << 32 | info.nFileIndexLow);
    }
    return identity;
}

QString currentDirectory()
{
    return win::currentFolder();
}

bool setCurrentDirectory(const QString &path)
{
    return win::setCurrentFolder(path);
}

QString driveCurrentFolder(QChar drive)
{
    QString folder = win::fullPath(QString(drive) + u':');
    if (folder.size() > 3 && folder.endsWith(u'\\'))
        folder.chop(1);
    return folder;
}

QString enterableFolder(const QString &path)
{
    if (path.isEmpty())
        return {};
    // Absolute in the spelling given, as the system keeps a current folder.
    QString folder = win::fullPath(path);
    if (folder.size() > 3 && folder.endsWith(u'\\'))
        folder.chop(1);
    const win::NoErrorBoxes quiet;
    return isExistingFolder(folder) ? folder : QString();
}

bool isListedFile(const QString &dir, const QString &name, const QStringList &patterns)
{
    if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || !matchesMask(name, patterns))
        return false;
    // As eachEntry lists files: no folder, no hidden or system file, no link
    // that leads nowhere.
    const QString path = joinPath(dir, name);
    const DWORD a = win::attributes(path);
    if (a == INVALID_FILE_ATTRIBUTES || (a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)))
        return false;
    return !(a & FILE_ATTRIBUTE_REPARSE_POINT) || linkLeadsSomewhere(win::longPath(path));
}

bool mayHoldFolders(const QString &)
{
    return true; // NTFS keeps no count of a folder's subfolders
}

bool isListedFolder(const QString &dir, const QByteArray &name)
{
    if (name.isEmpty() || name.contains('/') || name.contains('\\'))
        return false;
    const DWORD a = win::attributes(joinPath(dir, fromNative(name)));
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) && !(a & FILE_ATTRIBUTE_HIDDEN);
}

QString renameFolder(const QString &folder, const QString &newName, const std::function<bool()> &goOn)
{
    const auto refused = [&newName] { return Error(texts::renameFailed(newName)); };
    const qsizetype cut = std::max(folder.lastIndexOf(u'/'), folder.lastIndexOf(u'\\'));
    if (cut < 0 || cut == folder.size() - 1)
        throw refused(); // no parent to rename within, or the root itself
    if (QStringView(folder).sliced(cut + 1) == newName)
        return folder;
    // A name Windows would take for another (a device, a stream, a name
    // with its last dot or space cut off) is refused as well.
    if (newName.isEmpty() || newName == u"." || newName == u".." || newName.contains(u'/')
        || newName.contains(u'\\') || newName.contains(QChar(0)) || isRefusedFileName(newName))
        throw refused();
    const QString target = folder.left(cut + 1) + newName;
    const win::NoErrorBoxes quiet;
    const DWORD a = win::attributes(folder);
    if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_DIRECTORY))
        throw refused();
    if (goOn && !goOn())
        return folder;
    // Without MOVEFILE_REPLACE_EXISTING a name in use is refused, while the
    // same folder in another letter case is a rename.
    if (!::MoveFileExW(win::longPath(folder).c_str(), win::longPath(target).c_str(), 0))
        throw refused();
    return target;
}

QByteArray folderStamp(const QString &dir)
{
    // An entry made, removed or renamed changes the folder's write time.
    const win::NoErrorBoxes quiet;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExW(win::longPath(dir).c_str(), GetFileExInfoStandard, &data))
        return QByteArrayLiteral("gone");
    return QByteArray::number(quint64(data.ftLastWriteTime.dwHighDateTime) << 32 | data.ftLastWriteTime.dwLowDateTime);
}

} // namespace tabulo::platform
