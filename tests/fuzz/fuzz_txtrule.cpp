// SPDX-License-Identifier: GPL-3.0-or-later
// The ".txt" rule of saving on any path. Input: the path as UTF-8, or, when
// the first byte is 'u', the rest as UTF-16 code units (unpaired surrogates
// included).

#include "fuzz.h"

#include "listing/resultsfile.h"

using namespace tabulo;

namespace {

// Where the file name starts: after the last '/'.
qsizetype nameStart(const QString &path) { return path.lastIndexOf(u'/') + 1; }

// Whether s holds ".txt" with t and x in either case, compared by hand.
bool holdsTxt(QStringView s)
{
    const auto is = [](QChar c, char lower) {
        return c == QLatin1Char(lower) || c == QLatin1Char(char(lower - 'a' + 'A'));
    };
    for (qsizetype i = 0; i + 4 <= s.size(); ++i) {
        if (s[i] == u'.' && is(s[i + 1], 't') && is(s[i + 2], 'x') && is(s[i + 3], 't'))
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString path
        = bytes.startsWith('u') ? fuzz::utf16(bytes.mid(1)) : QString::fromUtf8(bytes);
    const QString result = listing::withTxt(path);
    const auto detail
        = [&] { return fuzz::units(path) + QStringLiteral(" -> ") + fuzz::units(result); };

    const bool had = holdsTxt(QStringView(path).sliced(nameStart(path)));
    fuzz::check(result == (had ? path : path + QStringLiteral(".txt")),
        "\".txt\" is appended exactly when the file name lacks it", detail);
    fuzz::check(holdsTxt(QStringView(result).sliced(nameStart(result))),
        "the file name holds \".txt\", in any letter case", detail);
    fuzz::check(listing::withTxt(result) == result, "the rule adds nothing a second time", detail);
    fuzz::check(
        QStringView(result).first(nameStart(path)) == QStringView(path).first(nameStart(path))
            && nameStart(result) == nameStart(path),
        "the folders above the file stay as they are", detail);
    return 0;
}
