#include "Vistrel/CoverageView.h"

#include "Vistrel/CameraBands.h"
#include "Vistrel/CameraNames.h"
#include "Vistrel/DocumentTrack.h"
#include "Vistrel/UserPrompts.h"

#include "Util/Exception.h"

#include <QBuffer>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <map>
#include <utility>
#include <vector>

using Kelto::Vize::Camera;
using Kelto::Vize::CameraGroupName;
using Kelto::Vize::CamFile;
using Kelto::Vize::CountedPtr;

namespace Vistrel {

namespace {

// Geometry of the drawing, in pixels.
constexpr double LabelWidth = 64;
constexpr double RightMargin = 12;
constexpr double TopMargin = 6;
constexpr double RowGap = 6;
constexpr double AxisHeight = 24;
constexpr double MinRowHeight = 18;
constexpr double MaxRowHeight = 64;
constexpr double MarkWidth = 7;
constexpr double MarkHitSlack = 3;

const Camera::Type Groups[] = {Camera::TV1, Camera::TV2};

int RowOf(Camera::Type group)
{
    return group == Camera::TV2 ? 1 : 0;
}

// A step of 1, 2 or 5 times a power of ten that gives about the wanted number of ticks.
double TickStep(double span, double wantedTicks)
{
    if (!(span > 0) || !(wantedTicks >= 1))
        return 0;
    const double raw = span / wantedTicks;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double factor : {1.0, 2.0, 5.0, 10.0}) {
        if (factor * power >= raw)
            return factor * power;
    }
    return 10 * power;
}

QColor ColourOf(int colour)
{
    return CameraColours::Colour(colour);
}

// The whole pixels a band covers: from the columns and rows its edges round to.
QRect BandBlock(const QRectF& band)
{
    auto pixel = [](double x) { return int(std::lround(std::clamp(x, -1e6, 1e6))); };
    const int left = pixel(band.left());
    const int right = std::max(left, pixel(band.right()));
    const int top = pixel(band.top());
    const int bottom = std::max(top, pixel(band.bottom()));
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// A band narrower than three pixels is all outline: one block of one colour.
bool AllOutline(const QRect& block)
{
    return block.width() < 3 || block.height() < 3;
}

// Bands all of one colour that stand on the same pixels one after another, as the
// bands of thousands of cameras in a row a few hundred pixels long do, drawn as one in
// the colour they make over one another. A block that shares some of a run's pixels
// but not all ends the run first, so that everything is still drawn over what it was
// drawn over; the runs left are on pixels of their own, and drawn in any order.
class BandRuns
{
public:
    explicit BandRuns(QPainter& painter)
        : m_painter(painter)
    {
    }

    void Add(const QRect& block, const QColor& colour)
    {
        const auto same = m_runs.find(Key(block));
        if (same != m_runs.end() && same->second.block == block) {
            same->second.Over(colour);
            return;
        }
        DrawOver(block);
        m_runs.emplace(Key(block), Run(block, colour));
    }

    // Draws the runs that share pixels with block, which is about to be drawn over them.
    void DrawOver(const QRect& block)
    {
        // A run is less than three pixels wide: those that reach block start no more
        // than two columns before it.
        auto run = m_runs.lower_bound({block.top(), block.left() - 2});
        while (run != m_runs.end() && run->first.first == block.top()
               && run->second.block.left() <= block.right()) {
            if (run->second.block.intersects(block)) {
                Draw(run->second);
                run = m_runs.erase(run);
            } else {
                ++run;
            }
        }
    }

    void DrawAll()
    {
        for (const auto& run : m_runs)
            Draw(run.second);
        m_runs.clear();
    }

private:
    struct Run
    {
        Run(const QRect& at, const QColor& colour)
            : block(at)
            , first(colour)
        {
            Over(colour);
        }
        // The colour drawn over the run's, premultiplied.
        void Over(const QColor& colour)
        {
            const double alpha = colour.alphaF();
            red = colour.redF() * alpha + red * (1 - alpha);
            green = colour.greenF() * alpha + green * (1 - alpha);
            blue = colour.blueF() * alpha + blue * (1 - alpha);
            this->alpha = alpha + this->alpha * (1 - alpha);
            ++count;
        }
        QRect block;
        QColor first;
        double red = 0, green = 0, blue = 0, alpha = 0;
        int count = 0;
    };
    // Runs of one row (their top) by their left column.
    static std::pair<int, int> Key(const QRect& block) { return {block.top(), block.left()}; }

    void Draw(const Run& run)
    {
        if (run.count == 1 || !(run.alpha > 0)) {
            m_painter.fillRect(run.block, run.first);
            return;
        }
        m_painter.fillRect(run.block,
                           QColor::fromRgbF(float(std::min(1.0, run.red / run.alpha)),
                                            float(std::min(1.0, run.green / run.alpha)),
                                            float(std::min(1.0, run.blue / run.alpha)), float(run.alpha)));
    }

    QPainter& m_painter;
    std::map<std::pair<int, int>, Run> m_runs;
};

// Whether a mark or a band lies well away from the rectangle (farther than its drawing
// reaches).
bool Far(const QRectF& mark, const QRect& near)
{
    return mark.right() + 4 < near.left() || mark.left() - 4 > near.right() + 1
        || mark.bottom() + 4 < near.top() || mark.top() - 4 > near.bottom() + 1;
}

// Far across alone, from where a mark or the bands reach (left to right; empty when
// left > right, which is far from everything).
bool FarAcross(float left, float right, const QRect& near)
{
    return right + 4 < float(near.left()) || left - 4 > float(near.right() + 1);
}

} // namespace

struct CoverageView::Entry
{
    bool isTrackCamera = false;
    Camera::Type group = Camera::TV1;
    int position = 0; // index within its group
    int colour = 0;   // the camera's colour number, kept while it is in the file
    int groupSize = 0;
    double longitude = 0;
    double switchLongitude = 0;
    QRectF mark; // empty when the camera has no mark
    QVector<QRectF> bands;
    bool reversed = false;
};

struct CoverageView::Layout
{
    QRectF rows[2]; // label and track of TV1, TV2
    QRectF plot;    // the tracks' common horizontal extent, over both rows
    bool hasScale = false;
    double low = 0;
    double high = 0;
    // The smallest and largest finite value that the scale spans, before the margin.
    double least = std::numeric_limits<double>::infinity();
    double most = -std::numeric_limits<double>::infinity();
    int counts[2] = {0, 0};
    std::vector<Entry> entries; // one per camera of the file, by index
    // Of each entry, index for index, how far across its mark and its bands reach:
    // what a partial paint reads of every camera to pass those far from its region (16
    // bytes of each, not the entry's 128 and its bands, a block of their own). Kept by
    // PlaceEntry, the only place that sets marks and bands; empty where a layout keeps
    // none.
    struct Across
    {
        float left = std::numeric_limits<float>::infinity();
        float right = -std::numeric_limits<float>::infinity();
    };
    std::vector<std::array<Across, 2>> across; // the mark's, the bands'

    double X(double longitude) const
    {
        if (!hasScale)
            return std::numeric_limits<double>::quiet_NaN();
        return plot.left() + (longitude - low) / (high - low) * plot.width();
    }
};

// The picture the widget shows, the layout it was drawn from, and what of it is to be
// drawn again. The layout's entries follow the file through the changes the view is
// told of; their position and groupSize are not kept up (the picture does not show
// them; the tooltips lay the file out afresh).
struct CoverageView::Picture
{
    bool valid = false;
    const CamFile* file = nullptr;
    QSize size;
    qreal ratio = 1;
    Layout layout;
    int first[2] = {-1, -1}; // each group's first and last camera, by index; -1 for none
    int last[2] = {-1, -1};
    std::vector<int> drawnSelected; // the cameras drawn highlighted, in order
    QImage image;
    QRegion dirty; // to be drawn again before the next paint

    bool InGroup(int index, int row) const
    {
        const Entry& entry = layout.entries[size_t(index)];
        return entry.isTrackCamera && RowOf(entry.group) == row;
    }
    int NextInGroup(int index, int row) const
    {
        for (int i = index + 1; i <= last[row]; ++i) {
            if (InGroup(i, row))
                return i;
        }
        return -1;
    }
    int PreviousInGroup(int index, int row) const
    {
        for (int i = std::min(index, int(layout.entries.size())) - 1; i >= 0 && i >= first[row]; --i) {
            if (InGroup(i, row))
                return i;
        }
        return -1;
    }
    // What the camera's drawing covers, its highlight included.
    QRegion Covered(int index) const
    {
        QRegion region;
        if (index < 0 || size_t(index) >= layout.entries.size())
            return region;
        const Entry& entry = layout.entries[size_t(index)];
        if (!entry.mark.isEmpty())
            region += Around(entry.mark);
        for (const QRectF& band : entry.bands)
            region += Around(band);
        return region;
    }
    static QRect Around(const QRectF& rect) { return rect.toAlignedRect().adjusted(-3, -3, 3, 3); }
};

CoverageView::CoverageView(QWidget* parent)
    : QWidget(parent)
    , m_colours(std::make_shared<CameraColours>())
    , m_picture(std::make_unique<Picture>())
    , m_carLongitude(std::numeric_limits<double>::quiet_NaN())
{
    setObjectName("coverageView");
    setMouseTracking(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Every paint covers what it exposes with the picture, filled with the palette's
    // opaque base: nothing under the view is painted first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CoverageView::~CoverageView() = default;

void CoverageView::SetCamFile(const CountedPtr<const CamFile>& file)
{
    // Another file: its cameras are coloured afresh in their order.
    m_colours->UseFile(file);
    m_file = file;
    Invalidate();
}

void CoverageView::SetCar(double longitude, int activeIndex)
{
    if (!std::isfinite(longitude))
        longitude = std::numeric_limits<double>::quiet_NaN();
    if (activeIndex < 0)
        activeIndex = -1;
    const bool same = longitude == m_carLongitude || (std::isnan(longitude) && std::isnan(m_carLongitude));
    if (same && activeIndex == m_carCamera)
        return;
    if (!m_picture->valid) {
        m_carLongitude = longitude;
        m_carCamera = activeIndex;
        update();
        return;
    }
    const QRegion before = CarRegion(m_picture->layout);
    m_carLongitude = longitude;
    m_carCamera = activeIndex;
    update(before + CarRegion(m_picture->layout));
}

QRegion CoverageView::CarRegion(const Layout& layout) const
{
    QRegion region;
    if (!layout.hasScale)
        return region;
    if (m_carCamera >= 0 && size_t(m_carCamera) < layout.entries.size()) {
        for (const QRectF& band : layout.entries[size_t(m_carCamera)].bands)
            region += Picture::Around(band.adjusted(-1, -1, 1, 1));
    }
    const double x = layout.X(m_carLongitude);
    if (std::isfinite(x))
        region += Picture::Around(
            QRectF(QPointF(x - 1, layout.rows[0].top()), QPointF(x + 2, layout.rows[1].bottom())));
    return region;
}

// The car's line where its longitude lies on the scale (none beyond the scale's ends),
// and the camera on air with its bands framed.
void CoverageView::PaintCar(QPainter& painter, const Layout& layout) const
{
    if (!layout.hasScale)
        return;
    const QColor car = CarColour();
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (m_carCamera >= 0 && size_t(m_carCamera) < layout.entries.size()) {
        painter.setPen(QPen(car, 2));
        painter.setBrush(Qt::NoBrush);
        for (const QRectF& band : layout.entries[size_t(m_carCamera)].bands)
            painter.drawRect(band.adjusted(-1, -1, 1, 1));
    }
    const double x = layout.X(m_carLongitude);
    if (std::isfinite(x) && x >= layout.plot.left() && x <= layout.plot.right())
        painter.fillRect(
            QRectF(QPointF(x - 1, layout.rows[0].top()), QPointF(x + 2, layout.rows[1].bottom())), car);
}

void CoverageView::SetSelectedCamera(int index)
{
    SetSelectedCameras(index >= 0 ? std::vector<int>{index} : std::vector<int>(), index);
}

void CoverageView::SetSelectedCameras(std::vector<int> indexes, int current)
{
    indexes.erase(std::remove_if(indexes.begin(), indexes.end(), [](int index) { return index < 0; }),
                  indexes.end());
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    m_current = std::binary_search(indexes.begin(), indexes.end(), current) ? current
              : indexes.empty()                                             ? -1
                                                                            : indexes.front();
    if (m_selected == indexes)
        return;
    m_selected = std::move(indexes);
    if (m_picture->valid)
        MarkDirty(SelectionChange(m_picture->drawnSelected, m_selected));
    else
        update();
}

// Where the highlight changes between two selections: around the cameras in one and
// not the other.
QRegion CoverageView::SelectionChange(const std::vector<int>& before, const std::vector<int>& after) const
{
    std::vector<int> changed;
    std::set_symmetric_difference(before.begin(), before.end(), after.begin(), after.end(),
                                  std::back_inserter(changed));
    QRegion region;
    for (int index : changed)
        region += SelectionRegion(index);
    return region;
}

void CoverageView::Refresh()
{
    Invalidate();
}

void CoverageView::Invalidate()
{
    m_picture->valid = false;
    m_picture->dirty = QRegion();
    update();
}

QSize CoverageView::sizeHint() const
{
    return QSize(480, int(TopMargin + 2 * 36 + RowGap + AxisHeight + 4));
}

QSize CoverageView::minimumSizeHint() const
{
    return QSize(int(LabelWidth + RightMargin + 60),
                 int(TopMargin + 2 * MinRowHeight + RowGap + AxisHeight + 4));
}

CoverageView::Layout CoverageView::ComputeLayout(const QSizeF& size) const
{
    Layout layout;

    const double rowHeight = std::clamp((size.height() - TopMargin - RowGap - AxisHeight - 4) / 2,
                                        MinRowHeight, MaxRowHeight);
    const double right = std::max(size.width() - RightMargin, LabelWidth + 20);
    for (int row = 0; row < 2; ++row)
        layout.rows[row] = QRectF(0, TopMargin + row * (rowHeight + RowGap), right, rowHeight);
    layout.plot = QRectF(QPointF(LabelWidth, layout.rows[0].top()), QPointF(right, layout.rows[1].bottom()));

    // Gather the track cameras group by group, in the file's order.
    const CountedPtr<const CamFile> file = m_file.lock();
    const uint32_t count = file ? file->GetCameraCount() : 0;
    // Room for the cameras inserted next (see the track map's entries).
    layout.entries.reserve(count + count / 8 + 8);
    layout.entries.resize(count);
    std::vector<int> members[2];
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    auto widen = [&](double value) {
        if (std::isfinite(value)) {
            low = std::min(low, value);
            high = std::max(high, value);
        }
    };
    for (uint32_t i = 0; i < count; ++i) {
        Entry& entry = layout.entries[i];
        entry = MakeEntry(*file->GetCamera(i));
        if (!entry.isTrackCamera)
            continue;
        entry.position = int(members[RowOf(entry.group)].size());
        members[RowOf(entry.group)].push_back(int(i));
        widen(entry.longitude);
        widen(entry.switchLongitude);
    }
    for (int row = 0; row < 2; ++row) {
        layout.counts[row] = int(members[row].size());
        for (int i : members[row])
            layout.entries[i].groupSize = layout.counts[row];
    }
    AssignColours(file.get(), members, layout.entries);

    layout.least = low;
    layout.most = high;
    if (low > high)
        return layout; // no finite value: no scale, no marks, no bands
    const LongitudeSpan span = SpanWithMargin(low, high);
    layout.low = span.low;
    layout.high = span.high;
    layout.hasScale = span.valid;
    if (!layout.hasScale)
        return layout;

    layout.across.reserve(layout.entries.capacity());
    layout.across.resize(layout.entries.size());
    for (const std::vector<int>& group : members) {
        for (size_t k = 0; k < group.size(); ++k)
            PlaceEntry(layout, group[k], k + 1 < group.size() ? group[k + 1] : -1, group.front());
    }
    return layout;
}

CoverageView::Entry CoverageView::MakeEntry(const Camera& camera)
{
    Entry entry;
    const Camera::Type type = camera.GetType();
    if ((type != Camera::TV1 && type != Camera::TV2) || !camera.HasTrackPosition())
        return entry;
    entry.isTrackCamera = true;
    entry.group = type;
    entry.longitude = camera.GetLongitude();
    // The switch longitude as the form shows it: the sum rounded to float.
    entry.switchLongitude = SwitchLongitudeOf(camera);
    return entry;
}

// Sets the mark and the bands of the track camera at index from the layout's scale,
// the next camera of its group (-1 for none: the camera is the group's last) and the
// group's first camera.
void CoverageView::PlaceEntry(Layout& layout, int index, int next, int first)
{
    PlaceMarkAndBands(layout, index, next, first);
    if (layout.across.size() != layout.entries.size())
        return;
    // Widened by a pixel either way: the floats' rounding stays inside it.
    const Entry& entry = layout.entries[size_t(index)];
    auto add = [](Layout::Across& reach, const QRectF& rect) {
        reach.left = std::min(reach.left, float(rect.left() - 1));
        reach.right = std::max(reach.right, float(rect.right() + 1));
    };
    std::array<Layout::Across, 2>& across = layout.across[size_t(index)];
    across = {};
    if (!entry.mark.isNull())
        add(across[0], entry.mark);
    for (const QRectF& band : entry.bands)
        add(across[1], band);
}

void CoverageView::PlaceMarkAndBands(Layout& layout, int index, int next, int first)
{
    Entry& entry = layout.entries[size_t(index)];
    entry.mark = QRectF();
    entry.bands.clear();
    entry.reversed = false;
    if (!layout.hasScale)
        return;
    const QRectF& track = layout.rows[RowOf(entry.group)];
    const double markTop = track.top() + 2;
    const double markHeight = track.height() * 0.55;
    const double bandTop = track.top() + track.height() * 0.45;
    const double bandBottom = track.bottom() - 2;
    auto band = [&](double x0, double x1) {
        return QRectF(QPointF(std::min(x0, x1), bandTop), QPointF(std::max(x0, x1), bandBottom));
    };

    if (std::isfinite(entry.longitude)) {
        const double x = layout.X(entry.longitude);
        entry.mark = QRectF(x - MarkWidth / 2, markTop, MarkWidth, markHeight);
    }
    const bool last = next < 0;
    const CameraStretch stretch = StretchOf(
        entry.switchLongitude, layout.entries[size_t(last ? first : next)].switchLongitude, last);
    if (!stretch.valid)
        return;
    entry.reversed = stretch.reversed;
    if (!stretch.wraps) {
        entry.bands.push_back(band(layout.X(stretch.start), layout.X(stretch.end)));
    } else {
        // The last camera: on air to the end of the lap, then from the start of the lap
        // up to the first camera's switch longitude.
        entry.bands.push_back(band(layout.X(stretch.start), layout.plot.right()));
        if (std::isfinite(stretch.end))
            entry.bands.push_back(band(layout.plot.left(), layout.X(stretch.end)));
    }
}

QRectF CoverageView::RowRect(Camera::Type group) const
{
    if (group != Camera::TV1 && group != Camera::TV2)
        return QRectF();
    return ComputeLayout(size()).rows[RowOf(group)];
}

QRectF CoverageView::MarkRect(int index) const
{
    const Layout layout = ComputeLayout(size());
    if (index < 0 || size_t(index) >= layout.entries.size())
        return QRectF();
    return layout.entries[index].mark;
}

QVector<QRectF> CoverageView::BandRects(int index) const
{
    const Layout layout = ComputeLayout(size());
    if (index < 0 || size_t(index) >= layout.entries.size())
        return {};
    return layout.entries[index].bands;
}

bool CoverageView::IsBandReversed(int index) const
{
    const Layout layout = ComputeLayout(size());
    return index >= 0 && size_t(index) < layout.entries.size() && layout.entries[index].reversed;
}

double CoverageView::XOfLongitude(double longitude) const
{
    return ComputeLayout(size()).X(longitude);
}

int CoverageView::CameraAt(const QPointF& point) const
{
    const Layout layout = ComputeLayout(size());
    int best = -1;
    double bestDistance = 0;
    for (size_t i = 0; i < layout.entries.size(); ++i) {
        const QRectF& mark = layout.entries[i].mark;
        if (mark.isEmpty() || !mark.adjusted(-MarkHitSlack, 0, MarkHitSlack, 0).contains(point))
            continue;
        const double distance = std::fabs(mark.center().x() - point.x());
        // Later marks are drawn on top, so they win a tie.
        if (best < 0 || distance <= bestDistance) {
            best = int(i);
            bestDistance = distance;
        }
    }
    if (best >= 0)
        return best;
    for (size_t i = layout.entries.size(); i-- > 0;) {
        for (const QRectF& band : layout.entries[i].bands) {
            if (band.contains(point))
                return int(i);
        }
    }
    return -1;
}

void CoverageView::AssignColours(const CamFile* file, const std::vector<int> (&members)[2],
                                 std::vector<Entry>& entries) const
{
    std::vector<int> numbers(entries.size(), 0);
    m_colours->Assign(file, members, numbers);
    for (const std::vector<int>& group : members) {
        for (int i : group)
            entries[size_t(i)].colour = numbers[size_t(i)];
    }
}

QColor CoverageView::BandColour(int index) const
{
    const Layout layout = ComputeLayout(size());
    if (index < 0 || size_t(index) >= layout.entries.size() || !layout.entries[size_t(index)].isTrackCamera)
        return QColor();
    return ColourOf(layout.entries[size_t(index)].colour);
}

QString CoverageView::RowLabel(Camera::Type group, int count) const
{
    return QString("%1 (%2)").arg(CameraGroupName(group)).arg(count);
}

void CoverageView::Paint(QPainter& painter, const QSizeF& size) const
{
    PaintLayout(painter, ComputeLayout(size), size, m_selected, nullptr);
}

// A band on whole pixels: the outline on the columns where its ends round to and on
// the rows where its top and bottom do, the fill (and the hatching of a reversed band)
// inside. Each pixel is painted once, so translucent colours show what lies under the
// band evenly; neighbouring bands share the column of the switch longitude between
// them. Filled rectangles rather than a stroked outline: with thousands of bands,
// most narrower than a pixel, the stroker cost several times as much.
void CoverageView::DrawBand(QPainter& painter, const QRect& block, const QColor& outline, const QColor& fill,
                            const QBrush& hatching)
{
    const int left = block.left();
    const int right = block.right();
    const int top = block.top();
    const int bottom = block.bottom();
    if (AllOutline(block)) {
        // All outline (most bands of a file with thousands of cameras).
        painter.fillRect(block, outline);
        return;
    }
    painter.fillRect(QRect(left, top, block.width(), 1), outline);
    painter.fillRect(QRect(left, bottom, block.width(), 1), outline);
    painter.fillRect(QRect(left, top + 1, 1, block.height() - 2), outline);
    painter.fillRect(QRect(right, top + 1, 1, block.height() - 2), outline);
    const QRect inside = block.adjusted(1, 1, -1, -1);
    painter.fillRect(inside, fill);
    if (hatching.style() != Qt::NoBrush)
        painter.fillRect(inside, hatching);
}

// The marks of every camera but the selected ones; with near, only those near it (the
// others draw no pixel there). Marks are of one colour and of one height in their row,
// so with an opaque colour the marks that overlap can be drawn as one rectangle:
// overlapping edges round to overlapping runs of pixels, and the pixels come out as
// drawing each mark gives them, at a fraction of the cost where thousands of cameras
// crowd the rows.
std::vector<QRectF> CoverageView::MarksToDraw(const Layout& layout, const std::vector<int>& selected,
                                              bool merge, const QRect* near)
{
    std::vector<QRectF> marks;
    std::vector<QRectF> rows[2];
    const bool across = near && layout.across.size() == layout.entries.size();
    for (size_t i = 0; i < layout.entries.size(); ++i) {
        if (across && FarAcross(layout.across[i][0].left, layout.across[i][0].right, *near))
            continue;
        const Entry& entry = layout.entries[i];
        if (entry.mark.isEmpty() || (near && Far(entry.mark, *near))
            || std::binary_search(selected.begin(), selected.end(), int(i)))
            continue;
        (merge ? rows[RowOf(entry.group)] : marks).push_back(entry.mark);
    }
    const auto leftOf = [](const QRectF& a, const QRectF& b) { return a.left() < b.left(); };
    for (std::vector<QRectF>& row : rows) {
        // The file keeps a group's cameras mostly in the order of their longitudes: a
        // row is most often sorted already.
        if (!std::is_sorted(row.begin(), row.end(), leftOf))
            std::sort(row.begin(), row.end(), leftOf);
        const size_t first = marks.size();
        for (const QRectF& mark : row) {
            if (marks.size() > first) {
                QRectF& last = marks.back();
                if (mark.left() <= last.right() && mark.top() == last.top()
                    && mark.bottom() == last.bottom()) {
                    last.setRight(std::max(last.right(), mark.right()));
                    continue;
                }
            }
            marks.push_back(mark);
        }
    }
    return marks;
}

// Draws the layout; with a clip, only that region, and of the cameras only those whose
// drawing reaches into it (the pixels come out as a whole drawing gives them there).
void CoverageView::PaintLayout(QPainter& painter, const Layout& layout, const QSizeF& size,
                               const std::vector<int>& selected, const QRegion* clip) const
{
    QRect bounds;
    if (clip) {
        painter.setClipRegion(*clip);
        bounds = clip->boundingRect();
    }
    auto reaches = [&](const QRectF& rect) {
        if (!clip)
            return true;
        // Far from the clip's bounds (a cheap test for most cameras), else near one of
        // its rectangles.
        return !Far(rect, bounds) && clip->intersects(Picture::Around(rect));
    };

    const QPalette& colours = palette();
    painter.fillRect(QRectF(QPointF(0, 0), size), colours.color(QPalette::Base));

    const QColor text = colours.color(QPalette::Text);
    const QColor highlight = colours.color(QPalette::Highlight);
    QColor track = text;
    track.setAlpha(24);

    // Row labels and tracks.
    for (Camera::Type group : Groups) {
        const int row = RowOf(group);
        const QRectF& rect = layout.rows[row];
        const QRectF label(4, rect.top(), LabelWidth - 8, rect.height());
        if (reaches(label)) {
            painter.setPen(text);
            painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter, RowLabel(group, layout.counts[row]));
        }
        painter.fillRect(QRectF(QPointF(layout.plot.left(), rect.top()), rect.bottomRight()), track);
    }

    if (!layout.hasScale) {
        painter.setPen(text);
        painter.drawText(layout.plot, Qt::AlignCenter, tr("No track cameras"));
        return;
    }

    // Bands, then marks on top of them; the selected cameras last of all.
    painter.setRenderHint(QPainter::Antialiasing, false);
    BandRuns runs(painter);
    const QColor reversed(200, 30, 30);
    const bool across = clip && layout.across.size() == layout.entries.size();
    for (size_t i = 0; i < layout.entries.size(); ++i) {
        if (across && FarAcross(layout.across[i][1].left, layout.across[i][1].right, bounds))
            continue;
        const Entry& entry = layout.entries[i];
        for (const QRectF& band : entry.bands) {
            if (!reaches(band))
                continue;
            const QColor colour = entry.reversed ? QColor() : ColourOf(entry.colour);
            const QColor outline = entry.reversed ? reversed : colour.darker(150);
            const QRect block = BandBlock(band);
            if (AllOutline(block) && m_mergesBandRuns) {
                runs.Add(block, outline);
                continue;
            }
            runs.DrawOver(block);
            if (entry.reversed)
                DrawBand(painter, block, reversed, QColor(255, 220, 220), QBrush(reversed, Qt::BDiagPattern));
            else
                DrawBand(painter, block, outline, colour, QBrush());
        }
    }
    runs.DrawAll();
    for (const QRectF& mark :
         MarksToDraw(layout, selected, text.alpha() == 255 && m_mergesMarks, clip ? &bounds : nullptr)) {
        if (reaches(mark))
            painter.fillRect(mark, text);
    }
    // Every selected camera outlined: its bands framed, its mark in the highlight.
    painter.setBrush(Qt::NoBrush);
    for (int index : selected) {
        if (size_t(index) >= layout.entries.size())
            continue;
        const Entry& entry = layout.entries[size_t(index)];
        painter.setPen(QPen(highlight, 2));
        for (const QRectF& band : entry.bands) {
            if (reaches(band))
                painter.drawRect(band.adjusted(1, 1, -1, -1));
        }
        if (!entry.mark.isEmpty() && reaches(entry.mark)) {
            painter.fillRect(entry.mark.adjusted(-1, -1, 1, 1), highlight);
            painter.setPen(QPen(text, 1));
            painter.drawRect(entry.mark.adjusted(-1, -1, 1, 1));
        }
    }

    // The longitude axis under the rows.
    const double axisY = layout.rows[1].bottom() + 3;
    if (!reaches(QRectF(0, axisY - 1, size.width(), std::max(1.0, size.height() - axisY + 1))))
        return;
    painter.setPen(text);
    painter.drawLine(QPointF(layout.plot.left(), axisY), QPointF(layout.plot.right(), axisY));
    const double step = TickStep(layout.high - layout.low, std::max(1.0, layout.plot.width() / 90));
    if (step > 0 && std::isfinite(step)) {
        const QFontMetricsF metrics(painter.font());
        int ticks = 0;
        for (double value = std::ceil(layout.low / step) * step; value <= layout.high && ticks < 100;
             value += step, ++ticks) {
            const double x = layout.X(value);
            painter.drawLine(QPointF(x, axisY), QPointF(x, axisY + 4));
            const QString label = QString::number(std::fabs(value) < step * 1e-9 ? 0.0 : value, 'g', 6);
            const double width = metrics.horizontalAdvance(label);
            const double left = std::clamp(x - width / 2, 0.0, size.width() - width);
            painter.drawText(QPointF(left, axisY + 5 + metrics.ascent()), label);
        }
    }
}

void CoverageView::PaintOn(QPainter& painter, const QSizeF& size) const
{
    Paint(painter, size);
}

void CoverageView::paintEvent(QPaintEvent* event)
{
    UpdatePicture();
    const QRect exposed = event->rect();
    const qreal ratio = m_picture->ratio;
    QPainter painter(this);
    painter.drawImage(QRectF(exposed), m_picture->image,
                      QRectF(QPointF(exposed.topLeft()) * ratio, QSizeF(exposed.size()) * ratio));
    PaintCar(painter, m_picture->layout);
}

void CoverageView::changeEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::PaletteChange:
    case QEvent::FontChange:
    case QEvent::StyleChange:
        Invalidate();
        break;
    default:
        break;
    }
    QWidget::changeEvent(event);
}

// Brings the picture up to date: drawn whole when it is new or no longer fits the file,
// the widget's size or its pixel ratio, else drawn again where changes left it dirty.
void CoverageView::UpdatePicture()
{
    Picture& picture = *m_picture;
    const CountedPtr<const CamFile> file = m_file.lock();
    const qreal ratio = devicePixelRatioF();
    if (!picture.valid || picture.file != file.get() || picture.size != size() || picture.ratio != ratio) {
        picture.layout = ComputeLayout(size());
        picture.file = file.get();
        picture.size = size();
        picture.ratio = ratio;
        for (int row = 0; row < 2; ++row) {
            picture.first[row] = picture.last[row] = -1;
            for (size_t i = 0; i < picture.layout.entries.size(); ++i) {
                if (picture.InGroup(int(i), row)) {
                    if (picture.first[row] < 0)
                        picture.first[row] = int(i);
                    picture.last[row] = int(i);
                }
            }
        }
        picture.image = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
        picture.image.setDevicePixelRatio(ratio);
        picture.image.fill(palette().color(QPalette::Base));
        QPainter painter(&picture.image);
        painter.setFont(font());
        PaintLayout(painter, picture.layout, size(), m_selected, nullptr);
        picture.drawnSelected = m_selected;
        picture.dirty = QRegion();
        picture.valid = true;
        return;
    }
    if (picture.drawnSelected != m_selected)
        picture.dirty += SelectionChange(picture.drawnSelected, m_selected);
    if (picture.dirty.isEmpty())
        return;
    QPainter painter(&picture.image);
    painter.setFont(font());
    PaintLayout(painter, picture.layout, size(), m_selected, &picture.dirty);
    picture.drawnSelected = m_selected;
    picture.dirty = QRegion();
}

// The region is to be drawn again and painted. Many changes before a paint (the view
// hidden) are drawn whole instead: the dirty region stays a few rectangles.
void CoverageView::MarkDirty(const QRegion& region)
{
    if (!m_picture->valid)
        return;
    m_picture->dirty += region;
    if (m_picture->dirty.rectCount() > 256)
        return Invalidate();
    update(region);
}

QRegion CoverageView::SelectionRegion(int index) const
{
    return m_picture->Covered(index);
}

// Whether the picture can follow a change by parts: it is drawn, from this file, with
// a scale, and its entries stand for a file of cameras cameras.
bool CoverageView::CanUpdatePicture(uint32_t cameras) const
{
    const Picture& picture = *m_picture;
    if (!picture.valid || !picture.layout.hasScale)
        return false;
    const CountedPtr<const CamFile> file = m_file.lock();
    return file && file.get() == picture.file && file->GetCameraCount() == cameras;
}

void CoverageView::CameraInserted(int index)
{
    const std::vector<Entry>& entries = m_picture->layout.entries;
    if (index < 0 || size_t(index) > entries.size() || !CanUpdatePicture(uint32_t(entries.size() + 1)))
        return Invalidate();
    InsertEntry(index, *m_file.lock()->GetCamera(uint32_t(index)));
}

void CoverageView::CameraRemoved(int index)
{
    const std::vector<Entry>& entries = m_picture->layout.entries;
    if (index < 0 || size_t(index) >= entries.size() || !CanUpdatePicture(uint32_t(entries.size() - 1)))
        return Invalidate();
    RemoveEntry(index);
}

void CoverageView::CameraChanged(int index)
{
    const std::vector<Entry>& entries = m_picture->layout.entries;
    if (index < 0 || size_t(index) >= entries.size() || !CanUpdatePicture(uint32_t(entries.size())))
        return Invalidate();
    Picture& picture = *m_picture;
    Layout& layout = picture.layout;
    const Entry before = layout.entries[size_t(index)];
    const Entry now = MakeEntry(*m_file.lock()->GetCamera(uint32_t(index)));
    if (now.isTrackCamera != before.isTrackCamera || now.group != before.group) {
        // Into or out of a row: taken out and put in again.
        RemoveEntry(index);
        if (picture.valid)
            InsertEntry(index, *m_file.lock()->GetCamera(uint32_t(index)));
        return;
    }
    if (!now.isTrackCamera)
        return; // not drawn
    if (FallsOutsideScale(now))
        return Invalidate(); // another scale
    Entry& entry = layout.entries[size_t(index)];
    entry.longitude = now.longitude;
    entry.switchLongitude = now.switchLongitude;
    if (!ScaleStaysWithout(before))
        return Invalidate();

    // Changed in place, keeping its colour: its own drawing, the band of the camera
    // before it, which ends at its switch longitude, and, for the group's first camera,
    // the last camera's second piece.
    const int row = RowOf(entry.group);
    const int previous = picture.PreviousInGroup(index, row);
    ReplaceEntry(index, true);
    if (previous >= 0)
        ReplaceEntry(previous, false);
    const int last = picture.last[row];
    if (picture.first[row] == index && last != index && last != previous)
        ReplaceEntry(last, false);
}

// Whether a camera's longitude or switch longitude lies beyond the drawn scale.
bool CoverageView::FallsOutsideScale(const Entry& entry) const
{
    const Layout& layout = m_picture->layout;
    auto outside = [&](double value) {
        return std::isfinite(value) && (value < layout.least || value > layout.most);
    };
    return outside(entry.longitude) || outside(entry.switchLongitude);
}

// Whether the scale stays the same now that the values of the camera before are gone
// (taken out, or changed to others already in the entries): it can only shrink, and
// only when that camera held the least or the most value.
bool CoverageView::ScaleStaysWithout(const Entry& before) const
{
    const Layout& layout = m_picture->layout;
    auto bound = [&](double value) { return value == layout.least || value == layout.most; };
    if (!bound(before.longitude) && !bound(before.switchLongitude))
        return true;
    double least = std::numeric_limits<double>::infinity();
    double most = -least;
    for (const Entry& other : layout.entries) {
        if (!other.isTrackCamera)
            continue;
        for (double value : {other.longitude, other.switchLongitude}) {
            if (std::isfinite(value)) {
                least = std::min(least, value);
                most = std::max(most, value);
            }
        }
    }
    return least == layout.least && most == layout.most;
}

void CoverageView::InsertEntry(int index, const Camera& camera)
{
    Picture& picture = *m_picture;
    Layout& layout = picture.layout;
    const Entry entry = MakeEntry(camera);
    layout.entries.insert(layout.entries.begin() + index, entry);
    if (layout.across.size() + 1 == layout.entries.size())
        layout.across.insert(layout.across.begin() + index, std::array<Layout::Across, 2>());
    else
        layout.across.clear();
    for (int row = 0; row < 2; ++row) {
        if (picture.first[row] >= index)
            ++picture.first[row];
        if (picture.last[row] >= index)
            ++picture.last[row];
    }
    for (int& selected : picture.drawnSelected) {
        if (selected >= index)
            ++selected;
    }
    if (!entry.isTrackCamera)
        return; // not drawn
    if (FallsOutsideScale(entry))
        return Invalidate(); // another scale

    const int row = RowOf(entry.group);
    if (picture.first[row] < 0 || index < picture.first[row])
        picture.first[row] = index;
    picture.last[row] = std::max(picture.last[row], index);
    AddLabelDirty(row, layout.counts[row], layout.counts[row] + 1);
    ++layout.counts[row];

    // A camera seen before keeps its colour; a new one takes a hue far from its
    // neighbours'.
    const int previous = picture.PreviousInGroup(index, row);
    const int next = picture.NextInGroup(index, row);
    int neighbours[2];
    int count = 0;
    if (previous >= 0)
        neighbours[count++] = layout.entries[size_t(previous)].colour;
    if (next >= 0)
        neighbours[count++] = layout.entries[size_t(next)].colour;
    layout.entries[size_t(index)].colour = m_colours->NumberFor(m_file.lock()->GetCamera(uint32_t(index)),
                                                                neighbours, count);

    // Its own drawing; the band of the camera before it, which now ends at its switch
    // longitude; the last camera's second piece, which ends at the first's.
    ReplaceEntry(index, true);
    if (previous >= 0)
        ReplaceEntry(previous, false);
    if (picture.last[row] != index && picture.last[row] != previous)
        ReplaceEntry(picture.last[row], false);
}

void CoverageView::RemoveEntry(int index)
{
    Picture& picture = *m_picture;
    Layout& layout = picture.layout;
    const Entry entry = layout.entries[size_t(index)];
    const int row = RowOf(entry.group);
    int previous = -1;
    if (entry.isTrackCamera) {
        MarkDirty(picture.Covered(index));
        previous = picture.PreviousInGroup(index, row);
        if (picture.first[row] == index)
            picture.first[row] = picture.NextInGroup(index, row);
        if (picture.last[row] == index)
            picture.last[row] = previous;
    }
    layout.entries.erase(layout.entries.begin() + index);
    if (layout.across.size() == layout.entries.size() + 1)
        layout.across.erase(layout.across.begin() + index);
    else
        layout.across.clear();
    for (int row = 0; row < 2; ++row) {
        if (picture.first[row] > index)
            --picture.first[row];
        if (picture.last[row] > index)
            --picture.last[row];
    }
    // Its highlight goes with its drawing.
    std::vector<int>& drawn = picture.drawnSelected;
    drawn.erase(std::remove(drawn.begin(), drawn.end(), index), drawn.end());
    for (int& selected : drawn) {
        if (selected > index)
            --selected;
    }
    if (!entry.isTrackCamera)
        return;

    if (!ScaleStaysWithout(entry))
        return Invalidate();

    AddLabelDirty(row, layout.counts[row], layout.counts[row] - 1);
    --layout.counts[row];
    if (previous >= 0)
        ReplaceEntry(previous, false);
    if (picture.last[row] >= 0 && picture.last[row] != previous)
        ReplaceEntry(picture.last[row], false);
}

// Lays the track camera at index out again; its drawing, where it was and where it is
// now, is to be drawn again when it changed or always is set.
void CoverageView::ReplaceEntry(int index, bool always)
{
    Picture& picture = *m_picture;
    const Entry& entry = picture.layout.entries[size_t(index)];
    const int row = RowOf(entry.group);
    const QRectF mark = entry.mark;
    const QVector<QRectF> bands = entry.bands;
    const bool reversed = entry.reversed;
    const QRegion before = picture.Covered(index);
    PlaceEntry(picture.layout, index, picture.NextInGroup(index, row), picture.first[row]);
    if (!always && entry.mark == mark && entry.bands == bands && entry.reversed == reversed)
        return;
    const QRegion region = before + picture.Covered(index);
    MarkDirty(region);
}

// The row's label changes from one count to the other: where either text is drawn.
void CoverageView::AddLabelDirty(int row, int before, int after)
{
    const Camera::Type group = Groups[row];
    const QFontMetricsF metrics(font());
    const double width = std::max(metrics.boundingRect(RowLabel(group, before)).right(),
                                  metrics.boundingRect(RowLabel(group, after)).right());
    const QRectF& rect = m_picture->layout.rows[row];
    const QRect region = QRectF(0, rect.top(), std::max(LabelWidth, 4 + width + 4), rect.height())
                             .toAlignedRect()
                             .adjusted(0, -2, 2, 2);
    MarkDirty(region);
}

QImage CoverageView::Render(const QSize& size) const
{
    const QSize imageSize = size.isEmpty() ? this->size().expandedTo(minimumSizeHint()) : size;
    QImage image(imageSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(palette().color(QPalette::Base));
    QPainter painter(&image);
    painter.setFont(font());
    const Layout layout = ComputeLayout(imageSize);
    PaintLayout(painter, layout, imageSize, m_selected, nullptr);
    PaintCar(painter, layout);
    painter.end();
    return image;
}

void CoverageView::ExportPng(const std::string& path) const
{
    const QImage image = Render();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        throw Kelto::Util::XFileWrite(path);
    WriteExportedFile(path, bytes);
}

void CoverageView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const int index = CameraAt(event->position());
    if (index >= 0)
        emit cameraClicked(index);
}

bool CoverageView::InsertPlaceAt(const QPointF& point, Camera::Type& group, double& longitude) const
{
    const Layout layout = ComputeLayout(size());
    if (!layout.hasScale || layout.high <= layout.low || point.x() < layout.plot.left()
        || point.x() > layout.plot.right())
        return false;
    for (Camera::Type row : {Camera::TV1, Camera::TV2}) {
        const QRectF rect = RowRect(row);
        if (point.y() < rect.top() || point.y() > rect.bottom())
            continue;
        group = row;
        const double value = layout.low
                           + (point.x() - layout.plot.left()) / layout.plot.width()
                                 * (layout.high - layout.low);
        longitude = std::round(value);
        return std::isfinite(longitude);
    }
    return false;
}

void CoverageView::mouseDoubleClickEvent(QMouseEvent* event)
{
    Camera::Type group = Camera::TV1;
    double longitude = 0;
    if (event->button() != Qt::LeftButton || !InsertPlaceAt(event->position(), group, longitude)) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    event->accept();
    emit insertRequested(group, longitude);
}

void CoverageView::contextMenuEvent(QContextMenuEvent* event)
{
    Camera::Type group = Camera::TV1;
    double longitude = 0;
    if (!InsertPlaceAt(event->pos(), group, longitude)) {
        QWidget::contextMenuEvent(event);
        return;
    }
    event->accept();
    QMenu menu(QStringLiteral("Coverage"), this);
    menu.addAction(QStringLiteral("Insert Camera Here"));
    if (Prompts().PopupMenu(menu, event->globalPos()))
        emit insertRequested(group, longitude);
}

QString CoverageView::ToolTipFor(int index) const
{
    const Layout layout = ComputeLayout(size());
    if (index < 0 || size_t(index) >= layout.entries.size() || !layout.entries[index].isTrackCamera)
        return QString();
    const Entry& entry = layout.entries[index];
    QString tip = tr("%1 of %2\nLongitude %3\nSwitch longitude %4")
                      .arg(QString::fromStdString(
                          Kelto::Vize::CameraName(entry.group, uint32_t(entry.position))))
                      .arg(entry.groupSize)
                      .arg(QString::number(entry.longitude, 'g', 6))
                      .arg(QString::number(entry.switchLongitude, 'g', 6));
    if (entry.reversed)
        tip += tr("\nThe next camera's switch longitude is smaller than this one's.");
    return tip;
}

bool CoverageView::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = ToolTipFor(CameraAt(help->pos()));
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, this);
        return true;
    }
    return QWidget::event(event);
}

} // namespace Vistrel
