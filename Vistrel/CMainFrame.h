#pragma once

#include <QMainWindow>

class CCamTreeView;
class CCamView;
class CRecentFileList;
class CVistrelApp;
class CVistrelDoc;
class QAction;
class QMenu;
class QToolBar;
class QSplitter;
class RecoveryStore;
struct RecoveryRecord;

namespace Vistrel {
class DiskChanges;
class EditCommands;
class PlayLap;
class ShareCommands;
class CameraViewCommands;
class TrackMapCommands;
} // namespace Vistrel

// The main window: the camera tree on the left and the camera form on the right of a
// splitter, the coverage view in a dock under them, the track map in a dock of its
// own, Play Lap's bar in a tool bar under the docks, the menus "&File", "&Edit",
// "&View" and "&Help", the keys, the window title with the modified mark, dropped
// files, and the single-document commands around the one document (the save prompt,
// New, Open, Save, Save As, the recent files, Exit). The window's size and place, the
// splitter and the docks are kept in the profile (section "Window") from one run to
// the next; the first run opens at about 70% of the screen.
class CMainFrame : public QMainWindow
{
    Q_OBJECT

public:
    enum class OpenResult {
        Opened,      // the document holds the file's cameras now
        AlreadyOpen, // the path is the document's own: nothing happened
        Cancelled,   // Cancel at the save prompt, or the save it asked for failed
        Refused,     // a field of the form holds no number ("Please enter a number.")
        Failed,      // the document could not open it (the error has been shown)
    };

    CMainFrame(CVistrelApp* app, CVistrelDoc* doc, CRecentFileList& recentFiles, QWidget* parent = nullptr);
    ~CMainFrame() override;

    CCamTreeView* GetTreeView() const { return m_tree; }
    CCamView* GetCamView() const { return m_form; }
    QSplitter* GetSplitter() const { return m_splitter; }
    // Undo and redo, the camera clipboard, the checks and the coverage view.
    Vistrel::EditCommands* GetEditCommands() const { return m_edit; }
    // Comparing the cameras with a file, the camera sheet and printing.
    Vistrel::ShareCommands* GetShareCommands() const { return m_share; }
    // The answers to changes of the document's file by other programs.
    Vistrel::DiskChanges* GetDiskChanges() const { return m_disk; }
    // The recovery file of the unsaved edits.
    RecoveryStore* GetRecoveryStore() const { return m_recovery; }

    // At start-up: offers the recovery files that editors which stopped without saving
    // left behind: "Restore" (a modified document for the file's path), "Compare" (the
    // same, with the Compare dock against the file on disk) or "Discard".
    void OfferRecovery();
    // The track map's dock and its export.
    Vistrel::TrackMapCommands* GetTrackMapCommands() const { return m_map; }
    // Play Lap and the tool bar that holds its bar ("Play Lap", View > &Play Lap, under
    // the docks); its car is shown by the coverage view and the track map.
    Vistrel::PlayLap* GetPlayLap() const { return m_play; }
    QToolBar* PlayLapBar() const { return m_playBar; }
    // The camera view's dock and its export.
    Vistrel::CameraViewCommands* GetCameraViewCommands() const { return m_cameraView; }

    // The commands, as the menus, keys and drops carry them out.
    bool OnFileNew();
    void OnFileOpen();
    // Opens path after the save prompt, unless it is the document's own path.
    OpenResult OpenDocumentFile(const QString& path);
    void OnOpenRecentFile(int index);
    bool OnFileSave();
    bool OnFileSaveAs();
    void OnAppExit();
    void OnNextPane();
    void OnPrevPane();

    // Asks "Save changes to %1?" when the document is modified: true to go on (saved,
    // or not to be saved), false to abandon the command.
    bool SaveModified();
    // Both views afresh from the document, as after New and Open.
    void InitialUpdateViews();

    // Where the Open dialog starts: the document's folder, else the last folder a file
    // was opened from or saved to, else the current folder (empty).
    QString StartFolder() const;
    // The "&View" menu: the tree and the docks shown or hidden.
    QMenu* GetViewMenu() const { return m_viewMenu; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void CreateMenus();
    void CreateViewMenu();
    void CreatePlayLap();
    void SetDefaultGeometry();
    void RestoreLayout();
    void SaveLayout() const;
    // Gives the tree at least the width its labels need.
    void FitTreeWidth();
    void RememberFolder(const QString& path);
    void UpdateTitle();
    void UpdateRecentFileMenu();
    bool DoSave(const QString& path);
    bool Restore(const RecoveryRecord& record);
    // Takes the lock of the camera file at path for the document being opened; when
    // another process holds it, asks whether to open read-only, anyway, or not at all
    // (false). A folder where no lock can be made opens read-only.
    bool LockForOpen(const QString& path);
    void SetDocumentPath(const QString& path);

    CVistrelApp* m_app;
    CVistrelDoc* m_doc;
    CRecentFileList& m_recentFiles;
    QSplitter* m_splitter;
    CCamTreeView* m_tree;
    CCamView* m_form;
    Vistrel::EditCommands* m_edit;
    Vistrel::ShareCommands* m_share;
    Vistrel::DiskChanges* m_disk;
    RecoveryStore* m_recovery;
    Vistrel::TrackMapCommands* m_map;
    Vistrel::PlayLap* m_play = nullptr;
    QToolBar* m_playBar = nullptr;
    Vistrel::CameraViewCommands* m_cameraView;
    QMenu* m_fileMenu = nullptr;
    QMenu* m_viewMenu = nullptr;
    QString m_lastFolder;
    QAction* m_recentSeparator = nullptr;
    QList<QAction*> m_recentActions;
};
