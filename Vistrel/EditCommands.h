#pragma once

#include "Vize/Camera.h"

#include <QObject>
#include <QPointer>

#include <vector>

class CCamTreeView;
class CVistrelDoc;
class QAction;
class QDockWidget;
class QMainWindow;
class QMenu;
class QMenuBar;
class QTreeWidgetItem;
struct CamChange;

namespace Vistrel {

class CheckCamerasDialog;
class CoverageView;

// The main window's commands beyond the file commands, and the views that go with
// them: the "&Edit" menu with "&Undo" and "&Redo" of the document's steps, "&Copy
// Camera", "Paste &After" and "Paste &Values" through the system clipboard, "&Insert
// After", "&Delete Camera" and "Select &All" as the tree has them, "Shi&ft Cameras..." and
// "Se&t Value..." on the selected cameras, and "C&heck Cameras..."; the commands on the
// selection name its count ("&Copy 5 Cameras", "&Delete 5 Cameras");
// "Export Coverage &Image..." for the File menu; the coverage view in a dock under the
// panes, whose "Insert Camera Here" (and double-click) inserts a camera. Every command first commits the
// form, so that it works on the values the form shows, and a field that holds no number stops it.
class EditCommands : public QObject
{
    Q_OBJECT

public:
    EditCommands(QMainWindow* frame, CVistrelDoc* doc, CCamTreeView* tree);
    ~EditCommands() override;

    // The "&Edit" menu, added to the menu bar before the action before (at the end when null).
    QMenu* AddEditMenu(QMenuBar* menuBar, QAction* before);
    QAction* ExportCoverageAction() const { return m_exportCoverage; }

    // After New and Open: the views take the document's new file.
    void OnInitialUpdate();

    void OnUndo();
    void OnRedo();
    void OnCopyCamera();
    void OnPasteAfter();
    void OnPasteValues();
    // Selects every camera of the selected camera's group (or of the selected root).
    void OnSelectAll();
    void OnCheckCameras();
    void OnExportCoverage();
    void OnShiftCameras();
    void OnSetValue();
    // Inserts a camera of group type at longitude, where the group's longitudes stay
    // in order, with the template's other values; selects it.
    void InsertCameraAt(Kelto::Vize::Camera::Type type, double longitude);

    CoverageView* GetCoverageView() const { return m_coverage; }
    QDockWidget* CoverageDock() const { return m_coverageDock; }
    // "Camera &Checks" for the View menu: checked while the checks' window is shown;
    // checking it checks the cameras and shows the window, unchecking hides it.
    QAction* ChecksViewAction() const { return m_viewChecks; }
    // The Check Cameras dialog once it was opened; null before.
    CheckCamerasDialog* GetCheckDialog() const;

private:
    void OnDocumentChanged(const CamChange& change);
    void OnSelectionChanged();
    void SelectCamera(int index);
    void UpdateActions();
    void ShowSelectionInCoverage();
    // The file indexes of the cameras of the selection's group; empty for the template.
    // firstOnly: no more than the first (whether the group has a camera at all).
    std::vector<int> GroupOfSelection(bool firstOnly = false) const;
    // The camera of a tree item: a camera of the file, the template camera, or none.
    Kelto::Vize::CountedPtr<Kelto::Vize::Camera> CameraOf(const QTreeWidgetItem* item) const;
    // The selected cameras of the file, in file order.
    std::vector<uint32_t> SelectedCameras() const;
    // Where "Paste After" on item puts a camera: its index and type; false when item
    // takes no pasted camera (the pit lane, the template, nothing).
    bool PastePlace(const QTreeWidgetItem* item, uint32_t& index, Kelto::Vize::Camera::Type& type) const;

    QMainWindow* m_frame;
    CVistrelDoc* m_doc;
    CCamTreeView* m_tree;
    CoverageView* m_coverage;
    QDockWidget* m_coverageDock;
    QPointer<CheckCamerasDialog> m_checkDialog;

    QAction* m_undo;
    QAction* m_redo;
    QAction* m_copyCamera;
    QAction* m_pasteAfter;
    QAction* m_pasteValues;
    QAction* m_insertAfter;
    QAction* m_delete;
    QAction* m_selectAll;
    QAction* m_checkCameras;
    QAction* m_shiftCameras;
    QAction* m_setValue;
    QAction* m_exportCoverage;
    QAction* m_viewChecks;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace Vistrel
