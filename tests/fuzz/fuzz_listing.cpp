// The cut-text parser and the line composer on any cut text, names and size.
// Input: line 1 holds the options ('c' cut, 's' size) and the size in
// decimal digits, line 2 the cut text, every further line one file name as
// the file system holds it.

#include "fuzz.h"

#include "listing/listing.h"
#include "platform/filesystem.h"

#include <algorithm>

using namespace tabulo;

namespace {

bool breaksLine(QChar c)
{
    switch (c.unicode()) {
    case u'\n':
    case u'\r':
    case u'\v':
    case u'\f':
    case 0x85:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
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
QString expectedCut(const QString &name, const QStringList &cutList)
{
    for (QString ext : cutList) {
        if (ext.startsWith(u'.'))
            ext.remove(0, 1);
        if (!ext.isEmpty() && name.endsWith(u'.' + ext))
            return name.chopped(ext.size() + 1);
    }
    return name;
}

void checkSuffix(const QString &line, const QString &base, quint64 size)
{
    const auto detail = [&] { return fuzz::units(line); };
    fuzz::check(
        line.startsWith(base) && line.endsWith(u')'), "size suffix follows the name", detail);
    const QString suffix = line.mid(base.size());
    fuzz::check(suffix.startsWith(QStringLiteral("  (")),
        "size suffix opens with two spaces and '('", detail);
    const QString digits = suffix.mid(3).chopped(1);
    bool ok = !digits.isEmpty() && (digits.size() == 1 || digits[0] != u'0');
    for (QChar c : digits)
        ok = ok && c >= u'0' && c <= u'9';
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
    options.cutList = listing::parseCutText(cutText);
    checkParse(cutText, options.cutList);

    QStringList lines;
    const QList<QByteArray> names = field[2].split('\n');
    for (const QByteArray &native : names) {
        const fs::FileEntry entry { native, fs::displayName(native) };
        int lookups = 0;
        const QString line = listing::composeLine(entry, options, [&](const fs::FileEntry &e) {
            ++lookups;
            fuzz::check(e.nativeName == native, "size looked up for the listed file");
            return fileSize;
        });
        const auto detail
            = [&] { return fuzz::units(entry.name) + QStringLiteral(" -> ") + fuzz::units(line); };
        fuzz::check(std::none_of(line.begin(), line.end(), breaksLine),
            "no line break inside a line", detail);
        fuzz::check(lookups == (options.addSize ? 1 : 0),
            "size looked up once, and only when shown", detail);

        const QString base = options.cut ? expectedCut(entry.name, options.cutList) : entry.name;
        fuzz::check(entry.name.startsWith(base), "a cut line is a prefix of the name", detail);
        if (options.addSize)
            checkSuffix(line, base, fileSize);
        else
            fuzz::check(line == base,
                options.cut ? "the line is the cut name" : "the line is the name", detail);
        lines.append(line);
    }

    // What the results pane gets: one line per name, whatever they hold.
    const QString text = lines.join(QStringLiteral("\r\n"));
    fuzz::check(text.split(QStringLiteral("\r\n")).size() == names.size(), "one line per name");
    return 0;
}
