#pragma once

#include "Vize/CamFile.h"

#include <QObject>
#include <QString>

class CCamView;
class CVistrelDoc;
class QAction;
class QDockWidget;
class QLabel;
class QMainWindow;
class QSlider;
class QVBoxLayout;
class QWidget;
struct CamChange;

namespace Vistrel {

class MessageLine;

class CameraViewWidget;
class CoverageView;

// The camera view in a dock ("Camera View", View > Camera &View): what the form's camera
// sees, drawn from the track's geometry (NAME.trk, read as the track map reads it and
// only while the dock is shown). The view follows the form while a value is typed and
// after every edit, undo, redo, open and reload. Under a tracking camera's view a slider
// moves the car through the camera's stretch and the camera aims at it. Dragging on a
// fixed camera's view turns it, one step ("Turn Camera") on release. A line above the
// view says why there is no picture (the library's message). "Export Camera &View..."
// for the File menu saves the picture as PNG.
//
// A lap played through the broadcast calls ShowBroadcast for each moment and
// EndBroadcast when it stops; AddBar puts its controls under the view.
class CameraViewCommands : public QObject
{
    Q_OBJECT

public:
    CameraViewCommands(QMainWindow* frame, CVistrelDoc* doc, CCamView* form, CoverageView* coverage);
    ~CameraViewCommands() override;

    QDockWidget* Dock() const { return m_dock; }
    CameraViewWidget* GetView() const { return m_view; }
    QAction* ExportAction() const { return m_export; }
    QSlider* CarSlider() const { return m_slider; }
    // The line above the view: why there is no picture; empty for none.
    QString Message() const;

    // After New, Open and a reload: the track of the document's path is read again.
    void OnInitialUpdate();
    void OnExport();

    // Shows the file's camera at index as the broadcast shows it with the car at
    // carLongitude (a tracking camera aims at the car), until EndBroadcast or another
    // ShowBroadcast; an index of -1 (no camera on air there) shows that, not the form's.
    void ShowBroadcast(int index, double carLongitude);
    // Back to the form's camera.
    void EndBroadcast();
    // Puts bar in a row of its own under the view.
    void AddBar(QWidget* bar);

private:
    void LoadTrack();
    void UpdateMessage();
    void ShowCurrent();
    void OnDocumentChanged(const CamChange& change);
    void OnAimDragged(double yaw, double pitch);
    void OnSliderMoved(int value);
    // The car's longitude at the slider's value for the camera at index (its stretch;
    // the whole lap for a camera without one).
    double CarAt(int index, int value) const;
    QString NameOf(const Kelto::Vize::CountedPtr<const Kelto::Vize::Camera>& camera, int index) const;

    QMainWindow* m_frame;
    CVistrelDoc* m_doc;
    CCamView* m_form;
    QDockWidget* m_dock;
    QVBoxLayout* m_layout;
    CameraViewWidget* m_view;
    MessageLine* m_message;
    QWidget* m_carRow;
    QSlider* m_slider;
    QLabel* m_carText;
    QAction* m_export;
    QString m_trackPath; // the document path the track was read for; null: to be read
    QString m_trackError;
    bool m_broadcasting = false; // a lap played through: the broadcast's camera, not the form's
    int m_broadcast = -1;        // the camera the broadcast shows; -1: none on air
    double m_broadcastCar = 0;
    Kelto::Vize::CountedPtr<const Kelto::Vize::Camera> m_sliderCamera; // the camera the slider was set for
};

} // namespace Vistrel
