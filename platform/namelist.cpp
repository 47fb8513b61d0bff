// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/namelist.h"

#include "platform/collation.h"
#include "core/names.h"

#include <algorithm>

namespace tabulo::platform {

bool NameList::append(QByteArrayView native)
{
    Q_ASSERT(!native.contains('\0'));
    Q_ASSERT(m_maxBytes <= MaxBytes);
    const auto at = std::size_t(m_bytes.size());
    if (std::size_t(native.size()) + 1 > m_maxBytes - at)
        return false;
    m_bytes.append(native.data(), native.size());
    m_bytes.append('\0');
    // The offset only once its bytes are there; a failed push takes them back.
    try {
        ownOrder().push_back(std::uint32_t(at));
    } catch (...) {
        m_bytes.truncate(qsizetype(at));
        throw;
    }
    return true;
}

std::vector<std::uint32_t> &NameList::ownOrder()
{
    if (!m_order)
        m_order = std::make_shared<std::vector<std::uint32_t>>();
    else if (m_order.use_count() > 1)
        m_order = std::make_shared<std::vector<std::uint32_t>>(*m_order);
    return *m_order;
}

void NameList::sort()
{
    std::vector<std::uint32_t> &order = ownOrder();
    sortNames(m_bytes, order);
    // Growth by doubling may have left as much again unused.
    order.shrink_to_fit();
    m_bytes.squeeze();
}

void NameList::clear()
{
    m_bytes = QByteArray();
    m_order.reset();
}

QString NameList::shown(std::size_t i) const
{
    return core::displayName(native(i));
}

std::vector<std::uint32_t> NameList::readOrder() const
{
    // Names lie in the buffer in read order, so ordering the positions by
    // their offsets gives it back; one key of offset and position sorts
    // without a lookup per comparison.
    std::vector<std::uint64_t> keys(size());
    for (std::size_t i = 0; i < keys.size(); ++i)
        keys[i] = std::uint64_t((*m_order)[i]) << 32 | i;
    std::sort(keys.begin(), keys.end());
    std::vector<std::uint32_t> order(keys.size());
    for (std::size_t k = 0; k < keys.size(); ++k)
        order[k] = std::uint32_t(keys[k]);
    return order;
}

std::size_t NameList::bytesHeld() const
{
    return std::size_t(m_bytes.capacity()) + (m_order ? m_order->capacity() * sizeof(std::uint32_t) : 0);
}

} // namespace tabulo::platform
