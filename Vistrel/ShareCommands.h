#pragma once

#include "Vize/CamFile.h"
#include "Vize/TrackGeometry.h"

#include <QObject>
#include <QString>
#include <QTimer>

class CCamTreeView;
class CVistrelDoc;
class QAction;
class QDockWidget;
class QMainWindow;
class QMenu;
class QPrinter;

namespace Vistrel {

class CompareView;

// A camera file read afresh from disk, with its name for the user.
struct ReadCameras
{
    Kelto::Vize::CountedPtr<const Kelto::Vize::CamFile> file;
    QString name;
};

// The document's camera file as it is on disk now: the loose file at path, or, when
// there is none, the member of that name in the track's archive (a document opened
// from the archive has such a path), read again from the archive. Throws the
// library's exceptions.
ReadCameras ReadCamerasOnDisk(const QString& path);

// The File menu's commands for comparing and sharing cameras, and the dock that goes
// with them:
// - "Compare With &Saved": the document's cameras against its camera file as it is on
//   disk (the loose file, or the member of the track's archive it was opened from);
// - "Compare With &File...": against another camera file picked in a file dialog;
// - "Export Camera S&heet...": the camera sheet as a PDF file;
// - "&Print...": the camera sheet on a printer (disabled when there is none).
// The comparison is shown in the "Compare" dock and follows every change of the
// document; a save makes "Compare With Saved" read the saved file again. Every command
// first commits the form, and a field that holds no number stops it. They only read the
// cameras.
class ShareCommands : public QObject
{
    Q_OBJECT

public:
    ShareCommands(QMainWindow* frame, CVistrelDoc* doc, CCamTreeView* tree);
    ~ShareCommands() override;

    // Adds the commands to the File menu before the action before (at the end when null).
    void AddToFileMenu(QMenu* menu, QAction* before);
    // After New and Open: the comparison goes on with the document's new cameras.
    void OnInitialUpdate();

    void OnCompareWithSaved();
    void OnCompareWithFile();
    void OnExportSheet();
    void OnPrint();

    CompareView* GetCompareView() const { return m_compare; }
    QDockWidget* GetCompareDock() const { return m_compareDock; }

    // The sheet printed on printer, which is set up already.
    void PrintSheet(QPrinter& printer) const;
    // The name for the sheet's heading: the track folder's name, else the document's title.
    QString TrackName() const;
    // The plan of the document's track for the sheet's map; null when it has none or
    // it cannot be read (the sheet is then without the map, as the dock says why).
    Kelto::Vize::CountedPtr<const Kelto::Vize::TrackGeometry> SheetTrack() const;

private:
    enum class Mode { None, Saved, File };

    void CompareWithSaved(bool quiet);
    void ShowDock();
    void SelectCamera(int index);
    void UpdatePrintAction();

    QMainWindow* m_frame;
    CVistrelDoc* m_doc;
    CCamTreeView* m_tree;
    CompareView* m_compare;
    QDockWidget* m_compareDock;
    Mode m_mode = Mode::None;
    QTimer m_reloadTimer;

    QAction* m_compareSaved;
    QAction* m_compareFile;
    QAction* m_exportSheet;
    QAction* m_print;
};

} // namespace Vistrel
