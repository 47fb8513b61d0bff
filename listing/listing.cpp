#include "listing/listing.h"

#include "platform/filesystem.h"

#include <charconv>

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

// The code point of the valid UTF-8 sequence at p, with its length in len, or
// len 0 when p starts no valid sequence (overlong forms, surrogates and values
// above U+10FFFF are invalid, as the file system layer decodes them).
char32_t decodeAt(const uchar *p, const uchar *end, int &len)
{
    const uchar b = *p;
    len = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    if (len == 0 || end - p < len) {
        len = 0;
        return 0;
    }
    char32_t c = len == 2 ? b & 0x1F : len == 3 ? b & 0x0F : b & 0x07;
    for (int i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80) {
            len = 0;
            return 0;
        }
        c = (c << 6) | (p[i] & 0x3F);
    }
    const char32_t least = len == 3 ? 0x800 : len == 4 ? 0x10000 : 0x80;
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        len = 0;
    return c;
}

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
        const char32_t c = decodeAt(p, end, len);
        if (len == 0) {
            ++p; // an invalid byte stays as it is
            continue;
        }
        if (fs::breaksDisplay(c)) {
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

QByteArray sizeSuffix(quint64 size)
{
    QByteArray suffix;
    appendSizeSuffix(suffix, size);
    return suffix;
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

QByteArray composeLine(QByteArrayView nativeName, const Options &options, const SizeLookup &size)
{
    QByteArray line;
    composeLineInto(line, nativeName, options, size);
    return line;
}

} // namespace tabulo::listing
