#pragma once

#include "Vize/CamFile.h"
#include "Vize/CameraView.h"
#include "Vize/TrackGeometry.h"

#include <QImage>
#include <QLineF>
#include <QWidget>

#include <memory>
#include <vector>

class QPainter;

namespace Vistrel {

class CameraColours;

// What one camera sees, painted with QPainter from the library's scene (Vize/CameraView.h):
// sky, horizon and ground, then the track's surface, centreline, start/finish line and
// walls, the other cameras as posts in their coverage colours and the car, far to near.
// A caption names the camera and says what is assumed (the field of vision across, a
// tracking camera's zooms not drawn). Without a track, or for a camera without a pose,
// the view says so in the picture.
//
// A fixed camera (not a tracking one) is turned by dragging the picture: the scene
// follows the mouse, the yaw and pitch change live, and aimDragged gives the new aim
// on release.
class CameraViewWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CameraViewWidget(QWidget* parent = nullptr);
    ~CameraViewWidget() override;

    // The track the scene is built from (once for each track); null for none.
    void SetTrack(const Kelto::Vize::CountedPtr<const Kelto::Vize::TrackGeometry>& track);
    const Kelto::Vize::CountedPtr<const Kelto::Vize::TrackGeometry>& GetTrack() const { return m_track; }
    // The file whose track cameras stand as posts, coloured as the coverage view
    // colours them; call CamerasChanged after any change to its cameras.
    void SetCamFile(const Kelto::Vize::CountedPtr<const Kelto::Vize::CamFile>& file);
    Kelto::Vize::CountedPtr<const Kelto::Vize::CamFile> GetCamFile() const { return m_file.lock(); }
    void SetColours(const std::shared_ptr<CameraColours>& colours) { m_colours = colours; }
    void CamerasChanged();

    // The camera looked through (its values as they should be drawn), index its place in
    // the file (its own post is left out; -1: none), name its name for the caption.
    void SetCamera(const Kelto::Vize::CountedPtr<const Kelto::Vize::Camera>& camera, int index,
                   const QString& name);
    const Kelto::Vize::CountedPtr<const Kelto::Vize::Camera>& GetCamera() const { return m_camera; }
    // Where the car is, metres along the lap: a tracking camera aims at it, and every
    // camera shows it where it is in the picture; NaN for no car.
    void SetCarLongitude(double longitude);
    double CarLongitude() const { return m_carLongitude; }

    // The pose the view draws from (the dragged aim while a drag is under way).
    Kelto::Vize::CameraPose Pose() const;
    bool IsDragging() const { return m_dragging; }

    // The current camera's picture at size, with its caption.
    QImage Render(const QSize& size) const;
    // Another camera's picture at size (the car at carLongitude), without a caption.
    QImage RenderCamera(const Kelto::Vize::Camera& camera, int index, double carLongitude,
                        const QSize& size) const;
    // Paints the current camera on painter over rect.
    void PaintOn(QPainter& painter, const QRectF& rect, bool caption) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // A drag of a fixed camera ended: its new yaw and pitch, radians.
    void aimDragged(double yaw, double pitch);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void PlacePosts(int ownIndex) const;
    void Paint(QPainter& painter, const QRectF& rect, const Kelto::Vize::CameraPose& pose, int index,
               const QString& caption) const;
    QString Caption(const Kelto::Vize::CameraPose& pose) const;

    Kelto::Vize::CountedPtr<const Kelto::Vize::TrackGeometry> m_track;
    // Not held: the document's file is let go when it reads the file again.
    std::weak_ptr<const Kelto::Vize::CamFile> m_file;
    std::shared_ptr<CameraColours> m_colours;
    Kelto::Vize::CountedPtr<const Kelto::Vize::Camera> m_camera;
    int m_index = -1;
    QString m_name;
    double m_carLongitude = 0;

    // The scene, its posts for the camera last drawn, and the projected picture, kept
    // from frame to frame.
    mutable Kelto::Vize::CameraScene m_scene;
    mutable Kelto::Vize::CameraScene::Picture m_picture;
    mutable std::vector<QLineF> m_lines; // the centreline's pieces waiting to be drawn
    mutable int m_postsFor = -2;         // the index the posts leave out; -2: to be placed
    std::vector<QColor> m_postColours;   // by index in the file
    std::vector<Kelto::Vize::CameraScene::Post> m_posts;

    bool m_dragging = false;
    QPointF m_dragStart;
    double m_startYaw = 0;
    double m_startPitch = 0;
    double m_dragYaw = 0;
    double m_dragPitch = 0;
};

} // namespace Vistrel
