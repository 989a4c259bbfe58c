/*
 * Draws what a camera sees by projecting a scene built from the track through the camera's pose,
 * and turns mouse drags into a proposed aim. The setters store state, rebuild the posts where
 * needed and ask for a repaint. PaintOn then works out the pose and places the car, and Paint
 * fills sky and ground, places the posts and draws the projected faces in the order given. Screen,
 * Render and RenderCamera share one scene, which even their const methods change, so the car and
 * posts are settled before each projection. A drag alters only the widget's own angles until
 * aimDragged is emitted on release.
 */
#include "Vistrel/CameraViewWidget.h"

#include "Vistrel/CameraBands.h"
#include "Vistrel/Numbers.h"

#include "Util/Helpers.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>

using Kelto::Vize::Camera;
using Kelto::Vize::CameraPose;
using Kelto::Vize::CameraScene;
using Kelto::Vize::CamFile;
using Kelto::Vize::CountedPtr;
using Kelto::Vize::TrackGeometry;
using Kelto::Vize::TrackPlace;
using Kelto::Vize::TrackPoint;
using Kelto::Vize::ViewProjection;

namespace Vistrel {

namespace {

const QColor SkyHorizon(176, 206, 236);
const QColor Ground(116, 150, 88);
const QColor Asphalt(92, 94, 100);
const QColor WallColour(206, 204, 196);
const QColor WallEdge(120, 118, 112);
const QColor LineColour(245, 245, 245);

// A drag turns the camera by the angle the mouse covers at the picture's focal length;
// the pitch stops short of straight up and down.
constexpr double PitchLimit = 1.5533430342749532; // 89 degrees

// The part of a convex polygon on the left of the directed line through (x, y) along
// (dx, dy) in picture coordinates (y down: the left of a line running to the right is
// above it).
std::vector<QPointF> LeftOf(const std::vector<QPointF>& polygon, double x, double y, double dx, double dy)
{
    // For a line through y = 100 running right (dx = 1, dy = 0), a point at y = 40 gives 40 - 100
    // = -60, so it is on the left, above the line.
    auto side = [&](const QPointF& p) { return dx * (p.y() - y) - dy * (p.x() - x); }; // < 0: left
    std::vector<QPointF> out;
    for (size_t i = 0; i < polygon.size(); ++i) {
        const QPointF& a = polygon[i];
        // The modulo joins the last corner to the first, so the closing edge is cut too.
        const QPointF& b = polygon[(i + 1) % polygon.size()];
        const double sa = side(a);
        const double sb = side(b);
        // A corner exactly on the line counts for both directions, so the two parts of a frame
        // meet without a gap.
        if (sa <= 0)
            out.push_back(a);
        // The edge crosses the line: with sa = -60 and sb = 20 the cut is at -60 / -80 = 0.75 of
        // the way from a to b. A corner on the line may come out twice, which does not change the
        // filled shape.
        if ((sa < 0) != (sb < 0) && sa != sb)
            out.push_back(a + (b - a) * (sa / (sa - sb)));
    }
    return out;
}

} // namespace

CameraViewWidget::CameraViewWidget(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("cameraView"));
    // Qt does not erase the background for this widget, so Paint has to cover the whole rectangle,
    // also when there is no picture.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Move events then arrive only while a button is held.
    setMouseTracking(false);
    setToolTip(QStringLiteral("What the camera sees. Drag to turn a fixed camera (one step on release)."));
}

CameraViewWidget::~CameraViewWidget() = default;

QSize CameraViewWidget::sizeHint() const
{
    return {480, 270};
}

QSize CameraViewWidget::minimumSizeHint() const
{
    return {160, 90};
}

void CameraViewWidget::SetTrack(const CountedPtr<const TrackGeometry>& track)
{
    // The scene is rebuilt only for another track object; the same pointer leaves scene and posts
    // as they are.
    if (track == m_track)
        return;
    m_track = track;
    // A new scene holds none of the posts placed before, so CamerasChanged has to follow; it makes
    // PlacePosts hand them over again.
    m_scene = track ? CameraScene(*track) : CameraScene();
    CamerasChanged();
}

void CameraViewWidget::SetCamFile(const CountedPtr<const CamFile>& file)
{
    m_file = file;
    CamerasChanged();
}

// Rebuilds posts and colours from the file as it is now. It has to be called after a camera in the
// file is changed, because the posts are copies of position and height.
void CameraViewWidget::CamerasChanged()
{
    m_posts.clear();
    m_postColours.clear();
    // -1 is a real argument of PlacePosts (a camera outside the file), so -2 marks that no posts
    // are placed and makes the next call do the work.
    m_postsFor = -2;
    // The widget does not keep the file alive; once it is gone there are no posts.
    const CountedPtr<const CamFile> file = m_file.lock();
    if (m_track && file) {
        // File indices by group, TV1 first and TV2 second. Cameras of other types are in neither
        // list.
        std::vector<int> members[2];
        const uint32_t count = file->GetCameraCount();
        for (uint32_t i = 0; i < count; ++i) {
            const Camera::Type type = file->GetCamera(i)->GetType();
            if (type == Camera::TV1 || type == Camera::TV2)
                members[type == Camera::TV2 ? 1 : 0].push_back(int(i));
        }
        std::vector<int> numbers(count, 0);
        if (m_colours)
            m_colours->Assign(file.get(), members, numbers);
        // One entry for each camera, also for those without a post, so that a post's tag, its file
        // index, finds its colour directly.
        m_postColours.resize(count);
        for (uint32_t i = 0; i < count; ++i) {
            const CountedPtr<const Camera> camera = file->GetCamera(i);
            m_postColours[i] = CameraColours::Colour(numbers[i]);
            if (!camera->HasTrackPosition())
                continue;
            const TrackPlace place = m_track->PlaceAt(camera->GetLongitude(), camera->GetLatitude());
            // An altitude of 6 gives a post 6 high, while 0.3 gives one of PostHeight. NaN fails
            // the comparison and takes PostHeight too.
            const double height = camera->GetAltitude() > 0.5 ? double(camera->GetAltitude())
                                                              : Kelto::Vize::PostHeight;
            m_posts.push_back({TrackPoint{place.x, place.y, place.groundZ}, height, int(i)});
        }
    }
    update();
}

void CameraViewWidget::SetCamera(const CountedPtr<const Camera>& camera, int index, const QString& name)
{
    m_camera = camera;
    m_index = index;
    m_name = name;
    // mouseMoveEvent uses m_camera without testing it, so a drag must not outlive its camera. A
    // change to another state of a fixed camera lets the drag go on.
    if (m_dragging && !(camera && camera->IsFixed()))
        m_dragging = false;
    update();
}

void CameraViewWidget::SetCarLongitude(double longitude)
{
    m_carLongitude = longitude;
    update();
}

// The stored camera's pose, with yaw and pitch replaced by the dragged ones while a drag lasts.
// Without a camera the default pose is returned.
CameraPose CameraViewWidget::Pose() const
{
    if (!m_camera)
        return {};
    CameraPose pose = Kelto::Vize::PoseOf(*m_camera, m_track.get(), m_carLongitude);
    if (m_dragging && pose.valid && !pose.tracking) {
        pose.yaw = m_dragYaw;
        pose.pitch = m_dragPitch;
    }
    return pose;
}

void CameraViewWidget::PlacePosts(int ownIndex) const
{
    // Successive frames of one camera, as in a drag or with a moving car, keep the posts already
    // placed.
    if (m_postsFor == ownIndex)
        return;
    std::vector<CameraScene::Post> posts;
    posts.reserve(m_posts.size());
    for (const CameraScene::Post& post : m_posts) {
        // The camera's own post would stand at the eye and block the picture.
        if (post.tag != ownIndex)
            posts.push_back(post);
    }
    m_scene.SetPosts(posts);
    m_postsFor = ownIndex;
}

// Asks first for a camera, then for a valid pose, then for the mode. Without a camera the given
// name stands alone, which is how "No camera on air." gets into the picture. Paint splits the text
// at the line break.
QString CameraViewWidget::Caption(const CameraPose& pose) const
{
    // Two lines: the camera and its mode, then what the picture assumes.
    if (!m_camera)
        return m_name.isEmpty() ? QStringLiteral("No camera selected.") : m_name;
    if (!pose.valid)
        return m_name + QStringLiteral("\n")
             + (m_track ? QStringLiteral("No picture: its position or aim is not a number.")
                        : QStringLiteral("No picture without the track's geometry."));
    if (pose.tracking) {
        return QStringLiteral(
                   "%1, tracking: aimed at the car at %2 m\nZooms %3 / %4 / %5 not drawn; %6° across kept.")
            .arg(m_name, QString::fromStdString(FormatNumber(m_carLongitude, 6)),
                 QString::fromStdString(FormatNumber(m_camera->GetStartZoom(), 6)),
                 QString::fromStdString(FormatNumber(m_camera->GetMidZoom(), 6)),
                 QString::fromStdString(FormatNumber(m_camera->GetEndZoom(), 6)),
                 QString::fromStdString(
                     FormatNumber(Kelto::Util::RadToDeg(Kelto::Vize::TrackingFieldOfVision), 6)));
    }
    return m_name + QStringLiteral(", fixed\n") + QString::fromUtf8(Kelto::Vize::FieldOfVisionNote);
}

void CameraViewWidget::Paint(QPainter& painter, const QRectF& rect, const CameraPose& pose, int index,
                             const QString& caption) const
{
    painter.save();
    // The clip is set before the translation, since rect is in the caller's coordinates. From
    // there on the picture's corner is (0, 0).
    painter.setClipRect(rect);
    painter.translate(rect.topLeft());
    const double width = rect.width();
    const double height = rect.height();
    const std::vector<QPointF> frame = {{0, 0}, {width, 0}, {width, height}, {0, height}};

    if (!pose.valid) {
        painter.fillRect(QRectF(0, 0, width, height), QColor(60, 60, 64));
    } else {
        const ViewProjection view(pose, width, height);
        // Sky above the horizon, ground below; looking straight down or up, all one.
        double hx = 0, hy = 0, dx = 1, dy = 0;
        const bool horizon = view.Horizon(hx, hy, dx, dy);
        // One colour each (a gradient for the sky costs a frame a tenth more).
        painter.setPen(Qt::NoPen);
        if (horizon) {
            // Each pixel filled once: the sky's part of the frame, then the ground's.
            const std::vector<QPointF> skyPart = LeftOf(frame, hx, hy, dx, dy);
            // The same line run backwards has the rest of the frame on its left.
            const std::vector<QPointF> ground = LeftOf(frame, hx, hy, -dx, -dy);
            painter.setBrush(SkyHorizon);
            // With the horizon outside the frame, one of the parts has fewer than three corners
            // and is left out.
            if (skyPart.size() >= 3)
                painter.drawPolygon(skyPart.data(), int(skyPart.size()));
            painter.setBrush(Ground);
            if (ground.size() >= 3)
                painter.drawPolygon(ground.data(), int(ground.size()));
        } else {
            // Pitch grows downwards, so a positive one without a horizon sees only ground.
            painter.fillRect(QRectF(0, 0, width, height), pose.pitch > 0 ? Ground : SkyHorizon);
        }

        // The posts have to be in the scene before Project reads it; the car was set by the
        // caller.
        PlacePosts(index);
        m_scene.Project(view, m_picture);
        // Clipping can add corners to a face, so the array has room for the largest face after
        // clipping.
        std::array<QPointF, Kelto::Vize::ClippedCorners(CameraScene::MaxCorners)> points{};
        // In pixels: a length times focal / depth is its size on the picture, which the widths
        // below use.
        const double focal = view.Focal();
        // Pens and brushes change only where the kind of face does. The centreline's
        // pieces wait and are drawn together, before the first face that may cover
        // one of them (its box meets theirs): switching between the surface's brush and
        // the line's pen for every row would cost more than the rows themselves.
        const QPen wallPen(WallEdge, 1);
        const QPen linePen(LineColour, 1);
        const QPen carPen(Qt::white, 1);
        auto last = CameraScene::Kind::Car;
        bool first = true;
        m_lines.clear();
        double linesLeft = 0, linesTop = 0, linesRight = 0, linesBottom = 0; // their box
        auto flushLines = [&] {
            if (m_lines.empty())
                return;
            painter.setPen(linePen);
            painter.drawLines(m_lines.data(), int(m_lines.size()));
            m_lines.clear();
            first = true; // the next face sets its pen and brush again
        };
        // Later faces cover earlier ones, so this order must be kept.
        for (const CameraScene::Drawn& face : m_picture.faces) {
            // The limit keeps a face with more corners than expected from running past the array.
            const int n = int(std::min<size_t>(face.count, points.size()));
            double left = 0, top = 0, right = 0, bottom = 0;
            for (int i = 0; i < n; ++i) {
                const QPointF p(m_picture.X(face.first + uint32_t(i)), m_picture.Y(face.first + uint32_t(i)));
                points[size_t(i)] = p;
                left = i == 0 ? p.x() : std::min(left, p.x());
                right = i == 0 ? p.x() : std::max(right, p.x());
                top = i == 0 ? p.y() : std::min(top, p.y());
                bottom = i == 0 ? p.y() : std::max(bottom, p.y());
            }
            if (face.kind == CameraScene::Kind::Centreline) {
                // Asked before the line is added: the first line starts a new box, the later ones
                // widen it.
                const bool none = m_lines.empty();
                m_lines.emplace_back(points[0], points[1]);
                linesLeft = none ? left : std::min(linesLeft, left);
                linesTop = none ? top : std::min(linesTop, top);
                linesRight = none ? right : std::max(linesRight, right);
                linesBottom = none ? bottom : std::max(linesBottom, bottom);
                continue;
            }
            // Boxes that only touch (a row and the one before it) do not count.
            if (!m_lines.empty() && left < linesRight - 0.5 && right > linesLeft + 0.5
                && top < linesBottom - 0.5 && bottom > linesTop + 0.5)
                flushLines();
            // The kind alone is not enough: after surface, waiting lines, surface it is unchanged,
            // but the lines have left their own pen, which is why flushLines sets first.
            const bool changed = first || face.kind != last;
            first = false;
            last = face.kind;
            switch (face.kind) {
            case CameraScene::Kind::Surface:
                if (changed) {
                    // Rows share their edges exactly: filled without an outline they
                    // tile without gaps.
                    painter.setPen(Qt::NoPen);
                    painter.setBrush(Asphalt);
                }
                painter.drawPolygon(points.data(), n);
                break;
            case CameraScene::Kind::Wall:
                if (changed) {
                    painter.setPen(wallPen);
                    painter.setBrush(WallColour);
                }
                painter.drawPolygon(points.data(), n);
                break;
            case CameraScene::Kind::Centreline:
                break; // drawn with the others, above
            case CameraScene::Kind::StartLine:
                // Half a metre wide at its distance: with a focal length of 600 and a depth of 30
                // that is 10 pixels. At depth 10 the 30 pixels are cut to 12, and far away 1 pixel
                // remains.
                painter.setPen(QPen(LineColour, std::clamp(focal * 0.5 / face.depth, 1.0, 12.0)));
                painter.drawLine(points[0], points[1]);
                first = true;
                break;
            case CameraScene::Kind::Post: {
                // A tag without an entry in the colours gets a plain orange.
                const QColor colour = face.tag >= 0 && size_t(face.tag) < m_postColours.size()
                                        ? m_postColours[size_t(face.tag)]
                                        : QColor(240, 160, 40);
                // The flat cap ends the line at the post's foot and top; another cap would
                // lengthen a near, wide post by half its width.
                painter.setPen(QPen(colour, std::clamp(focal * 0.4 / face.depth, 1.5, 20.0), Qt::SolidLine,
                                    Qt::FlatCap));
                painter.drawLine(points[0], points[1]);
                first = true; // the next face sets its own pen
                break;
            }
            case CameraScene::Kind::Car: {
                // At a focal length of 600 and a depth of 40 the radius is 12 pixels. The lower
                // limit of 3 keeps a distant car visible.
                const double radius = std::clamp(focal * 0.8 / face.depth, 3.0, 60.0);
                painter.setPen(carPen);
                painter.setBrush(CarColour()); // as on the map and the coverage view
                painter.drawEllipse(points[0], radius, radius);
                first = true;
                break;
            }
            }
        }
        // Lines that no later face overlapped are still waiting here.
        flushLines();
    }

    if (!caption.isEmpty()) {
        const QFontMetricsF metrics(painter.font());
        const QStringList lines = caption.split(QLatin1Char('\n'));
        const double line = metrics.lineSpacing();
        // Two lines with a spacing of 14 make a band 34 high at the bottom: 28 for the text and 3
        // above and below it.
        QRectF box(0, height - line * double(lines.size()) - 6, width, line * double(lines.size()) + 6);
        painter.fillRect(box, QColor(0, 0, 0, 150));
        painter.setPen(Qt::white);
        double top = box.top() + 3;
        for (const QString& text : lines) {
            painter.drawText(QRectF(4, top, width - 8, line), Qt::AlignLeft | Qt::AlignVCenter,
                             metrics.elidedText(text, Qt::ElideRight, width - 8));
            top += line;
        }
    }
    painter.restore();
}

void CameraViewWidget::PaintOn(QPainter& painter, const QRectF& rect, bool caption) const
{
    // The car is set or removed in both branches, because the scene may still hold the one of an
    // earlier RenderCamera.
    const CameraPose pose = Pose();
    // The car as the broadcast shows it: in a fixed camera's picture too, wherever it is.
    if (m_track && pose.valid && std::isfinite(m_carLongitude))
        m_scene.SetCar(true, Kelto::Vize::CarPoint(*m_track, m_carLongitude));
    else
        m_scene.SetCar(false, TrackPoint{});
    Paint(painter, rect, pose, m_index, caption ? Caption(pose) : QString());
}

QImage CameraViewWidget::Render(const QSize& size) const
{
    // At least one pixel each way, since a painter cannot work on an empty image.
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    QPainter painter(&image);
    // A painter on an image does not start with the widget's font, and the caption is measured and
    // drawn with the painter's.
    painter.setFont(font());
    PaintOn(painter, QRectF(QPointF(0, 0), QSizeF(image.size())), true);
    return image;
}

// Pictures any camera over this widget's track without touching the camera on show or a drag under
// way. The index serves to leave out that camera's own post, and there is no caption.
QImage CameraViewWidget::RenderCamera(const Camera& camera, int index, double carLongitude,
                                      const QSize& size) const
{
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    QPainter painter(&image);
    const CameraPose pose = Kelto::Vize::PoseOf(camera, m_track.get(), carLongitude);
    // Unlike PaintOn, it shows the car only to a tracking camera.
    m_scene.SetCar(pose.valid && pose.tracking && m_track,
                   m_track ? Kelto::Vize::CarPoint(*m_track, carLongitude) : TrackPoint{});
    Paint(painter, QRectF(QPointF(0, 0), QSizeF(image.size())), pose, index, QString());
    return image;
}

void CameraViewWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PaintOn(painter, QRectF(rect()), true);
}

void CameraViewWidget::mousePressEvent(QMouseEvent* event)
{
    // Taken from the stored camera, not from Pose, so that a drag starts at the real aim.
    const CameraPose pose = m_camera ? Kelto::Vize::PoseOf(*m_camera, m_track.get(), m_carLongitude)
                                     : CameraPose();
    // A tracking camera's aim follows the car, so there is nothing to turn; such a press goes on
    // to the base class.
    if (event->button() != Qt::LeftButton || !pose.valid || pose.tracking) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_dragging = true;
    m_dragStart = event->position();
    // Start and present angles begin equal, so a click without movement emits nothing on release.
    m_startYaw = m_dragYaw = pose.yaw;
    m_startPitch = m_dragPitch = pose.pitch;
    event->accept();
}

void CameraViewWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // The scene follows the mouse: dragged to the right it comes from the left, so the
    // camera turns left (yaw +); dragged down, the camera looks up (pitch -).
    const CameraPose pose = Kelto::Vize::PoseOf(*m_camera, m_track.get(), m_carLongitude);
    // Taken from the present size, so the same movement turns the camera less in a larger picture
    // with a longer focal length.
    const double focal = ViewProjection(pose, width(), height()).Focal();
    const QPointF moved = event->position() - m_dragStart;
    // Measured from the point of the press, so small steps do not add up their rounding. With a
    // focal length of 400, 400 pixels to the right give atan2(400, 400), a turn of 45 degrees.
    m_dragYaw = m_startYaw + std::atan2(moved.x(), focal);
    // From 80 degrees, 400 pixels upwards at that focal length would give 125, which is held at
    // 89.
    m_dragPitch = std::clamp(m_startPitch - std::atan2(moved.y(), focal), -PitchLimit, PitchLimit);
    update();
}

void CameraViewWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_dragging || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // Takes the release point as the last movement; m_dragging must still be true, or the handler
    // would ignore it.
    mouseMoveEvent(event);
    // Cleared before the signal, so that Pose shows the stored camera again while the receiver
    // accepts or refuses the new aim.
    m_dragging = false;
    const double yaw = m_dragYaw;
    const double pitch = m_dragPitch;
    update();
    // The exact comparison is enough, because an unmoved mouse adds an angle of zero. A drag that
    // comes back to its start makes no edit either.
    if (yaw != m_startYaw || pitch != m_startPitch)
        emit aimDragged(yaw, pitch);
}

} // namespace Vistrel
