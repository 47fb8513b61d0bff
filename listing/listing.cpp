// SPDX-License-Identifier: GPL-3.0-or-later
#include "listing/listing.h"

#include "core/error.h"
#include "core/names.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <optional>
#include <utility>
#include <vector>

namespace tabulo::listing {

QStringList parseCutText(const QString &text)
{
    QStringList list = text.split(u';');
    // split() gives one empty part after a final ';', and one for an empty text.
    if (text.isEmpty() || text.endsWith(u';'))
        list.removeLast();
    return list;
}

QList<QByteArray> cutListBytes(const QStringList &cutList)
{
    QList<QByteArray> bytes;
    bytes.reserve(cutList.size());
    for (const QString &entry : cutList)
        bytes.append(entry.toUtf8());
    return bytes;
}

namespace {

void appendListedName(QByteArray &out, QByteArrayView name)
{
    const auto *p = reinterpret_cast<const uchar *>(name.data());
    const auto *end = p + name.size();
    const auto *run = p; // start of the bytes not yet copied
    while (p < end) {
        const uchar b = *p;
        if (b < 0x80) {
            // Among ASCII only C0 controls and DEL break the display.
            if (b < 0x20 || b == 0x7F) {
                out.append(reinterpret_cast<const char *>(run), p - run).append('?');
                run = p + 1;
            }
            ++p;
            continue;
        }
        int len = 0;
        const char32_t c = core::decodeUtf8(p, end, len);
        if (len == 0) {
            ++p; // an invalid byte stays as it is
            continue;
        }
        if (core::breaksDisplay(c)) {
            out.append(reinterpret_cast<const char *>(run), p - run).append('?');
            run = p + len;
        }
        p += len;
    }
    out.append(reinterpret_cast<const char *>(run), end - run);
}

} // namespace

QByteArray listedName(QByteArrayView nativeName)
{
    QByteArray out;
    out.reserve(nativeName.size());
    appendListedName(out, nativeName);
    return out;
}

QByteArrayView cutName(QByteArrayView name, const QList<QByteArray> &cutList)
{
    for (const QByteArray &entry : cutList) {
        const QByteArrayView ext = entry.startsWith('.') ? QByteArrayView(entry).sliced(1) : QByteArrayView(entry);
        if (ext.isEmpty())
            continue;
        const qsizetype dot = name.size() - ext.size() - 1;
        if (dot >= 0 && name[dot] == '.' && name.sliced(dot + 1) == ext)
            return name.first(dot);
    }
    return name;
}

namespace {

void appendSizeSuffix(QByteArray &out, quint64 size)
{
    char text[MaxSizeSuffixLength];
    char *end = std::copy(sizeOpening.begin(), sizeOpening.end(), text);
    // The closing's room kept out of the digits' (GCC 12 at -O3 sees no
    // limit on them otherwise and warns of an overflow).
    end = std::to_chars(end, text + sizeof text - sizeClosing.size(), size).ptr;
    end = std::copy(sizeClosing.begin(), sizeClosing.end(), end);
    out.append(text, end - text);
}

} // namespace

qsizetype sizeSuffixLength(quint64 size)
{
    qsizetype digits = 1;
    for (; size >= 10; size /= 10)
        ++digits;
    return sizeOpening.size() + digits + sizeClosing.size();
}

void composeLineInto(QByteArray &out, QByteArrayView nativeName, const Options &options, const SizeLookup &size)
{
    // The lookup comes first, so that a failed one leaves out as it was.
    const quint64 bytes = options.addSize ? size(nativeName) : 0;
    const qsizetype start = out.size();
    appendListedName(out, nativeName);
    if (options.cut)
        out.truncate(start + cutName(QByteArrayView(out).sliced(start), options.cutList).size());
    if (options.addSize)
        appendSizeSuffix(out, bytes);
}

namespace {

// Sizes in blocks that go as soon as their lines are made: a listing of a
// million files would otherwise hold them all until its last line, beside
// the full pane. A block keeps two bytes a size while all of its sizes fit,
// four once one does not; the rare size past four bytes is kept apart.
class Sizes
{
public:
    explicit Sizes(std::size_t count)
    {
        for (std::size_t at = 0; at < count; at += BlockSize)
            m_blocks.push_back({std::vector<std::uint16_t>(std::min(BlockSize, count - at), NarrowNone), {}});
    }
    void set(std::size_t i, quint64 size)
    {
        Block &block = m_blocks[i / BlockSize];
        const std::size_t k = i % BlockSize;
        if (block.wide.empty()) {
            if (size < NarrowNone) {
                block.narrow[k] = std::uint16_t(size);
                return;
            }
            widen(block);
        }
        if (size < Big) {
            block.wide[k] = std::uint32_t(size);
        } else {
            block.wide[k] = Big;
            m_big.emplace_back(std::uint32_t(i), size);
        }
    }
    // Once every size is in, so that at() can find the big ones.
    void sortBigSizes() { std::sort(m_big.begin(), m_big.end()); }
    bool has(std::size_t i) const
    {
        const Block &block = m_blocks[i / BlockSize];
        const std::size_t k = i % BlockSize;
        return block.wide.empty() ? block.narrow[k] != NarrowNone : block.wide[k] != None;
    }
    quint64 at(std::size_t i) const
    {
        const Block &block = m_blocks[i / BlockSize];
        const std::size_t k = i % BlockSize;
        if (block.wide.empty())
            return block.narrow[k];
        if (block.wide[k] != Big)
            return block.wide[k];
        return std::lower_bound(m_big.begin(), m_big.end(), std::pair{std::uint32_t(i), quint64(0)})->second;
    }
    // The sizes before i are no longer asked for.
    void doneBefore(std::size_t i)
    {
        if (i % BlockSize == 0 && i > 0)
            m_blocks[i / BlockSize - 1] = {};
    }

private:
    struct Block
    {
        std::vector<std::uint16_t> narrow; // while wide is empty
        std::vector<std::uint32_t> wide;
    };
    static void widen(Block &block)
    {
        block.wide.resize(block.narrow.size());
        for (std::size_t k = 0; k < block.narrow.size(); ++k)
            block.wide[k] = block.narrow[k] == NarrowNone ? None : block.narrow[k];
        std::vector<std::uint16_t>().swap(block.narrow);
    }

    static constexpr std::size_t BlockSize = 64 * 1024;
    static constexpr std::uint16_t NarrowNone = UINT16_MAX;
    static constexpr std::uint32_t None = UINT32_MAX;
    static constexpr std::uint32_t Big = UINT32_MAX - 1;
    std::vector<Block> m_blocks;
    std::vector<std::pair<std::uint32_t, quint64>> m_big;
};

} // namespace

namespace {

// Sizes for the display positions order[at..]: in one call, or with
// progress in rounds whose length follows how fast the disk answers.
bool lookUpSizes(const platform::NameList &names, const std::vector<std::uint32_t> &order, const SizeBatch &batch,
                 Sizes &sizes, Progress *progress, std::size_t total)
{
    const auto ask = [&](std::size_t at, std::size_t count) {
        batch(
            count, [&](std::size_t k) { return names.nativeZ(order[at + k]); },
            [&](std::size_t k, quint64 size) { sizes.set(order[at + k], size); });
    };
    if (!progress) {
        ask(0, order.size());
        return true;
    }
    using Clock = std::chrono::steady_clock;
    constexpr std::size_t fewest = 16;
    constexpr std::size_t most = 64 * 1024;
    std::size_t round = 256;
    for (std::size_t at = 0; at < order.size();) {
        const std::size_t count = std::min(round, order.size() - at);
        const Clock::time_point start = Clock::now();
        ask(at, count);
        at += count;
        if (!progress->reached(at, total))
            return false;
        const Clock::duration took = Clock::now() - start;
        if (took < std::chrono::milliseconds(25) && round < most)
            round *= 2;
        else if (took > std::chrono::milliseconds(100) && round > fewest)
            round /= 2;
    }
    return true;
}

} // namespace

bool composeListing(const platform::NameList &names, const Options &options, SizeBatch batch,
                    const SizeLookup &lookup, LineSink &sink, Progress *progress)
{
    const std::size_t total = options.addSize ? 2 * names.size() : names.size();
    const std::size_t linesFrom = total - names.size();
    std::optional<Sizes> sizes;
    if (options.addSize) {
        sizes.emplace(names.size());
        const bool whole = lookUpSizes(names, names.readOrder(), batch, *sizes, progress, total);
        batch = nullptr;
        sizes->sortBigSizes();
        if (!whole)
            return false;
    }
    std::size_t current = 0;
    QByteArray piece;
    const SizeLookup size = [&](QByteArrayView nativeName) {
        if (sizes->has(current))
            return sizes->at(current);
        // The lines before it are not held up by a lookup that waits.
        sink.add(piece);
        piece.truncate(0);
        return lookup(nativeName);
    };

    // The most the lines take, so that where they go is reserved once:
    // each name (cut or with '?' it only shrinks), its line break, and its
    // size with the brackets, or the longest size where it was not found.
    qsizetype room = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
        room += names.native(i).size() + lineBreak.size();
        if (options.addSize)
            room += sizes->has(i) ? sizeSuffixLength(sizes->at(i)) : MaxSizeSuffixLength;
    }
    sink.reserve(room);

    piece.reserve(PieceBytes + 4096);
    try {
        for (; current < names.size(); ++current) {
            if (sizes)
                sizes->doneBefore(current);
            composeLineInto(piece, names.native(current), options, size);
            piece += lineBreak;
            if (piece.size() >= PieceBytes) {
                sink.add(piece);
                piece.truncate(0);
                if (progress && !progress->reached(linesFrom + current + 1, total))
                    return false;
            }
        }
    } catch (...) {
        // The lines before the failed lookup go out before its error.
        sink.add(piece);
        throw;
    }
    sink.add(piece);
    if (progress)
        progress->reached(total, total);
    return true;
}

} // namespace tabulo::listing
