// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Helpers shared by the fuzz targets. A target reads its input as fields,
// runs one operation and checks what must hold for every input; a broken
// property prints the case and aborts, so libFuzzer keeps the input.

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fuzz {

// Aborts with what went wrong when ok is false. detail() describes the
// case; it runs only then, so checks stay cheap.
template <typename Detail>
void check(bool ok, const char *property, const Detail &detail)
{
    if (ok)
        return;
    std::fprintf(
        stderr, "\nproperty broken: %s\n  %s\n", property, QString(detail()).toUtf8().constData());
    std::fflush(stderr);
    std::abort();
}

inline void check(bool ok, const char *property)
{
    check(ok, property, [] { return QString(); });
}

// A string as its UTF-16 code units, so that odd input can be told apart
// in a report.
inline QString units(const QString &s)
{
    QString out;
    for (QChar c : s)
        out += QStringLiteral("%1 ").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    return QLatin1Char('"') + s + QStringLiteral("\" [ ") + out + u']';
}

// The input split into its first `count - 1` lines and the rest, which may
// hold further line breaks; missing fields are empty.
inline QList<QByteArray> fields(const uint8_t *data, size_t size, int count)
{
    QByteArray rest(reinterpret_cast<const char *>(data), qsizetype(size));
    QList<QByteArray> out;
    while (out.size() < count - 1) {
        const qsizetype nl = rest.indexOf('\n');
        if (nl < 0)
            break;
        out.append(rest.left(nl));
        rest.remove(0, nl + 1);
    }
    out.append(rest);
    while (out.size() < count)
        out.append(QByteArray());
    return out;
}

// Raw bytes read as UTF-16 code units, unpaired surrogates and all.
inline QString utf16(const QByteArray &bytes)
{
    QString s(bytes.size() / 2, Qt::Uninitialized);
    std::memcpy(s.data(), bytes.constData(), size_t(s.size()) * sizeof(QChar));
    return s;
}

} // namespace fuzz
