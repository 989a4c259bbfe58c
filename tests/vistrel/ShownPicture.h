#pragma once

// The coverage view's picture on screen against a whole drawing of the file.

#include "Vistrel/CoverageView.h"

#include <QImage>
#include <QPixmap>

#include <string>

namespace TestSupport {

// Empty when the view shows exactly what Render() draws at its size now (the file as
// it stands, the colours and the selection); else how many pixels differ and the first.
inline std::string ShownAgainstWholeDrawing(Vistrel::CoverageView& view)
{
    const QImage shown = view.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage whole = view.Render(view.size()).convertToFormat(QImage::Format_ARGB32);
    if (shown.size() != whole.size())
        return "the sizes differ";
    int differing = 0;
    std::string first;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            if (shown.pixel(x, y) == whole.pixel(x, y))
                continue;
            if (differing++ == 0)
                first = " pixels differ, the first at " + std::to_string(x) + "," + std::to_string(y);
        }
    }
    return differing ? std::to_string(differing) + first : std::string();
}

} // namespace TestSupport
