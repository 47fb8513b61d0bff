// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/masks.h"

#include <algorithm>

namespace tabulo::core {

// Cuts a mask into patterns at ';' and tests names against them. Each pattern goes through
// wildcardMatch(), and matchesPattern() tries again without a final ".*" for names that have no
// dot. Patterns are not trimmed here, so typed text should pass through tidyMask() first.
QStringList splitMask(const QString &mask)
{
    return mask.split(u';', Qt::SkipEmptyParts);
}

QString tidyMask(const QString &typed)
{
    QStringList patterns;
    for (const QString &part : splitMask(typed)) {
        const QString pattern = part.trimmed();
        if (!pattern.isEmpty())
            patterns << pattern;
    }
    // " *.txt ; ;*.doc" becomes "*.txt;*.doc"; " ; " becomes "*.*".
    return patterns.isEmpty() ? QStringLiteral("*.*") : patterns.join(u';');
}

static bool sameLetter(char32_t a, char32_t b)
{
    return a == b || QChar::toCaseFolded(a) == QChar::toCaseFolded(b);
}

// The character (code point) at i and the UTF-16 units it takes, so that
// '?' stands for one character and case folding reaches beyond the BMP.
static char32_t charAt(QStringView s, qsizetype i, qsizetype &width)
{
    const QChar c = s[i];
    if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
        width = 2;
        return QChar::surrogateToUcs4(c, s[i + 1]);
    }
    // A surrogate without its pair counts as one character, so odd names still advance.
    width = 1;
    return c.unicode();
}

// Iterative wildcard match with one backtrack point: at most name length
// times pattern length steps, never exponential.
static bool wildcardMatch(QStringView name, QStringView pattern)
{
    // All are UTF-16 offsets: star is the last '*' met (-1 for none), resume where the text after
    // it is tried next.
    qsizetype n = 0, p = 0, star = -1, resume = 0;
    while (n < name.size()) {
        qsizetype nw = 0, pw = 0;
        const char32_t nc = charAt(name, n, nw);
        const char32_t pc = p < pattern.size() ? charAt(pattern, p, pw) : 0;
        if (pw && pc == u'*') {
            star = p;
            p += pw;
            resume = n;
        } else if (pw && (pc == u'?' || sameLetter(pc, nc))) {
            p += pw;
            n += nw;
        } else if (star >= 0) {
            // The last '*' takes one more character and the rest is retried. "aab" against "*ab"
            // fails at the second 'a', then matches from offset 1.
            p = star + 1;
            charAt(name, resume, nw);
            resume += nw;
            n = resume;
        } else {
            return false;
        }
    }
    // The name is used up; only '*' can stand for nothing.
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

bool matchesPattern(QStringView name, QStringView pattern)
{
    if (wildcardMatch(name, pattern))
        return true;
    // "README" fails "*.*" for want of a dot, then matches the "*" left after the cut.
    return pattern.endsWith(u".*") && !name.contains(u'.')
        && wildcardMatch(name, pattern.chopped(2));
}

bool matchesMask(QStringView name, const QStringList &patterns)
{
    // An empty list matches no name.
    return std::any_of(patterns.begin(), patterns.end(),
                       [name](const QString &p) { return matchesPattern(name, p); });
}

bool matchesEveryName(const QStringList &patterns)
{
    // Only these two spellings count; for "**" the answer is false and names are tested one by
    // one.
    return std::any_of(patterns.begin(), patterns.end(),
                       [](const QString &p) { return p == u"*" || p == u"*.*"; });
}

} // namespace tabulo::core
