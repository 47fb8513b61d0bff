// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/entrylookup.h"

#include "core/names.h"
#include "platform/winpath.h"

// One GetFileAttributesExW each: Windows has no ring for them, and its
// FindFirstFileExW read already gave the types of a folder's entries.

namespace tabulo::platform {

struct EntryLookup::Impl
{
    std::wstring dir; // the folder's \\?\ form
    bool open = false;
};

EntryLookup::EntryLookup(const QString &dir)
    : m_impl(new Impl)
{
    const win::NoErrorBoxes quiet;
    m_impl->dir = win::longPath(dir);
    const DWORD a = ::GetFileAttributesW(m_impl->dir.c_str());
    m_impl->open = a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

EntryLookup::~EntryLookup()
{
    delete m_impl;
}

bool EntryLookup::batched() const
{
    return false;
}

void EntryLookup::forcePlainCalls(bool)
{
    // every call is a plain one here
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

} // namespace

void EntryLookup::lookUp(std::size_t count, const std::function<const char *(std::size_t)> &name,
                         const std::function<void(std::size_t, const EntryInfo &)> &found) const
{
    const win::NoErrorBoxes quiet;
    for (std::size_t i = 0; i < count; ++i) {
        const QString entry = fromNative(QByteArrayView(name(i)));
        found(i, m_impl->open && !entry.isEmpty() ? lookUpOne(win::joined(m_impl->dir, entry.toStdWString()))
                                                  : EntryInfo());
    }
}

} // namespace tabulo::platform
