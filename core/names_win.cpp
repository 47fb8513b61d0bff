// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/names.h"
#include "core/names_p.h"

#include <QDir>
#include <QUrl>

namespace tabulo::core {

bool caseSensitiveFileNames()
{
    return false;
}

bool isPathSeparator(QChar c)
{
    return c == u'/' || c == u'\\';
}

bool usesDriveLetters()
{
    return true;
}

// Windows names are UTF-16 and may hold a surrogate without its pair. Their
// bytes are WTF-8: UTF-8, with such a lone surrogate as the three bytes
// UTF-8 would give its code point (ED A0..BF xx), so every name has bytes
// and the bytes give the name back.
QString fromNative(QByteArrayView native)
{
    return decodeNative(native, [](const uchar *p, const uchar *end, QString &out) {
        if (end - p >= 3 && p[0] == 0xED && (p[1] & 0xE0) == 0xA0 && (p[2] & 0xC0) == 0x80) {
            out += QChar(char16_t(0xD000 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F)));
            return 3;
        }
        // No name the system gives holds such a byte.
        out += QChar::ReplacementCharacter;
        return 1;
    });
}

QByteArray toNative(const QString &text)
{
    return encodeNative(text, [](const QString &t, qsizetype i, QByteArray &out) {
        const QChar c = t[i];
        const bool paired = (c.isHighSurrogate() && i + 1 < t.size() && t[i + 1].isLowSurrogate())
            || (c.isLowSurrogate() && i > 0 && t[i - 1].isHighSurrogate());
        if (!c.isSurrogate() || paired)
            return false;
        const char16_t u = c.unicode();
        out += char(0xE0 | u >> 12);
        out += char(0x80 | (u >> 6 & 0x3F));
        out += char(0x80 | (u & 0x3F));
        return true;
    });
}

bool isRefusedFileName(QStringView name)
{
    if (name.isEmpty())
        return false;
    // Windows cuts a last dot or space off, and takes "a:b" for the stream b
    // of the file a.
    if (name.back() == u'.' || name.back() == u' ' || name.contains(u':'))
        return true;
    // Characters no Windows name holds.
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || QStringView(u"<>\"|?*").contains(c))
            return true;
    }
    // A device's name is the device, with any extension and with spaces
    // before it: "NUL.txt", "com1 .tar.gz".
    QStringView base = name.first(name.contains(u'.') ? name.indexOf(u'.') : name.size());
    while (base.endsWith(u' '))
        base.chop(1);
    for (const char16_t *device : {u"CON", u"PRN", u"AUX", u"NUL", u"CONIN$", u"CONOUT$"}) {
        if (base.compare(QStringView(device), Qt::CaseInsensitive) == 0)
            return true;
    }
    // COM0..COM9 and LPT0..LPT9, and with a superscript 1, 2 or 3.
    return base.size() == 4
        && (base.first(3).compare(u"COM", Qt::CaseInsensitive) == 0
            || base.first(3).compare(u"LPT", Qt::CaseInsensitive) == 0)
        && ((base[3] >= u'0' && base[3] <= u'9') || base[3] == u'\u00B9' || base[3] == u'\u00B2'
            || base[3] == u'\u00B3');
}

QString localPath(const QUrl &url)
{
    return QDir::toNativeSeparators(url.toLocalFile());
}

} // namespace tabulo::core
