// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/names.h"
#include "core/names_p.h"

#include <QUrl>

namespace tabulo::core {

bool caseSensitiveFileNames()
{
    return true;
}

bool isRefusedFileName(QStringView)
{
    return false; // a Linux name is the name, whatever it holds but '/'
}

bool isPathSeparator(QChar c)
{
    return c == u'/';
}

bool usesDriveLetters()
{
    return false;
}

QString fromNative(QByteArrayView native)
{
    // A byte of no valid sequence is kept as the lone surrogate U+DC80 + (byte - 0x80).
    return decodeNative(native, [](const uchar *p, const uchar *, QString &out) {
        out += QChar(0xDC00 + *p);
        return 1;
    });
}

QByteArray toNative(const QString &text)
{
    // Such a surrogate is that byte again, unless it is the second half of a pair.
    return encodeNative(text, [](const QString &t, qsizetype i, QByteArray &out) {
        const char16_t u = t[i].unicode();
        if (u < 0xDC80 || u > 0xDCFF || (i > 0 && t[i - 1].isHighSurrogate()))
            return false;
        out += char(u - 0xDC00);
        return true;
    });
}

QString localPath(const QUrl &url)
{
    // The percent-encoded bytes are the name's own, which need not be UTF-8.
    const QByteArray encoded = url.path(QUrl::FullyEncoded).toLatin1();
    return fromNative(QByteArray::fromPercentEncoding(encoded));
}

} // namespace tabulo::core
