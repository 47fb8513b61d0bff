// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace tabulo::platform {

// The order a file manager gives a folder's subfolders: letter case
// ignored, numbers by their value ("Disk 2" before "Disk 10"). On Windows
// it is Explorer's own (StrCmpLogicalW).
class FolderOrder
{
public:
    FolderOrder();
    ~FolderOrder();
    FolderOrder(const FolderOrder &) = delete;
    FolderOrder &operator=(const FolderOrder &) = delete;

    // Below, equal or above zero as a stands before, with or after b.
    int compare(const QString &a, const QString &b) const;

    // The same comparison of names[i] and names[j], for sorting many names:
    // what it needs of each name is made once.
    std::function<int(std::size_t i, std::size_t j)> comparer(const std::vector<QString> &names) const;

private:
    struct Collation;
    std::unique_ptr<Collation> m_collation;
};

} // namespace tabulo::platform
