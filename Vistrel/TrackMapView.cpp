#include "Vistrel/TrackMapView.h"

#include "Vistrel/CameraBands.h"
#include "Vistrel/Numbers.h"

#include "Util/Exception.h"
#include "Util/Helpers.h"
#include "Util/SafeFile.h"

#include <QBuffer>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#if VISTREL_QT_SVG
#include <QSvgGenerator>
#endif
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

using Kelto::Vize::Camera;
using Kelto::Vize::CameraGroupName;
using Kelto::Vize::CamFile;
using Kelto::Vize::CountedPtr;
using Kelto::Vize::TrackGeometry;
using Kelto::Vize::TrackPlace;
using Kelto::Vize::TrackPoint;

namespace Vistrel {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
// The stretches lie this far beyond the outermost traces, metres.
constexpr double BandGap = 2.5;
constexpr double BandWidth = 5;   // pixels
constexpr double ConeLength = 40; // pixels
constexpr double FitMargin = 24;  // pixels
// A drag looks for the camera's new longitude this far either way along the lap, metres.
constexpr double DragWindow = 300;
// Numbers are written in the markers while no more markers than this are in view.
constexpr int MostLabels = 400;
const QColor Reversed(200, 30, 30);

QString Metres(double value)
{
    return QString::fromStdString(FormatNumber(value)) + QStringLiteral(" m");
}

QString Degrees(double radians)
{
    return QString::fromStdString(FormatNumber(Kelto::Util::RadToDeg(radians))) + QStringLiteral("\u00B0");
}

QPointF PointOf(const TrackPlace& place)
{
    return QPointF(place.x, place.y);
}

QPolygonF PolygonOf(const std::vector<TrackPoint>& points)
{
    QPolygonF polygon;
    polygon.reserve(int(points.size()));
    for (const TrackPoint& point : points)
        polygon.append(QPointF(point.x, point.y));
    return polygon;
}

bool IsFinite(const QPointF& point)
{
    return std::isfinite(point.x()) && std::isfinite(point.y());
}

// A length of 1, 2 or 5 times a power of ten near wanted.
double NiceLength(double wanted)
{
    if (!(wanted > 0) || !std::isfinite(wanted))
        return 0;
    const double power = std::pow(10.0, std::floor(std::log10(wanted)));
    double best = power;
    for (double factor : {1.0, 2.0, 5.0, 10.0}) {
        if (factor * power <= wanted)
            best = factor * power;
    }
    return best;
}

} // namespace

struct TrackMapView::Entry
{
    enum class Kind { None, Track, Pit };
    Kind kind = Kind::None;
    int group = 0;  // 0 TV1, 1 TV2
    int number = 0; // from 1 within its group
    int colour = 0;
    double longitude = 0;
    double latitude = 0;
    double switchLongitude = 0;
    QPointF at{NaN, NaN}; // the marker, metres in the plan
    bool fixed = false;
    double yaw = 0; // radians, anticlockwise from +x
    double fov = 0; // radians
    CameraStretch stretch;
    std::array<QPolygonF, 2> bands; // the stretch along the track, metres (a wrapping stretch in two pieces)
    QPointF aim{NaN, NaN};          // a tracking camera: the middle of its stretch
};

QPointF TrackMapView::View::Widget(double x, double y) const
{
    return QPointF(size.width() / 2 + (x - centreX) * scale, size.height() / 2 - (y - centreY) * scale);
}

TrackMapView::TrackMapView(QWidget* parent)
    : QWidget(parent)
    , m_colours(std::make_shared<CameraColours>())
{
    setObjectName(QStringLiteral("trackMapView"));
    setMouseTracking(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setFocusPolicy(Qt::ClickFocus);
}

TrackMapView::~TrackMapView() = default;

QSize TrackMapView::sizeHint() const
{
    return QSize(360, 300);
}

QSize TrackMapView::minimumSizeHint() const
{
    return QSize(120, 100);
}

void TrackMapView::SetTrack(const CountedPtr<const TrackGeometry>& track)
{
    m_track = track;
    BuildTrack();
    m_fitted = true;
    Refresh();
}

void TrackMapView::SetCamFile(const CountedPtr<const CamFile>& file)
{
    m_colours->UseFile(file);
    m_file = file;
    Refresh();
}

void TrackMapView::SetColours(const std::shared_ptr<CameraColours>& colours)
{
    m_colours = colours ? colours : std::make_shared<CameraColours>();
    Refresh();
}

void TrackMapView::SetSelection(const std::vector<int>& indexes)
{
    if (indexes == m_selection)
        return;
    m_selection = indexes;
    update();
}

void TrackMapView::Refresh()
{
    m_built = false;
    update();
}

void TrackMapView::BuildTrack()
{
    m_surface.clear();
    m_centre.clear();
    m_centreLongitudes.clear();
    m_bounds = QRectF();
    m_lap = 0;
    if (!m_track)
        return;
    const TrackGeometry& track = *m_track;
    m_lap = track.LapLength();
    const std::vector<double> offsets = track.TraceOffsets();
    m_leftOffset = offsets.empty() ? 0 : *std::max_element(offsets.begin(), offsets.end());
    m_rightOffset = offsets.empty() ? 0 : *std::min_element(offsets.begin(), offsets.end());
    m_surface = PolygonOf(track.LeftEdge());
    const QPolygonF right = PolygonOf(track.RightEdge());
    for (qsizetype i = right.size(); i-- > 0;)
        m_surface.append(right[i]);
    if (m_lap > 0 && std::isfinite(m_lap)) {
        const int steps = std::max(4, int(std::ceil(m_lap / TrackGeometry::PointSpacing)));
        m_centre.reserve(steps + 1);
        m_centreLongitudes.reserve(size_t(steps) + 1);
        for (int k = 0; k <= steps; ++k) {
            const double longitude = m_lap * k / steps;
            m_centre.append(PointOf(track.PlaceAt(longitude, 0)));
            m_centreLongitudes.push_back(longitude);
        }
    }
    m_bounds = m_surface.boundingRect().united(m_centre.boundingRect());
}

// The lap's stretch from one longitude to a later one, at the lateral offset, as a
// polyline in metres; at most one lap long.
QPolygonF TrackMapView::AlongTrack(double from, double to, double offset) const
{
    QPolygonF line;
    if (!m_track || !(m_lap > 0) || !std::isfinite(from) || !std::isfinite(to) || to < from)
        return line;
    const double span = std::min(to - from, m_lap);
    const int steps = std::max(1, int(std::ceil(span / TrackGeometry::PointSpacing)));
    line.reserve(steps + 1);
    for (int k = 0; k <= steps; ++k)
        line.append(PointOf(m_track->PlaceAt(from + span * k / steps, offset)));
    return line;
}

void TrackMapView::Rebuild()
{
    m_built = true;
    m_entries.clear();
    const CountedPtr<const CamFile> file = m_file.lock();
    const uint32_t count = file ? file->GetCameraCount() : 0;
    m_entries.resize(count);
    std::vector<int> members[2];
    for (uint32_t i = 0; i < count; ++i) {
        const Camera& camera = *file->GetCamera(i);
        const Camera::Type type = camera.GetType();
        if ((type == Camera::TV1 || type == Camera::TV2) && camera.HasTrackPosition())
            members[type == Camera::TV2 ? 1 : 0].push_back(int(i));
    }
    std::vector<int> numbers(count, 0);
    m_colours->Assign(file.get(), members, numbers);
    for (uint32_t i = 0; i < count; ++i) {
        m_entries[i].colour = numbers[i];
        MakeEntry(int(i));
    }
    Renumber(0);
    for (uint32_t i = 0; i < count; ++i)
        PlaceStretch(int(i));
}

// The entry's kind, values and marker from its camera; its colour and number stay.
void TrackMapView::MakeEntry(int index)
{
    Entry& entry = m_entries[size_t(index)];
    const CountedPtr<const CamFile> file = m_file.lock();
    const Camera& camera = *file->GetCamera(uint32_t(index));
    const Camera::Type type = camera.GetType();
    entry.kind = Entry::Kind::None;
    entry.at = QPointF(NaN, NaN);
    entry.fixed = camera.IsFixed();
    entry.yaw = camera.IsFixed() ? camera.GetYaw() : 0;
    // The first field of vision, the one the form shows as FoV. Whether the game
    // measures it across the picture, up and down or corner to corner is not known;
    // the cone takes it across.
    entry.fov = camera.IsFixed() ? camera.GetFieldOfVision1() : 0;
    if ((type == Camera::TV1 || type == Camera::TV2) && camera.HasTrackPosition()) {
        entry.kind = Entry::Kind::Track;
        entry.group = type == Camera::TV2 ? 1 : 0;
        entry.longitude = camera.GetLongitude();
        entry.latitude = camera.GetLatitude();
        entry.switchLongitude = SwitchLongitudeOf(camera);
        if (m_track)
            entry.at = PointOf(m_track->PlaceAt(entry.longitude, entry.latitude));
    } else if (camera.HasXYZ()) {
        entry.kind = Entry::Kind::Pit;
        entry.at = QPointF(camera.GetX(), camera.GetY());
    }
}

int TrackMapView::Previous(int index) const
{
    const Entry& entry = m_entries[size_t(index)];
    for (int i = index - 1; i >= 0; --i) {
        const Entry& other = m_entries[size_t(i)];
        if (other.kind == Entry::Kind::Track && other.group == entry.group)
            return i;
        if (other.kind == Entry::Kind::Track)
            return -1; // the groups follow one another in the file
    }
    return -1;
}

int TrackMapView::Next(int index) const
{
    const Entry& entry = m_entries[size_t(index)];
    for (size_t i = size_t(index) + 1; i < m_entries.size(); ++i) {
        const Entry& other = m_entries[i];
        if (other.kind == Entry::Kind::Track && other.group == entry.group)
            return int(i);
        if (other.kind == Entry::Kind::Track)
            return -1;
    }
    return -1;
}

int TrackMapView::FirstOf(int group) const
{
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].kind == Entry::Kind::Track && m_entries[i].group == group)
            return int(i);
    }
    return -1;
}

int TrackMapView::LastOf(int group) const
{
    for (size_t i = m_entries.size(); i-- > 0;) {
        if (m_entries[i].kind == Entry::Kind::Track && m_entries[i].group == group)
            return int(i);
    }
    return -1;
}

// Numbers the track cameras from index on within their groups.
void TrackMapView::Renumber(int from)
{
    int numbers[2] = {0, 0};
    if (from > 0 && size_t(from) <= m_entries.size()) {
        for (int group = 0; group < 2; ++group) {
            for (int i = from - 1; i >= 0; --i) {
                const Entry& entry = m_entries[size_t(i)];
                if (entry.kind == Entry::Kind::Track && entry.group == group) {
                    numbers[group] = entry.number;
                    break;
                }
            }
        }
    }
    for (size_t i = size_t(std::max(from, 0)); i < m_entries.size(); ++i) {
        Entry& entry = m_entries[i];
        if (entry.kind == Entry::Kind::Track)
            entry.number = ++numbers[entry.group];
    }
}

// The stretch of the camera at index and its drawing, from its switch longitude and the
// next camera's, as the coverage view lays out its band.
void TrackMapView::PlaceStretch(int index)
{
    Entry& entry = m_entries[size_t(index)];
    entry.bands[0].clear();
    entry.bands[1].clear();
    entry.aim = QPointF(NaN, NaN);
    entry.stretch = CameraStretch();
    if (entry.kind != Entry::Kind::Track)
        return;
    const int next = Next(index);
    const bool last = next < 0;
    const int other = last ? FirstOf(entry.group) : next;
    entry.stretch = StretchOf(entry.switchLongitude, m_entries[size_t(other)].switchLongitude, last);
    const CameraStretch& stretch = entry.stretch;
    if (!stretch.valid || !m_track || !(m_lap > 0))
        return;
    const double offset = entry.group == 0 ? m_leftOffset + BandGap : m_rightOffset - BandGap;
    double middle = NaN;
    if (stretch.wraps) {
        if (stretch.start < m_lap)
            entry.bands[0] = AlongTrack(stretch.start, m_lap, offset);
        if (std::isfinite(stretch.end) && stretch.end > 0)
            entry.bands[1] = AlongTrack(0, stretch.end, offset);
        const double end = std::isfinite(stretch.end) ? stretch.end + m_lap : m_lap;
        middle = (stretch.start + end) / 2;
    } else if (stretch.empty) {
        entry.bands[0] << PointOf(m_track->PlaceAt(stretch.start, m_leftOffset + BandGap))
                       << PointOf(m_track->PlaceAt(stretch.start, m_rightOffset - BandGap));
        middle = stretch.start;
    } else {
        entry.bands[0] = AlongTrack(std::min(stretch.start, stretch.end),
                                    std::max(stretch.start, stretch.end), offset);
        middle = (stretch.start + stretch.end) / 2;
    }
    if (!entry.fixed && std::isfinite(middle))
        entry.aim = PointOf(m_track->PlaceAt(middle, 0));
}

void TrackMapView::CameraInserted(int index)
{
    const CountedPtr<const CamFile> file = m_file.lock();
    if (!m_built || !file || index < 0 || size_t(index) > m_entries.size()
        || file->GetCameraCount() != m_entries.size() + 1)
        return Refresh();
    m_entries.insert(m_entries.begin() + index, Entry());
    MakeEntry(index);
    Entry& entry = m_entries[size_t(index)];
    if (entry.kind == Entry::Kind::Track) {
        const int previous = Previous(index);
        const int next = Next(index);
        int neighbours[2];
        int count = 0;
        if (previous >= 0)
            neighbours[count++] = m_entries[size_t(previous)].colour;
        if (next >= 0)
            neighbours[count++] = m_entries[size_t(next)].colour;
        entry.colour = m_colours->NumberFor(file->GetCamera(uint32_t(index)), neighbours, count);
        Renumber(index);
        PlaceStretch(index);
        if (previous >= 0)
            PlaceStretch(previous);
        const int last = LastOf(entry.group);
        if (last >= 0 && last != index)
            PlaceStretch(last);
    }
    for (int& selected : m_selection) {
        if (selected >= index)
            ++selected;
    }
    update();
}

void TrackMapView::CameraRemoved(int index)
{
    const CountedPtr<const CamFile> file = m_file.lock();
    if (!m_built || !file || index < 0 || size_t(index) >= m_entries.size()
        || file->GetCameraCount() + 1 != m_entries.size())
        return Refresh();
    const Entry entry = m_entries[size_t(index)];
    const int previous = entry.kind == Entry::Kind::Track ? Previous(index) : -1;
    m_entries.erase(m_entries.begin() + index);
    if (entry.kind == Entry::Kind::Track) {
        Renumber(index);
        if (previous >= 0)
            PlaceStretch(previous);
        const int last = LastOf(entry.group);
        if (last >= 0 && last != previous)
            PlaceStretch(last);
    }
    std::vector<int> selection;
    for (int selected : m_selection) {
        if (selected != index)
            selection.push_back(selected > index ? selected - 1 : selected);
    }
    m_selection = selection;
    update();
}

void TrackMapView::CameraChanged(int index)
{
    const CountedPtr<const CamFile> file = m_file.lock();
    if (!m_built || !file || index < 0 || size_t(index) >= m_entries.size()
        || file->GetCameraCount() != m_entries.size())
        return Refresh();
    const Entry before = m_entries[size_t(index)];
    MakeEntry(index);
    const Entry& entry = m_entries[size_t(index)];
    if (entry.kind != before.kind || entry.group != before.group)
        return Refresh();
    if (entry.kind == Entry::Kind::Track) {
        PlaceStretch(index);
        const int previous = Previous(index);
        if (previous >= 0)
            PlaceStretch(previous);
        const int last = LastOf(entry.group);
        if (last >= 0 && last != index && last != previous && FirstOf(entry.group) == index)
            PlaceStretch(last);
    }
    update();
}

TrackMapView::View TrackMapView::FittedView(const QSizeF& size) const
{
    View view;
    view.size = size;
    if (m_bounds.isEmpty() || !(size.width() > 2 * FitMargin) || !(size.height() > 2 * FitMargin)) {
        view.centreX = m_bounds.center().x();
        view.centreY = m_bounds.center().y();
        return view;
    }
    view.scale = std::min((size.width() - 2 * FitMargin) / m_bounds.width(),
                          (size.height() - 2 * FitMargin) / m_bounds.height());
    view.centreX = m_bounds.center().x();
    view.centreY = m_bounds.center().y();
    return view;
}

TrackMapView::View TrackMapView::CurrentView() const
{
    if (m_fitted)
        return FittedView(size());
    View view;
    view.centreX = m_centreX;
    view.centreY = m_centreY;
    view.scale = m_scale;
    view.size = size();
    return view;
}

void TrackMapView::Fit()
{
    m_fitted = true;
    const View view = FittedView(size());
    m_centreX = view.centreX;
    m_centreY = view.centreY;
    m_scale = view.scale;
    update();
}

void TrackMapView::ZoomAt(const QPointF& point, double factor)
{
    const View view = CurrentView();
    if (!(factor > 0) || !std::isfinite(factor))
        return;
    const QPointF plan = PlanOf(point);
    m_scale = std::clamp(view.scale * factor, 1e-4, 1e4);
    // The plan point under the pointer stays under it.
    m_centreX = plan.x() - (point.x() - width() / 2.0) / m_scale;
    m_centreY = plan.y() + (point.y() - height() / 2.0) / m_scale;
    m_fitted = false;
    update();
}

QPointF TrackMapView::WidgetOf(double x, double y) const
{
    return CurrentView().Widget(x, y);
}

QPointF TrackMapView::PlanOf(const QPointF& point) const
{
    const View view = CurrentView();
    return QPointF(view.centreX + (point.x() - width() / 2.0) / view.scale,
                   view.centreY - (point.y() - height() / 2.0) / view.scale);
}

QPointF TrackMapView::MarkerCentre(int index) const
{
    if (!m_built)
        const_cast<TrackMapView*>(this)->Rebuild();
    if (index < 0 || size_t(index) >= m_entries.size() || !IsFinite(m_entries[size_t(index)].at))
        return QPointF(NaN, NaN);
    const QPointF at = m_entries[size_t(index)].at;
    return WidgetOf(at.x(), at.y());
}

QColor TrackMapView::CameraColour(int index) const
{
    if (!m_built)
        const_cast<TrackMapView*>(this)->Rebuild();
    if (index < 0 || size_t(index) >= m_entries.size() || m_entries[size_t(index)].kind != Entry::Kind::Track)
        return QColor();
    return CameraColours::Colour(m_entries[size_t(index)].colour);
}

QString TrackMapView::MarkerLabel(int index) const
{
    if (!m_built)
        const_cast<TrackMapView*>(this)->Rebuild();
    if (index < 0 || size_t(index) >= m_entries.size())
        return QString();
    const Entry& entry = m_entries[size_t(index)];
    switch (entry.kind) {
    case Entry::Kind::Track:
        return QString::number(entry.number);
    case Entry::Kind::Pit:
        return QStringLiteral("P");
    case Entry::Kind::None:
        break;
    }
    return QString();
}

int TrackMapView::CameraAt(const QPointF& point) const
{
    if (!m_built)
        const_cast<TrackMapView*>(this)->Rebuild();
    const View view = CurrentView();
    const double reach = MarkerRadius + 2;
    int best = -1;
    double bestDistance = reach * reach;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const QPointF at = m_entries[i].at;
        if (!IsFinite(at))
            continue;
        const QPointF d = view.Widget(at.x(), at.y()) - point;
        const double distance = d.x() * d.x() + d.y() * d.y();
        // Later markers are drawn on top, so they win a tie.
        if (distance <= bestDistance) {
            best = int(i);
            bestDistance = distance;
        }
    }
    return best;
}

bool TrackMapView::PlaceOf(double x, double y, double near, double& longitude, double& latitude) const
{
    if (m_centre.size() < 2 || !(m_lap > 0))
        return false;
    const double nearWrapped = std::isfinite(near) ? near - std::floor(near / m_lap) * m_lap : 0;
    const bool everywhere = m_lap <= 2 * DragWindow;
    double best = std::numeric_limits<double>::infinity();
    bool found = false;
    for (int i = 0; i + 1 < m_centre.size(); ++i) {
        const double l0 = m_centreLongitudes[size_t(i)];
        if (!everywhere) {
            double gap = std::fabs(l0 - nearWrapped);
            gap = std::min(gap, m_lap - gap);
            if (gap > DragWindow)
                continue;
        }
        const QPointF a = m_centre[i];
        const QPointF b = m_centre[i + 1];
        const double dx = b.x() - a.x();
        const double dy = b.y() - a.y();
        const double length2 = dx * dx + dy * dy;
        double t = length2 > 0 ? ((x - a.x()) * dx + (y - a.y()) * dy) / length2 : 0;
        t = std::clamp(t, 0.0, 1.0);
        const double px = a.x() + t * dx - x;
        const double py = a.y() + t * dy - y;
        const double distance = std::sqrt(px * px + py * py);
        if (distance < best) {
            best = distance;
            found = true;
            longitude = l0 + t * (m_centreLongitudes[size_t(i) + 1] - l0);
            // + left of the direction of travel.
            const double cross = dx * (y - a.y()) - dy * (x - a.x());
            latitude = cross >= 0 ? distance : -distance;
        }
    }
    return found;
}

QRectF TrackMapView::ScaleBarRect() const
{
    return QRectF(8, height() - 34, 180, 30);
}

void TrackMapView::Paint(QPainter& painter, const View& view, bool scaleBar) const
{
    const QPalette& colours = palette();
    const QRectF whole(QPointF(0, 0), view.size);
    painter.fillRect(whole, colours.color(QPalette::Base));
    const QColor text = colours.color(QPalette::Text);
    if (!m_track)
        return;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QTransform plan(view.scale, 0, 0, -view.scale, view.size.width() / 2 + -view.centreX * view.scale,
                          view.size.height() / 2 + view.centreY * view.scale);
    // The surface and the centreline, in the plan's metres.
    painter.setTransform(plan);
    QPen edge(QColor(110, 110, 110), 1.2);
    edge.setCosmetic(true);
    painter.setPen(edge);
    painter.setBrush(QColor(190, 190, 190));
    painter.drawPolygon(m_surface, Qt::OddEvenFill);
    QPen centre(QColor(255, 255, 255), 1);
    centre.setCosmetic(true);
    centre.setDashPattern({6, 4});
    painter.setPen(centre);
    painter.drawPolyline(m_centre);
    painter.resetTransform();

    // The start/finish line across the track, and the direction of travel.
    if (m_lap > 0) {
        const QPointF left = PointOf(m_track->PlaceAt(0, m_leftOffset));
        const QPointF right = PointOf(m_track->PlaceAt(0, m_rightOffset));
        const QPointF a = view.Widget(left.x(), left.y());
        const QPointF b = view.Widget(right.x(), right.y());
        painter.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(a, b);
        QPen chequer(Qt::black, 5, Qt::CustomDashLine, Qt::FlatCap);
        chequer.setDashPattern({1, 1});
        painter.setPen(chequer);
        painter.drawLine(a, b);

        const TrackPlace ahead = m_track->PlaceAt(std::min(m_lap * 0.04, 80.0), 0);
        const QPointF tip = view.Widget(ahead.x, ahead.y);
        const double heading = Kelto::Util::DegToRad(ahead.heading);
        // On screen y runs down: an anticlockwise heading turns the other way.
        const QPointF along(std::cos(heading), -std::sin(heading));
        const QPointF across(-along.y(), along.x());
        QPolygonF arrow;
        arrow << tip + along * 9 << tip - along * 7 + across * 7 << tip - along * 3
              << tip - along * 7 - across * 7;
        painter.setPen(QPen(QColor(40, 40, 40), 1));
        painter.setBrush(QColor(250, 250, 250));
        painter.drawPolygon(arrow);
    }

    PaintCameras(painter, view);

    // North up; the scale bar.
    painter.setPen(text);
    painter.setBrush(text);
    const QPointF north(view.size.width() - 16, 14);
    painter.drawPolygon(QPolygonF() << north << north + QPointF(-5, 10) << north + QPointF(5, 10));
    painter.drawText(QRectF(north.x() - 10, north.y() + 10, 20, 16), Qt::AlignCenter, QStringLiteral("N"));
    if (scaleBar && view.scale > 0) {
        const double metres = NiceLength(120 / view.scale);
        const double length = metres * view.scale;
        const double y = view.size.height() - 12;
        painter.setPen(QPen(text, 2));
        painter.drawLine(QPointF(12, y), QPointF(12 + length, y));
        painter.drawLine(QPointF(12, y - 5), QPointF(12, y));
        painter.drawLine(QPointF(12 + length, y - 5), QPointF(12 + length, y));
        painter.drawText(QPointF(16 + length, y), Metres(metres));
    }
    painter.restore();
}

void TrackMapView::PaintCameras(QPainter& painter, const View& view) const
{
    const QPalette& colours = palette();
    const QColor highlight = colours.color(QPalette::Highlight);
    const QTransform plan(view.scale, 0, 0, -view.scale, view.size.width() / 2 + -view.centreX * view.scale,
                          view.size.height() / 2 + view.centreY * view.scale);

    // The stretches along the track.
    painter.setTransform(plan);
    painter.setBrush(Qt::NoBrush);
    QPen band(Qt::black, BandWidth, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
    band.setCosmetic(true);
    QPen reversed(Reversed, BandWidth, Qt::CustomDashLine, Qt::FlatCap, Qt::RoundJoin);
    reversed.setCosmetic(true);
    reversed.setDashPattern({1, 0.6});
    for (const Entry& entry : m_entries) {
        if (entry.kind != Entry::Kind::Track || !entry.stretch.valid)
            continue;
        if (entry.stretch.reversed || entry.stretch.empty) {
            painter.setPen(reversed);
        } else {
            band.setColor(CameraColours::Colour(entry.colour));
            painter.setPen(band);
        }
        for (const QPolygonF& piece : entry.bands) {
            if (piece.size() > 1)
                painter.drawPolyline(piece);
        }
    }
    painter.resetTransform();

    // The dragged camera stands where the pointer put it.
    int dragged = m_dragging ? m_pressed : -1;
    QPointF draggedAt;
    if (dragged >= 0 && size_t(dragged) < m_entries.size() && m_track) {
        draggedAt = PointOf(m_track->PlaceAt(m_dragLongitude, m_dragLatitude));
    } else {
        dragged = -1;
    }
    auto markerAt = [&](size_t i) {
        const QPointF at = int(i) == dragged ? draggedAt : m_entries[i].at;
        return view.Widget(at.x(), at.y());
    };

    // Aims: a fixed camera's cone, a tracking camera's line to the middle of its stretch.
    const QRectF area(QPointF(-ConeLength, -ConeLength), view.size + QSizeF(2 * ConeLength, 2 * ConeLength));
    int inView = 0;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const Entry& entry = m_entries[i];
        if (!IsFinite(entry.at))
            continue;
        const QPointF at = markerAt(i);
        if (!area.contains(at))
            continue;
        ++inView;
        const QColor colour = entry.kind == Entry::Kind::Track ? CameraColours::Colour(entry.colour)
                                                               : QColor(90, 90, 90);
        if (entry.fixed && std::isfinite(entry.yaw)) {
            const double degrees = Kelto::Util::RadToDeg(entry.yaw);
            double spread = std::isfinite(entry.fov) ? Kelto::Util::RadToDeg(std::fabs(entry.fov)) : 0;
            spread = std::min(spread, 358.0);
            QColor fill = colour;
            fill.setAlpha(70);
            painter.setPen(QPen(colour.darker(140), 1));
            painter.setBrush(fill);
            const QRectF box(at - QPointF(ConeLength, ConeLength), QSizeF(2 * ConeLength, 2 * ConeLength));
            if (spread > 0.5) {
                painter.drawPie(box, int(std::lround((degrees - spread / 2) * 16)),
                                int(std::lround(spread * 16)));
            } else {
                const double yaw = entry.yaw;
                painter.drawLine(at, at + QPointF(std::cos(yaw), -std::sin(yaw)) * ConeLength);
            }
        } else if (IsFinite(entry.aim)) {
            QPen line(colour.darker(140), 1, Qt::DashLine);
            painter.setPen(line);
            painter.drawLine(at, view.Widget(entry.aim.x(), entry.aim.y()));
        }
    }

    // The markers, the selected ones on top.
    const bool labels = inView <= MostLabels;
    std::vector<bool> selected(m_entries.size(), false);
    for (int index : m_selection) {
        if (index >= 0 && size_t(index) < m_entries.size())
            selected[size_t(index)] = true;
    }
    const QRectF visible(QPointF(-MarkerRadius - 2, -MarkerRadius - 2),
                         view.size + QSizeF(2 * MarkerRadius + 4, 2 * MarkerRadius + 4));
    auto drawMarker = [&](size_t i) {
        const Entry& entry = m_entries[i];
        const QPointF at = markerAt(i);
        if (!visible.contains(at))
            return;
        QColor fill = entry.kind == Entry::Kind::Track ? CameraColours::Colour(entry.colour)
                                                       : QColor(120, 120, 120);
        fill.setAlpha(255);
        const double radius = selected[i] ? MarkerRadius + 2 : MarkerRadius;
        painter.setPen(selected[i] ? QPen(highlight, 3) : QPen(QColor(30, 30, 30), 1));
        painter.setBrush(fill);
        painter.drawEllipse(at, radius, radius);
        if (labels) {
            painter.setPen(Qt::black);
            const QString label = entry.kind == Entry::Kind::Pit ? QStringLiteral("P")
                                                                 : QString::number(entry.number);
            painter.drawText(QRectF(at.x() - 12, at.y() - 8, 24, 16), Qt::AlignCenter, label);
        }
    };
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (IsFinite(m_entries[i].at) && !selected[i] && int(i) != dragged)
            drawMarker(i);
    }
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (IsFinite(m_entries[i].at) && (selected[i] || int(i) == dragged))
            drawMarker(i);
    }
}

void TrackMapView::paintEvent(QPaintEvent*)
{
    if (!m_built)
        Rebuild();
    QPainter painter(this);
    painter.setFont(font());
    Paint(painter, CurrentView(), true);
}

void TrackMapView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    update();
}

QImage TrackMapView::Render() const
{
    if (!m_built)
        const_cast<TrackMapView*>(this)->Rebuild();
    const QSize imageSize = size().expandedTo(minimumSizeHint());
    QImage image(imageSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(palette().color(QPalette::Base));
    QPainter painter(&image);
    painter.setFont(font());
    View view = CurrentView();
    view.size = imageSize;
    Paint(painter, view, true);
    painter.end();
    return image;
}

void TrackMapView::PaintOn(QPainter& painter, const QSizeF& size) const
{
    if (!m_built)
        const_cast<TrackMapView*>(this)->Rebuild();
    Paint(painter, FittedView(size), true);
}

namespace {

void WriteSafely(const std::string& path, const QByteArray& bytes)
{
    if (bytes.isEmpty() || uint64_t(bytes.size()) > std::numeric_limits<uint32_t>::max())
        throw Kelto::Util::XFileWrite(path);
    // Written beside the target and renamed over it once every byte is on disk.
    Kelto::Util::SafeFile file(path);
    file.Write(uint32_t(bytes.size()), bytes.constData());
    file.Commit();
}

} // namespace

void TrackMapView::ExportPng(const std::string& path) const
{
    const QImage image = Render();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        throw Kelto::Util::XFileWrite(path);
    WriteSafely(path, bytes);
}

#if VISTREL_QT_SVG
void TrackMapView::ExportSvg(const std::string& path) const
{
    if (!m_built)
        const_cast<TrackMapView*>(this)->Rebuild();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const QSize svgSize = size().expandedTo(minimumSizeHint());
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(svgSize);
    generator.setViewBox(QRect(QPoint(0, 0), svgSize));
    generator.setTitle(QStringLiteral("Track map"));
    {
        QPainter painter(&generator);
        painter.setFont(font());
        View view = CurrentView();
        view.size = svgSize;
        Paint(painter, view, true);
    }
    buffer.close();
    WriteSafely(path, bytes);
}
#endif

void TrackMapView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = CameraAt(event->position());
    m_pressAt = m_lastAt = event->position();
    m_dragging = false;
    m_panning = false;
    if (m_pressed >= 0) {
        m_dragLongitude = m_entries[size_t(m_pressed)].longitude;
        m_dragLatitude = m_entries[size_t(m_pressed)].latitude;
    }
    event->accept();
}

void TrackMapView::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const QPointF position = event->position();
    const QPointF moved = position - m_pressAt;
    const bool far = std::fabs(moved.x()) + std::fabs(moved.y()) >= 4;
    if (m_pressed >= 0 && size_t(m_pressed) < m_entries.size()
        && m_entries[size_t(m_pressed)].kind == Entry::Kind::Track) {
        if (!m_dragging && !far)
            return;
        m_dragging = true;
        const QPointF plan = PlanOf(position);
        double longitude = 0;
        double latitude = 0;
        if (PlaceOf(plan.x(), plan.y(), m_dragLongitude, longitude, latitude)) {
            m_dragLongitude = longitude;
            m_dragLatitude = latitude;
        }
        update();
    } else if (m_pressed < 0) {
        if (!m_panning && !far)
            return;
        if (m_fitted) {
            const View view = CurrentView();
            m_centreX = view.centreX;
            m_centreY = view.centreY;
            m_scale = view.scale;
            m_fitted = false;
        }
        m_panning = true;
        const QPointF step = position - m_lastAt;
        m_centreX -= step.x() / m_scale;
        m_centreY += step.y() / m_scale;
        update();
    }
    m_lastAt = position;
}

void TrackMapView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const int pressed = m_pressed;
    const bool dragging = m_dragging;
    m_pressed = -1;
    m_dragging = false;
    m_panning = false;
    if (pressed < 0 || size_t(pressed) >= m_entries.size())
        return;
    if (!dragging) {
        emit cameraClicked(pressed, event->modifiers());
        return;
    }
    update();
    // The longitude moves by the way round the lap that is shortest, from the stored
    // value, so a camera past the lap's end stays past it.
    const Entry& entry = m_entries[size_t(pressed)];
    double delta = m_dragLongitude - entry.longitude;
    if (m_lap > 0) {
        delta -= std::round(delta / m_lap) * m_lap;
    }
    emit cameraMoved(pressed, entry.longitude + delta, m_dragLatitude);
}

void TrackMapView::wheelEvent(QWheelEvent* event)
{
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0) {
        QWidget::wheelEvent(event);
        return;
    }
    ZoomAt(event->position(), std::pow(1.25, steps));
    event->accept();
}

QString TrackMapView::ToolTipFor(int index) const
{
    if (!m_built)
        const_cast<TrackMapView*>(this)->Rebuild();
    if (index < 0 || size_t(index) >= m_entries.size())
        return QString();
    const Entry& entry = m_entries[size_t(index)];
    const CountedPtr<const CamFile> file = m_file.lock();
    if (!file)
        return QString();
    const Camera& camera = *file->GetCamera(uint32_t(index));
    QString tip;
    if (entry.kind == Entry::Kind::Pit) {
        tip = tr("Pitlane\nX %1\nY %2\nZ %3")
                  .arg(Metres(camera.GetX()), Metres(camera.GetY()), Metres(camera.GetZ()));
    } else if (entry.kind == Entry::Kind::Track) {
        tip = tr("%1 %2\nLongitude %3\nLatitude %4\nAltitude %5\nSwitch longitude %6")
                  .arg(QString::fromUtf8(CameraGroupName(entry.group == 1 ? Camera::TV2 : Camera::TV1)))
                  .arg(entry.number)
                  .arg(Metres(entry.longitude), Metres(entry.latitude), Metres(camera.GetAltitude()),
                       Metres(entry.switchLongitude));
        if (entry.stretch.reversed)
            tip += tr("\nThe next camera's switch longitude is smaller than this one's.");
        else if (entry.stretch.empty)
            tip += tr("\nThe next camera's switch longitude is this one's: it is never on air.");
    } else {
        return QString();
    }
    if (camera.IsFixed())
        tip +=
            tr("\nFixed: yaw %1, FoV %2").arg(Degrees(camera.GetYaw()), Degrees(camera.GetFieldOfVision1()));
    else if (camera.IsFree())
        tip += tr("\nTracking: zooms %1, %2, %3")
                   .arg(QString::fromStdString(FormatNumber(camera.GetStartZoom())),
                        QString::fromStdString(FormatNumber(camera.GetMidZoom())),
                        QString::fromStdString(FormatNumber(camera.GetEndZoom())));
    return tip;
}

bool TrackMapView::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        QString tip = ToolTipFor(CameraAt(help->pos()));
        if (tip.isEmpty() && m_track && ScaleBarRect().contains(help->pos()))
            tip = tr("Metres: the camera file's public description calls its positions metres; "
                     "this is not verified.");
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, this);
        return true;
    }
    return QWidget::event(event);
}

} // namespace Vistrel
