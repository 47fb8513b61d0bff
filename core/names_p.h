// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What both systems' fromNative and toNative share; each system's file says
// only what stands for what UTF-8 cannot say. For core/names_*.cpp alone.

#include "core/names.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace tabulo::core {

// native decoded as UTF-8; where a byte starts no valid sequence,
// invalid(p, end, out) appends what stands for it and gives how many bytes
// it took (at least one).
template<typename Invalid>
QString decodeNative(QByteArrayView native, const Invalid &invalid)
{
    QString out;
    out.reserve(native.size());
    const auto *p = reinterpret_cast<const uchar *>(native.constData());
    const auto *end = p + native.size();
    while (p < end) {
        if (*p < 0x80) {
            out += QChar(*p);
            ++p;
            continue;
        }
        int len = 0;
        const char32_t c = decodeUtf8(p, end, len);
        if (len > 0) {
            out += QStringView(QChar::fromUcs4(c));
            p += len;
        } else {
            p += invalid(p, end, out);
        }
    }
    return out;
}

// text encoded as UTF-8, but for the units at which escape(text, i, out)
// appends bytes of its own and gives true.
template<typename Escape>
QByteArray encodeNative(const QString &text, const Escape &escape)
{
    QByteArray out;
    out.reserve(text.size());
    qsizetype from = 0; // start of the run not yet encoded
    QByteArray escaped;
    for (qsizetype i = 0; i < text.size(); ++i) {
        escaped.clear();
        if (!escape(text, i, escaped))
            continue;
        out += QStringView(text).sliced(from, i - from).toUtf8();
        out += escaped;
        from = i + 1;
    }
    out += QStringView(text).sliced(from).toUtf8();
    return out;
}

} // namespace tabulo::core
