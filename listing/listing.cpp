#include "listing/listing.h"

#include "platform/error.h"
#include "platform/names.h"

#include <charconv>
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
        const char32_t c = platform::decodeUtf8(p, end, len);
        if (len == 0) {
            ++p; // an invalid byte stays as it is
            continue;
        }
        if (platform::breaksDisplay(c)) {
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
    char text[24] = {' ', ' ', '('};
    char *end = std::to_chars(text + 3, text + sizeof text - 1, size).ptr;
    *end++ = ')';
    out.append(text, end - text);
}

} // namespace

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

QByteArray composeLine(QByteArrayView nativeName, const Options &options, const SizeLookup &size)
{
    QByteArray line;
    composeLineInto(line, nativeName, options, size);
    return line;
}

void composeListing(const platform::NameList &names, const Options &options, const SizeLookup &lookup, QByteArray &out)
{
    constexpr quint64 NotFound = ~quint64(0);
    std::vector<quint64> sizes;
    if (options.addSize) {
        sizes.assign(names.size(), NotFound);
        for (const std::uint32_t i : names.readOrder()) {
            try {
                sizes[i] = lookup(names.native(i));
            } catch (const platform::Error &) {
            }
        }
    }
    std::size_t current = 0;
    const SizeLookup size = [&](QByteArrayView nativeName) {
        return sizes[current] != NotFound ? sizes[current] : lookup(nativeName);
    };

    // Room for the whole batch, so that it is not copied while it grows:
    // each name, its line break and a size of up to seven digits.
    qsizetype room = out.size();
    for (std::size_t i = 0; i < names.size(); ++i)
        room += names.native(i).size() + lineBreak.size() + (options.addSize ? 10 : 0);
    out.reserve(room);
    for (; current < names.size(); ++current) {
        composeLineInto(out, names.native(current), options, size);
        out += lineBreak;
    }
}

} // namespace tabulo::listing
