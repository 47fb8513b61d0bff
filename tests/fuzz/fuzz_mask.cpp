// SPDX-License-Identifier: GPL-3.0-or-later
// The file-name pattern matcher against a plain reference on any pattern
// and name. Input: line 1 is the pattern, the rest the name.

#include "fuzz.h"

#include "core/masks.h"

#include <vector>

using namespace tabulo;

namespace {

// Wildcard match by dynamic programming over whole characters (code
// points), letters compared by their case folding: slow, but plainly right.
bool reference(const QList<uint> &name, const QList<uint> &pattern)
{
    const auto fold = [](uint c) { return QChar::toCaseFolded(char32_t(c)); };
    const size_t m = size_t(pattern.size());
    std::vector<char> prev(m + 1, 0), cur(m + 1, 0);
    prev[0] = 1;
    for (size_t j = 1; j <= m; ++j)
        prev[j] = prev[j - 1] && pattern[j - 1] == '*';
    for (uint c : name) {
        cur[0] = 0;
        for (size_t j = 1; j <= m; ++j) {
            const uint p = pattern[j - 1];
            cur[j] = p == '*' ? (cur[j - 1] || prev[j])
                              : (prev[j - 1] && (p == '?' || fold(p) == fold(c)));
        }
        std::swap(prev, cur);
    }
    return prev[m];
}

bool expected(const QString &name, const QString &pattern)
{
    if (reference(name.toUcs4(), pattern.toUcs4()))
        return true;
    return pattern.endsWith(QStringLiteral(".*")) && !name.contains(u'.')
        && reference(name.toUcs4(), pattern.chopped(2).toUcs4());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> field = fuzz::fields(data, size, 2);
    const QString pattern = QString::fromUtf8(field[0]);
    const QString name = QString::fromUtf8(field[1]);
    const auto detail = [&] {
        return QStringLiteral("name ") + fuzz::units(name) + QStringLiteral(", pattern ")
            + fuzz::units(pattern);
    };

    fuzz::check(core::matchesPattern(name, u"*"), "\"*\" matches every name", detail);
    fuzz::check(core::matchesPattern(name, u"*.*"), "\"*.*\" matches every name", detail);

    const bool matched = core::matchesPattern(name, pattern);
    if (!pattern.contains(u'*') && !pattern.contains(u'?')) {
        fuzz::check(matched == (name.compare(pattern, Qt::CaseInsensitive) == 0),
            "a pattern without wildcards matches just the name, without regard to case", detail);
    }
    fuzz::check(
        matched == expected(name, pattern), "the matcher agrees with the reference", detail);

    // The same text stretched the way that makes backtracking matchers blow
    // up ("*a*a*a*...b" against "aaaa..."): libFuzzer's -timeout fails a
    // matcher that is not polynomial here.
    QString stars = QStringLiteral("*");
    for (QChar c : pattern)
        stars += QString(c) + u'*';
    QString longName = name;
    while (!longName.isEmpty() && longName.size() < 300)
        longName += name;
    core::matchesPattern(longName, stars + u'\x01');
    core::matchesPattern(longName, stars);
    return 0;
}
