// SPDX-License-Identifier: GPL-3.0-or-later
// Draws an SVG image at given pixel sizes, at build time, so that the program
// shows its images without loading Qt's SVG or image-format plugins.
//
//   render_images SVG OUTDIR SIZE...
//
// writes OUTDIR/SIZE.argb for each SIZE (the format is in argb.h).

#include "resources/argb.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: render_images SVG OUTDIR SIZE...\n");
        return 2;
    }
    const QString svg = QString::fromLocal8Bit(argv[1]);
    const QString outDir = QString::fromLocal8Bit(argv[2]);
    QSvgRenderer renderer(svg);
    if (!renderer.isValid()) {
        std::fprintf(stderr, "render_images: cannot read %s\n", argv[1]);
        return 1;
    }
    if (!QDir().mkpath(outDir)) {
        std::fprintf(stderr, "render_images: cannot create %s\n", argv[2]);
        return 1;
    }
    for (int i = 3; i < argc; ++i) {
        bool ok = false;
        const int side = QByteArray(argv[i]).toInt(&ok);
        if (!ok || side <= 0 || side > 1024) {
            std::fprintf(stderr, "render_images: bad size %s\n", argv[i]);
            return 2;
        }
        // As Qt's SVG icon engine draws it: the whole image scaled into the square.
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        painter.end();

        const QString path = outDir + u'/' + QString::number(side) + QStringLiteral(".argb");
        if (!tabulo::resources::writeArgb(image, path)) {
            std::fprintf(stderr, "render_images: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
