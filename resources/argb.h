// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The build tools' pixel files: width and height as 16-bit numbers, then the
// pixels row by row as 32-bit premultiplied 0xAARRGGBB words, all
// little-endian (images.cpp reads them).

#include <QFile>
#include <QImage>
#include <QString>
#include <QtEndian>

#include <vector>

namespace tabulo::resources {

inline bool writeArgb(const QImage &picture, const QString &path)
{
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (image.isNull() || image.width() > 0xffff || image.height() > 0xffff)
        return false;
    std::vector<quint32> words;
    words.reserve(size_t(image.width()) * size_t(image.height()) + 1);
    words.push_back(quint32(image.width()) | quint32(image.height()) << 16);
    for (int y = 0; y < image.height(); ++y) {
        const auto *row = reinterpret_cast<const quint32 *>(image.constScanLine(y));
        words.insert(words.end(), row, row + image.width());
    }
    qToLittleEndian<quint32>(words.data(), qsizetype(words.size()), words.data());
    QFile out(path);
    const qint64 bytes = qint64(words.size() * sizeof(quint32));
    return out.open(QIODevice::WriteOnly) && out.write(reinterpret_cast<const char *>(words.data()), bytes) == bytes
        && out.flush();
}

} // namespace tabulo::resources
