// SPDX-License-Identifier: GPL-3.0-or-later
// Copies the pictures Qt's Fusion style shows for the folder tree where no
// icon theme is in use, at build time, in render_images' format, so that the
// program shows the same pictures without Qt's theme lookup and without the
// image-format plugins Qt loads to read its own.
//
//   copy_style_images ICON OUTDIR SIZE... [open SIZE...]
//
// ICON is desktop, computer, drive, folder or folder-open. Writes
// OUTDIR/SIZE.argb for each size Qt holds the picture at, and for the sizes
// after "open", OUTDIR/open/SIZE.argb, the picture Qt shows for the icon's On
// state (an expanded folder). The sizes must be all Qt holds: when Qt's
// pictures change, the build says so instead of leaving some out.

#include "resources/argb.h"

#include <QApplication>
#include <QDir>
#include <QFileIconProvider>
#include <QIcon>
#include <QList>
#include <QStyle>

#include <cstdio>
#include <cstring>

namespace {

QIcon styleIcon(const char *name)
{
    const QFileIconProvider provider;
    if (std::strcmp(name, "desktop") == 0)
        return provider.icon(QAbstractFileIconProvider::Desktop);
    if (std::strcmp(name, "computer") == 0)
        return provider.icon(QAbstractFileIconProvider::Computer);
    if (std::strcmp(name, "drive") == 0)
        return provider.icon(QAbstractFileIconProvider::Drive);
    if (std::strcmp(name, "folder") == 0)
        return provider.icon(QAbstractFileIconProvider::Folder);
    if (std::strcmp(name, "folder-open") == 0)
        return QApplication::style()->standardIcon(QStyle::SP_DirOpenIcon);
    return {};
}

QString sizesText(const QList<QSize> &sizes)
{
    QStringList out;
    for (const QSize &s : sizes)
        out << QStringLiteral("%1x%2").arg(s.width()).arg(s.height());
    return out.isEmpty() ? QStringLiteral("none") : out.join(u' ');
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: copy_style_images ICON OUTDIR SIZE... [open SIZE...]\n");
        return 2;
    }
    // No display, no desktop settings: the style's own pictures.
    qputenv("QT_QPA_PLATFORM", "minimal");
    qunsetenv("QT_QPA_PLATFORMTHEME");
    qunsetenv("QT_STYLE_OVERRIDE");
    int appArgc = 1;
    QApplication app(appArgc, argv);
    QApplication::setStyle(QStringLiteral("fusion"));
    QIcon::setThemeSearchPaths({});
    QIcon::setFallbackSearchPaths({});
    QIcon::setThemeName(QString());

    const QIcon icon = styleIcon(argv[1]);
    if (icon.isNull()) {
        std::fprintf(stderr, "copy_style_images: no icon %s\n", argv[1]);
        return 2;
    }
    const QString outDir = QString::fromLocal8Bit(argv[2]);
    QList<QSize> wanted[2]; // Off, On
    int state = 0;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "open") == 0 && state == 0) {
            state = 1;
            continue;
        }
        bool ok = false;
        const int side = QByteArray(argv[i]).toInt(&ok);
        if (!ok || side <= 0 || side > 1024) {
            std::fprintf(stderr, "copy_style_images: bad size %s\n", argv[i]);
            return 2;
        }
        wanted[state] << QSize(side, side);
    }

    for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected}) {
        for (const QIcon::State st : {QIcon::Off, QIcon::On}) {
            const QList<QSize> held = icon.availableSizes(mode, st);
            const QList<QSize> expected = mode == QIcon::Normal ? wanted[st == QIcon::On ? 1 : 0] : QList<QSize>();
            if (held != expected) {
                std::fprintf(stderr, "copy_style_images: Qt holds %s for %s (mode %d, %s), not %s\n",
                             qPrintable(sizesText(held)), argv[1], int(mode), st == QIcon::On ? "open" : "closed",
                             qPrintable(sizesText(expected)));
                return 1;
            }
        }
    }
    for (const QIcon::State st : {QIcon::Off, QIcon::On}) {
        const QString dir = st == QIcon::On ? outDir + QStringLiteral("/open") : outDir;
        const QList<QSize> &sizes = wanted[st == QIcon::On ? 1 : 0];
        if (!sizes.isEmpty() && !QDir().mkpath(dir)) {
            std::fprintf(stderr, "copy_style_images: cannot create %s\n", qPrintable(dir));
            return 1;
        }
        for (const QSize &size : sizes) {
            const QImage image = icon.pixmap(size, 1.0, QIcon::Normal, st).toImage();
            const QString path = dir + u'/' + QString::number(size.width()) + QStringLiteral(".argb");
            if (image.size() != size) {
                std::fprintf(stderr, "copy_style_images: %s is not %dx%d\n", qPrintable(path), size.width(),
                             size.height());
                return 1;
            }
            if (!tabulo::resources::writeArgb(image, path)) {
                std::fprintf(stderr, "copy_style_images: cannot write %s\n", qPrintable(path));
                return 1;
            }
        }
    }
    return 0;
}
