// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/collation.h"

#include "core/names.h"

#include <QLocale>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <numeric>
#include <random>
#include <string>

namespace tabulo::platform {

namespace {

// Key bytes: the primary weights (2 and up), 1, then the secondary ones
// (accents, 2 and up), as the order compares all letters first and the
// accents only among names alike but for them.
constexpr std::uint8_t Separator = 1;
constexpr std::uint8_t FirstWeight = 2;
constexpr char32_t TableEnd = 0x460;
// A collator splits a longer run of digits into numbers of its own.
constexpr int LongestNumber = 250;
// From this many names on, sorting makes the table of keys first.
constexpr std::size_t KeysPayOff = 4096;

std::vector<char32_t> repertoire()
{
    std::vector<char32_t> chars;
    // Digits go as numbers; '0' stands for their place among the others.
    for (char32_t c = 0x20; c < 0x7F; ++c) {
        if (c < '1' || c > '9')
            chars.push_back(c);
    }
    // Letters that a collator takes as two (ß as ss, the ligatures, þ as
    // th in Swedish) have no single weight.
    const auto single = [](char32_t c) {
        switch (c) {
        case 0xC6: case 0xE6: case 0xDF: case 0xDE: case 0xFE: case 0x132: case 0x133: case 0x149:
        case 0x152: case 0x153: case 0x17F: case 0x13F: case 0x140:
            return false;
        default:
            return c != 0xD7 && c != 0xF7;
        }
    };
    for (char32_t c = 0xC0; c < 0x180; ++c) {
        if (single(c))
            chars.push_back(c);
    }
    for (char32_t c = 0x400; c < TableEnd; ++c)
        chars.push_back(c);
    return chars;
}

QString text(char32_t c)
{
    return QString::fromUcs4(&c, 1);
}

bool isDigit(char32_t c)
{
    return c >= '0' && c <= '9';
}

} // namespace

namespace {

struct CurrentKeys
{
    std::mutex guard;
    std::shared_ptr<const CollationKeys> keys;
    QString language;
};

CurrentKeys &currentKeys()
{
    static CurrentKeys current;
    return current;
}

} // namespace

std::shared_ptr<const CollationKeys> CollationKeys::forCurrentLocale()
{
    // Made on the first sort that needs them, and again only when the
    // language changed.
    CurrentKeys &current = currentKeys();
    const QString language = QLocale().name();
    const std::lock_guard lock(current.guard);
    if (!current.keys || language != current.language) {
        current.keys = std::make_shared<const CollationKeys>(FolderOrder());
        current.language = language;
    }
    return current.keys;
}

bool CollationKeys::madeForCurrentLocale()
{
    CurrentKeys &current = currentKeys();
    const QString language = QLocale().name();
    const std::lock_guard lock(current.guard);
    return current.keys && language == current.language;
}

CollationKeys::CollationKeys(const FolderOrder &order)
    : m_weights(TableEnd)
{
    std::vector<char32_t> chars = repertoire();
    std::stable_sort(chars.begin(), chars.end(),
                     [&](char32_t a, char32_t b) { return order.compare(text(a), text(b)) < 0; });
    unsigned primary = FirstWeight;
    unsigned secondary = FirstWeight;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        if (i > 0) {
            const QString a = text(chars[i - 1]);
            const QString b = text(chars[i]);
            if (order.compare(a, b) != 0) {
                // Alike but for accents when the letters after them decide.
                if (order.compare(a + u'b', b + u'a') > 0) {
                    ++secondary;
                } else {
                    ++primary;
                    secondary = FirstWeight;
                }
            }
        }
        if (primary > 255 || secondary > 255)
            return;
        m_weights[chars[i]] = {std::uint8_t(primary), std::uint8_t(secondary)};
    }
    m_digitPrimary = m_weights['0'].primary;
    m_weights['0'] = {};
    m_usable = selfCheck(order);
}

template<typename Next>
bool CollationKeys::appendKeyOf(Next next, std::string &out) const
{
    std::string accents; // held inline for a short name
    char32_t c = next();
    while (c != 0) {
        if (isDigit(c)) {
            // A number by its value: the count of its digits without the
            // leading zeros, then the digits two to a byte.
            char digits[LongestNumber];
            int count = 0;
            while (c == '0')
                c = next();
            for (; isDigit(c); c = next()) {
                if (count == LongestNumber)
                    return false;
                digits[count++] = char(c - '0');
            }
            out += char(m_digitPrimary);
            out += char(FirstWeight + count);
            for (int i = 0; i < count; i += 2) {
                const int pair = digits[i] * 10 + (i + 1 < count ? digits[i + 1] : 0);
                out += char(FirstWeight + pair);
            }
            accents += char(FirstWeight);
            continue;
        }
        if (c >= TableEnd || m_weights[c].primary == 0)
            return false;
        out += char(m_weights[c].primary);
        accents += char(m_weights[c].secondary);
        c = next();
    }
    out += char(Separator);
    out += accents;
    return true;
}

bool CollationKeys::appendKey(QStringView shown, std::string &out) const
{
    qsizetype i = 0;
    bool ok = true;
    const auto next = [&]() -> char32_t {
        if (i >= shown.size())
            return 0;
        const QChar c = shown[i++];
        if (c.isHighSurrogate() && i < shown.size() && shown[i].isLowSurrogate())
            return QChar::surrogateToUcs4(c, shown[i++]);
        // U+0000 cannot be in a name; it ends the key.
        if (c.unicode() == 0)
            ok = false;
        return c.unicode();
    };
    return appendKeyOf(next, out) && ok;
}

bool CollationKeys::appendKey(QByteArrayView ascii, std::string &out) const
{
    qsizetype i = 0;
    const auto next = [&]() -> char32_t { return i < ascii.size() ? char32_t(uchar(ascii[i++])) : 0; };
    return appendKeyOf(next, out);
}

bool CollationKeys::selfCheck(const FolderOrder &order) const
{
    const auto agree = [&](const QString &a, const QString &b) {
        std::string ka, kb;
        if (!appendKey(a, ka) || !appendKey(b, kb))
            return false;
        const int keys = ka.compare(kb);
        const int c = order.compare(a, b);
        return (keys < 0) == (c < 0) && (keys == 0) == (c == 0);
    };
    // Letters that go together in this language (Czech "ch", Danish "aa",
    // Hungarian "cs") sort apart from their first letter.
    for (char x = 'a'; x <= 'z'; ++x) {
        for (char y = 'a'; y < 'z'; ++y) {
            const QString pair = QString(QChar(x)) + QChar(y);
            if (!agree(pair, QString(QChar(x)) + u'z') || !agree(pair, QString(QChar(x + 1))))
                return false;
        }
    }
    // A letter this language takes as two sorts among names of those two
    // letters, which its own weight would put after them all.
    std::vector<char32_t> chars = repertoire();
    for (const char32_t c : chars) {
        if (c < 0x80)
            continue;
        for (char l = 'a'; l <= 'z'; ++l) {
            if (!agree(text(c), QString(QChar(l)) + u'z'))
                return false;
        }
    }
    // Names of the table's characters and numbers, as a folder holds them.
    for (char32_t d = '1'; d <= '9'; ++d)
        chars.push_back(d);
    std::mt19937 random(20);
    std::uniform_int_distribution<std::size_t> pick(0, chars.size() - 1);
    std::uniform_int_distribution<int> length(1, 6);
    const auto name = [&] {
        QString s;
        for (int n = length(random); n > 0; --n)
            s += text(chars[pick(random)]);
        return s;
    };
    for (int i = 0; i < 3000; ++i) {
        QString a = name();
        QString b = name();
        // Often alike at the start, so that the later letters and the
        // accents decide.
        if (i % 2)
            b = a.left(length(random) % (a.size() + 1)) + b;
        if (!agree(a, b))
            return false;
    }
    for (const auto &[a, b] : {std::pair{"a01", "a1"}, {"a1b", "a01a"}, {"x9", "x10"}, {"0", "00"}, {"a0", "a"}}) {
        if (!agree(QString::fromLatin1(a), QString::fromLatin1(b)))
            return false;
    }
    return true;
}

namespace {

// One name while sorting: the start of its key, which settles most
// comparisons alone, and where its bytes start.
struct Record
{
    // The first 12 key bytes as numbers, so that comparing them is two
    // integer compares; a key shorter than that ends in zero bytes.
    std::uint64_t high;
    std::uint32_t low;
    std::uint32_t name;

    bool keyEnds() const { return (low & 0xFF) == 0; }
};
static_assert(sizeof(Record) == 16);

std::uint64_t bigEndian(const unsigned char *p, std::size_t n)
{
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i)
        v = v << 8 | p[i];
    return v;
}

bool plainAscii(QByteArrayView name)
{
    return std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

bool appendKey(const CollationKeys &keys, QByteArrayView name, std::string &out)
{
    return plainAscii(name) ? keys.appendKey(name, out) : keys.appendKey(core::displayName(name), out);
}

void sortByOrder(const QByteArray &bytes, std::vector<std::uint32_t> &offsets)
{
    const FolderOrder order;
    std::vector<QString> shown;
    shown.reserve(offsets.size());
    for (const std::uint32_t at : offsets)
        shown.push_back(core::displayName(QByteArrayView(bytes.constData() + at)));
    const auto compare = order.comparer(shown);
    std::vector<std::uint32_t> sorted(offsets.size());
    std::iota(sorted.begin(), sorted.end(), 0u);
    std::sort(sorted.begin(), sorted.end(), [&](std::uint32_t a, std::uint32_t b) {
        const int c = compare(a, b);
        return c != 0 ? c < 0 : fixedOrderLess(QByteArrayView(bytes.constData() + offsets[a]),
                                                      QByteArrayView(bytes.constData() + offsets[b]));
    });
    for (std::uint32_t &i : sorted)
        i = offsets[i];
    offsets.swap(sorted);
}

} // namespace

void sortNames(const QByteArray &bytes, std::vector<std::uint32_t> &offsets)
{
    // Making and checking the table costs about as much as sorting some
    // thousands of names by the order itself: a small folder (the one the
    // program starts in, most of all) is not worth it.
    if (offsets.size() < KeysPayOff && !CollationKeys::madeForCurrentLocale())
        return sortNamesBy(nullptr, bytes, offsets);
    const std::shared_ptr<const CollationKeys> keys = CollationKeys::forCurrentLocale();
    sortNamesBy(keys.get(), bytes, offsets);
}

void sortNamesBy(const CollationKeys *table, const QByteArray &bytes, std::vector<std::uint32_t> &offsets)
{
    if (!table || !table->usable())
        return sortByOrder(bytes, offsets);
    const CollationKeys &keys = *table;
    std::vector<Record> records(offsets.size());
    std::string key;
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        key.clear();
        if (!appendKey(keys, QByteArrayView(bytes.constData() + offsets[i]), key)) {
            std::vector<Record>().swap(records);
            return sortByOrder(bytes, offsets);
        }
        unsigned char prefix[12] = {};
        std::memcpy(prefix, key.data(), std::min<std::size_t>(key.size(), sizeof prefix));
        records[i] = {bigEndian(prefix, 8), std::uint32_t(bigEndian(prefix + 8, 4)), offsets[i]};
    }
    std::string ka, kb;
    std::sort(records.begin(), records.end(), [&](const Record &a, const Record &b) {
        if (a.high != b.high)
            return a.high < b.high;
        if (a.low != b.low)
            return a.low < b.low;
        const char *na = bytes.constData() + a.name;
        const char *nb = bytes.constData() + b.name;
        // Both keys ended within the prefix: equal.
        if (!a.keyEnds()) {
            ka.clear();
            kb.clear();
            appendKey(keys, QByteArrayView(na), ka);
            appendKey(keys, QByteArrayView(nb), kb);
            if (const int c = ka.compare(kb); c != 0)
                return c < 0;
        }
        return fixedOrderLess(QByteArrayView(na), QByteArrayView(nb));
    });
    for (std::size_t i = 0; i < records.size(); ++i)
        offsets[i] = records[i].name;
}

bool fixedOrderLess(QByteArrayView a, QByteArrayView b)
{
    // ASCII's UTF-16 order is its bytes' order.
    if (!plainAscii(a) || !plainAscii(b)) {
        const int c = QStringView(core::fromNative(a)).compare(core::fromNative(b));
        if (c != 0)
            return c < 0;
    }
    const int c = std::memcmp(a.data(), b.data(), std::size_t(std::min(a.size(), b.size())));
    return c != 0 ? c < 0 : a.size() < b.size();
}

} // namespace tabulo::platform
