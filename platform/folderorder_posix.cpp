// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/folderorder.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QLocale>

namespace tabulo::platform {

struct FolderOrder::Collation
{
    QCollator collator;
};

FolderOrder::FolderOrder()
    : m_collation(std::make_unique<Collation>())
{
    QCollator &c = m_collation->collator;
    // The C locale's collation is a plain code-point compare, without
    // natural numbers; take a neutral one.
    if (QLocale().language() == QLocale::C)
        c.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    c.setNumericMode(true);
    c.setCaseSensitivity(Qt::CaseInsensitive);
}

FolderOrder::~FolderOrder() = default;

int FolderOrder::compare(const QString &a, const QString &b) const
{
    return m_collation->collator.compare(a, b);
}

std::function<int(std::size_t, std::size_t)> FolderOrder::comparer(const std::vector<QString> &names) const
{
    // One collation key per name instead of a collation per comparison.
    auto keys = std::make_shared<std::vector<QCollatorSortKey>>();
    keys->reserve(names.size());
    for (const QString &name : names)
        keys->push_back(m_collation->collator.sortKey(name));
    return [keys](std::size_t i, std::size_t j) { return (*keys)[i].compare((*keys)[j]); };
}

} // namespace tabulo::platform
