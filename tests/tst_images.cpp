// SPDX-License-Identifier: GPL-3.0-or-later
#include "resources/images.h"

#include "mappedplugins.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <QTest>

using tabulo::resources::Image;

Q_DECLARE_METATYPE(Image)

class TestImages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void noPluginIsLoaded();
    void drawnAsTheSvg_data();
    void drawnAsTheSvg();
};

namespace {

struct Source
{
    Image image;
    const char *svg;
    int side; // the size a button shows it at
};

const Source buttonImages[] = {
    {Image::Tick, "tick", 20},   {Image::Play, "play", 20},   {Image::Floppy, "floppy", 20},
    {Image::Cross, "cross", 20}, {Image::About, "about", 30},
};

} // namespace

// The images are there without Qt's image-format or icon-engine plugins:
// loading them is what the start-up saves.
void TestImages::noPluginIsLoaded()
{
    if (!QFile::exists(QStringLiteral("/proc/self/maps")))
        QSKIP("needs /proc/self/maps");
    for (const Source &s : buttonImages) {
        const QIcon icon = tabulo::resources::icon(s.image);
        for (const qreal ratio : {1.0, 1.5, 2.0, 3.0})
            QVERIFY(!icon.pixmap(QSize(s.side, s.side), ratio).isNull());
    }
    QVERIFY(!tabulo::resources::icon(Image::Program).pixmap(QSize(32, 32)).isNull());
    for (const char *part : {"/imageformats/", "/iconengines/"}) {
        const QStringList found = mappedPlugins(part);
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
    }
}

void TestImages::drawnAsTheSvg_data()
{
    QTest::addColumn<Image>("image");
    QTest::addColumn<QString>("svg");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<qreal>("ratio");
    for (const Source &s : buttonImages) {
        // The screen pixel ratios in common use.
        for (const qreal ratio : {1.0, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0}) {
            QTest::addRow("%s at %d, ratio %g", s.svg, s.side, ratio)
                << s.image << QString::fromLatin1(s.svg) << QSize(s.side, s.side) << ratio;
        }
    }
    // The window icon, at the sizes a window system asks for.
    for (const int side : {16, 24, 32, 48, 64, 128})
        QTest::addRow("tabulo at %d", side) << Image::Program << QStringLiteral("tabulo") << QSize(side, side) << 1.0;
}

// Each size is the SVG drawn at exactly that size, not a neighbour scaled:
// the image stays sharp at every common pixel ratio.
void TestImages::drawnAsTheSvg()
{
    QFETCH(Image, image);
    QFETCH(QString, svg);
    QFETCH(QSize, size);
    QFETCH(qreal, ratio);

    const QPixmap pixmap = tabulo::resources::icon(image).pixmap(size, ratio);
    const QSize pixels(qRound(size.width() * ratio), qRound(size.height() * ratio));
    QCOMPARE(pixmap.size(), pixels);
    QCOMPARE(pixmap.devicePixelRatio(), ratio);

    QSvgRenderer renderer(QStringLiteral(TABULO_IMAGES_DIR "/") + svg + QStringLiteral(".svg"));
    QVERIFY(renderer.isValid());
    QImage expected(pixels, QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::transparent);
    QPainter painter(&expected);
    renderer.render(&painter);
    painter.end();
    expected.setDevicePixelRatio(ratio);
    QCOMPARE(pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), expected);
}

QTEST_MAIN(TestImages)
#include "tst_images.moc"
