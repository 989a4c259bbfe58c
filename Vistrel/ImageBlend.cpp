#include "Vistrel/ImageBlend.h"

#include <algorithm>
#include <cstdint>

namespace Vistrel {

namespace {

// Each channel of x times a / 255, rounded as Qt's raster engine rounds it: two
// channels at a time in each half of a 64-bit word.
inline uint32_t ByteMul(uint32_t x, uint32_t a)
{
    constexpr uint64_t Channels = 0x00ff00ff00ff00ffu;
    uint64_t t = ((uint64_t(x) | (uint64_t(x) << 24)) & Channels) * a;
    t = ((t + ((t >> 8) & Channels) + 0x0080008000800080u) >> 8) & Channels;
    return uint32_t(t) | uint32_t(t >> 24);
}

void BlendPart(uchar* bits, qsizetype stride, const QImage& source, const QPoint& topLeft, const QRect& part)
{
    for (int y = part.top(); y <= part.bottom(); ++y) {
        auto* to = reinterpret_cast<uint32_t*>(bits + y * stride) + part.left();
        const auto* from = reinterpret_cast<const uint32_t*>(source.constScanLine(y - topLeft.y()))
                         + (part.left() - topLeft.x());
        for (int x = 0; x < part.width(); ++x) {
            const uint32_t s = from[x];
            if (s >= 0xff000000u)
                to[x] = s;
            else if (s != 0)
                to[x] = s + ByteMul(to[x], 255 - (s >> 24));
        }
    }
}

} // namespace

void BlendOver(QImage& target, const QPoint& topLeft, const QImage& source, const QRegion* clip)
{
    const QRect area = QRect(topLeft, source.size()) & target.rect();
    if (area.isEmpty())
        return;
    uchar* bits = target.bits();
    const qsizetype stride = target.bytesPerLine();
    if (!clip)
        return BlendPart(bits, stride, source, topLeft, area);
    // A region's rectangles lie in bands from its top down, those of a band side by side
    // with the same top and bottom: the first band that reaches the area is searched for.
    const QRect* end = clip->end();
    const QRect* first = std::lower_bound(clip->begin(), end, area.top(),
                                          [](const QRect& rect, int top) { return rect.bottom() < top; });
    for (const QRect* rect = first; rect != end && rect->top() <= area.bottom(); ++rect) {
        const QRect part = *rect & area;
        if (!part.isEmpty())
            BlendPart(bits, stride, source, topLeft, part);
    }
}

} // namespace Vistrel
