// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/entrylookup.h"

#include "core/names.h"
#include "platform/winpath.h"

#include <QHash>

#include <atomic>
#include <optional>

// Windows has no ring for lookups, but one read of the folder
// (FindFirstFileExW, a large fetch at a time) gives the type and size of
// every entry at once: on a share that is a few round trips for the whole
// folder instead of one a file. A name the read did not give, a link (whose
// own entry says nothing of what it leads to), and a name asked again are
// looked up alone, so that a failure is the one a lookup alone gives.

namespace tabulo::platform {

namespace {

std::atomic<bool> s_plainCalls = false;

} // namespace

struct EntryLookup::Impl
{
    std::wstring dir; // the folder's \\?\ form
    bool open = false;
    bool plain = false;
    // The folder's one read, made at the first lookup; each name is taken
    // from it once.
    std::optional<QHash<QByteArray, EntryInfo>> read;
};

EntryLookup::EntryLookup(const QString &dir, Wanted)
    : m_impl(new Impl)
{
    const win::NoErrorBoxes quiet;
    m_impl->dir = win::longPath(dir);
    m_impl->plain = s_plainCalls;
    const DWORD a = ::GetFileAttributesW(m_impl->dir.c_str());
    m_impl->open = a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

EntryLookup::~EntryLookup()
{
    delete m_impl;
}

bool EntryLookup::batched() const
{
    return !m_impl->plain;
}

void EntryLookup::forcePlainCalls(bool plain)
{
    s_plainCalls = plain;
}

namespace {

// The entry a name of the folder stands for, links followed.
EntryInfo lookUpOne(const std::wstring &path)
{
    EntryInfo info;
    if (const std::optional<win::Entry> entry = win::entryAt(path)) {
        info.type = entry->folder ? EntryInfo::Type::Folder : EntryInfo::Type::File;
        info.size = entry->size;
    }
    return info;
}

bool isDots(const wchar_t *name)
{
    return name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0));
}

// Every entry of the folder that is no link, by its native name. A read
// that breaks off keeps what it gave: the rest are looked up alone.
QHash<QByteArray, EntryInfo> readFolder(const std::wstring &dir)
{
    QHash<QByteArray, EntryInfo> entries;
    WIN32_FIND_DATAW found;
    const std::wstring pattern = win::joined(dir, L"*");
    HANDLE h = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                  FIND_FIRST_EX_LARGE_FETCH);
    if (h == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_INVALID_PARAMETER) // a system without the flag
        h = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (h == INVALID_HANDLE_VALUE)
        return entries;
    do {
        if (isDots(found.cFileName) || (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
            continue;
        EntryInfo info;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            info.type = EntryInfo::Type::Folder;
        } else {
            info.type = EntryInfo::Type::File;
            info.size = quint64(found.nFileSizeHigh) << 32 | found.nFileSizeLow;
        }
        entries.insert(core::toNative(QString::fromWCharArray(found.cFileName)), info);
    } while (::FindNextFileW(h, &found));
    ::FindClose(h);
    return entries;
}

} // namespace

void EntryLookup::lookUp(std::size_t count, const std::function<const char *(std::size_t)> &name,
                         const std::function<void(std::size_t, const EntryInfo &)> &found) const
{
    const win::NoErrorBoxes quiet;
    if (m_impl->open && !m_impl->plain && !m_impl->read && count > 0)
        m_impl->read = readFolder(m_impl->dir);
    for (std::size_t i = 0; i < count; ++i) {
        const QByteArrayView native(name(i));
        if (!m_impl->open || native.isEmpty()) {
            found(i, EntryInfo());
            continue;
        }
        if (m_impl->read) {
            const auto at = m_impl->read->constFind(native.toByteArray());
            if (at != m_impl->read->cend()) {
                const EntryInfo info = *at;
                m_impl->read->erase(at);
                found(i, info);
                continue;
            }
        }
        found(i, lookUpOne(win::joined(m_impl->dir, core::fromNative(native).toStdWString())));
    }
}

} // namespace tabulo::platform
