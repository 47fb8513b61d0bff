// SPDX-License-Identifier: GPL-3.0-or-later
#include "resources/images.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QResource>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace tabulo::resources {

namespace {

const char *folderOf(Image image)
{
    switch (image) {
    case Image::Tick:
        return "tick";
    case Image::Play:
        return "play";
    case Image::Floppy:
        return "floppy";
    case Image::Cross:
        return "cross";
    case Image::About:
        return "about";
    case Image::Program:
        return "tabulo";
    case Image::Desktop:
        return "desktop";
    case Image::Computer:
        return "computer";
    case Image::Drive:
        return "drive";
    case Image::Folder:
        return "folder";
    case Image::OpenFolder:
        return "folder-open";
    }
    return "";
}

// What the build drew or copied: the pictures are found without reading
// the resources' folders.
struct Drawn
{
    const char *folder;
    int side;
    bool open; // the On state's picture, in the folder's "open"
};

constexpr Drawn drawn[] = {
#include "pictures.inc"
};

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

// The icon's pictures unpacked on first use, one size at a time: a button
// shows one of the seven sizes drawn for it. Which size serves a request,
// and how it is scaled and greyed, is what Qt's own icon gives for the same
// pictures: each picture, once chosen, is handed to a QIcon of its own.
class DrawnIconEngine final : public QIconEngine
{
public:
    struct Picture
    {
        QSize size;
        QIcon::Mode mode = QIcon::Normal;
        QIcon::State state = QIcon::Off;
        qreal scale = 1;
        QString path; // empty once loaded or given as a pixmap
        QIcon loaded; // this picture alone
    };

    explicit DrawnIconEngine(std::vector<Picture> pictures) : m_pictures(std::move(pictures)) {}

    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        // As Qt's: in device-independent pixels, so at scale 1.
        const Picture *p = bestMatch(size, 1, mode, state);
        if (!p)
            return {};
        QSize actual = p->size;
        if (!actual.isNull() && (actual.width() > size.width() || actual.height() > size.height()))
            actual.scale(size, Qt::KeepAspectRatio);
        return actual;
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1);
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // A picture that does not unpack drops out, and the next best serves.
        while (Picture *p = bestMatch(size, scale, mode, state)) {
            if (load(*p))
                return p->loaded.pixmap(size, 1.0, mode, p->state);
            m_pictures.erase(m_pictures.begin() + (p - m_pictures.data()));
        }
        return {};
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const QPaintDevice *device = painter->device();
        const qreal ratio = device ? device->devicePixelRatio() : qApp->devicePixelRatio();
        painter->drawPixmap(rect, scaledPixmap(rect.size() * ratio, mode, state, ratio));
    }

    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        QList<QSize> sizes;
        for (const Picture &p : m_pictures) {
            if (p.mode == mode && p.state == state && !p.size.isEmpty())
                sizes.push_back(p.size);
        }
        return sizes;
    }

    void addPixmap(const QPixmap &pixmap, QIcon::Mode mode, QIcon::State state) override
    {
        if (pixmap.isNull())
            return;
        Picture p{pixmap.size(), mode, state, pixmap.devicePixelRatio(), {}, {}};
        p.loaded.addPixmap(pixmap, mode, state);
        std::erase_if(m_pictures, [&p](const Picture &q) {
            return q.mode == p.mode && q.state == p.state && q.size == p.size && q.scale == p.scale;
        });
        m_pictures.push_back(std::move(p));
    }

    bool isNull() override { return m_pictures.empty(); }
    QString key() const override { return QStringLiteral("tabulo-drawn"); }
    QIconEngine *clone() const override { return new DrawnIconEngine(*this); }

private:
    DrawnIconEngine(const DrawnIconEngine &other) = default;

    static bool load(Picture &p)
    {
        if (p.path.isEmpty())
            return !p.loaded.isNull();
        const QPixmap pixmap = readPixmap(p.path);
        p.path.clear();
        if (pixmap.isNull() || pixmap.size() != p.size)
            return false;
        p.loaded.addPixmap(pixmap, p.mode, p.state);
        return true;
    }

    // Qt's rule: the picture whose scale is nearest, then the smallest that
    // covers the size, else the largest; the later of two equal ones.
    static Picture *better(const QSize &size, qreal scale, Picture *a, Picture *b)
    {
        if (a->scale != b->scale)
            return qAbs(a->scale - scale) < qAbs(b->scale - scale) ? a : b;
        const auto area = [](const QSize &s) { return qint64(s.width()) * s.height(); };
        const qint64 wanted = area(size);
        const qint64 areaA = area(a->size);
        const qint64 areaB = area(b->size);
        const qint64 chosen = std::min(areaA, areaB) >= wanted ? std::min(areaA, areaB) : std::max(areaA, areaB);
        return chosen == areaA ? a : b;
    }

    Picture *tryMatch(const QSize &size, qreal scale, QIcon::Mode mode, QIcon::State state)
    {
        Picture *best = nullptr;
        for (Picture &p : m_pictures) {
            if (p.mode == mode && p.state == state)
                best = best ? better(size, scale, &p, best) : &p;
        }
        return best;
    }

    // Where no picture has the mode and state asked, Qt's order of the others.
    Picture *bestMatch(const QSize &size, qreal scale, QIcon::Mode mode, QIcon::State state)
    {
        const QIcon::State other = state == QIcon::On ? QIcon::Off : QIcon::On;
        std::pair<QIcon::Mode, QIcon::State> order[8];
        if (mode == QIcon::Disabled || mode == QIcon::Selected) {
            const QIcon::Mode opposite = mode == QIcon::Disabled ? QIcon::Selected : QIcon::Disabled;
            order[0] = {mode, state};
            order[1] = {QIcon::Normal, state};
            order[2] = {QIcon::Active, state};
            order[3] = {mode, other};
            order[4] = {QIcon::Normal, other};
            order[5] = {QIcon::Active, other};
            order[6] = {opposite, state};
            order[7] = {opposite, other};
        } else {
            const QIcon::Mode opposite = mode == QIcon::Normal ? QIcon::Active : QIcon::Normal;
            order[0] = {mode, state};
            order[1] = {opposite, state};
            order[2] = {mode, other};
            order[3] = {opposite, other};
            order[4] = {QIcon::Disabled, state};
            order[5] = {QIcon::Selected, state};
            order[6] = {QIcon::Disabled, other};
            order[7] = {QIcon::Selected, other};
        }
        for (const auto &[m, s] : order) {
            if (Picture *p = tryMatch(size, scale, m, s))
                return p;
        }
        return nullptr;
    }

    std::vector<Picture> m_pictures;
};

} // namespace

QIcon icon(Image image)
{
    std::vector<DrawnIconEngine::Picture> pictures;
    const char *const folder = folderOf(image);
    for (const Drawn &d : drawn) {
        if (std::strcmp(d.folder, folder) != 0)
            continue;
        const QIcon::State state = d.open ? QIcon::On : QIcon::Off;
        pictures.push_back({QSize(d.side, d.side), QIcon::Normal, state, 1,
                            QStringLiteral(":/pixmaps/%1/%2%3.argb")
                                .arg(QLatin1String(d.folder), d.open ? QStringLiteral("open/") : QString())
                                .arg(d.side),
                            {}});
    }
    // Nothing drawn or copied: a null icon, so that the platform's own
    // pictures are shown.
    if (pictures.empty())
        return {};
    return QIcon(new DrawnIconEngine(std::move(pictures)));
}

} // namespace tabulo::resources
