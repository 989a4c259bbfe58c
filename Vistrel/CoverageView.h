#pragma once

#include "Vize/CamFile.h"

#include <QImage>
#include <QRectF>
#include <QRegion>
#include <QVector>
#include <QWidget>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Vistrel {

class CameraColours;

// Draws the coverage of the TV1 and TV2 groups along the track's longitude: one row
// per group, each camera a mark at its longitude, and the stretch from its switch
// longitude to the next camera's switch longitude a coloured band. The last camera of
// a group stays on air from its switch longitude to the end of the lap and on from
// the start of the lap to the first camera's switch longitude, so its band runs to
// the end of the scale and has a second piece at the start. A band whose end lies
// before its start (switch longitudes that go backwards) is drawn hatched in red.
//
// The camera file stores no track length, so the scale runs from the smallest to the
// largest finite longitude or switch longitude of the file, with a margin. The
// pit-lane camera has no longitude and is left out. Values that are not finite get
// no mark or band.
//
// A double-click on a group's row, or "Insert Camera Here" of its context menu, asks
// for a new camera of that group at the longitude under the pointer.
//
// The view reads the cameras whenever it is asked for its geometry or renders an
// image. On screen it shows a picture kept between paints: tell it of every change to
// the file, camera by camera (CameraInserted, CameraRemoved, CameraChanged), and it
// redraws only the part of the picture that the change touches; Refresh() redraws it
// all.
class CoverageView : public QWidget
{
    Q_OBJECT

public:
    explicit CoverageView(QWidget* parent = nullptr);
    ~CoverageView() override;

    // The file whose cameras are drawn; an empty handle draws empty rows. The view does
    // not keep the file alive: once nobody else holds it, the view draws empty rows.
    void SetCamFile(const Kelto::Vize::CountedPtr<const Kelto::Vize::CamFile>& file);
    // The camera drawn highlighted, by its index in the file; -1 for none.
    void SetSelectedCamera(int index);
    // The cameras drawn highlighted (each band outlined, each mark in the highlight), by
    // their indexes in the file, and the current one among them (the first when current
    // is not among them).
    void SetSelectedCameras(std::vector<int> indexes, int current);
    // Play Lap's car at longitude, a line across both rows, and the camera on air (by
    // its index in the file) with its bands framed, both in CarColour(); NaN and -1
    // take them off. Drawn over the kept picture, which stays as it is.
    void SetCar(double longitude, int activeIndex);
    // The current selected camera; -1 for none.
    int GetSelectedCamera() const { return m_current; }
    // The selected cameras, in file order.
    const std::vector<int>& GetSelectedCameras() const { return m_selected; }

    // Geometry in widget coordinates at the widget's current size.
    // The row of a group (TV1 or TV2): its label and its track.
    QRectF RowRect(Kelto::Vize::Camera::Type group) const;
    // The camera's mark; an empty rectangle when it has none (the pit-lane camera, a
    // longitude that is not finite, an index out of range).
    QRectF MarkRect(int index) const;
    // The camera's band: none, one piece, or two for the last camera of its group.
    QVector<QRectF> BandRects(int index) const;
    // True when the camera's band runs backwards (the next switch longitude is smaller).
    bool IsBandReversed(int index) const;
    // The colour of the camera's band. A camera keeps its colour while it is in the
    // file: inserting or deleting others does not recolour it. A new camera gets a
    // hue far from its neighbours'.
    QColor BandColour(int index) const;
    // The colours of the cameras, for the track map to share.
    const std::shared_ptr<CameraColours>& Colours() const { return m_colours; }
    // The x coordinate of a longitude; NaN while the file has no finite value.
    double XOfLongitude(double longitude) const;
    // The camera under the point: a mark first (the nearest when marks overlap), then a
    // band; -1 for none.
    int CameraAt(const QPointF& point) const;
    // Where a camera inserted at the point goes: the group of the row under it and the
    // longitude at its x, rounded to a whole metre. False outside the rows' tracks
    // or while the file has no finite longitude to scale by.
    bool InsertPlaceAt(const QPointF& point, Kelto::Vize::Camera::Type& group, double& longitude) const;

    // The tip shown over the camera's mark or band ("TV1 4 of 20", its longitude and
    // switch longitude); empty for a camera without either.
    QString ToolTipFor(int index) const;

    // The view drawn into an image of the given size (the widget's size when empty).
    QImage Render(const QSize& size = QSize()) const;
    // Saves Render() as a PNG file. The file is replaced only when the whole image was
    // written; failures throw the library's file exceptions naming the path.
    void ExportPng(const std::string& path) const;
    // The view drawn by painter into the rectangle (0, 0, size) of its coordinates, with
    // the painter's font and the view's palette (the camera sheet draws it on paper).
    void PaintOn(QPainter& painter, const QSizeF& size) const;

    // Overlapping marks are drawn as one where that gives the same pixels; false draws
    // each mark on its own (tests compare the two pictures).
    void SetMergesMarks(bool merges) { m_mergesMarks = merges; }
    // Bands narrower than three pixels on the same pixels one after another are drawn as
    // one, in the colour they make over one another (as drawing each gives it, to the
    // rounding of a level or two); false draws each band on its own.
    void SetMergesBandRuns(bool merges) { m_mergesBandRuns = merges; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The file changed at index, after the change: a camera was put in there, the
    // camera there was taken out, or its values changed. The picture is redrawn where
    // the camera's mark and band were and are, and where its neighbours' bands changed;
    // all of it when the scale changed.
    void CameraInserted(int index);
    void CameraRemoved(int index);
    void CameraChanged(int index);

public slots:
    // Paints again from the file's current values.
    void Refresh();

signals:
    // The user clicked the mark or band of the camera with this index.
    void cameraClicked(int index);
    // A double-click, or "Insert Camera Here" of the context menu, at a point of a
    // group's row: a camera of group at longitude is wanted.
    void insertRequested(Kelto::Vize::Camera::Type group, double longitude);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Entry;
    struct Layout;
    struct Picture;

    Layout ComputeLayout(const QSizeF& size) const;
    static Entry MakeEntry(const Kelto::Vize::Camera& camera);
    static void PlaceEntry(Layout& layout, int index, int next, int first);
    static void PlaceMarkAndBands(Layout& layout, int index, int next, int first);
    void AssignColours(const Kelto::Vize::CamFile* file, const std::vector<int> (&members)[2],
                       std::vector<Entry>& entries) const;
    void Paint(QPainter& painter, const QSizeF& size) const;
    void PaintLayout(QPainter& painter, const Layout& layout, const QSizeF& size,
                     const std::vector<int>& selected, const QRegion* clip) const;
    // block: the band's pixels (BandBlock).
    static void DrawBand(QPainter& painter, const QRect& block, const QColor& outline, const QColor& fill,
                         const QBrush& hatching);
    // near: only the marks near it, else all.
    static std::vector<QRectF> MarksToDraw(const Layout& layout, const std::vector<int>& selected, bool merge,
                                           const QRect* near);
    QString RowLabel(Kelto::Vize::Camera::Type group, int count) const;

    // Play Lap's car over the picture, and where it is drawn.
    void PaintCar(QPainter& painter, const Layout& layout) const;
    QRegion CarRegion(const Layout& layout) const;

    // The picture kept between paints.
    void Invalidate();
    bool CanUpdatePicture(uint32_t cameras) const;
    void InsertEntry(int index, const Kelto::Vize::Camera& camera);
    void RemoveEntry(int index);
    bool FallsOutsideScale(const Entry& entry) const;
    bool ScaleStaysWithout(const Entry& before) const;
    void ReplaceEntry(int index, bool always);
    void AddLabelDirty(int row, int before, int after);
    void MarkDirty(const QRegion& region);
    QRegion SelectionRegion(int index) const;
    QRegion SelectionChange(const std::vector<int>& before, const std::vector<int>& after) const;
    void UpdatePicture();

    // Not kept alive by the view: a camera file that only the track's cache holds is
    // read again from disk when it is opened again.
    std::weak_ptr<const Kelto::Vize::CamFile> m_file;
    std::vector<int> m_selected; // in order
    int m_current = -1;
    bool m_mergesMarks = true;
    bool m_mergesBandRuns = true;

    // Each camera's colour, shared with the track map.
    std::shared_ptr<CameraColours> m_colours;

    std::unique_ptr<Picture> m_picture;

    double m_carLongitude;
    int m_carCamera = -1;
};

} // namespace Vistrel
