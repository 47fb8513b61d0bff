// SPDX-License-Identifier: GPL-3.0-or-later
#include "resources/images.h"

#include <QDirIterator>
#include <QImage>
#include <QPixmap>
#include <QResource>
#include <QtEndian>

namespace tabulo::resources {

namespace {

QString folderOf(Image image)
{
    switch (image) {
    case Image::Tick:
        return QStringLiteral(":/pixmaps/tick");
    case Image::Play:
        return QStringLiteral(":/pixmaps/play");
    case Image::Floppy:
        return QStringLiteral(":/pixmaps/floppy");
    case Image::Cross:
        return QStringLiteral(":/pixmaps/cross");
    case Image::About:
        return QStringLiteral(":/pixmaps/about");
    case Image::Program:
        return QStringLiteral(":/pixmaps/tabulo");
    case Image::Desktop:
        return QStringLiteral(":/pixmaps/desktop");
    case Image::Computer:
        return QStringLiteral(":/pixmaps/computer");
    case Image::Drive:
        return QStringLiteral(":/pixmaps/drive");
    case Image::Folder:
        return QStringLiteral(":/pixmaps/folder");
    case Image::OpenFolder:
        return QStringLiteral(":/pixmaps/folder-open");
    }
    return {};
}

// One drawn size, as render_images wrote it: width and height, then
// premultiplied ARGB words, all little-endian. The pixels are copied straight
// into the image: there is nothing to decode.
QPixmap readPixmap(const QString &path)
{
    const QByteArray data = QResource(path).uncompressedData();
    if (data.size() < 4)
        return {};
    const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
    const int width = qFromLittleEndian<quint16>(bytes);
    const int height = qFromLittleEndian<quint16>(bytes + 2);
    if (width == 0 || height == 0 || data.size() != 4 + qsizetype(width) * height * 4)
        return {};
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y)
        qFromLittleEndian<quint32>(bytes + 4 + qsizetype(y) * width * 4, width, image.scanLine(y));
    return QPixmap::fromImage(std::move(image));
}

} // namespace

QIcon icon(Image image)
{
    QIcon icon;
    const QString folder = folderOf(image);
    // The pictures of the On state, if any, stand in the folder "open".
    for (const QIcon::State state : {QIcon::Off, QIcon::On}) {
        QDirIterator it(state == QIcon::On ? folder + QStringLiteral("/open") : folder, QDir::Files);
        while (it.hasNext()) {
            const QPixmap pixmap = readPixmap(it.next());
            if (!pixmap.isNull())
                icon.addPixmap(pixmap, QIcon::Normal, state);
        }
    }
    return icon;
}

} // namespace tabulo::resources
