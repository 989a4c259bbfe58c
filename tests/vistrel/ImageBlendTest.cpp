/*
 * Draws a random premultiplied sprite over a random background twice, once through QPainter and
 * once through BlendOver, and requires equal images with no rounding tolerance. Each position runs
 * without a clip and then with one.
 */
#include "Vistrel/ImageBlend.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <random>

namespace {

// Premultiplied pixels of every kind a sprite holds: clear, opaque and antialiased edges.
QImage RandomImage(const QSize& size, std::mt19937& random)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const int kind = byte(random) % 4;
            const int alpha = kind == 0 ? 0 : kind == 1 ? 255 : byte(random);
            // Scaling by alpha keeps each channel at or below it, as premultiplied pixels require:
            // 200 at alpha 128 is stored as 100.
            const int r = byte(random) * alpha / 255;
            const int g = byte(random) * alpha / 255;
            const int b = byte(random) * alpha / 255;
            image.setPixel(x, y, qRgba(r, g, b, alpha));
        }
    }
    return image;
}

} // namespace

TEST(ImageBlend, DrawsWhatQPainterDrawsOverTheImageAndInsideAClip)
{
    std::mt19937 random(7);
    // The overlapping pieces split into nine rectangles in bands; the one at row 35 runs past the
    // 48-pixel-wide background.
    QRegion clip = QRegion(3, 2, 20, 9) + QRegion(30, 0, 5, 40) + QRegion(10, 25, 17, 3)
                 + QRegion(0, 35, 60, 1);
    ASSERT_GT(clip.rectCount(), 4);
    struct Case
    {
        QPoint at;
        const char* what;
    };
    // The sprite is 13 rows high: from y 23 it ends on row 35, the one-row band, and from y 10 it
    // starts on the last row of the band 2 to 10.
    const Case cases[] = {
        {{4, 3}, "inside"},
        {{-6, -5}, "over the top left"},
        {{40, 20}, "over the bottom right"},
        {{25, 30}, "across bands"},
        {{20, 23}, "down to a band's one row"},
        {{5, 10}, "from a band's last row"},
        {{70, 70}, "outside"},
    };
    const QImage source = RandomImage(QSize(15, 13), random);
    for (const Case& c : cases) {
        for (const QRegion* within :
             {static_cast<const QRegion*>(nullptr), static_cast<const QRegion*>(&clip)}) {
            const QImage background = RandomImage(QSize(48, 40), random);
            QImage expected = background;
            {
                // The scope ends the painter before its image is compared.
                QPainter painter(&expected);
                if (within)
                    painter.setClipRegion(*within);
                painter.drawImage(c.at, source);
            }
            QImage blended = background;
            Vistrel::BlendOver(blended, c.at, source, within);
            EXPECT_EQ(blended, expected) << c.what << (within ? ", clipped" : "");
        }
    }
}
