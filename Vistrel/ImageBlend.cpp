#include "Vistrel/ImageBlend.h"

#include <algorithm>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

inline void BlendPixel(uint32_t& to, uint32_t s)
{
    if (s >= 0xff000000u)
        to = s;
    else if (s != 0)
        to = s + ByteMul(to, 255 - (s >> 24));
}

#if defined(__SSE2__)
// Four pixels at a time, without a branch: a sprite's edge changes from opaque to
// antialiased to clear every few pixels, where a branch for each pixel is mispredicted.
// The same arithmetic as ByteMul in each 16-bit lane; an opaque pixel multiplies the
// one under it by 0, a clear one by 255, which gives it back unchanged.
inline void BlendFour(uint32_t* to, const uint32_t* from)
{
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(to));
    __m128i inverse = _mm_sub_epi32(_mm_set1_epi32(255), _mm_srli_epi32(s, 24));
    inverse = _mm_or_si128(inverse, _mm_slli_epi32(inverse, 16));
    const __m128i low = _mm_set1_epi32(0x00ff00ff);
    const __m128i half = _mm_set1_epi16(0x80);
    __m128i rb = _mm_mullo_epi16(_mm_and_si128(d, low), inverse);
    __m128i ag = _mm_mullo_epi16(_mm_srli_epi16(d, 8), inverse);
    rb = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(rb, _mm_srli_epi16(rb, 8)), half), 8);
    ag = _mm_andnot_si128(low, _mm_add_epi16(_mm_add_epi16(ag, _mm_srli_epi16(ag, 8)), half));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_add_epi8(s, _mm_or_si128(rb, ag)));
}
#endif

void BlendPart(uchar* bits, qsizetype stride, const QImage& source, const QPoint& topLeft, const QRect& part)
{
    for (int y = part.top(); y <= part.bottom(); ++y) {
        auto* to = reinterpret_cast<uint32_t*>(bits + y * stride) + part.left();
        const auto* from = reinterpret_cast<const uint32_t*>(source.constScanLine(y - topLeft.y()))
                         + (part.left() - topLeft.x());
        int x = 0;
#if defined(__SSE2__)
        for (; x + 4 <= part.width(); x += 4)
            BlendFour(to + x, from + x);
#endif
        for (; x < part.width(); ++x)
            BlendPixel(to[x], from[x]);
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
