#pragma once

#include "Vize/CamFile.h"
#include "Vize/TrackGeometry.h"

#include <QImage>
#include <QPointF>
#include <QPolygonF>
#include <QWidget>

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

class QPainter;
class QRegion;

namespace Vistrel {

class CameraColours;
class MapSpriteCache;

// The track's plan with its cameras: the surface between the outermost traces, the
// centreline, the start/finish line and an arrow in the direction of travel; every TV1
// and TV2 camera as a marker where its longitude and latitude put it (metres, as the
// camera file's public description has them), in its band's colour and numbered from
// 1 within its group; the stretch each camera is on air for (its switch longitude to
// the next camera's, as the coverage view computes it) along the track in the same
// colour, TV1 beside the left edge and TV2 beside the right; a reversed stretch
// hatched in red, an empty one as a red bar across the track. A fixed camera shows its
// aim and field of vision as a cone, a tracking camera a line to the middle of its
// stretch; the pit-lane camera stands at its X and Y. With more than 400 markers in
// view, the markers have no numbers, a marker that the next camera's falls in the same
// pixel as is left under it, and only the selected cameras show their aims.
//
// North (+y) is up. The wheel zooms about the pointer, dragging the empty plan pans,
// Fit() shows the whole track. A click on a marker asks for that camera to be selected
// (with the keyboard's modifiers); dragging a marker moves it along the track
// (longitude) and across it (latitude), and its release asks for the move. The view
// follows the file camera by camera (CameraInserted, CameraRemoved, CameraChanged) and
// keeps its picture between paints: the plan without cameras for as long as the view's
// place, scale and size stay, and the whole picture, drawn again after a change only
// where the changed cameras' drawing was and is. Markers and cones drawn into an image
// are copied from sprites (drawn once for each look and quarter pixel). With more than
// 1,000 cameras in view, a map laid out anew (another file, track or colours) shows its
// plan at once and its cameras when a worker thread has placed their stretches along
// the track and drawn them; the changes made meanwhile are drawn over them. A moved
// view or an edit draws the map whole at once.
class TrackMapView : public QWidget
{
    Q_OBJECT

public:
    explicit TrackMapView(QWidget* parent = nullptr);
    ~TrackMapView() override;

    // The track's geometry; null draws nothing but the cameras' absence.
    void SetTrack(const Kelto::Vize::CountedPtr<const Kelto::Vize::TrackGeometry>& track);
    const Kelto::Vize::CountedPtr<const Kelto::Vize::TrackGeometry>& GetTrack() const { return m_track; }
    // The cameras; not kept alive by the view.
    void SetCamFile(const Kelto::Vize::CountedPtr<const Kelto::Vize::CamFile>& file);
    // The cameras shown; null when none or when the file is gone.
    Kelto::Vize::CountedPtr<const Kelto::Vize::CamFile> GetCamFile() const { return m_file.lock(); }
    // The colours, shared with the coverage view.
    void SetColours(const std::shared_ptr<CameraColours>& colours);
    // The cameras drawn highlighted, by their index in the file.
    void SetSelection(const std::vector<int>& indexes);
    const std::vector<int>& GetSelection() const { return m_selection; }

    // Play Lap's car at longitude on the centreline, a dot in CarColour(), and the
    // camera on air (by its index in the file) ringed in that colour with a line to the
    // car; NaN and -1 take them off. Only the places of the two are painted again.
    void SetCar(double longitude, int activeIndex);
    // Where the car's dot stands; NaNs while there is none.
    QPointF CarCentre() const;

    // The file changed at index, after the change (see CoverageView).
    void CameraInserted(int index);
    void CameraRemoved(int index);
    void CameraChanged(int index);
    // Everything again from the file.
    void Refresh();

    // Shows the whole track.
    void Fit();
    // Zooms by factor about the point (widget coordinates), which stays where it is.
    void ZoomAt(const QPointF& point, double factor);
    // Pixels per metre.
    double Scale() const { return m_scale; }

    // Geometry in widget coordinates at the current view.
    QPointF WidgetOf(double x, double y) const;
    QPointF PlanOf(const QPointF& point) const;
    // Where the camera's marker stands; NaNs for a camera without one.
    QPointF MarkerCentre(int index) const;
    // The camera whose marker is under the point; -1 for none.
    int CameraAt(const QPointF& point) const;
    // The camera's colour (its band's); invalid for a camera without one.
    QColor CameraColour(int index) const;
    // The marker's label: the camera's number within its group ("4"), "P" for the pit lane.
    QString MarkerLabel(int index) const;
    QString ToolTipFor(int index) const;
    // The longitude and latitude of a plan point (metres) near the longitude near:
    // the nearest point of the centreline within a stretch of the lap around it.
    bool PlaceOf(double x, double y, double near, double& longitude, double& latitude) const;

    // The view drawn into an image of the widget's size, as it shows.
    QImage Render() const;
    // The map, fitted into the rectangle (0, 0, size), drawn by painter (the camera sheet).
    void PaintOn(QPainter& painter, const QSizeF& size) const;
    // Save Render() as PNG, or the view as SVG; the file is replaced only when the
    // whole of it was written; failures throw the library's file exceptions.
    void ExportPng(const std::string& path) const;
#if VISTREL_QT_SVG
    void ExportSvg(const std::string& path) const;
#endif

    // The radius of a marker, pixels.
    static constexpr double MarkerRadius = 7;
    // The radius of Play Lap's car, pixels.
    static constexpr double CarRadius = 5;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // A click on the camera's marker, with the keyboard's modifiers.
    void cameraClicked(int index, Qt::KeyboardModifiers modifiers);
    // A marker dragged and let go: the camera is wanted at longitude and latitude.
    void cameraMoved(int index, double longitude, double latitude);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Entry;
    struct View
    {
        double centreX = 0;
        double centreY = 0;
        double scale = 1; // pixels per metre
        QSizeF size;
        QPointF Widget(double x, double y) const;
        bool operator==(const View& other) const;
    };
    struct Picture;
    // How much of the cameras is drawn, by how many markers are near the view (see
    // DetailFor): in full, every marker with its number and every camera's aim; else
    // the markers without numbers, leaving out those under the next one's pixel, and
    // the aims of the selected cameras alone.
    struct Detail
    {
        bool full = false;
        bool operator==(const Detail& other) const { return full == other.full; }
        bool operator!=(const Detail& other) const { return !(*this == other); }
    };
    static Detail DetailFor(int inView);
    // The box in the plan (metres) round a camera's marker, its tracking aim and its
    // band: what a partial paint's first look at every camera reads, kept beside the
    // entries so that the look reads a few bytes of each.
    struct Reach;
    // What a drawing of the cameras reads: the entries (and their reach, where kept), the
    // dragged camera and where it stands, the selection's colour.
    struct Scene
    {
        const std::vector<Entry>* entries = nullptr;
        const std::vector<Reach>* reach = nullptr; // of the entries, when kept
        int dragged = -1;
        QPointF dragAt; // the dragged marker, metres in the plan
        QColor highlight;
        MapSpriteCache* sprites = nullptr; // the view's own, on its thread alone
    };
    struct Job;
    struct Receiver;

    const std::vector<Entry>& Entries() const
    {
        return m_list;
    }
    std::vector<Entry>& Edit();
    void AwaitCopies();
    void Rebuild();
    void BuildTrack();
    void MakeEntry(int index);
    void MakeEntry(int index, const Kelto::Vize::Camera& camera);
    void UpdateReach(int index);
    void UpdateAllReach();
    void PlaceStretch(int index);
    void Renumber(int from);
    void MarkRenumbered(int index, int group);
    int Previous(int index) const;
    int Next(int index) const;
    int FirstOf(int group) const;
    int LastOf(int group) const;
    struct Placer;
    Placer MakePlacer() const;
    void EnsurePlaced();
    static int NextIn(const std::vector<Entry>& entries, int index);
    static int FirstIn(const std::vector<Entry>& entries, int group);
    View CurrentView() const;
    View FittedView(const QSizeF& size) const;
    void Paint(QPainter& painter, const View& view, bool scaleBar) const;
    void PaintTrack(QPainter& painter, const View& view) const;
    void PaintCameras(QPainter& painter, const View& view, const Detail& detail, const QRegion* within) const;
    // False when cancel was set before the drawing was done. layers: the layers to draw
    // (bits, see Picture); among: the cameras to look at, else all (see NearBounds).
    static bool PaintScene(QPainter& painter, const Scene& scene, const View& view, const Detail& detail,
                           const QRegion* within, const std::atomic<bool>* cancel, int layers,
                           const std::vector<size_t>* among = nullptr);
    // The cameras whose drawing in the layers may reach into bounds (widget pixels), by a
    // first test of a few comparisons each; of among, else of all.
    static std::vector<size_t> NearBounds(const Scene& scene, const View& view, const Detail& detail,
                                          const QRectF& bounds, int layers, const std::vector<size_t>* among);
    // Whether the camera's band is filled as a quadrilateral, not stroked.
    static bool Filled(const Entry& entry);
    // The quadrilateral a filled band covers, widget pixels; false for one of no length.
    static bool QuadOf(const View& view, const Entry& entry, std::array<QPointF, 4>& quad);
    // The picture's layers drawn whole (see Picture), and the four together.
    struct Layers
    {
        std::array<QImage, 4> layers;
        QImage image;
    };
    static bool DrawLayers(const QImage& track, const Scene& scene, const View& view, const Detail& detail,
                           const QFont& font, const std::atomic<bool>* cancel, Layers& layers);
    Scene CurrentScene() const;
    void StartJob(const View& view, const Detail& detail);
    void CancelJob();
    void TakeJob(const std::shared_ptr<Job>& job);
    // The jobs that workers delivered, on the view's thread.
    Q_INVOKABLE void TakeDelivered();
    void PaintOverlay(QPainter& painter, const View& view, bool scaleBar) const;
    QRectF ScaleBarRect() const;
    // The picture.
    void UpdatePicture(const View& view);
    // parts: bits 1 << 0 the band, 1 << 1 the aim, 1 << 2 the marker.
    void MarkDirty(int index, int parts = 7);
    void MarkStretch(int index);
    void Invalidate();
    static QPointF MarkerPoint(const Scene& scene, size_t index, const View& view);
    static bool Covered(const Scene& scene, size_t index, const View& view, const Detail& detail);
    // A change of the camera's marker at index, which may cover or uncover the one before.
    void MarkBefore(int index);
    // wanted: the parts to find (bits as MarkDirty's parts); the others stay empty.
    static void DrawnParts(const Scene& scene, size_t index, const View& view, const Detail& detail,
                           std::array<QRectF, 3>& parts, int wanted = 7);
    int CountInView(const View& view) const;
    static bool InArea(const View& view, const QPointF& at);
    void Counted(const Entry& entry, int sign);
    void PaintCar(QPainter& painter, const View& view) const;
    QRect CarRect(const View& view) const;

    Kelto::Vize::CountedPtr<const Kelto::Vize::TrackGeometry> m_track;
    std::weak_ptr<const Kelto::Vize::CamFile> m_file;
    std::shared_ptr<CameraColours> m_colours;
    std::vector<int> m_selection;
    // The cameras as drawn, read through Entries() and changed through Edit(): a worker
    // thread's drawing starts from a copy of them that it makes itself, and a change
    // waits until no copy is being made.
    std::vector<Entry> m_list;
    bool m_copying = false;     // a worker thread may be copying m_list
    std::vector<Reach> m_reach; // of m_list, index for index
    bool m_built = false;
    // How many markers are near enough to a view to count as in it (CountInView).
    mutable struct
    {
        View view;
        int count = 0;
        bool valid = false;
    } m_inView;
    std::unique_ptr<Picture> m_picture;
    std::unique_ptr<MapSpriteCache> m_sprites;
    // The cameras' picture being drawn in a worker thread, and whether this view still
    // takes its results.
    std::shared_ptr<Job> m_job;
    std::shared_ptr<Receiver> m_receiver;
    std::vector<std::shared_ptr<Job>> m_cancelled; // given up, perhaps still running

    // The track's drawing, metres.
    QPolygonF m_surface;       // the left edge, then the right edge backwards
    qsizetype m_leftCount = 0; // of the left edge's points
    QPolygonF m_centre;
    std::vector<double> m_centreLongitudes; // of m_centre's points
    int m_nearSection = 0;                  // the section of the last camera's point placed
    bool m_placed = false;                  // the entries' stretches placed
    double m_leftOffset = 0;
    double m_rightOffset = 0;
    double m_lap = 0;
    QRectF m_bounds;

    double m_centreX = 0;
    double m_centreY = 0;
    double m_scale = 1;
    bool m_fitted = false;

    // Play Lap's car, metres in the plan (NaNs for none), and the camera on air.
    QPointF m_carAt;
    double m_carLongitude;
    int m_carCamera = -1;

    // The mouse.
    int m_pressed = -1; // the camera pressed, -1 for the plan
    QPointF m_pressAt;
    QPointF m_lastAt;
    bool m_dragging = false;
    bool m_panning = false;
    double m_dragLongitude = 0;
    double m_dragLatitude = 0;
};

} // namespace Vistrel
