#include "core/names.h"

#include <QUrl>

namespace tabulo::platform {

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
    QString out;
    out.reserve(native.size());
    const auto *p = reinterpret_cast<const uchar *>(native.constData());
    const auto *end = p + native.size();
    while (p < end) {
        const uchar b = *p;
        if (b < 0x80) {
            out += QChar(b);
            ++p;
            continue;
        }
        int len = 0;
        const char32_t c = decodeUtf8(p, end, len);
        if (len > 0) {
            out += QStringView(QChar::fromUcs4(c));
            p += len;
        } else {
            out += QChar(0xDC00 + b);
            ++p;
        }
    }
    return out;
}

QByteArray toNative(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    qsizetype from = 0; // start of the run not yet encoded
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        const bool escaped = u >= 0xDC80 && u <= 0xDCFF && (i == 0 || !text[i - 1].isHighSurrogate());
        if (!escaped)
            continue;
        out += QStringView(text).sliced(from, i - from).toUtf8();
        out += char(u - 0xDC00);
        from = i + 1;
    }
    out += QStringView(text).sliced(from).toUtf8();
    return out;
}

QString localPath(const QUrl &url)
{
    // The percent-encoded bytes are the name's own, which need not be UTF-8.
    const QByteArray encoded = url.path(QUrl::FullyEncoded).toLatin1();
    return fromNative(QByteArray::fromPercentEncoding(encoded));
}

} // namespace tabulo::platform
