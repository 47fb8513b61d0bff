// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/folderorder.h"

#include <windows.h>
#include <shlwapi.h>

namespace tabulo::platform {

struct FolderOrder::Collation
{
};

FolderOrder::FolderOrder() = default;
FolderOrder::~FolderOrder() = default;

int FolderOrder::compare(const QString &a, const QString &b) const
{
    return ::StrCmpLogicalW(reinterpret_cast<const wchar_t *>(a.utf16()), reinterpret_cast<const wchar_t *>(b.utf16()));
}

std::function<int(std::size_t, std::size_t)> FolderOrder::comparer(const std::vector<QString> &names) const
{
    // Explorer's comparison has no keys to make beforehand.
    return [this, &names](std::size_t i, std::size_t j) { return compare(names[i], names[j]); };
}

} // namespace tabulo::platform
