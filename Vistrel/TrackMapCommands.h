#pragma once

#include "Vize/TrackGeometry.h"

#include <QObject>
#include <QString>

class CCamTreeView;
class CVistrelDoc;
class QAction;
class QDockWidget;
class QMainWindow;
struct CamChange;

namespace Vistrel {

class MessageLine;

class CoverageView;
class TrackMapView;

// The track map in a dock ("Track Map", View > Track &Map): the plan of the track the
// document's cameras belong to, read from its track file (NAME.trk, loose or in the
// archive, found as the camera file is), with the cameras on it. A line above the map
// says why there is no map (the library's message) or that the cameras' units may not
// be the metres the map takes them for. A click on a marker selects its camera in the
// tree (Ctrl and Shift as in the tree), the tree's selection is highlighted on the map,
// and a dragged marker moves its camera as one step. The dock's tool bar has Fit (key
// F while the map has the focus); "Export Track &Map..." for the File menu saves it as
// PNG or SVG.
class TrackMapCommands : public QObject
{
    Q_OBJECT

public:
    TrackMapCommands(QMainWindow* frame, CVistrelDoc* doc, CCamTreeView* tree, CoverageView* coverage);
    ~TrackMapCommands() override;

    QDockWidget* Dock() const { return m_dock; }
    TrackMapView* GetView() const { return m_view; }
    QAction* ExportAction() const { return m_export; }
    QAction* FitAction() const { return m_fit; }
    // The line above the map: why there is no map, or the units warning; empty for none.
    QString Message() const;

    // After New and Open: the track of the document's path is read again.
    void OnInitialUpdate();
    void OnExport();

private:
    void LoadTrack();
    void UpdateMessage();
    void UpdateMessageAfter(const CamChange& change);
    void OnDocumentChanged(const CamChange& change);
    void OnSelectionChanged();
    void OnCameraClicked(int index, Qt::KeyboardModifiers modifiers);
    void OnCameraMoved(int index, double longitude, double latitude);

    QMainWindow* m_frame;
    CVistrelDoc* m_doc;
    CCamTreeView* m_tree;
    QDockWidget* m_dock;
    TrackMapView* m_view;
    MessageLine* m_message;
    QAction* m_fit;
    QAction* m_export;
    QString m_trackPath; // the document path the track was read for
    QString m_trackError;
    bool m_pastLap = false; // cameras lie past the lap (the units warning), as last worked out
};

} // namespace Vistrel
