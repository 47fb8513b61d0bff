// SPDX-License-Identifier: GPL-3.0-or-later
// The cut-text parser and the line composer on any cut text, names and size.
// Input: line 1 holds the options ('c' cut, 's' size) and the size in
// decimal digits, line 2 the cut text, every further line one file name as
// the file system holds it. Lines are bytes, as the results pane holds them.

#include "fuzz.h"

#include "listing/listing.h"
#include "core/names.h"

using namespace tabulo;

namespace {

// Whether the bytes hold a line break of any kind, or a character that
// reorders the display: C0 controls and DEL, C1 controls (NEL among them),
// U+2028 to U+202E and U+2066 to U+2069 in UTF-8.
bool breaksLine(const QByteArray &line)
{
    for (qsizetype i = 0; i < line.size(); ++i) {
        const auto b = uchar(line[i]);
        if (b < 0x20 || b == 0x7F)
            return true;
        if (b == 0xC2 && i + 1 < line.size() && uchar(line[i + 1]) >= 0x80 && uchar(line[i + 1]) <= 0x9F)
            return true;
        if (b == 0xE2 && i + 2 < line.size()) {
            const auto b1 = uchar(line[i + 1]), b2 = uchar(line[i + 2]);
            if ((b1 == 0x80 && b2 >= 0xA8 && b2 <= 0xAE) || (b1 == 0x81 && b2 >= 0xA6 && b2 <= 0xA9))
                return true;
        }
    }
    return false;
}

void checkParse(const QString &text, const QStringList &list)
{
    const QString joined = list.join(u';');
    const QString expected = text.endsWith(u';') ? text.chopped(1) : text;
    fuzz::check(joined == expected, "the cut list joined by ';' gives back the cut text",
        [&] { return fuzz::units(text); });
    const qsizetype entries = text.count(u';') + (text.isEmpty() || text.endsWith(u';') ? 0 : 1);
    fuzz::check(list.size() == entries, "one entry per ';'-separated part",
        [&] { return fuzz::units(text); });
}

// The name that the cut should give: without the first entry, in list
// order, that ends the name as a whole extension.
QByteArray expectedCut(const QByteArray &name, const QList<QByteArray> &cutList)
{
    for (QByteArray ext : cutList) {
        if (ext.startsWith('.'))
            ext.remove(0, 1);
        if (!ext.isEmpty() && name.endsWith('.' + ext))
            return name.chopped(ext.size() + 1);
    }
    return name;
}

void checkSuffix(const QByteArray &line, const QByteArray &base, quint64 size)
{
    const auto detail = [&] { return fuzz::units(QString::fromLatin1(line)); };
    fuzz::check(line.startsWith(base) && line.endsWith(listing::sizeClosing), "size suffix follows the name", detail);
    const QByteArray suffix = line.mid(base.size());
    fuzz::check(suffix.startsWith(listing::sizeOpening), "size suffix opens the size", detail);
    // What a listing reserves for the line.
    fuzz::check(suffix.size() == listing::sizeSuffixLength(size) && suffix.size() <= listing::MaxSizeSuffixLength,
                "size suffix as long as reserved", detail);
    const QByteArray digits = suffix.mid(listing::sizeOpening.size()).chopped(listing::sizeClosing.size());
    bool ok = !digits.isEmpty() && (digits.size() == 1 || digits[0] != '0');
    for (char c : digits)
        ok = ok && c >= '0' && c <= '9';
    fuzz::check(ok, "size is plain decimal digits without leading zeros", detail);
    fuzz::check(digits.toULongLong() == size, "size suffix shows the size", detail);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> field = fuzz::fields(data, size, 3);
    listing::Options options;
    options.cut = field[0].contains('c');
    options.addSize = field[0].contains('s');
    QByteArray digits;
    for (char c : field[0]) {
        if (c >= '0' && c <= '9')
            digits += c;
    }
    const quint64 fileSize = digits.toULongLong(); // 0 when out of range

    const QString cutText = QString::fromUtf8(field[1]);
    const QStringList cutList = listing::parseCutText(cutText);
    checkParse(cutText, cutList);
    options.cutList = listing::cutListBytes(cutList);

    QByteArray text;
    const QList<QByteArray> names = field[2].split('\n');
    for (const QByteArray &native : names) {
        int lookups = 0;
        QByteArray line;
        listing::composeLineInto(line, native, options, [&](QByteArrayView name) {
            ++lookups;
            fuzz::check(name == native, "size looked up for the listed file");
            return fileSize;
        });
        const auto detail = [&] {
            return fuzz::units(QString::fromLatin1(native)) + QStringLiteral(" -> ")
                + fuzz::units(QString::fromLatin1(line));
        };
        fuzz::check(!breaksLine(line), "no line break inside a line", detail);
        fuzz::check(lookups == (options.addSize ? 1 : 0),
            "size looked up once, and only when shown", detail);

        // The name's own bytes where they break nothing, so that the line
        // names the file: the shown name in UTF-8 where the name is text.
        const QByteArray listed = listing::listedName(native);
        if (QString::fromUtf8(native).toUtf8() == native)
            fuzz::check(listed == core::displayName(native).toUtf8(), "a text name is listed as shown", detail);
        fuzz::check(listed.size() <= native.size(), "a listed name is never longer than the name", detail);

        const QByteArray base = options.cut ? expectedCut(listed, options.cutList) : listed;
        fuzz::check(listed.startsWith(base), "a cut line is a prefix of the name", detail);
        if (options.addSize)
            checkSuffix(line, base, fileSize);
        else
            fuzz::check(line == base,
                options.cut ? "the line is the cut name" : "the line is the name", detail);
        text += line + "\r\n";
    }

    // What the results pane gets: one line per name, whatever they hold.
    fuzz::check(text.count("\r\n") == names.size(), "one line per name");
    return 0;
}
