// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/folderorder.h"

#include <QByteArray>
#include <QStringView>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tabulo::platform {

// Sort keys of the folder tree's order (FolderOrder: a file manager's,
// letter case ignored, numbers by their value, in the user's language) made
// without a comparison of whole names for every name: a weight per
// character, taken once from that order for the characters of the Latin,
// Cyrillic and ASCII ranges, and checked against it before use. Where the
// order is not one weight per character (letters that go together, as
// Czech "ch"), or a name holds a character beyond the table, there is no
// key and the order itself must decide.
class CollationKeys
{
public:
    // The keys of the order in the user's language. Folders are sorted on
    // threads of their own: each caller keeps the keys it was given, even
    // when the language changes meanwhile.
    static std::shared_ptr<const CollationKeys> forCurrentLocale();
    // Whether forCurrentLocale's keys are made already, for the language now.
    static bool madeForCurrentLocale();
    explicit CollationKeys(const FolderOrder &order);

    // Whether the table matched the order, so that keys can be made.
    bool usable() const { return m_usable; }

    // Appends the key of a shown name to out, or gives false (out then holds
    // part of it) when the name has a character the table lacks. Keys
    // compare as the order compares their names, byte by byte; names equal
    // in it have equal keys.
    bool appendKey(QStringView shown, std::string &out) const;
    // The same for a name of printable ASCII, by its bytes.
    bool appendKey(QByteArrayView ascii, std::string &out) const;

private:
    struct Weight
    {
        std::uint8_t primary = 0; // 0: not in the table
        std::uint8_t secondary = 0;
    };
    template<typename Next>
    bool appendKeyOf(Next next, std::string &out) const;
    bool selfCheck(const FolderOrder &order) const;

    std::vector<Weight> m_weights; // by code point
    std::uint8_t m_digitPrimary = 0;
    bool m_usable = false;
};

// Orders offsets of NUL-terminated names within bytes as FolderOrder orders
// the names' shown texts; names equal in it keep the folder tree's fixed
// order (fixedOrderLess).
void sortNames(const QByteArray &bytes, std::vector<std::uint32_t> &offsets);
// The same by the given keys, or by the order itself where there are none or
// they are not usable. sortNames makes the keys for a big folder only.
void sortNamesBy(const CollationKeys *keys, const QByteArray &bytes, std::vector<std::uint32_t> &offsets);

// The fixed order of native names that FolderOrder takes for equal (but for
// letter case, say): their texts (fromNative) as UTF-16, then their bytes.
bool fixedOrderLess(QByteArrayView a, QByteArrayView b);

} // namespace tabulo::platform
