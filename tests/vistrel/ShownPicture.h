#pragma once

// The coverage view's picture on screen against a whole drawing of the file, and what a
// widget paints.

#include "Vistrel/CoverageView.h"

#include <QEvent>
#include <QImage>
#include <QObject>
#include <QPaintEvent>
#include <QPixmap>
#include <QRegion>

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

// The painted area of the paint events a widget receives while this is installed as its
// event filter.
struct PaintRecorder : QObject
{
    QRegion painted;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
    int Area() const
    {
        int total = 0;
        for (const QRect& rect : painted)
            total += rect.width() * rect.height();
        return total;
    }
};

} // namespace TestSupport
