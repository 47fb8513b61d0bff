// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/names.h"

namespace tabulo::core {

// Decodes UTF-8 strictly and makes names fit to show. The byte overloads of displayName() go
// through fromNative(), then share the QString one, which asks breaksDisplay() about each unit
// outside a surrogate pair.
Qt::CaseSensitivity fileNameCase()
{
    return caseSensitiveFileNames() ? Qt::CaseSensitive : Qt::CaseInsensitive;
}

bool breaksDisplay(char32_t c)
{
    // These are format characters, which the categories below do not cover.
    if ((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069))
        return true; // would reorder what follows
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

char32_t decodeUtf8(const uchar *p, const uchar *end, int &len)
{
    const uchar b = *p;
    // C0 and C1 could only start overlong forms, and F5 upwards only values above U+10FFFF.
    len = b < 0x80 ? 1 : b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    if (len == 1)
        return b;
    // Checked before the loop, which would otherwise read past end.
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
        // Six bits a byte: E2 82 AC gives 2, then 0x82, then 0x20AC.
        c = (c << 6) | (p[i] & 0x3F);
    }
    // Overlong forms, surrogates and values above U+10FFFF are invalid.
    const char32_t least = len == 3 ? 0x800 : len == 4 ? 0x10000 : 0x80;
    // E0 80 AF gives 0x2F, below 0x800, so it is refused. Callers must look at len, not at the
    // value returned.
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        len = 0;
    return c;
}

QString displayName(const QString &name)
{
    QString shown = name;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QChar c = shown[i];
        if (c.isHighSurrogate() && i + 1 < shown.size() && shown[i + 1].isLowSurrogate()) {
            ++i; // nothing beyond the BMP breaks the display
        } else if (c.isSurrogate()) {
            shown[i] = QChar::ReplacementCharacter;
        } else if (breaksDisplay(c.unicode())) {
            // Each replacement is one unit for one, so the length and the index stay valid.
            shown[i] = u'?';
        }
    }
    return shown;
}

QString displayName(QByteArrayView nativeName)
{
    return displayName(fromNative(nativeName));
}

QString displayName(const QByteArray &nativeName)
{
    return displayName(fromNative(nativeName));
}

} // namespace tabulo::core
