#pragma once

#include <QImage>
#include <QPoint>
#include <QRegion>

namespace Vistrel {

// Draws source over target as QPainter's source-over composition does at full opacity,
// to the same value in every pixel, without a painter's set-up for each copy: both
// images in QImage::Format_ARGB32_Premultiplied, one pixel a device pixel. Source's top
// left lands at topLeft (target's pixels). With a clip (target's pixels), only its
// rectangles are drawn. Markers copied from sprites by the thousand go this way.
void BlendOver(QImage& target, const QPoint& topLeft, const QImage& source, const QRegion* clip = nullptr);

} // namespace Vistrel
