#pragma once

#include <QByteArray>
#include <QCollator>
#include <QStringView>

#include <cstdint>
#include <string>
#include <vector>

namespace tabulo::platform {

// The order of names in the user's language, without regard to letter case,
// digits by their numbers: the folder tree's and the file list's order.
// The C locale, whose collation is a plain code-point compare, takes a
// neutral language's.
QCollator nameCollator();

// Sort keys of that order made without the collator for every name: a
// weight per character, taken once from the collator for the characters of
// the Latin, Cyrillic and ASCII ranges, and checked against it before use.
// Where the language's order is not one weight per character (letters that
// go together, as Czech "ch"), or a name holds a character beyond the table,
// there is no key and the collator must decide.
class CollationKeys
{
public:
    // The keys of the collator's language (nameCollator()).
    static const CollationKeys &forCurrentLocale();
    explicit CollationKeys(const QCollator &collator);

    // Whether the table matched the collator, so that keys can be made.
    bool usable() const { return m_usable; }

    // Appends the key of a shown name to out, or gives false (out then holds
    // part of it) when the name has a character the table lacks. Keys
    // compare as the collator compares their names, byte by byte; names
    // equal to the collator have equal keys.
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
    bool selfCheck(const QCollator &collator) const;

    std::vector<Weight> m_weights; // by code point
    std::uint8_t m_digitPrimary = 0;
    bool m_usable = false;
};

// Orders offsets of NUL-terminated names within bytes as the collator
// orders the names' shown texts; names equal to it keep the folder tree's
// fixed order: their texts (fromNative) as UTF-16, then their bytes.
void sortNames(const QByteArray &bytes, std::vector<std::uint32_t> &offsets);

} // namespace tabulo::platform
