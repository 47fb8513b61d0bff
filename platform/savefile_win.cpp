// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/savefile.h"

#include "platform/savefile_p.h"
#include "platform/winpath.h"

#include <algorithm>
#include <vector>

#include <aclapi.h>

namespace tabulo::platform {

namespace {

using save::cannotCreate;
using save::writeFailed;

using win::Handle;
using win::openForAttributes;

// Where the bytes go: the file target names, its links followed.
struct Place
{
    std::wstring path; // extended form
    bool exists = false;
    DWORD attributes = 0;
    DWORD links = 0;
    quint64 index = 0; // the file's number on its volume
};

quint64 fileIndex(const BY_HANDLE_FILE_INFORMATION &info)
{
    return quint64(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
}

Place locate(const QString &target)
{
    Place place;
    place.path = win::longPath(target);
    DWORD a = ::GetFileAttributesW(place.path.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) {
        // A missing file is made; a missing folder on the way is not.
        if (::GetLastError() != ERROR_FILE_NOT_FOUND)
            cannotCreate(target);
        return place;
    }
    if (a & FILE_ATTRIBUTE_REPARSE_POINT) {
        // A link stays a link: the file it leads to is written.
        const Handle h = openForAttributes(place.path);
        std::vector<wchar_t> buffer(MAX_PATH);
        DWORD n = 0;
        while (h && (n = ::GetFinalPathNameByHandleW(h.get(), buffer.data(), DWORD(buffer.size()),
                                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS))
                   >= buffer.size())
            buffer.resize(n + 1);
        if (!h || n == 0)
            cannotCreate(target); // leads nowhere, or nowhere we may look
        place.path.assign(buffer.data(), n);
        a = ::GetFileAttributesW(place.path.c_str());
    }
    // A folder is no file to replace; the read-only attribute says the file
    // is to be kept as it is.
    if (a == INVALID_FILE_ATTRIBUTES || (a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)))
        cannotCreate(target);
    const Handle h = openForAttributes(place.path);
    BY_HANDLE_FILE_INFORMATION info;
    if (!h || !::GetFileInformationByHandle(h.get(), &info))
        cannotCreate(target);
    place.exists = true;
    place.attributes = a;
    place.links = info.nNumberOfLinks;
    place.index = fileIndex(info);
    return place;
}

bool writeAll(HANDLE h, const QByteArray &bytes)
{
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        DWORD written = 0;
        const DWORD chunk = DWORD(std::min<qsizetype>(left, qsizetype(1) << 30));
        if (!::WriteFile(h, p, chunk, &written, nullptr) || written == 0)
            return false;
        p += written;
        left -= written;
    }
    return true;
}

// A hidden name beside the file (tag ".tabulo-save-", or ".tabulo-old-"
// for the replaced file while it goes), within a name's 255 units.
std::wstring besideName(const std::wstring &path, const wchar_t *tag)
{
    const std::size_t slash = path.rfind(L'\\');
    const auto cutsWell = [](const std::wstring &name, qsizetype at) { return !IS_HIGH_SURROGATE(name[at - 1]); };
    return path.substr(0, slash + 1) + save::hiddenNameBeside(path.substr(slash + 1), std::wstring(tag), 255, cutsWell);
}

// A file of the given path removed when this goes out of scope, unless it
// was given another name.
struct Leftover
{
    std::wstring path;
    ~Leftover()
    {
        if (!path.empty())
            ::DeleteFileW(path.c_str());
    }
};

enum class Replaced { Done, NotAllowed };

// ReplaceFileW gives the new file the old one's access list on Windows;
// Wine gives it what the folder gives a new file, which may let more people
// read it. Given beforehand (inherited entries inherited again, a protected
// list kept protected), it holds on both.
bool copyAccessList(const std::wstring &from, const std::wstring &to)
{
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (::GetNamedSecurityInfoW(from.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                nullptr, &sd)
        != ERROR_SUCCESS)
        return false;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    const bool isProtected = ::GetSecurityDescriptorControl(sd, &control, &revision) && (control & SE_DACL_PROTECTED);
    const SECURITY_INFORMATION what = DACL_SECURITY_INFORMATION
        | (isProtected ? PROTECTED_DACL_SECURITY_INFORMATION : UNPROTECTED_DACL_SECURITY_INFORMATION);
    std::wstring target = to;
    const bool done =
        ::SetNamedSecurityInfoW(target.data(), SE_FILE_OBJECT, what, nullptr, nullptr, dacl, nullptr) == ERROR_SUCCESS;
    ::LocalFree(sd);
    return done;
}

constexpr DWORD keptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// The atomic road: a new file beside the target, written and flushed, then
// put in the target's place in one step. NotAllowed (nothing changed) where
// the folder takes no new file but the old one may be written.
Replaced replaceAtomically(const QString &target, const Place &place, const QByteArray &bytes)
{
    Leftover temporary; // after the handle closes
    Handle file;
    for (int tries = 0; tries < 100 && !file; ++tries) {
        const std::wstring name = besideName(place.path, L".tabulo-save-");
        file.reset(::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file)
            temporary.path = name;
        else if (::GetLastError() != ERROR_FILE_EXISTS)
            break;
    }
    if (!file) {
        if (place.exists && ::GetLastError() == ERROR_ACCESS_DENIED)
            return Replaced::NotAllowed;
        cannotCreate(target);
    }
    if (!writeAll(file.get(), bytes) || !::FlushFileBuffers(file.get()) || !file.close())
        writeFailed();
    // ReplaceFileW carries the old file's attributes over on Windows, not
    // under Wine: given beforehand they hold on both.
    if (place.exists && (place.attributes & keptAttributes))
        ::SetFileAttributesW(temporary.path.c_str(), place.attributes & keptAttributes);
    // Never open to more people than before: where the list cannot be
    // carried, the old file is written in place, keeping its own.
    if (place.exists && !copyAccessList(place.path, temporary.path))
        return Replaced::NotAllowed;

    if (!place.exists) {
        // No REPLACE_EXISTING: a file made there meanwhile was never asked about.
        if (!::MoveFileExW(temporary.path.c_str(), place.path.c_str(), MOVEFILE_WRITE_THROUGH))
            cannotCreate(target);
        temporary.path.clear();
        return Replaced::Done;
    }
    // ReplaceFileW gives the new file the old one's attributes, security
    // and streams. With a backup name it never leaves the old file under a
    // name we do not know; Wine leaves a stray file of its own without one.
    Leftover backup{besideName(place.path, L".tabulo-old-")};
    if (!::ReplaceFileW(place.path.c_str(), temporary.path.c_str(), backup.path.c_str(),
                        REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
        if (::GetLastError() == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2
            && ::GetFileAttributesW(place.path.c_str()) == INVALID_FILE_ATTRIBUTES
            && ::MoveFileExW(backup.path.c_str(), place.path.c_str(), MOVEFILE_WRITE_THROUGH))
            backup.path.clear(); // the old file is back in its place
        else if (::GetFileAttributesW(backup.path.c_str()) != INVALID_FILE_ATTRIBUTES
                 && ::GetFileAttributesW(place.path.c_str()) == INVALID_FILE_ATTRIBUTES)
            backup.path.clear(); // never remove the one copy of the old file
        cannotCreate(target); // held open by another program, say
    }
    temporary.path.clear();
    return Replaced::Done;
}

// The in-place road: the file itself, cut to nothing and written.
void writeInPlace(const QString &target, const Place &place, const QByteArray &bytes)
{
    // No sharing: while it is written no other program has it open.
    Handle file(::CreateFileW(place.path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (!file || !::GetFileInformationByHandle(file.get(), &info) || fileIndex(info) != place.index
        || !::SetEndOfFile(file.get()))
        cannotCreate(target);
    if (!writeAll(file.get(), bytes) || !::FlushFileBuffers(file.get()) || !file.close())
        writeFailed();
}

} // namespace

void saveFile(const QString &target, const QByteArray &bytes, bool)
{
    const win::NoErrorBoxes quiet;
    const Place place = locate(target);
    // A rename would leave the file's other names with the old text.
    if (place.exists && place.links > 1) {
        writeInPlace(target, place, bytes);
        return;
    }
    if (replaceAtomically(target, place, bytes) == Replaced::NotAllowed)
        writeInPlace(target, place, bytes);
}

} // namespace tabulo::platform
