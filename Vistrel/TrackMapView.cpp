#include "Vistrel/TrackMapView.h"

#include "Vistrel/CameraBands.h"
#include "Vistrel/DocumentTrack.h"
#include "Vistrel/ImageBlend.h"
#include "Vistrel/Numbers.h"

#include "Util/Exception.h"
#include "Util/Helpers.h"

#include <QBuffer>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#if VISTREL_QT_SVG
#include <QSvgGenerator>
#endif
#include <QThreadPool>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <future>
#include <limits>
#include <mutex>
#include <numeric>
#include <tuple>
#include <unordered_map>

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
// The cameras are drawn in full (every marker with its number, every camera's aim)
// while no more markers than this are in view. With more, numbers would be written over
// one another and hundreds of cones over one another show no camera's aim: the
// selected cameras alone show theirs.
constexpr int MostInFull = 400;
// How far a marker's drawing (a selected one's ring, its number) reaches from its
// centre, pixels, with the numbers and without them, and how far a line's or a band's
// reaches from the line.
constexpr double MarkerReachX = 24;
constexpr double MarkerReachY = 14;
constexpr double RingReach = TrackMapView::MarkerRadius + 2 + 3;
constexpr double PlainReach = TrackMapView::MarkerRadius + 2; // outlined, not ringed
// How far a filled band's antialiasing reaches past its corners.
constexpr double QuadReach = 1;
constexpr double LineReach = 2;
constexpr double BandReach = BandWidth / 2 + 2;
// The first drawing of a map laid out anew with more cameras in view than this is made
// in a worker thread; the plan shows until it is done.
constexpr int MostDrawnAtOnce = 1000;
// The track's edges are drawn through points no farther than this from the edge, device
// pixels.
constexpr double EdgeTolerance = 0.05;
// More dirty rectangles than this before a paint draw the picture whole.
constexpr int MostDirtyRects = 256;
// A tracking camera's line is marked dirty by pieces no longer than this, pixels.
constexpr double LinePiece = 16;
// A band is marked dirty by runs of this many of its points.
constexpr qsizetype BandRun = 6;
// The parts of a camera's drawing.
constexpr int BandPart = 0;
constexpr int AimPart = 1;
constexpr int MarkerPart = 2;
constexpr int MarkerOnly = 1 << MarkerPart;
// The picture's layers, from the bottom (see Picture), and the parts each draws.
constexpr int StrokedLayer = 0;
constexpr int FilledLayer = 1;
constexpr int AimLayer = 2;
constexpr int MarkerLayer = 3;
constexpr int LayerCount = 4;
constexpr int AllLayers = (1 << LayerCount) - 1;
constexpr int BandLayers = (1 << StrokedLayer) | (1 << FilledLayer);
int PartsOf(int layers)
{
    return ((layers & BandLayers) ? 1 << BandPart : 0) | ((layers & (1 << AimLayer)) ? 1 << AimPart : 0)
         | ((layers & (1 << MarkerLayer)) ? 1 << MarkerPart : 0);
}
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

// PointOf(track.PlaceAt(longitude, latitude)), looking at section near first (see
// TrackGeometry::PlanAt).
QPointF PlanPoint(const TrackGeometry& track, double longitude, double latitude, int& near)
{
    double x = 0;
    double y = 0;
    track.PlanAt(longitude, latitude, near, x, y);
    return QPointF(x, y);
}

QPolygonF PolygonOf(const std::vector<TrackPoint>& points)
{
    QPolygonF polygon;
    polygon.reserve(int(points.size()));
    for (const TrackPoint& point : points)
        polygon.append(QPointF(point.x, point.y));
    return polygon;
}

// The points of line[from..to] that a drawing within tolerance of it needs (Douglas and
// Peucker's way): the two ends, and of the points between them, the farthest from the
// chord between the ends when it lies farther than tolerance, and so on within each
// half. A drawing with thousands of points a pixel apart draws far fewer, where a
// reader of the picture cannot tell them apart. The halves are most often near even;
// for a line where they are not (each taking one point off the other, n² tests), once
// the tests reach 64 for each point the parts still open keep all their points.
void AppendSimplified(QPolygonF& out, const QPolygonF& line, qsizetype from, qsizetype to, double tolerance)
{
    if (to < from)
        return;
    std::vector<char> kept(size_t(to - from + 1), 0);
    kept.front() = 1;
    kept.back() = 1;
    std::vector<std::pair<qsizetype, qsizetype>> parts{{from, to}};
    qsizetype budget = 64 * (to - from + 1);
    while (!parts.empty()) {
        const auto [a, b] = parts.back();
        parts.pop_back();
        if (b - a < 2)
            continue;
        if (budget < b - a) {
            std::fill(kept.begin() + (a - from), kept.begin() + (b - from), char(1));
            continue;
        }
        budget -= b - a;
        const QPointF start = line[a];
        const QPointF chord = line[b] - start;
        const double length = std::hypot(chord.x(), chord.y());
        double farthest = -1;
        qsizetype at = a;
        for (qsizetype k = a + 1; k < b; ++k) {
            const QPointF d = line[k] - start;
            const double distance = length > 0 ? std::abs(chord.x() * d.y() - chord.y() * d.x()) / length
                                               : std::hypot(d.x(), d.y());
            if (distance > farthest) {
                farthest = distance;
                at = k;
            }
        }
        if (!(farthest <= tolerance)) {
            kept[size_t(at - from)] = 1;
            parts.emplace_back(a, at);
            parts.emplace_back(at, b);
        }
    }
    for (qsizetype k = from; k <= to; ++k) {
        if (kept[size_t(k - from)])
            out.append(line[k]);
    }
}

bool IsFinite(const QPointF& point)
{
    return std::isfinite(point.x()) && std::isfinite(point.y());
}

// A length of 1, 2 or 5 times a power of ten near wanted.
double NiceLength(double wanted)
{
    // The negated comparison also catches NaN, which wanted <= 0 would let through.
    if (!(wanted > 0) || !std::isfinite(wanted))
        return 0;
    const double power = std::pow(10.0, std::floor(std::log10(wanted)));
    double best = power;
    // For 347 the power is 100; 100 and 200 fit and 500 does not, so the result is 200. The factor
    // 10 is for a logarithm that rounds to just below a whole number and so gives a power ten
    // times too small.
    for (double factor : {1.0, 2.0, 5.0, 10.0}) {
        if (factor * power <= wanted)
            best = factor * power;
    }
    return best;
}

// A fixed camera's cone as drawn: a pie from start over span (sixteenths of a degree,
// anticlockwise on screen), or for a field of vision of half a degree or less a line
// along the yaw.
struct Cone
{
    bool pie = false;
    int start = 0;
    int span = 0;
};

Cone ConeOf(double yaw, double fov)
{
    const double degrees = Kelto::Util::RadToDeg(yaw);
    double spread = std::isfinite(fov) ? Kelto::Util::RadToDeg(std::fabs(fov)) : 0;
    spread = std::min(spread, 358.0);
    Cone cone;
    cone.pie = spread > 0.5;
    cone.start = int(std::lround((degrees - spread / 2) * 16));
    cone.span = int(std::lround(spread * 16));
    return cone;
}

// The part of the widget that the cone drawn at the point covers: the point, the arc's
// ends and the arc's leftmost, topmost, rightmost and lowest points where it has them.
QRectF ConeBounds(const QPointF& at, double yaw, const Cone& cone)
{
    double left = at.x();
    double right = at.x();
    double top = at.y();
    double bottom = at.y();
    auto take = [&](const QPointF& point) {
        left = std::min(left, point.x());
        right = std::max(right, point.x());
        top = std::min(top, point.y());
        bottom = std::max(bottom, point.y());
    };
    auto onArc = [&](double degrees) {
        const double radians = Kelto::Util::DegToRad(degrees);
        return at + QPointF(std::cos(radians), -std::sin(radians)) * ConeLength;
    };
    if (!cone.pie) {
        take(at + QPointF(std::cos(yaw), -std::sin(yaw)) * ConeLength);
    } else {
        const double start = cone.start / 16.0;
        const double span = cone.span / 16.0;
        take(onArc(start));
        take(onArc(start + span));
        for (double axis : {0.0, 90.0, 180.0, 270.0}) {
            double from = std::fmod(axis - start, 360.0);
            if (from < 0)
                from += 360;
            if (from <= span)
                take(onArc(axis));
        }
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom))
        .adjusted(-LineReach, -LineReach, LineReach, LineReach);
}

// A fixed camera's cone drawn directly: its pie, filled lightly.
void DrawCone(QPainter& painter, const QPointF& at, const QColor& colour, const Cone& cone)
{
    QColor fill = colour;
    fill.setAlpha(70);
    painter.setPen(QPen(colour.darker(140), 1));
    painter.setBrush(fill);
    const QRectF box(at - QPointF(ConeLength, ConeLength), QSizeF(2 * ConeLength, 2 * ConeLength));
    painter.drawPie(box, cone.start, cone.span);
}

// A marker drawn directly: a disc in its colour, outlined, or ringed when selected.
void DrawMarker(QPainter& painter, const QPointF& at, const QColor& fill, bool selected,
                const QColor& highlight)
{
    const double radius = selected ? TrackMapView::MarkerRadius + 2 : TrackMapView::MarkerRadius;
    painter.setPen(selected ? QPen(highlight, 3) : QPen(QColor(30, 30, 30), 1));
    painter.setBrush(fill);
    painter.drawEllipse(at, radius, radius);
}

// Markers and cones drawn once for each look and each place within a pixel (quarters),
// and copied from then on: a marker's antialiased disc costs some fifty times its copy.
// The sprites are shared by every view and thread.
struct Sprite
{
    QImage image;
    QPoint offset; // of the image's top left from the pixel the drawing stands in
};

class Sprites
{
public:
    // kind 0 a marker (a: its fill, b: its ring or 0), 1 a cone (a: its colour, c and d
    // its start and span).
    using Key = std::tuple<int, QRgb, QRgb, int, int, int, int>;

    std::shared_ptr<const Sprite> Find(const Key& key)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_sprites.find(key);
        return found != m_sprites.end() ? found->second : nullptr;
    }

    void Keep(const Key& key, const std::shared_ptr<const Sprite>& sprite)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        const qsizetype bytes = sprite->image.sizeInBytes();
        if (m_bytes + bytes > MostBytes) {
            m_sprites.clear();
            m_bytes = 0;
        }
        if (m_sprites.emplace(key, sprite).second)
            m_bytes += bytes;
    }

    // Looked up for every marker and cone drawn: hashed, as a search down an ordered
    // tree of thousands of seven-field keys cost more than many of the blits.
    struct Hash
    {
        size_t operator()(const Key& key) const
        {
            uint64_t hash = 0xcbf29ce484222325u;
            auto mix = [&](uint64_t value) {
                hash ^= value + 0x9e3779b97f4a7c15u + (hash << 6) + (hash >> 2);
            };
            mix(uint64_t(std::get<0>(key)));
            mix(std::get<1>(key));
            mix(std::get<2>(key));
            mix(uint64_t(uint32_t(std::get<3>(key))) << 32 | uint32_t(std::get<4>(key)));
            mix(uint64_t(uint32_t(std::get<5>(key))) << 32 | uint32_t(std::get<6>(key)));
            return size_t(hash);
        }
    };

private:
    static constexpr qsizetype MostBytes = qsizetype(24) << 20;
    std::mutex m_mutex;
    std::unordered_map<Key, std::shared_ptr<const Sprite>, Hash> m_sprites;
    qsizetype m_bytes = 0;
};

Sprites& TheSprites()
{
    static Sprites sprites;
    return sprites;
}

// Whether the painter draws into an image pixel for pixel, where sprites are copied.
bool UsesSprites(const QPainter& painter)
{
    const QPaintDevice* device = painter.device();
    return device && device->devType() == QInternal::Image && painter.deviceTransform().isIdentity();
}

// The pixel a point falls in, and its place within it in quarters.
struct Placed
{
    QPoint pixel;
    int qx = 0;
    int qy = 0;
};

Placed PlaceOnPixels(const QPointF& at)
{
    const double x4 = std::round(at.x() * 4);
    const double y4 = std::round(at.y() * 4);
    Placed placed;
    placed.pixel = QPoint(int(std::floor(x4 / 4)), int(std::floor(y4 / 4)));
    placed.qx = int(x4) - 4 * placed.pixel.x();
    placed.qy = int(y4) - 4 * placed.pixel.y();
    return placed;
}

template <class Draw>
std::shared_ptr<const Sprite> MakeSprite(const QRect& extent, const Placed& placed, const Draw& draw)
{
    auto sprite = std::make_shared<Sprite>();
    sprite->image = QImage(extent.size(), QImage::Format_ARGB32_Premultiplied);
    sprite->image.fill(Qt::transparent);
    sprite->offset = extent.topLeft();
    {
        QPainter painter(&sprite->image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        draw(painter, QPointF(placed.qx / 4.0 - extent.left(), placed.qy / 4.0 - extent.top()));
    }
    // Cut down to the pixels drawn: a transparent pixel blitted changes nothing, and an
    // unselected marker covers less than half of the extent that a selected one's ring needs.
    const QImage& image = sprite->image;
    QRect drawn;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (line[x] != 0)
                drawn |= QRect(x, y, 1, 1);
        }
    }
    if (drawn != image.rect()) {
        sprite->image = drawn.isEmpty() ? QImage() : image.copy(drawn);
        sprite->offset += drawn.topLeft();
    }
    return sprite;
}

// Where sprites are copied to: the painter's image itself, with its clip, where the
// painter would only copy the pixels over it (see BlendOver); else through the painter.
struct SpriteTarget
{
    QPainter* painter = nullptr;
    QImage* image = nullptr;
    QRegion clip;
    bool clipped = false;

    explicit SpriteTarget(QPainter& on)
        : painter(&on)
    {
        if (!UsesSprites(on) || on.compositionMode() != QPainter::CompositionMode_SourceOver
            || on.opacity() != 1.0)
            return;
        auto* target = static_cast<QImage*>(on.device());
        if (target->format() != QImage::Format_ARGB32_Premultiplied)
            return;
        image = target;
        clipped = on.hasClipping();
        if (clipped)
            clip = on.clipRegion();
    }
};

void Blit(SpriteTarget& target, const Placed& placed, const Sprite& sprite)
{
    if (sprite.image.isNull())
        return;
    if (target.image && sprite.image.format() == QImage::Format_ARGB32_Premultiplied)
        BlendOver(*target.image, placed.pixel + sprite.offset, sprite.image,
                  target.clipped ? &target.clip : nullptr);
    else
        target.painter->drawImage(placed.pixel + sprite.offset, sprite.image);
}

} // namespace

// The sprites a view's paints found last, by their keys' hash: a crowded map's markers
// are looked for here without the shared table's lock and without a copy of a handle
// each. The worker's drawings, on other threads, go to the shared table alone.
class MapSpriteCache
{
public:
    const Sprite* Find(const Sprites::Key& key) const
    {
        const Slot& slot = m_slots[SlotOf(key)];
        return slot.sprite && slot.key == key ? slot.sprite.get() : nullptr;
    }
    void Keep(const Sprites::Key& key, const std::shared_ptr<const Sprite>& sprite)
    {
        m_slots[SlotOf(key)] = {key, sprite};
    }

private:
    static constexpr size_t Slots = 4096;
    static size_t SlotOf(const Sprites::Key& key) { return Sprites::Hash()(key) % Slots; }
    struct Slot
    {
        Sprites::Key key;
        std::shared_ptr<const Sprite> sprite;
    };
    std::array<Slot, Slots> m_slots;
};

namespace {

// The sprite of key, from the view's cache (if any), else from the shared table, else
// made by draw and kept in both.
template <class Make>
const Sprite& SpriteFor(const Sprites::Key& key, MapSpriteCache* cache, std::shared_ptr<const Sprite>& held,
                        const Make& make)
{
    if (cache) {
        if (const Sprite* near = cache->Find(key))
            return *near;
    }
    held = TheSprites().Find(key);
    if (!held) {
        held = make();
        TheSprites().Keep(key, held);
    }
    if (cache)
        cache->Keep(key, held);
    return *held;
}

void BlitMarker(SpriteTarget& target, const QPointF& at, const QColor& fill, bool selected,
                const QColor& highlight, MapSpriteCache* cache)
{
    const Placed placed = PlaceOnPixels(at);
    const Sprites::Key key(0, fill.rgba(), selected ? highlight.rgba() : 0, placed.qx, placed.qy, 0, 0);
    std::shared_ptr<const Sprite> held;
    Blit(target, placed, SpriteFor(key, cache, held, [&] {
             constexpr int Reach = 13; // the ring's outer edge, its antialiasing and a quarter
             return MakeSprite(QRect(-Reach, -Reach, 2 * Reach + 1, 2 * Reach + 1), placed,
                               [&](QPainter& p, const QPointF& centre) {
                                   DrawMarker(p, centre, fill, selected, highlight);
                               });
         }));
}

void BlitCone(SpriteTarget& target, const QPointF& at, const QColor& colour, const Cone& cone,
              MapSpriteCache* cache)
{
    const Placed placed = PlaceOnPixels(at);
    const Sprites::Key key(1, colour.rgba(), 0, placed.qx, placed.qy, cone.start, cone.span);
    std::shared_ptr<const Sprite> held;
    Blit(target, placed, SpriteFor(key, cache, held, [&] {
             const QRectF bounds = ConeBounds(QPointF(placed.qx / 4.0, placed.qy / 4.0), 0, cone);
             const QRect extent(QPoint(int(std::floor(bounds.left())), int(std::floor(bounds.top()))),
                                QPoint(int(std::ceil(bounds.right())), int(std::ceil(bounds.bottom()))));
             return MakeSprite(extent, placed, [&](QPainter& p, const QPointF& centre) {
                 DrawCone(p, centre, colour, cone);
             });
         }));
}

} // namespace

struct TrackMapView::Entry
{
    // First what a partial paint reads of every camera, to find the few that reach the
    // region: together, they take one or two of the processor's cache lines rather than
    // three (the entries of 10,000 cameras take 2.5 MB).
    QPointF at{NaN, NaN};  // the marker, metres in the plan
    QPointF aim{NaN, NaN}; // a tracking camera: the middle of its stretch
    QRectF bandBounds;     // of both pieces of the band, metres

    enum class Kind { None, Track, Pit };
    Kind kind = Kind::None;
    int group = 0;  // 0 TV1, 1 TV2
    int number = 0; // from 1 within its group
    int colour = 0;
    double longitude = 0;
    double latitude = 0;
    double switchLongitude = 0;
    bool fixed = false;
    double yaw = 0; // radians, anticlockwise from +x
    double fov = 0; // radians
    CameraStretch stretch;
    std::array<QPolygonF, 2> bands; // the stretch along the track, metres (a wrapping stretch in two pieces)
    bool selected = false;
};

struct TrackMapView::Reach
{
    double west = std::numeric_limits<double>::infinity();
    double east = -std::numeric_limits<double>::infinity();
    double south = std::numeric_limits<double>::infinity();
    double north = -std::numeric_limits<double>::infinity();

    Reach() = default;
    explicit Reach(const Entry& entry)
    {
        Add(entry.at);
        Add(entry.aim);
        if (!entry.bandBounds.isNull()) {
            Add(entry.bandBounds.topLeft());
            Add(entry.bandBounds.bottomRight());
        }
    }
    void Add(const QPointF& point)
    {
        if (!IsFinite(point))
            return;
        west = std::min(west, point.x());
        east = std::max(east, point.x());
        south = std::min(south, point.y());
        north = std::max(north, point.y());
    }
};

// Places the cameras' stretches along the track, from copies of what it reads, so that
// a worker thread may place them too.
struct TrackMapView::Placer
{
    CountedPtr<const TrackGeometry> track;
    double lap = 0;
    double leftOffset = 0;
    double rightOffset = 0;
    int near = 0; // the section of the last point placed (see TrackGeometry::PlanAt)
    // The last point of the stretch placed last, at longitude and offset.
    double lastLongitude = 0;
    double lastOffset = 0;
    QPointF lastPoint;
    bool lastValid = false;

    // The lap's stretch from one longitude to a later one, at the lateral offset, as a
    // polyline in metres; at most one lap long.
    QPolygonF Along(double from, double to, double offset)
    {
        QPolygonF line;
        if (!track || !(lap > 0) || !std::isfinite(from) || !std::isfinite(to) || to < from)
            return line;
        const double span = std::min(to - from, lap);
        const int steps = std::max(1, int(std::ceil(span / TrackGeometry::PointSpacing)));
        line.reserve(steps + 1);
        // A camera's stretch begins where the one before it ends: its first point is
        // most often the last one placed.
        if (lastValid && lastLongitude == from && lastOffset == offset)
            line.append(lastPoint);
        else
            line.append(PlanPoint(*track, from, offset, near));
        for (int k = 1; k < steps; ++k)
            line.append(PlanPoint(*track, from + span * k / steps, offset, near));
        const double end = span == to - from ? to : from + span;
        line.append(PlanPoint(*track, end, offset, near));
        lastLongitude = end;
        lastOffset = offset;
        lastPoint = line.back();
        lastValid = true;
        return line;
    }

    // The stretch of the camera at index and its drawing, from its switch longitude and
    // the next camera's, as the coverage view lays out its band.
    void Place(std::vector<Entry>& entries, int index)
    {
        Entry& entry = entries[size_t(index)];
        entry.bands[0].clear();
        entry.bands[1].clear();
        entry.bandBounds = QRectF();
        entry.aim = QPointF(NaN, NaN);
        entry.stretch = CameraStretch();
        if (entry.kind != Entry::Kind::Track)
            return;
        const int next = NextIn(entries, index);
        const bool last = next < 0;
        const int other = last ? FirstIn(entries, entry.group) : next;
        entry.stretch = StretchOf(entry.switchLongitude, entries[size_t(other)].switchLongitude, last);
        const CameraStretch& stretch = entry.stretch;
        if (!stretch.valid || !track || !(lap > 0))
            return;
        const double offset = entry.group == 0 ? leftOffset + BandGap : rightOffset - BandGap;
        double middle = NaN;
        if (stretch.wraps) {
            if (stretch.start < lap)
                entry.bands[0] = Along(stretch.start, lap, offset);
            if (std::isfinite(stretch.end) && stretch.end > 0)
                entry.bands[1] = Along(0, stretch.end, offset);
            const double end = std::isfinite(stretch.end) ? stretch.end + lap : lap;
            middle = (stretch.start + end) / 2;
        } else if (stretch.empty) {
            entry.bands[0] << PointOf(track->PlaceAt(stretch.start, leftOffset + BandGap))
                           << PointOf(track->PlaceAt(stretch.start, rightOffset - BandGap));
            middle = stretch.start;
        } else {
            entry.bands[0] = Along(std::min(stretch.start, stretch.end), std::max(stretch.start, stretch.end),
                                   offset);
            middle = (stretch.start + stretch.end) / 2;
        }
        if (!entry.fixed && std::isfinite(middle))
            entry.aim = PlanPoint(*track, middle, 0, near);
        entry.bandBounds = entry.bands[0].boundingRect().united(entry.bands[1].boundingRect());
    }
};

// The view's picture: the plan without cameras (the surface, the centreline, the start
// line and the arrow) for one view; the cameras' drawing in four layers, from the
// bottom: the plan with the bands that are stroked (long ones, reversed and empty
// ones), the bands filled as quadrilaterals, the aims and the markers, the last three
// transparent where they draw nothing; and everything as painted (image: the layers,
// the north arrow and the scale bar), with the regions of each layer that changes left
// to draw again. A layer is drawn again only where its own drawing changed: a camera
// inserted with a long stretch over hundreds of short ones draws that one band again,
// not the hundreds over it, and a selected camera's aim that moves over a crowd of
// markers draws the aim alone.
struct TrackMapView::Picture
{
    QImage track;
    bool trackValid = false;
    std::array<QImage, LayerCount> layers;
    QImage image;
    bool valid = false;
    View view;
    qreal ratio = 0;
    Detail detail;
    std::array<QRegion, LayerCount> dirty;
    bool shown = false; // the cameras drawn whole since the map was laid out anew

    void ClearDirty() { dirty = {}; }
    bool Clean() const
    {
        return std::all_of(dirty.begin(), dirty.end(),
                           [](const QRegion& region) { return region.isEmpty(); });
    }
    bool TooDirty() const
    {
        return std::any_of(dirty.begin(), dirty.end(),
                           [](const QRegion& region) { return region.rectCount() > MostDirtyRects; });
    }
};

// The cameras' picture drawn in a worker thread, from copies of what it reads, over a
// copy of the plan. The changes made meanwhile mark the picture's dirty region as they
// would mark a finished picture, and are drawn over the picture when it is taken.
struct TrackMapView::Job
{
    // The view's entries, until the worker has copied them into entries.
    const std::vector<Entry>* source = nullptr;
    std::promise<void> copiedPromise;
    std::shared_future<void> copied;
    std::vector<Entry> entries;
    Scene scene;
    View view;
    qreal ratio = 1;
    Detail detail;
    QImage track;
    QFont font;
    // The stretches to place first (the entries' from Rebuild), with what they are placed by.
    bool place = false;
    Placer placer;
    Layers layers;
    std::atomic<bool> cancel{false};
    std::promise<void> finished;
    std::shared_future<void> done;
};

// Hands a finished job to its view, while the view lives.
struct TrackMapView::Receiver
{
    std::mutex mutex;
    TrackMapView* view = nullptr;
    std::vector<std::shared_ptr<Job>> delivered; // for the view to take on its thread

    void Deliver(const std::shared_ptr<Job>& job)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (!view)
            return;
        delivered.push_back(job);
        // One call takes every job delivered before it runs.
        if (delivered.size() == 1)
            QMetaObject::invokeMethod(view, "TakeDelivered", Qt::QueuedConnection);
    }
};

void TrackMapView::TakeDelivered()
{
    std::vector<std::shared_ptr<Job>> jobs;
    {
        const std::lock_guard<std::mutex> lock(m_receiver->mutex);
        jobs.swap(m_receiver->delivered);
    }
    for (const std::shared_ptr<Job>& job : jobs)
        TakeJob(job);
}

bool TrackMapView::View::operator==(const View& other) const
{
    return centreX == other.centreX && centreY == other.centreY && scale == other.scale && size == other.size;
}

// Plan y grows upwards and screen y downwards, hence the minus. With a size of 400 x 300, the
// centre at (100, 50) and scale 2, the point (110, 60) lands at (220, 130).
QPointF TrackMapView::View::Widget(double x, double y) const
{
    return QPointF(size.width() / 2 + (x - centreX) * scale, size.height() / 2 - (y - centreY) * scale);
}

TrackMapView::TrackMapView(QWidget* parent)
    : QWidget(parent)
    , m_colours(std::make_shared<CameraColours>())
    , m_picture(std::make_unique<Picture>())
    , m_sprites(std::make_unique<MapSpriteCache>())
    , m_receiver(std::make_shared<Receiver>())
    , m_carAt(NaN, NaN)
    , m_carLongitude(NaN)
{
    setObjectName(QStringLiteral("trackMapView"));
    setMouseTracking(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setFocusPolicy(Qt::ClickFocus);
    // Every paint covers what it exposes with the picture, drawn on the palette's
    // opaque base: nothing under the view is painted first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_receiver->view = this;
}

TrackMapView::~TrackMapView()
{
    {
        const std::lock_guard<std::mutex> lock(m_receiver->mutex);
        m_receiver->view = nullptr;
    }
    CancelJob();
    for (const std::shared_ptr<Job>& job : m_cancelled)
        job->done.wait();
}

std::vector<TrackMapView::Entry>& TrackMapView::Edit()
{
    if (m_copying)
        AwaitCopies();
    return m_list;
}

void TrackMapView::AwaitCopies()
{
    if (m_job)
        m_job->copied.wait();
    for (const std::shared_ptr<Job>& job : m_cancelled)
        job->copied.wait();
    m_copying = false;
}

// The drawing under way, if any, is given up.
void TrackMapView::CancelJob()
{
    if (m_job) {
        m_job->cancel = true;
        m_cancelled.push_back(std::move(m_job));
        m_job.reset();
    }
    m_cancelled.erase(std::remove_if(m_cancelled.begin(), m_cancelled.end(),
                                     [](const std::shared_ptr<Job>& job) {
                                         return job->done.wait_for(std::chrono::seconds(0))
                                             == std::future_status::ready;
                                     }),
                      m_cancelled.end());
}

// Draws the cameras over the plan for the view in a worker thread.
void TrackMapView::StartJob(const View& view, const Detail& detail)
{
    CancelJob();
    auto job = std::make_shared<Job>();
    // The copy of 10,000 entries takes longer than the rest of an Open's paint: the
    // worker makes it, and the view changes none of them until it is made (Edit).
    job->source = &m_list;
    job->copied = job->copiedPromise.get_future().share();
    m_copying = true;
    job->scene = CurrentScene();
    job->scene.entries = &job->entries;
    job->scene.reach = nullptr;
    job->scene.sprites = nullptr; // the view's cache is its own thread's
    job->view = view;
    job->ratio = m_picture->ratio;
    job->detail = detail;
    job->track = m_picture->track;
    job->font = font();
    job->place = !m_placed;
    if (job->place)
        job->placer = MakePlacer();
    job->done = job->finished.get_future().share();
    m_job = job;
    QThreadPool::globalInstance()->start([job, receiver = m_receiver] {
        const bool begun = !job->cancel.load(std::memory_order_relaxed);
        if (begun)
            job->entries = *job->source;
        job->source = nullptr;
        job->copiedPromise.set_value();
        bool placed = begun;
        for (size_t i = 0; job->place && i < job->entries.size(); ++i) {
            if ((i & 31) == 0 && job->cancel.load(std::memory_order_relaxed)) {
                placed = false;
                break;
            }
            job->placer.Place(job->entries, int(i));
        }
        if (placed
            && DrawLayers(job->track, job->scene, job->view, job->detail, job->font, &job->cancel,
                          job->layers))
            receiver->Deliver(job);
        job->finished.set_value();
    });
}

// A finished drawing becomes the picture, when it is still the view's; what changed
// while it was made is left dirty, to be drawn at the next paint.
void TrackMapView::TakeJob(const std::shared_ptr<Job>& job)
{
    if (job != m_job || job->cancel)
        return;
    m_job.reset();
    // The stretches it placed, unless they were placed here meanwhile (EnsurePlaced).
    if (job->place && !m_placed && job->entries.size() == Entries().size()) {
        for (size_t i = 0; i < Entries().size(); ++i) {
            Entry& entry = Edit()[i];
            Entry& placed = job->entries[i];
            entry.stretch = placed.stretch;
            entry.bands = std::move(placed.bands);
            entry.bandBounds = placed.bandBounds;
            entry.aim = placed.aim;
        }
        UpdateAllReach();
        m_placed = true;
    }
    Picture& picture = *m_picture;
    if (!(picture.view == job->view && picture.ratio == job->ratio && picture.detail == job->detail))
        return update();
    picture.layers = std::move(job->layers.layers);
    picture.image = std::move(job->layers.image);
    {
        QPainter painter(&picture.image);
        painter.setFont(font());
        PaintOverlay(painter, picture.view, true);
    }
    picture.valid = true;
    picture.shown = true;
    if (picture.TooDirty())
        return Invalidate();
    update();
}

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
    m_carAt = m_track && std::isfinite(m_carLongitude) ? PointOf(m_track->PlaceAt(m_carLongitude, 0))
                                                       : QPointF(NaN, NaN);
    BuildTrack();
    m_fitted = true;
    m_picture->trackValid = false;
    Refresh();
}

void TrackMapView::SetCamFile(const CountedPtr<const CamFile>& file)
{
    m_colours->UseFile(file);
    // Kept as a weak reference: if the file has gone by the time of a Rebuild, the map has no
    // cameras.
    m_file = file;
    Refresh();
}

void TrackMapView::SetColours(const std::shared_ptr<CameraColours>& colours)
{
    // A null table is replaced by a fresh one, so m_colours can be used without a test.
    m_colours = colours ? colours : std::make_shared<CameraColours>();
    Refresh();
}

void TrackMapView::SetSelection(const std::vector<int>& indexes)
{
    if (indexes == m_selection)
        return;
    if (!m_built) {
        m_selection = indexes;
        update();
        return;
    }
    // The markers that change are drawn again, with everything over and under them,
    // and their aims where only the selected cameras' are drawn: before a camera leaves
    // the selection, and after one joins it.
    const int parts = m_picture->detail.full ? MarkerOnly : MarkerOnly | (1 << AimPart);
    for (int index : m_selection) {
        if (index >= 0 && size_t(index) < Entries().size()) {
            MarkDirty(index, parts);
            Edit()[size_t(index)].selected = false;
        }
    }
    m_selection = indexes;
    for (int index : m_selection) {
        if (index >= 0 && size_t(index) < Entries().size()) {
            Edit()[size_t(index)].selected = true;
            MarkDirty(index, parts);
        }
    }
}

void TrackMapView::SetCar(double longitude, int activeIndex)
{
    const View view = CurrentView();
    const QRect before = m_built ? CarRect(view) : QRect();
    m_carLongitude = std::isfinite(longitude) ? longitude : NaN;
    m_carCamera = activeIndex >= 0 ? activeIndex : -1;
    m_carAt = m_track && std::isfinite(m_carLongitude) ? PointOf(m_track->PlaceAt(m_carLongitude, 0))
                                                       : QPointF(NaN, NaN);
    if (!m_built)
        return update(); // laid out again and painted whole anyway
    update(QRegion(before) + CarRect(view));
}

QPointF TrackMapView::CarCentre() const
{
    return IsFinite(m_carAt) ? WidgetOf(m_carAt.x(), m_carAt.y()) : QPointF(NaN, NaN);
}

// Where the car and the ring of the camera on air are drawn, with the line between them.
QRect TrackMapView::CarRect(const View& view) const
{
    QRectF bounds;
    auto add = [&](const QPointF& plan, double radius) {
        if (!IsFinite(plan))
            return;
        const QPointF at = view.Widget(plan.x(), plan.y());
        bounds = bounds.united(QRectF(at - QPointF(radius, radius), at + QPointF(radius, radius)));
    };
    add(m_carAt, CarRadius + 2);
    if (m_carCamera >= 0 && size_t(m_carCamera) < Entries().size())
        add(Entries()[size_t(m_carCamera)].at, MarkerRadius + 7);
    return bounds.intersected(QRectF(rect()).adjusted(-1, -1, 1, 1)).toAlignedRect();
}

void TrackMapView::PaintCar(QPainter& painter, const View& view) const
{
    const QColor car = CarColour();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const bool carShown = IsFinite(m_carAt);
    const QPointF at = carShown ? view.Widget(m_carAt.x(), m_carAt.y()) : QPointF();
    if (m_carCamera >= 0 && size_t(m_carCamera) < Entries().size()
        && IsFinite(Entries()[size_t(m_carCamera)].at)) {
        const QPointF camera = view.Widget(Entries()[size_t(m_carCamera)].at.x(),
                                           Entries()[size_t(m_carCamera)].at.y());
        painter.setPen(QPen(car, 2));
        if (carShown)
            painter.drawLine(camera, at);
        painter.setPen(QPen(car, 3));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(camera, MarkerRadius + 4, MarkerRadius + 4);
    }
    if (carShown) {
        painter.setPen(QPen(QColor(30, 30, 30), 1));
        painter.setBrush(car);
        painter.drawEllipse(at, CarRadius, CarRadius);
    }
    painter.restore();
}

void TrackMapView::Refresh()
{
    // A drawing under way is of what was: given up now, not at the next paint, so that
    // it does not take a processor from what comes meanwhile.
    CancelJob();
    m_built = false;
    m_picture->shown = false;
    Invalidate();
}

// The picture is to be drawn whole at the next paint.
void TrackMapView::Invalidate()
{
    CancelJob();
    m_picture->valid = false;
    m_picture->ClearDirty();
    update();
}

// The camera's drawing as it stands is to be drawn again: where it was before a change
// and where it is after it.
void TrackMapView::MarkDirty(int index, int parts)
{
    Picture& picture = *m_picture;
    if (index < 0 || size_t(index) >= Entries().size())
        return;
    if (!m_built || (!picture.valid && !m_job))
        return update();
    // A marker alone stands where its camera's values put it; a band and an aim need the
    // stretches.
    if (parts & ~MarkerOnly)
        EnsurePlaced();
    const View view = CurrentView();
    std::array<QRectF, 3> drawn;
    DrawnParts(CurrentScene(), size_t(index), view, picture.detail, drawn, parts);
    // Each part in its layer: the band where it is drawn (stroked or filled).
    std::array<QRegion, LayerCount> regions;
    if (parts & (1 << MarkerPart))
        regions[MarkerLayer] += drawn[MarkerPart].toAlignedRect();
    // A tracking camera's line to the middle of its stretch by pieces along it: a line
    // across the plan leaves alone the markers that its bounding box would take in.
    const Entry& entry = Entries()[size_t(index)];
    if ((parts & (1 << AimPart)) && !drawn[AimPart].isEmpty()) {
        if (!(entry.fixed && std::isfinite(entry.yaw)) && IsFinite(entry.aim)) {
            const QPointF from = MarkerPoint(CurrentScene(), size_t(index), view);
            const QPointF along = view.Widget(entry.aim.x(), entry.aim.y()) - from;
            const int pieces = std::clamp(int(std::ceil(std::hypot(along.x(), along.y()) / LinePiece)), 1,
                                          256);
            for (int k = 0; k < pieces; ++k) {
                const QPointF a = from + along * (double(k) / pieces);
                const QPointF b = from + along * (double(k + 1) / pieces);
                regions[AimLayer] += QRectF(a, b)
                                         .normalized()
                                         .adjusted(-LineReach, -LineReach, LineReach, LineReach)
                                         .toAlignedRect();
            }
        } else {
            regions[AimLayer] += drawn[AimPart].toAlignedRect();
        }
    }
    // A band by runs of its points: a long stretch round a curve leaves the inside of
    // the curve alone; a filled one by its corners.
    if ((parts & (1 << BandPart)) && Filled(entry)) {
        regions[FilledLayer] += drawn[BandPart].toAlignedRect();
    } else if ((parts & (1 << BandPart)) && !drawn[BandPart].isEmpty()) {
        QRegion& under = regions[StrokedLayer];
        for (const QPolygonF& piece : entry.bands) {
            for (qsizetype from = 0; from + 1 < piece.size(); from += BandRun) {
                const qsizetype to = std::min(from + BandRun, piece.size() - 1);
                QRectF run;
                for (qsizetype k = from; k <= to; ++k) {
                    const QPointF at = view.Widget(piece[k].x(), piece[k].y());
                    run |= QRectF(at, QSizeF(0.001, 0.001));
                }
                under += run.adjusted(-BandReach, -BandReach, BandReach, BandReach).toAlignedRect();
            }
        }
    }
    QRegion changed;
    for (int layer = 0; layer < LayerCount; ++layer) {
        QRegion& region = regions[size_t(layer)];
        region &= rect();
        picture.dirty[size_t(layer)] += region;
        changed += region;
    }
    if (changed.isEmpty())
        return;
    if (picture.TooDirty())
        return Invalidate();
    update(changed);
}

// The camera's stretch is to be drawn again: its band, and a tracking camera's line to
// the stretch's middle; its marker and a fixed camera's cone stay as they are.
void TrackMapView::MarkStretch(int index)
{
    if (index < 0 || size_t(index) >= Entries().size())
        return;
    MarkDirty(index, Entries()[size_t(index)].fixed ? 1 << BandPart : (1 << BandPart) | (1 << AimPart));
}

void TrackMapView::BuildTrack()
{
    m_surface.clear();
    m_leftCount = 0;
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
    m_leftCount = m_surface.size();
    const QPolygonF right = PolygonOf(track.RightEdge());
    for (qsizetype i = right.size(); i-- > 0;)
        m_surface.append(right[i]);
    if (m_lap > 0 && std::isfinite(m_lap)) {
        const int steps = std::max(4, int(std::ceil(m_lap / TrackGeometry::PointSpacing)));
        m_centre.reserve(steps + 1);
        m_centreLongitudes.reserve(size_t(steps) + 1);
        int near = 0;
        for (int k = 0; k <= steps; ++k) {
            const double longitude = m_lap * k / steps;
            m_centre.append(PlanPoint(track, longitude, 0, near));
            m_centreLongitudes.push_back(longitude);
        }
    }
    m_bounds = m_surface.boundingRect().united(m_centre.boundingRect());
}

TrackMapView::Placer TrackMapView::MakePlacer() const
{
    Placer placer;
    placer.track = m_track;
    placer.lap = m_lap;
    placer.leftOffset = m_leftOffset;
    placer.rightOffset = m_rightOffset;
    placer.near = m_nearSection;
    return placer;
}

// The stretches of every camera placed at once, when something needs them before the
// first drawing's worker thread has placed them. That drawing goes on: placed from the
// same values, its stretches are these, and what changes meanwhile is drawn over it.
void TrackMapView::EnsurePlaced()
{
    if (m_placed)
        return;
    Placer placer = MakePlacer();
    for (size_t i = 0; i < Entries().size(); ++i)
        placer.Place(Edit(), int(i));
    UpdateAllReach();
    m_nearSection = placer.near;
    m_placed = true;
}

void TrackMapView::UpdateReach(int index)
{
    m_reach[size_t(index)] = Reach(Entries()[size_t(index)]);
}

void TrackMapView::UpdateAllReach()
{
    m_reach.resize(Entries().size());
    for (size_t i = 0; i < Entries().size(); ++i)
        UpdateReach(int(i));
}

void TrackMapView::Rebuild()
{
    m_built = true;
    CancelJob();
    m_picture->valid = false;
    Edit().clear();
    m_inView.valid = false;
    const CountedPtr<const CamFile> file = m_file.lock();
    const uint32_t count = file ? file->GetCameraCount() : 0;
    // Room for the cameras inserted next: the first Insert After of a large file would
    // otherwise move every entry into new memory.
    Edit().reserve(count + count / 8 + 8);
    Edit().resize(count);
    m_reach.clear();
    m_reach.reserve(Entries().capacity());
    m_reach.resize(count);
    std::vector<int> members[2];
    for (uint32_t i = 0; i < count; ++i) {
        const CountedPtr<const Camera> camera = file->GetCamera(i);
        MakeEntry(int(i), *camera);
        const Entry& entry = Entries()[i];
        if (entry.kind == Entry::Kind::Track)
            members[entry.group].push_back(int(i));
    }
    std::vector<int> numbers(count, 0);
    m_colours->Assign(file.get(), members, numbers);
    std::vector<Entry>& entries = Edit();
    for (uint32_t i = 0; i < count; ++i)
        entries[i].colour = numbers[i];
    Renumber(0);
    // The stretches are placed by the first drawing's worker thread, or at once where
    // something needs them first (EnsurePlaced).
    m_placed = false;
    for (int index : m_selection) {
        if (index >= 0 && size_t(index) < Entries().size())
            Edit()[size_t(index)].selected = true;
    }
}

// The entry's kind, values and marker from its camera; its colour and number stay.
void TrackMapView::MakeEntry(int index)
{
    const CountedPtr<const CamFile> file = m_file.lock();
    MakeEntry(index, *file->GetCamera(uint32_t(index)));
}

void TrackMapView::MakeEntry(int index, const Camera& camera)
{
    Entry& entry = Edit()[size_t(index)];
    Counted(entry, -1);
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
            entry.at = PlanPoint(*m_track, entry.longitude, entry.latitude, m_nearSection);
    } else if (camera.HasXYZ()) {
        entry.kind = Entry::Kind::Pit;
        entry.at = QPointF(camera.GetX(), camera.GetY());
    }
    Counted(entry, +1);
    UpdateReach(index);
}

int TrackMapView::Previous(int index) const
{
    const Entry& entry = Entries()[size_t(index)];
    for (int i = index - 1; i >= 0; --i) {
        const Entry& other = Entries()[size_t(i)];
        if (other.kind == Entry::Kind::Track && other.group == entry.group)
            return i;
        if (other.kind == Entry::Kind::Track)
            return -1; // the groups follow one another in the file
    }
    return -1;
}

int TrackMapView::Next(int index) const
{
    return NextIn(Entries(), index);
}

int TrackMapView::NextIn(const std::vector<Entry>& entries, int index)
{
    const Entry& entry = entries[size_t(index)];
    for (size_t i = size_t(index) + 1; i < entries.size(); ++i) {
        const Entry& other = entries[i];
        if (other.kind == Entry::Kind::Track && other.group == entry.group)
            return int(i);
        if (other.kind == Entry::Kind::Track)
            return -1;
    }
    return -1;
}

int TrackMapView::FirstOf(int group) const
{
    return FirstIn(Entries(), group);
}

int TrackMapView::FirstIn(const std::vector<Entry>& entries, int group)
{
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].kind == Entry::Kind::Track && entries[i].group == group)
            return int(i);
    }
    return -1;
}

int TrackMapView::LastOf(int group) const
{
    for (size_t i = Entries().size(); i-- > 0;) {
        if (Entries()[i].kind == Entry::Kind::Track && Entries()[i].group == group)
            return int(i);
    }
    return -1;
}

// Numbers the track cameras from index on within their groups.
void TrackMapView::Renumber(int from)
{
    int numbers[2] = {0, 0};
    if (from > 0 && size_t(from) <= Entries().size()) {
        for (int group = 0; group < 2; ++group) {
            for (int i = from - 1; i >= 0; --i) {
                const Entry& entry = Entries()[size_t(i)];
                if (entry.kind == Entry::Kind::Track && entry.group == group) {
                    numbers[group] = entry.number;
                    break;
                }
            }
        }
    }
    for (size_t i = size_t(std::max(from, 0)); i < Entries().size(); ++i) {
        Entry& entry = Edit()[i];
        if (entry.kind == Entry::Kind::Track)
            entry.number = ++numbers[entry.group];
    }
}

void TrackMapView::PlaceStretch(int index)
{
    Placer placer = MakePlacer();
    placer.Place(Edit(), index);
    UpdateReach(index);
    m_nearSection = placer.near;
}

void TrackMapView::CameraInserted(int index)
{
    const CountedPtr<const CamFile> file = m_file.lock();
    if (!m_built || !file || index < 0 || size_t(index) > Entries().size()
        || file->GetCameraCount() != Entries().size() + 1)
        return Refresh();
    EnsurePlaced();
    Edit().insert(Edit().begin() + index, Entry());
    m_reach.insert(m_reach.begin() + index, Reach());
    MakeEntry(index);
    Entry& entry = Edit()[size_t(index)];
    if (entry.kind == Entry::Kind::Track) {
        const int previous = Previous(index);
        const int next = Next(index);
        int neighbours[2];
        int count = 0;
        if (previous >= 0)
            neighbours[count++] = Entries()[size_t(previous)].colour;
        if (next >= 0)
            neighbours[count++] = Entries()[size_t(next)].colour;
        entry.colour = m_colours->NumberFor(file->GetCamera(uint32_t(index)), neighbours, count);
        // The stretch before the new camera's now ends at it; the group's last stretch
        // runs round to the first camera, and changes only where the new camera is first.
        const int last = previous < 0 ? LastOf(entry.group) : -1;
        // The bands that change, where they were.
        MarkStretch(previous);
        if (last != index)
            MarkStretch(last);
        Renumber(index);
        PlaceStretch(index);
        if (previous >= 0)
            PlaceStretch(previous);
        if (last >= 0 && last != index)
            PlaceStretch(last);
        MarkStretch(previous);
        if (last != index)
            MarkStretch(last);
        MarkRenumbered(index, entry.group);
    }
    MarkDirty(index);
    MarkBefore(index);
    for (int& selected : m_selection) {
        if (selected >= index)
            ++selected;
    }
}

// The group's cameras from index on changed their numbers: where the numbers are drawn,
// they are drawn again.
void TrackMapView::MarkRenumbered(int index, int group)
{
    if ((!m_picture->valid && !m_job) || !m_picture->detail.full)
        return;
    for (size_t i = size_t(std::max(index, 0)); i < Entries().size() && (m_picture->valid || m_job); ++i) {
        if (Entries()[i].kind == Entry::Kind::Track && Entries()[i].group == group)
            MarkDirty(int(i), MarkerOnly);
    }
}

void TrackMapView::CameraRemoved(int index)
{
    const CountedPtr<const CamFile> file = m_file.lock();
    if (!m_built || !file || index < 0 || size_t(index) >= Entries().size()
        || file->GetCameraCount() + 1 != Entries().size())
        return Refresh();
    EnsurePlaced();
    const Entry::Kind kind = Entries()[size_t(index)].kind;
    const int group = Entries()[size_t(index)].group;
    const int previous = kind == Entry::Kind::Track ? Previous(index) : -1;
    // The stretch before the camera's runs on over the camera's; the group's last
    // stretch runs round to the first camera, and changes only where the camera is first.
    const bool first = kind == Entry::Kind::Track && previous < 0;
    MarkDirty(index);
    if (kind == Entry::Kind::Track) {
        MarkStretch(previous);
        if (first)
            MarkStretch(LastOf(group));
    }
    Counted(Entries()[size_t(index)], -1);
    Edit().erase(Edit().begin() + index);
    m_reach.erase(m_reach.begin() + index);
    if (kind == Entry::Kind::Track) {
        Renumber(index);
        if (previous >= 0)
            PlaceStretch(previous);
        const int last = first ? LastOf(group) : -1;
        if (last >= 0)
            PlaceStretch(last);
        MarkStretch(previous);
        MarkStretch(last);
        MarkRenumbered(index, group);
    }
    MarkBefore(index);
    std::vector<int> selection;
    for (int selected : m_selection) {
        if (selected != index)
            selection.push_back(selected > index ? selected - 1 : selected);
    }
    m_selection = selection;
}

void TrackMapView::CameraChanged(int index)
{
    const CountedPtr<const CamFile> file = m_file.lock();
    if (!m_built || !file || index < 0 || size_t(index) >= Entries().size()
        || file->GetCameraCount() != Entries().size())
        return Refresh();
    EnsurePlaced();
    const Entry::Kind kind = Entries()[size_t(index)].kind;
    const int group = Entries()[size_t(index)].group;
    MarkDirty(index);
    MakeEntry(index);
    const Entry& entry = Entries()[size_t(index)];
    if (entry.kind != kind || entry.group != group)
        return Refresh();
    if (entry.kind == Entry::Kind::Track) {
        const int previous = Previous(index);
        // The group's last stretch runs round to its first camera: it changes with the
        // first camera alone, and only then is the group's end looked for.
        const bool first = previous < 0 && FirstOf(entry.group) == index;
        const int last = first ? LastOf(entry.group) : -1;
        const bool lastChanges = last >= 0 && last != index && last != previous;
        MarkStretch(previous);
        if (lastChanges)
            MarkStretch(last);
        PlaceStretch(index);
        if (previous >= 0)
            PlaceStretch(previous);
        if (lastChanges) {
            PlaceStretch(last);
            MarkStretch(last);
        }
        MarkStretch(previous);
    }
    MarkDirty(index);
    MarkBefore(index);
}

TrackMapView::View TrackMapView::FittedView(const QSizeF& size) const
{
    View view;
    view.size = size;
    // Without an area to show, or with no room inside the margins, there is no sensible scale to
    // work out; the division below would be by zero or give a negative result. The view is still
    // centred.
    if (m_bounds.isEmpty() || !(size.width() > 2 * FitMargin) || !(size.height() > 2 * FitMargin)) {
        view.centreX = m_bounds.center().x();
        view.centreY = m_bounds.center().y();
        return view;
    }
    // The smaller ratio makes both directions fit and keeps the proportions: bounds of 1000 x 500
    // m in 448 x 348 pixels give 0.4 and 0.6, so 0.4.
    view.scale = std::min((size.width() - 2 * FitMargin) / m_bounds.width(),
                          (size.height() - 2 * FitMargin) / m_bounds.height());
    view.centreX = m_bounds.center().x();
    view.centreY = m_bounds.center().y();
    return view;
}

TrackMapView::View TrackMapView::CurrentView() const
{
    // Worked out from the present size at each call, so a fitted map stays fitted when the widget
    // is resized.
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
    // Taken before the scale changes, as PlanOf reads the current view.
    const QPointF plan = PlanOf(point);
    // In a widget 400 wide, with the centre at 50 and scale 1, the pointer at x = 300 is over plan
    // x 150. Zooming by 2 puts the centre at 150 - 100 / 2 = 100, and 150 is drawn at 200 + 50 * 2
    // = 300 again.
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

// The inverse of View::Widget for the current view; the two must change together.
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
    if (index < 0 || size_t(index) >= Entries().size() || !IsFinite(Entries()[size_t(index)].at))
        return QPointF(NaN, NaN);
    const QPointF at = Entries()[size_t(index)].at;
    return WidgetOf(at.x(), at.y());
}

QColor TrackMapView::CameraColour(int index) const
{
    if (!m_built)
        const_cast<TrackMapView*>(this)->Rebuild();
    if (index < 0 || size_t(index) >= Entries().size() || Entries()[size_t(index)].kind != Entry::Kind::Track)
        return QColor();
    return CameraColours::Colour(Entries()[size_t(index)].colour);
}

QString TrackMapView::MarkerLabel(int index) const
{
    if (!m_built)
        const_cast<TrackMapView*>(this)->Rebuild();
    if (index < 0 || size_t(index) >= Entries().size())
        return QString();
    const Entry& entry = Entries()[size_t(index)];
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
    for (size_t i = 0; i < Entries().size(); ++i) {
        const QPointF at = Entries()[i].at;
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

// Finds the centreline point closest to a plan point and gives its longitude and the signed
// distance to it. Only the lap near the given longitude is searched, so a dragged camera does not
// jump to another part of the track that happens to run close by. When nothing is found, longitude
// and latitude are left as they were.
bool TrackMapView::PlaceOf(double x, double y, double near, double& longitude, double& latitude) const
{
    if (m_centre.size() < 2 || !(m_lap > 0))
        return false;
    // Brings near into one lap: with a lap of 5000, 5200 becomes 200 and -100 becomes 4900.
    const double nearWrapped = std::isfinite(near) ? near - std::floor(near / m_lap) * m_lap : 0;
    const bool everywhere = m_lap <= 2 * DragWindow;
    double best = std::numeric_limits<double>::infinity();
    bool found = false;
    for (int i = 0; i + 1 < m_centre.size(); ++i) {
        const double l0 = m_centreLongitudes[size_t(i)];
        if (!everywhere) {
            // The distance is taken the shorter way round: from 4950 to 50 on a lap of 5000 the
            // plain difference is 4900, but the gap is 100, which is inside the window.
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
        // The projection onto the segment, as a fraction of its length. Clamping it keeps the
        // point between a and b, and a segment without length counts as its start.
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
            // For a segment along +x with dx = 10, a point 3 m above it gives a cross product of
            // 30, so its latitude is +3.
            latitude = cross >= 0 ? distance : -distance;
        }
    }
    return found;
}

// The hover area for the note on units, which has to cover the bar and its label that Paint draws
// from x = 12, 12 pixels above the bottom.
QRectF TrackMapView::ScaleBarRect() const
{
    return QRectF(8, height() - 34, 180, 30);
}

void TrackMapView::Paint(QPainter& painter, const View& view, bool scaleBar) const
{
    PaintTrack(painter, view);
    if (!m_track)
        return;
    PaintCameras(painter, view, DetailFor(CountInView(view)), nullptr);
    PaintOverlay(painter, view, scaleBar);
}

// The plan without cameras: the ground, the surface and the centreline, the
// start/finish line and the direction of travel.
void TrackMapView::PaintTrack(QPainter& painter, const View& view) const
{
    const QPalette& colours = palette();
    const QRectF whole(QPointF(0, 0), view.size);
    painter.fillRect(whole, colours.color(QPalette::Base));
    if (!m_track)
        return;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QTransform plan(view.scale, 0, 0, -view.scale, view.size.width() / 2 + -view.centreX * view.scale,
                          view.size.height() / 2 + view.centreY * view.scale);
    // The surface and the centreline, in the plan's metres; the painter's own transform
    // (the camera sheet's page) stays under it.
    const QTransform base = painter.transform();
    painter.setTransform(plan * base);
    // The edges one pixel wide: Qt's raster engine draws an antialiased line of one
    // pixel by a fast path of its own, and one of 1.2 pixels through the general
    // stroker at some fifteen times the cost (0.05 against 0.7 ms for the edges of a
    // fitted 5 km lap).
    QPen edge(QColor(110, 110, 110), 1);
    edge.setCosmetic(true);
    painter.setPen(edge);
    painter.setBrush(QColor(190, 190, 190));
    // Each edge with the points that lie farther than a twentieth of a device pixel
    // from the line through its others: at a scale where the points lie a pixel or
    // two apart, stroking every one of them costs most of the plan's drawing.
    const qreal device = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    const double pixels = view.scale * std::sqrt(std::abs(base.determinant())) * device;
    if (pixels > 0 && std::isfinite(pixels) && m_leftCount > 1 && m_leftCount < m_surface.size()) {
        QPolygonF surface;
        AppendSimplified(surface, m_surface, 0, m_leftCount - 1, EdgeTolerance / pixels);
        AppendSimplified(surface, m_surface, m_leftCount, m_surface.size() - 1, EdgeTolerance / pixels);
        painter.drawPolygon(surface, Qt::OddEvenFill);
    } else {
        painter.drawPolygon(m_surface, Qt::OddEvenFill);
    }
    QPen centre(QColor(255, 255, 255), 1);
    centre.setCosmetic(true);
    centre.setDashPattern({6, 4});
    painter.setPen(centre);
    painter.drawPolyline(m_centre);
    painter.setTransform(base);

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

    painter.restore();
}

// North up, and the scale bar; drawn over the cameras.
void TrackMapView::PaintOverlay(QPainter& painter, const View& view, bool scaleBar) const
{
    const QColor text = palette().color(QPalette::Text);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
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

// Whether the camera's marker is left undrawn: unless the cameras are drawn in full, a
// marker whose pixel the next camera's marker (in the file's order, drawn over it)
// falls in too would show no more than a sliver of less than a pixel, and is not drawn.
// Of 10,000 cameras round a fitted 5 km lap (ten to a pixel of the ring, abreast of one
// another by a fifth of a pixel), fewer than half are drawn. A selected or dragged
// marker is always drawn.
bool TrackMapView::Covered(const Scene& scene, size_t index, const View& view, const Detail& detail)
{
    const std::vector<Entry>& entries = *scene.entries;
    if (detail.full || index + 1 >= entries.size())
        return false;
    const Entry& entry = entries[index];
    const Entry& next = entries[index + 1];
    if (entry.selected || int(index) == scene.dragged || !IsFinite(entry.at) || !IsFinite(next.at))
        return false;
    return PlaceOnPixels(view.Widget(entry.at.x(), entry.at.y())).pixel
        == PlaceOnPixels(view.Widget(next.at.x(), next.at.y())).pixel;
}

void TrackMapView::MarkBefore(int index)
{
    if (index > 0 && !m_picture->detail.full)
        MarkDirty(index - 1, MarkerOnly);
}

// Where the camera's marker is drawn, in widget coordinates: the dragged camera stands
// where the pointer put it.
QPointF TrackMapView::MarkerPoint(const Scene& scene, size_t index, const View& view)
{
    if (scene.dragged >= 0 && size_t(scene.dragged) == index)
        return view.Widget(scene.dragAt.x(), scene.dragAt.y());
    const QPointF at = (*scene.entries)[index].at;
    return view.Widget(at.x(), at.y());
}

TrackMapView::Scene TrackMapView::CurrentScene() const
{
    Scene scene;
    scene.entries = &Entries();
    scene.reach = m_reach.size() == Entries().size() ? &m_reach : nullptr;
    scene.highlight = palette().color(QPalette::Highlight);
    scene.sprites = m_sprites.get();
    if (m_dragging && m_pressed >= 0 && size_t(m_pressed) < Entries().size() && m_track) {
        scene.dragged = m_pressed;
        scene.dragAt = PointOf(m_track->PlaceAt(m_dragLongitude, m_dragLatitude));
    }
    return scene;
}

// The parts of the widget that the camera's band, aim (its cone or line) and marker
// cover; empty for a part it does not have.
void TrackMapView::DrawnParts(const Scene& scene, size_t index, const View& view, const Detail& detail,
                              std::array<QRectF, 3>& parts, int wanted)
{
    const Entry& entry = (*scene.entries)[index];
    parts = {QRectF(), QRectF(), QRectF()};
    if ((wanted & (1 << BandPart)) && entry.kind == Entry::Kind::Track && entry.stretch.valid
        && !entry.bandBounds.isNull()) {
        std::array<QPointF, 4> quad;
        if (!Filled(entry)) {
            const QPointF a = view.Widget(entry.bandBounds.left(), entry.bandBounds.top());
            const QPointF b = view.Widget(entry.bandBounds.right(), entry.bandBounds.bottom());
            parts[BandPart] = QRectF(a, b).normalized().adjusted(-BandReach, -BandReach, BandReach,
                                                                 BandReach);
        } else if (QuadOf(view, entry, quad)) {
            // Where most bands are a sliver across the track, far narrower along it than
            // the band is wide: its own corners, not a square about it.
            parts[BandPart] = QPolygonF(QVector<QPointF>(quad.begin(), quad.end()))
                                  .boundingRect()
                                  .adjusted(-QuadReach, -QuadReach, QuadReach, QuadReach);
        }
    }
    if (!(wanted & ((1 << AimPart) | (1 << MarkerPart))) || !IsFinite(entry.at))
        return;
    const QPointF at = MarkerPoint(scene, index, view);
    const double reachX = detail.full ? MarkerReachX : entry.selected ? RingReach : PlainReach;
    const double reachY = detail.full ? MarkerReachY : entry.selected ? RingReach : PlainReach;
    parts[MarkerPart] = QRectF(at.x() - reachX, at.y() - reachY, 2 * reachX, 2 * reachY);
    if (!detail.full && !entry.selected)
        return;
    if (entry.fixed && std::isfinite(entry.yaw)) {
        parts[AimPart] = ConeBounds(at, entry.yaw, ConeOf(entry.yaw, entry.fov));
    } else if (IsFinite(entry.aim)) {
        parts[AimPart] = QRectF(at, view.Widget(entry.aim.x(), entry.aim.y()))
                             .normalized()
                             .adjusted(-LineReach, -LineReach, LineReach, LineReach);
    }
}

TrackMapView::Detail TrackMapView::DetailFor(int inView)
{
    Detail detail;
    detail.full = inView <= MostInFull;
    return detail;
}

// The markers near enough to the view to be drawn with their aims: while no more than
// MostInFull, they are drawn in full.
int TrackMapView::CountInView(const View& view) const
{
    // Counted for one view, and kept up to date camera by camera as they change
    // (Counted); the dragged marker is taken where it is dragged.
    if (!m_inView.valid || !(m_inView.view == view)) {
        m_inView.view = view;
        m_inView.count = 0;
        for (const Entry& entry : Entries())
            m_inView.count += InArea(view, entry.at);
        m_inView.valid = true;
    }
    int inView = m_inView.count;
    const Scene scene = CurrentScene();
    if (scene.dragged >= 0) {
        const Entry& entry = Entries()[size_t(scene.dragged)];
        if (IsFinite(entry.at))
            inView += int(InArea(view, scene.dragAt)) - int(InArea(view, entry.at));
    }
    return inView;
}

// Whether a marker at the plan's point is near enough to the view to count as in it.
bool TrackMapView::InArea(const View& view, const QPointF& at)
{
    if (!IsFinite(at))
        return false;
    const QRectF area(QPointF(-ConeLength, -ConeLength), view.size + QSizeF(2 * ConeLength, 2 * ConeLength));
    return area.contains(view.Widget(at.x(), at.y()));
}

// The entry's marker leaves (-1) or joins (+1) the count of those in view.
void TrackMapView::Counted(const Entry& entry, int sign)
{
    if (m_inView.valid && InArea(m_inView.view, entry.at))
        m_inView.count += sign;
}

void TrackMapView::PaintCameras(QPainter& painter, const View& view, const Detail& detail,
                                const QRegion* within) const
{
    PaintScene(painter, CurrentScene(), view, detail, within, nullptr, AllLayers);
}

bool TrackMapView::Filled(const Entry& entry)
{
    return !entry.stretch.reversed && !entry.stretch.empty && entry.bands[0].size() == 2
        && entry.bands[1].isEmpty();
}

bool TrackMapView::QuadOf(const View& view, const Entry& entry, std::array<QPointF, 4>& quad)
{
    const QPointF a = view.Widget(entry.bands[0][0].x(), entry.bands[0][0].y());
    const QPointF b = view.Widget(entry.bands[0][1].x(), entry.bands[0][1].y());
    const QPointF along = b - a;
    const double length = std::hypot(along.x(), along.y());
    if (!(length > 0))
        return false;
    const QPointF side = QPointF(-along.y(), along.x()) * (BandWidth / 2 / length);
    quad = {a + side, b + side, b - side, a - side};
    return true;
}

std::vector<size_t> TrackMapView::NearBounds(const Scene& scene, const View& view, const Detail& detail,
                                             const QRectF& bounds, int layers,
                                             const std::vector<size_t>* among)
{
    const std::vector<Entry>& entries = *scene.entries;
    // Every part of a camera's drawing lies within its band's bounds, its marker and its
    // aim, widened by the farthest reach of a part; the bounds widened by that reach are,
    // in the plan's metres (y up), this box. Where only the selected cameras show their
    // aims, the others reach no farther than a ringed marker or a band.
    struct Box
    {
        double west, east, south, north;
        bool Holds(const QPointF& point) const
        {
            return point.x() >= west && point.x() <= east && point.y() >= south && point.y() <= north;
        }
        // The box between two points (a tracking camera's line to its aim) meets it.
        bool Spans(const QPointF& a, const QPointF& b) const
        {
            return std::max(a.x(), b.x()) >= west && std::min(a.x(), b.x()) <= east
                && std::max(a.y(), b.y()) >= south && std::min(a.y(), b.y()) <= north;
        }
        bool Meets(const QRectF& rect) const
        {
            return !rect.isNull() && rect.right() >= west && rect.left() <= east && rect.bottom() >= south
                && rect.top() <= north;
        }
    };
    auto widened = [&](double reach) {
        return Box{view.centreX + (bounds.left() - reach - view.size.width() / 2) / view.scale,
                   view.centreX + (bounds.right() + reach - view.size.width() / 2) / view.scale,
                   view.centreY - (bounds.bottom() + reach - view.size.height() / 2) / view.scale,
                   view.centreY - (bounds.top() - reach - view.size.height() / 2) / view.scale};
    };
    const Box wide = widened(
        std::max({ConeLength + LineReach, MarkerReachX, MarkerReachY, RingReach, BandReach}));
    const Box narrow = detail.full ? wide : widened(std::max(RingReach, BandReach));
    const bool aims = (layers & (1 << AimLayer)) != 0;
    const bool markers = (layers & (1 << MarkerLayer)) != 0;
    const bool stroked = (layers & (1 << StrokedLayer)) != 0;
    const bool filled = (layers & (1 << FilledLayer)) != 0;
    std::vector<size_t> near;
    auto look = [&](size_t i) {
        // Most cameras lie beyond even the wide box: they are left by their reach alone.
        if (scene.reach) {
            const Reach& reach = (*scene.reach)[i];
            if ((reach.east < wide.west || reach.west > wide.east || reach.north < wide.south
                 || reach.south > wide.north)
                && int(i) != scene.dragged)
                return;
        }
        const Entry& entry = entries[i];
        const bool aimed = detail.full || entry.selected;
        const Box& box = aimed ? wide : narrow;
        const bool mayReach = int(i) == scene.dragged || ((aims || markers) && box.Holds(entry.at))
                           || (aims && aimed && box.Spans(entry.at, entry.aim))
                           || ((stroked || filled) && box.Meets(entry.bandBounds)
                               && (Filled(entry) ? filled : stroked));
        if (mayReach)
            near.push_back(i);
    };
    if (among) {
        for (size_t i : *among)
            look(i);
    } else {
        for (size_t i = 0; i < entries.size(); ++i)
            look(i);
    }
    return near;
}

// The cameras' bands, aims and markers in the layers given; within a region, only the
// cameras whose drawing reaches into it. Into an image without a transform, markers and
// cones are copied from the sprites (their places rounded to a quarter of a pixel).
bool TrackMapView::PaintScene(QPainter& painter, const Scene& scene, const View& view, const Detail& detail,
                              const QRegion* within, const std::atomic<bool>* cancel, int layers,
                              const std::vector<size_t>* among)
{
    const std::vector<Entry>& entries = *scene.entries;
    auto cancelled = [&](size_t k) {
        return cancel && (k & 31) == 0 && cancel->load(std::memory_order_relaxed);
    };
    const int drawnParts = PartsOf(layers);
    // Which parts of each camera's drawing reach into the region, a bit for each, and
    // the cameras with a part to draw, in the file's order.
    std::vector<char> reached(entries.size(), within ? char(0) : char(drawnParts));
    std::vector<size_t> drawn;
    if (within) {
        const QRectF bounds = within->boundingRect();
        std::array<QRectF, 3> parts;
        for (size_t i : NearBounds(scene, view, detail, bounds, layers, among)) {
            DrawnParts(scene, i, view, detail, parts, drawnParts);
            char reaches = 0;
            for (int part = 0; part < 3; ++part) {
                const QRectF& area = parts[size_t(part)];
                if ((drawnParts & (1 << part)) && area.intersects(bounds)
                    && within->intersects(area.toAlignedRect()))
                    reaches = char(reaches | (1 << part));
            }
            reached[i] = char(reaches & drawnParts);
            if (reached[i] != 0)
                drawn.push_back(i);
        }
    } else {
        drawn.resize(entries.size());
        std::iota(drawn.begin(), drawn.end(), size_t(0));
    }
    auto reaches = [&](size_t i, int part) { return (reached[i] & (1 << part)) != 0; };
    const QColor highlight = scene.highlight;
    const bool sprites = UsesSprites(painter);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    SpriteTarget target(painter);

    // The stretches along the track, in the widget's pixels. A stretch of two points
    // (shorter than the points' spacing, as most are where cameras crowd) is filled as
    // the quadrilateral its band covers, at half the cost of stroking it; the others
    // are stroked first, under them.
    auto hasBand = [&](size_t i) {
        const Entry& entry = entries[i];
        return entry.kind == Entry::Kind::Track && entry.stretch.valid && reaches(i, BandPart);
    };
    painter.setBrush(Qt::NoBrush);
    QPen band(Qt::black, BandWidth, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
    QPen reversed(Reversed, BandWidth, Qt::CustomDashLine, Qt::FlatCap, Qt::RoundJoin);
    reversed.setDashPattern({1, 0.6});
    // Calls draw(i, entry) for each camera with a part to draw, in the file's order;
    // false when cancel was set on the way.
    auto eachDrawn = [&](const auto& draw) {
        for (size_t k = 0; k < drawn.size(); ++k) {
            if (cancelled(k))
                return false;
            draw(drawn[k], entries[drawn[k]]);
        }
        return true;
    };
    QPolygonF line;
    auto strokeBand = [&](size_t i, const Entry& entry) {
        if (!hasBand(i) || Filled(entry))
            return;
        if (entry.stretch.reversed || entry.stretch.empty) {
            painter.setPen(reversed);
        } else {
            band.setColor(CameraColours::Colour(entry.colour));
            painter.setPen(band);
        }
        for (const QPolygonF& piece : entry.bands) {
            if (piece.size() < 2)
                continue;
            line.resize(piece.size());
            for (qsizetype p = 0; p < piece.size(); ++p)
                line[p] = view.Widget(piece[p].x(), piece[p].y());
            painter.drawPolyline(line);
        }
    };
    auto fillBand = [&](size_t i, const Entry& entry) {
        if (!hasBand(i) || !Filled(entry))
            return;
        std::array<QPointF, 4> quad;
        if (!QuadOf(view, entry, quad))
            return; // as a flat-capped line of no length, nothing
        painter.setBrush(CameraColours::Colour(entry.colour));
        painter.drawConvexPolygon(quad.data(), 4);
    };

    // Aims: a fixed camera's cone, a tracking camera's line to the middle of its stretch.
    const QRectF area(QPointF(-ConeLength, -ConeLength), view.size + QSizeF(2 * ConeLength, 2 * ConeLength));
    auto drawAim = [&](size_t i, const Entry& entry) {
        if (!IsFinite(entry.at) || !reaches(i, AimPart) || !(detail.full || entry.selected))
            return;
        const QPointF at = MarkerPoint(scene, i, view);
        if (!area.contains(at))
            return;
        const QColor colour = entry.kind == Entry::Kind::Track ? CameraColours::Colour(entry.colour)
                                                               : QColor(90, 90, 90);
        if (entry.fixed && std::isfinite(entry.yaw)) {
            const Cone cone = ConeOf(entry.yaw, entry.fov);
            if (cone.pie && sprites) {
                BlitCone(target, at, colour, cone, scene.sprites);
            } else if (cone.pie) {
                DrawCone(painter, at, colour, cone);
            } else {
                painter.setPen(QPen(colour.darker(140), 1));
                const double yaw = entry.yaw;
                painter.drawLine(at, at + QPointF(std::cos(yaw), -std::sin(yaw)) * ConeLength);
            }
        } else if (IsFinite(entry.aim)) {
            QPen dashed(colour.darker(140), 1, Qt::DashLine);
            painter.setPen(dashed);
            painter.drawLine(at, view.Widget(entry.aim.x(), entry.aim.y()));
        }
    };

    // The markers, the selected ones and the dragged one on top.
    const int dragged = scene.dragged;
    const QRectF visible(QPointF(-MarkerRadius - 2, -MarkerRadius - 2),
                         view.size + QSizeF(2 * MarkerRadius + 4, 2 * MarkerRadius + 4));
    auto drawMarker = [&](size_t i, const Entry& entry) {
        const QPointF at = MarkerPoint(scene, i, view);
        if (!visible.contains(at))
            return;
        QColor fill = entry.kind == Entry::Kind::Track ? CameraColours::Colour(entry.colour)
                                                       : QColor(120, 120, 120);
        fill.setAlpha(255);
        if (sprites)
            BlitMarker(target, at, fill, entry.selected, highlight, scene.sprites);
        else
            DrawMarker(painter, at, fill, entry.selected, highlight);
        if (detail.full) {
            painter.setPen(Qt::black);
            const QString label = entry.kind == Entry::Kind::Pit ? QStringLiteral("P")
                                                                 : QString::number(entry.number);
            painter.drawText(QRectF(at.x() - 12, at.y() - 8, 24, 16), Qt::AlignCenter, label);
        }
    };
    auto onTop = [&](size_t i, const Entry& entry) { return entry.selected || int(i) == dragged; };
    auto drawUnder = [&](size_t i, const Entry& entry) {
        if (IsFinite(entry.at) && reaches(i, MarkerPart) && !onTop(i, entry)
            && !Covered(scene, i, view, detail))
            drawMarker(i, entry);
    };
    auto drawOnTop = [&](size_t i, const Entry& entry) {
        if (IsFinite(entry.at) && reaches(i, MarkerPart) && onTop(i, entry))
            drawMarker(i, entry);
    };
    auto in = [&](int layer) { return (layers & (1 << layer)) != 0; };
    bool done = !in(StrokedLayer) || eachDrawn(strokeBand);
    painter.setPen(Qt::NoPen);
    done = done && (!in(FilledLayer) || eachDrawn(fillBand)) && (!in(AimLayer) || eachDrawn(drawAim))
        && (!in(MarkerLayer) || (eachDrawn(drawUnder) && eachDrawn(drawOnTop)));
    painter.restore();
    return done;
}

// Brings the picture up to date for the view: the plan drawn again when the view moved,
// the whole picture when it is new, moved or the numbers come or go, else drawn again
// where changes left it dirty: the plan's part copied, and the cameras that reach there
// drawn over it, clipped.
void TrackMapView::UpdatePicture(const View& view)
{
    Picture& picture = *m_picture;
    const qreal ratio = devicePixelRatioF();
    const bool sameView = picture.view == view && picture.ratio == ratio;
    if (!picture.trackValid || !sameView) {
        picture.track = QImage((view.size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        picture.track.setDevicePixelRatio(ratio);
        QPainter painter(&picture.track);
        painter.setFont(font());
        PaintTrack(painter, view);
        picture.trackValid = true;
        picture.valid = false;
    }
    const int inView = CountInView(view);
    const Detail detail = DetailFor(inView);
    if (!picture.valid || !sameView || detail != picture.detail) {
        if (m_job && m_job->view == view && m_job->ratio == ratio && m_job->detail == detail)
            return; // the plan shows until the cameras are drawn
        CancelJob();
        picture.view = view;
        picture.ratio = ratio;
        picture.detail = detail;
        picture.ClearDirty();
        // A map laid out anew (another file, track or colours) may show its plan before
        // its cameras until they have shown once, however its size settles meanwhile; a
        // moved or edited map shows whole.
        if (!m_track || (!picture.shown && inView > MostDrawnAtOnce)) {
            // The plan with the north arrow and the scale bar now, the cameras when drawn.
            picture.image = picture.track.copy();
            picture.image.setDevicePixelRatio(ratio);
            if (m_track) {
                {
                    QPainter painter(&picture.image);
                    painter.setFont(font());
                    PaintOverlay(painter, view, true);
                }
                picture.valid = false;
                StartJob(view, detail);
                return;
            }
        } else {
            EnsurePlaced();
            Layers layers;
            DrawLayers(picture.track, CurrentScene(), view, detail, font(), nullptr, layers);
            picture.layers = std::move(layers.layers);
            picture.image = std::move(layers.image);
            QPainter painter(&picture.image);
            painter.setFont(font());
            PaintOverlay(painter, view, true);
        }
        picture.valid = true;
        picture.shown = true;
        return;
    }
    if (picture.Clean())
        return;
    if (m_track) {
        EnsurePlaced();
        const Scene scene = CurrentScene();
        auto copy = [&](QPainter& painter, const QRegion& region, const QImage& from) {
            for (const QRect& part : region)
                painter.drawImage(QRectF(part), from,
                                  QRectF(QPointF(part.topLeft()) * ratio, QSizeF(part.size()) * ratio));
        };
        QRegion dirty;
        for (const QRegion& region : picture.dirty)
            dirty += region;
        // The cameras near any layer's region, looked for once.
        int layers = 0;
        for (int layer = 0; layer < LayerCount; ++layer)
            layers |= picture.dirty[size_t(layer)].isEmpty() ? 0 : 1 << layer;
        const std::vector<size_t> near = NearBounds(scene, view, detail, dirty.boundingRect(), layers,
                                                    nullptr);
        for (int layer = 0; layer < LayerCount; ++layer) {
            const QRegion& region = picture.dirty[size_t(layer)];
            if (region.isEmpty())
                continue;
            QPainter painter(&picture.layers[size_t(layer)]);
            painter.setFont(font());
            painter.setClipRegion(region);
            // The lowest layer is the plan's where nothing is drawn, the others clear.
            if (layer == StrokedLayer) {
                painter.setCompositionMode(QPainter::CompositionMode_Source);
                copy(painter, region, picture.track);
            } else {
                painter.setCompositionMode(QPainter::CompositionMode_Clear);
                for (const QRect& part : region)
                    painter.fillRect(part, Qt::transparent);
            }
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            PaintScene(painter, scene, view, detail, &region, nullptr, 1 << layer, &near);
        }
        QPainter painter(&picture.image);
        painter.setFont(font());
        painter.setClipRegion(dirty);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        copy(painter, dirty, picture.layers[StrokedLayer]);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        for (int layer = StrokedLayer + 1; layer < LayerCount; ++layer)
            copy(painter, dirty, picture.layers[size_t(layer)]);
        // The north arrow stands in the top right corner, the scale bar along the foot.
        const int width = int(std::ceil(view.size.width()));
        const int height = int(std::ceil(view.size.height()));
        if (dirty.intersects(QRect(width - 40, 0, 40, 48))
            || dirty.intersects(QRect(0, height - 40, width, 40)))
            PaintOverlay(painter, view, true);
    }
    picture.ClearDirty();
}

// The cameras drawn whole over the plan (track) for the view, layer by layer (the lowest
// a copy of the plan, the others transparent), and the layers together; false when
// cancel was set before they were done.
bool TrackMapView::DrawLayers(const QImage& track, const Scene& scene, const View& view, const Detail& detail,
                              const QFont& font, const std::atomic<bool>* cancel, Layers& layers)
{
    static_assert(std::tuple_size_v<decltype(layers.layers)> == LayerCount);
    const qreal ratio = track.devicePixelRatio();
    for (int layer = 0; layer < LayerCount; ++layer) {
        QImage& image = layers.layers[size_t(layer)];
        if (layer == StrokedLayer) {
            image = track.copy();
        } else {
            image = QImage(track.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
        }
        image.setDevicePixelRatio(ratio);
        QPainter painter(&image);
        painter.setFont(font);
        if (!PaintScene(painter, scene, view, detail, nullptr, cancel, 1 << layer))
            return false;
    }
    layers.image = layers.layers[StrokedLayer].copy();
    layers.image.setDevicePixelRatio(ratio);
    QPainter painter(&layers.image);
    for (int layer = StrokedLayer + 1; layer < LayerCount; ++layer)
        painter.drawImage(QPointF(0, 0), layers.layers[size_t(layer)]);
    return true;
}

void TrackMapView::paintEvent(QPaintEvent* event)
{
    if (!m_built)
        Rebuild();
    UpdatePicture(CurrentView());
    const QRect exposed = event->rect();
    const qreal ratio = m_picture->ratio;
    QPainter painter(this);
    painter.drawImage(QRectF(exposed), m_picture->image,
                      QRectF(QPointF(exposed.topLeft()) * ratio, QSizeF(exposed.size()) * ratio));
    // Play Lap's car over the picture.
    painter.setClipRect(exposed);
    PaintCar(painter, CurrentView());
}

void TrackMapView::changeEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::PaletteChange:
    case QEvent::FontChange:
    case QEvent::StyleChange:
        m_picture->trackValid = false;
        Invalidate();
        break;
    default:
        break;
    }
    QWidget::changeEvent(event);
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
    const_cast<TrackMapView*>(this)->EnsurePlaced();
    // Drawn as the view's own picture is, layer by layer, so that the two agree pixel
    // for pixel.
    const QSize imageSize = size().expandedTo(minimumSizeHint());
    View view = CurrentView();
    view.size = imageSize;
    QImage track(imageSize, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&track);
        painter.setFont(font());
        PaintTrack(painter, view);
    }
    QImage image = track;
    if (m_track) {
        Layers layers;
        DrawLayers(track, CurrentScene(), view, DetailFor(CountInView(view)), font(), nullptr, layers);
        image = std::move(layers.image);
    }
    QPainter painter(&image);
    painter.setFont(font());
    if (m_track)
        PaintOverlay(painter, view, true);
    PaintCar(painter, view);
    painter.end();
    return image;
}

void TrackMapView::PaintOn(QPainter& painter, const QSizeF& size) const
{
    if (!m_built)
        const_cast<TrackMapView*>(this)->Rebuild();
    const_cast<TrackMapView*>(this)->EnsurePlaced();
    Paint(painter, FittedView(size), true);
}

namespace {

} // namespace

void TrackMapView::ExportPng(const std::string& path) const
{
    const QImage image = Render();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        throw Kelto::Util::XFileWrite(path);
    WriteExportedFile(path, bytes);
}

#if VISTREL_QT_SVG
void TrackMapView::ExportSvg(const std::string& path) const
{
    if (!m_built)
        const_cast<TrackMapView*>(this)->Rebuild();
    const_cast<TrackMapView*>(this)->EnsurePlaced();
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
        PaintCar(painter, view);
    }
    buffer.close();
    WriteExportedFile(path, bytes);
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
        m_dragLongitude = Entries()[size_t(m_pressed)].longitude;
        m_dragLatitude = Entries()[size_t(m_pressed)].latitude;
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
    if (m_pressed >= 0 && size_t(m_pressed) < Entries().size()
        && Entries()[size_t(m_pressed)].kind == Entry::Kind::Track) {
        if (!m_dragging && !far)
            return;
        MarkDirty(m_pressed);
        m_dragging = true;
        const QPointF plan = PlanOf(position);
        double longitude = 0;
        double latitude = 0;
        if (PlaceOf(plan.x(), plan.y(), m_dragLongitude, longitude, latitude)) {
            m_dragLongitude = longitude;
            m_dragLatitude = latitude;
        }
        MarkDirty(m_pressed);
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
    // The dragged marker goes back to its camera's place until the move is made.
    if (dragging)
        MarkDirty(pressed);
    m_dragging = false;
    if (dragging)
        MarkDirty(pressed);
    m_pressed = -1;
    m_panning = false;
    if (pressed < 0 || size_t(pressed) >= Entries().size())
        return;
    if (!dragging) {
        emit cameraClicked(pressed, event->modifiers());
        return;
    }
    // The longitude moves by the way round the lap that is shortest, from the stored
    // value, so a camera past the lap's end stays past it.
    const Entry& entry = Entries()[size_t(pressed)];
    double delta = m_dragLongitude - entry.longitude;
    if (m_lap > 0) {
        delta -= std::round(delta / m_lap) * m_lap;
    }
    emit cameraMoved(pressed, entry.longitude + delta, m_dragLatitude);
}

void TrackMapView::wheelEvent(QWheelEvent* event)
{
    // Qt reports 120 for one notch of a usual wheel, so a finer device gives fractions: 60 zooms
    // by the root of 1.25, about 1.12, and the same way back undoes it.
    const double steps = event->angleDelta().y() / 120.0;
    // A purely sideways scroll does not zoom and goes on to the base class.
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
    const_cast<TrackMapView*>(this)->EnsurePlaced();
    if (index < 0 || size_t(index) >= Entries().size())
        return QString();
    const Entry& entry = Entries()[size_t(index)];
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
        // A marker's tip comes before the note on units where the two overlap.
        QString tip = ToolTipFor(CameraAt(help->pos()));
        if (tip.isEmpty() && m_track && ScaleBarRect().contains(help->pos()))
            tip = tr("Metres: the camera file's public description calls its positions metres; "
                     "this is not verified.");
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, this);
        // Reported as handled in either case, so the base class does not show a tip of its own.
        return true;
    }
    return QWidget::event(event);
}

} // namespace Vistrel
