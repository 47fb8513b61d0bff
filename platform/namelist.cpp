#include "platform/namelist.h"

#include "platform/filesystem.h"
#include "platform/names.h"

#include <algorithm>
#include <cstring>

namespace tabulo::platform {

namespace {

constexpr std::uint32_t NoKey = UINT32_MAX;

// One name while sorting: where its bytes start, and where its sort key
// starts when the bytes cannot serve as the key themselves.
struct Slot
{
    std::uint32_t name;
    std::uint32_t key; // index into the key starts, or NoKey
};

// Printable ASCII shows as it is and folds by ASCII rules alone, so such a
// name is its own sort key; about every name of a real folder is one.
bool plainAscii(QByteArrayView name)
{
    return std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

unsigned char foldAscii(unsigned char b)
{
    return unsigned(b - 'A') < 26u ? b + ('a' - 'A') : b;
}

// Ranks a byte of UTF-8 so that byte order is UTF-16 order, the order of
// QString's comparison: characters beyond the BMP (lead bytes F0..F4, held
// as surrogates in UTF-16) come before U+E000..U+FFFF (lead bytes EE, EF).
unsigned rank(unsigned char b)
{
    if (b >= 0xF0)
        return b - 2u;
    if (b >= 0xEE)
        return b + 0x10u;
    return b;
}

// Compares two NUL-terminated keys of valid UTF-8, ASCII letters folded.
int compareKeys(const char *a, const char *b)
{
    for (;; ++a, ++b) {
        const unsigned char x = foldAscii(static_cast<unsigned char>(*a));
        const unsigned char y = foldAscii(static_cast<unsigned char>(*b));
        if (x != y)
            return int(rank(x)) - int(rank(y));
        if (x == 0)
            return 0;
    }
}

} // namespace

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
        m_order.push_back(std::uint32_t(at));
    } catch (...) {
        m_bytes.truncate(qsizetype(at));
        throw;
    }
    return true;
}

void NameList::sort()
{
    // Folding once per name rather than once per comparison; only names
    // beyond printable ASCII need a key of their own.
    std::vector<Slot> sorted;
    sorted.reserve(m_order.size());
    QByteArray keys;
    std::vector<qsizetype> keyStart;
    for (const std::uint32_t at : m_order) {
        const QByteArrayView name(m_bytes.constData() + at);
        if (plainAscii(name)) {
            sorted.push_back({at, NoKey});
            continue;
        }
        sorted.push_back({at, std::uint32_t(keyStart.size())});
        keyStart.push_back(keys.size());
        keys += displayName(name).toCaseFolded().toUtf8();
        keys += '\0';
    }
    const char *bytes = m_bytes.constData();
    const auto keyOf = [&](const Slot &s) {
        return s.key == NoKey ? bytes + s.name : keys.constData() + keyStart[s.key];
    };
    std::sort(sorted.begin(), sorted.end(), [&](const Slot &a, const Slot &b) {
        int c = compareKeys(keyOf(a), keyOf(b));
        if (c != 0)
            return c < 0;
        // Equal but for case: the shown texts decide, in UTF-16 order,
        // which for plain ASCII is the order of the bytes.
        const char *na = bytes + a.name;
        const char *nb = bytes + b.name;
        if (a.key == NoKey && b.key == NoKey)
            return std::strcmp(na, nb) < 0;
        c = QStringView(displayName(QByteArrayView(na))).compare(displayName(QByteArrayView(nb)));
        if (c != 0)
            return c < 0;
        // Names that show alike ('?' for different controls, U+FFFD for
        // different invalid bytes) keep the order of their bytes.
        return std::strcmp(na, nb) < 0;
    });
    for (std::size_t i = 0; i < sorted.size(); ++i)
        m_order[i] = sorted[i].name;
    m_bytes.squeeze();
}

void NameList::clear()
{
    m_bytes = QByteArray();
    std::vector<std::uint32_t>().swap(m_order);
}

QString NameList::shown(std::size_t i) const
{
    return displayName(native(i));
}

std::vector<std::uint32_t> NameList::readOrder() const
{
    // Names lie in the buffer in read order, so ordering the positions by
    // their offsets gives it back; one key of offset and position sorts
    // without a lookup per comparison.
    std::vector<std::uint64_t> keys(m_order.size());
    for (std::size_t i = 0; i < m_order.size(); ++i)
        keys[i] = std::uint64_t(m_order[i]) << 32 | i;
    std::sort(keys.begin(), keys.end());
    std::vector<std::uint32_t> order(keys.size());
    for (std::size_t k = 0; k < keys.size(); ++k)
        order[k] = std::uint32_t(keys[k]);
    return order;
}

std::size_t NameList::bytesHeld() const
{
    return std::size_t(m_bytes.capacity()) + m_order.capacity() * sizeof(std::uint32_t);
}

} // namespace tabulo::platform
