// SPDX-License-Identifier: GPL-3.0-or-later
#include "resources/images.h"

#include "mappedplugins.h"

#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QResource>
#include <QSvgRenderer>
#include <QTest>
#include <QtEndian>

#include <algorithm>

using tabulo::resources::Image;

Q_DECLARE_METATYPE(Image)

class TestImages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void noPluginIsLoaded();
    void drawnAsTheSvg_data();
    void drawnAsTheSvg();
    void asQtsOwnIcon_data();
    void asQtsOwnIcon();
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

namespace {

// Qt's own icon of the same pictures, every one of them unpacked first.
QIcon qtsIcon(const QString &folder)
{
    QIcon icon;
    for (const QIcon::State state : {QIcon::Off, QIcon::On}) {
        QDirIterator it(state == QIcon::On ? folder + QStringLiteral("/open") : folder, QDir::Files);
        while (it.hasNext()) {
            const QByteArray data = QResource(it.next()).uncompressedData();
            const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
            const int width = qFromLittleEndian<quint16>(bytes);
            const int height = qFromLittleEndian<quint16>(bytes + 2);
            QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
            for (int y = 0; y < height; ++y)
                qFromLittleEndian<quint32>(bytes + 4 + qsizetype(y) * width * 4, width, image.scanLine(y));
            icon.addPixmap(QPixmap::fromImage(image), QIcon::Normal, state);
        }
    }
    return icon;
}

QImage pixels(const QPixmap &pixmap)
{
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

void TestImages::asQtsOwnIcon_data()
{
    QTest::addColumn<Image>("image");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("side");
    QTest::addColumn<qreal>("ratio");
    const struct
    {
        Image image;
        const char *folder;
        QList<int> sides; // below the smallest, drawn ones, between two, above the largest
    } icons[] = {
        {Image::Tick, "tick", {8, 20, 22, 25, 60, 61, 100}},
        {Image::About, "about", {16, 30, 32, 90, 128}},
        {Image::Program, "tabulo", {8, 16, 20, 64, 128, 256}},
#ifdef Q_OS_LINUX
        // Pictures of both states.
        {Image::Folder, "folder", {8, 16, 17, 32, 33, 128, 200}},
        {Image::OpenFolder, "folder-open", {8, 16, 32}},
#endif
    };
    for (const auto &i : icons) {
        for (const int side : i.sides) {
            for (const qreal ratio : {1.0, 1.5, 2.0}) {
                QTest::addRow("%s at %d, ratio %g", i.folder, side, ratio)
                    << i.image << QStringLiteral(":/pixmaps/") + QLatin1String(i.folder) << side << ratio;
            }
        }
    }
}

// The pictures unpacked on first use are chosen, scaled and greyed as Qt's own
// icon does with all of them unpacked: the window looks as it did.
void TestImages::asQtsOwnIcon()
{
    QFETCH(Image, image);
    QFETCH(QString, folder);
    QFETCH(int, side);
    QFETCH(qreal, ratio);
    const QSize size(side, side);
    const QIcon expected = qtsIcon(folder);
    QVERIFY(!expected.isNull());
    const auto sorted = [](QList<QSize> sizes) {
        std::sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
        return sizes;
    };
    for (const QIcon::State state : {QIcon::Off, QIcon::On}) {
        // In an order of their own (a window system picks by size).
        QCOMPARE(sorted(tabulo::resources::icon(image).availableSizes(QIcon::Normal, state)),
                 sorted(expected.availableSizes(QIcon::Normal, state)));
        for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected}) {
            const QString where = QStringLiteral("mode %1, state %2").arg(mode).arg(state);
            // A fresh icon each time: nothing unpacked by an earlier request.
            const QIcon got = tabulo::resources::icon(image);
            QCOMPARE(got.actualSize(size, mode, state), expected.actualSize(size, mode, state));
            const QPixmap gotPixmap = got.pixmap(size, ratio, mode, state);
            const QPixmap expectedPixmap = expected.pixmap(size, ratio, mode, state);
            QVERIFY2(gotPixmap.size() == expectedPixmap.size(), qPrintable(where));
            QCOMPARE(gotPixmap.devicePixelRatio(), expectedPixmap.devicePixelRatio());
            QVERIFY2(pixels(gotPixmap) == pixels(expectedPixmap), qPrintable(where));
            // As a view draws it, into a rectangle of a device with a ratio.
            const auto painted = [&](const QIcon &icon) {
                QImage canvas(QSize(side + 4, side + 4) * ratio, QImage::Format_ARGB32_Premultiplied);
                canvas.setDevicePixelRatio(ratio);
                canvas.fill(Qt::white);
                QPainter painter(&canvas);
                icon.paint(&painter, QRect(2, 2, side, side), Qt::AlignCenter, mode, state);
                return canvas;
            };
            QVERIFY2(painted(got) == painted(expected), qPrintable(where));
        }
    }
}

QTEST_MAIN(TestImages)
#include "tst_images.moc"
