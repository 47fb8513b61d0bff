// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace tabulo::platform {

// The file names of one folder, each held once as its own bytes: one buffer
// of NUL-terminated names and an index in display order. The shown text of
// a name is made only when asked for, so a million names cost little more
// than their bytes. Copies share both until one of them changes.
class NameList
{
public:
    // Offsets into the buffer are 32 bits wide.
    static constexpr std::size_t MaxBytes = UINT32_MAX;

    NameList() = default;
    // A list whose names, each with its terminating NUL, take at most
    // maxBytes (smaller limits are for tests).
    explicit NameList(std::size_t maxBytes)
        : m_maxBytes(maxBytes)
    {
    }

    // Adds a name (no NUL inside) in read order; the list is unsorted until
    // sort(). False, and nothing added, when the name does not fit.
    bool append(QByteArrayView native);
    // Orders the names by their shown texts: in the user's language's order
    // without regard to letter case, the folder tree's (FolderOrder); names
    // equal in it in the tree's fixed order too (sortNames).
    void sort();
    // Drops every name and gives the memory back.
    void clear();

    std::size_t size() const { return m_order ? m_order->size() : 0; }
    bool empty() const { return size() == 0; }

    // The i-th name in display order: its bytes (NUL-terminated, so that
    // nativeZ() can go to the system as it is) and its shown text.
    QByteArrayView native(std::size_t i) const { return QByteArrayView(nativeZ(i)); }
    const char *nativeZ(std::size_t i) const { return m_bytes.constData() + (*m_order)[i]; }
    QString shown(std::size_t i) const;

    // The display positions in the order the names were read, which is the
    // folder's own order: a big folder answers lookups made in that order
    // far faster than in sorted order.
    std::vector<std::uint32_t> readOrder() const;

    // The bytes allocated, spare capacity included (shared ones too).
    std::size_t bytesHeld() const;

private:
    // The index, copied first when another list shares it.
    std::vector<std::uint32_t> &ownOrder();

    QByteArray m_bytes;
    // Start of each name in m_bytes, in display order once sorted; shared,
    // so that a run's copy of a million names costs no 4 MB of its own.
    std::shared_ptr<std::vector<std::uint32_t>> m_order;
    std::size_t m_maxBytes = MaxBytes;
};

} // namespace tabulo::platform
