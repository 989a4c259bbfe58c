#include "Vistrel/AppIcon.h"

#include <QIconEngine>
#include <QPainter>

#include <memory>

// The resources live in the editor's static library; this pulls them into every
// program that shows the icon.
static void InitResources()
{
    Q_INIT_RESOURCE(vistrel);
}

namespace {

// The sizes of the icon's pictures in the resources (icons/vistrel-SIZE.png, rendered
// from icons/vistrel.svg).
constexpr int IconSizes[] = {16, 24, 32, 48, 64, 128, 256};

// The icon's pictures are read when something first draws the icon, not when the icon
// is made: a window system that never shows window icons never reads them, and none
// of them needs the SVG engine.
class PngIconEngine : public QIconEngine
{
public:
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return Loaded().pixmap(size, mode, state);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return Loaded().pixmap(size, scale, mode, state);
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        Loaded().paint(painter, rect, Qt::AlignCenter, mode, state);
    }

    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return Loaded().actualSize(size, mode, state);
    }

    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        QList<QSize> sizes;
        if (mode == QIcon::Normal && state == QIcon::Off) {
            for (int size : IconSizes)
                sizes.append(QSize(size, size));
        }
        return sizes;
    }

    QString key() const override { return QStringLiteral("VistrelPngIcon"); }
    QIconEngine* clone() const override { return new PngIconEngine(*this); }

private:
    const QIcon& Loaded()
    {
        if (m_loaded.isNull()) {
            for (int size : IconSizes)
                m_loaded.addFile(QStringLiteral(":/icons/vistrel-%1.png").arg(size), QSize(size, size));
        }
        return m_loaded;
    }

    QIcon m_loaded;
};

} // namespace

QIcon AppIcon()
{
    InitResources();
    return QIcon(new PngIconEngine);
}
