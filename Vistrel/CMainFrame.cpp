/*
 * Builds the application's main window around one document and runs its file commands. The window
 * holds a camera tree and a scrolled camera form in a splitter, with docks, a play bar and menus
 * around them. New, Open, Restore and closing first pass SaveModified, and those that replace the
 * document then refresh the panes through InitialUpdateViews. Saves from the menu and from the
 * prompt end in DoSave, which checks locks before it writes. SetDocumentPath keeps the document's
 * path, the last folder and the recent files in step after a successful open or save. The layout
 * is read from the profile once the docks and bars exist.
 */
#include "Vistrel/CMainFrame.h"

#include "Vistrel/AppIcon.h"
#include "Vistrel/CCamTreeView.h"
#include "Vistrel/CCamView.h"
#include "Vistrel/CRecentFileList.h"
#include "Vistrel/CVistrelApp.h"
#include "Vistrel/CVistrelDoc.h"
#include "Vistrel/CameraViewCommands.h"
#include "Vistrel/CheckCamerasDialog.h"
#include "Vistrel/CoverageView.h"
#include "Vistrel/DiskChanges.h"
#include "Vistrel/EditCommands.h"
#include "Vistrel/ErrorReport.h"
#include "Vistrel/PlayLap.h"
#include "Vistrel/Profile.h"
#include "Vistrel/RecoveryStore.h"
#include "Vistrel/Resources.h"
#include "Vistrel/ShareCommands.h"
#include "Vistrel/TrackMapCommands.h"
#include "Vistrel/TrackMapView.h"
#include "Vistrel/UserPrompts.h"

#include "Util/LockFile.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QToolBar>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

// The profile's keys for the window's layout.
const QString GeometryKey = QStringLiteral("Window/Geometry");
const QString StateKey = QStringLiteral("Window/State");
const QString SplitterKey = QStringLiteral("Window/Splitter");
const QString TreeVisibleKey = QStringLiteral("Window/TreeVisible");
const QString LastFolderKey = QStringLiteral("Window/LastFolder");

// Brings different spellings of one path to the same text, so that a plain comparison tells
// whether they name the same file: with /t as the current folder, "a/../b.cam" becomes "/t/b.cam".
// Symbolic links are not resolved, so a link and its target count as two files.
QString Normalised(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// With a menu the action appears there. With a null menu it is added to the owner widget itself,
// which is what makes its shortcut work without a menu item. The owner is also the parent and
// deletes the action.
QAction* AddAction(QWidget* owner, QMenu* menu, const QString& objectName, const QString& text,
                   const QKeySequence& key = QKeySequence())
{
    auto* action = new QAction(text, owner);
    action->setObjectName(objectName);
    if (!key.isEmpty())
        action->setShortcut(key);
    if (menu)
        menu->addAction(action);
    else
        owner->addAction(action);
    return action;
}

} // namespace

CMainFrame::CMainFrame(CVistrelApp* app, CVistrelDoc* doc, CRecentFileList& recentFiles, QWidget* parent)
    : QMainWindow(parent)
    , m_app(app)
    , m_doc(doc)
    , m_recentFiles(recentFiles)
    , m_splitter(new QSplitter(Qt::Horizontal, this))
{
    setObjectName(QStringLiteral("mainFrame"));
    setWindowIcon(AppIcon());
    setAcceptDrops(true);

    // The tree is made first: its constructor reads the default camera values before
    // the form exists.
    m_splitter->setObjectName(QStringLiteral("splitter"));
    // Dragging the handle cannot squeeze a pane down to nothing; the tree disappears only by being
    // hidden.
    m_splitter->setChildrenCollapsible(false);
    m_tree = new CCamTreeView(doc, m_splitter);
    // The form scrolls in a window made smaller than it, so the tree keeps its width.
    auto* formArea = new QScrollArea(m_splitter);
    formArea->setObjectName(QStringLiteral("formArea"));
    formArea->setFrameShape(QFrame::NoFrame);
    // The form grows with its area, and scroll bars appear only when the area is smaller than the
    // form's minimum size.
    formArea->setWidgetResizable(true);
    m_form = new CCamView(doc);
    // The form is made without a parent; the scroll area takes ownership of it here.
    formArea->setWidget(m_form);
    // The order fixes the indexes: the tree is 0 and the form's area 1. The stretch factor below
    // and the size lists in SetDefaultGeometry and FitTreeWidth depend on it.
    m_splitter->addWidget(m_tree);
    m_splitter->addWidget(formArea);
    m_splitter->setStretchFactor(1, 1);
    setCentralWidget(m_splitter);
    // The order of these helpers matters: the map and the camera view are handed the coverage view
    // that belongs to m_edit, and CreatePlayLap connects to all three.
    m_edit = new Vistrel::EditCommands(this, doc, m_tree);
    m_share = new Vistrel::ShareCommands(this, doc, m_tree);
    m_disk = new Vistrel::DiskChanges(this, doc);
    m_recovery = new RecoveryStore(doc, RecoveryStore::DefaultFolder(), RecoveryStore::DefaultInterval(),
                                   this);
    connect(m_recovery, &RecoveryStore::writeFailed, this,
            [](const QString& message) { Prompts().ShowMessage(message); });
    m_map = new Vistrel::TrackMapCommands(this, doc, m_tree, m_edit->GetCoverageView());
    m_cameraView = new Vistrel::CameraViewCommands(this, doc, m_form, m_edit->GetCoverageView());
    CreatePlayLap();

    // The menus take actions from the helpers and the play bar, so these must exist by now. The
    // default geometry comes before the stored layout, so that a stored value replaces the default
    // and a missing one leaves it standing.
    CreateMenus();
    SetDefaultGeometry();
    RestoreLayout();

    connect(m_doc, &CVistrelDoc::titleChanged, this, &CMainFrame::UpdateTitle);
    connect(m_doc, &CVistrelDoc::modifiedChanged, this, &QWidget::setWindowModified);
    // A reload from disk replaces the cameras under the panes, so it needs the same refresh as an
    // Open.
    connect(m_doc, &CVistrelDoc::fileReloaded, this, &CMainFrame::InitialUpdateViews);
    // The signals connected above report only later changes, so the title and the modified mark
    // are set once by hand.
    UpdateTitle();
    setWindowModified(m_doc->IsModified());
}

CMainFrame::~CMainFrame()
{
    // A window that was never shown (a failed start) leaves the stored layout alone.
    if (isVisible())
        SaveLayout();
}

void CMainFrame::SetDefaultGeometry()
{
    // About 70% of the screen's free area, at least what the tree, the form and the
    // coverage view need, centred.
    const QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect available = shown ? shown->availableGeometry() : QRect(0, 0, 1024, 768);
    // Integer arithmetic rounds down: the fallback area of 1024 by 768 gives 716 by 537.
    QSize size(available.width() * 7 / 10, available.height() * 7 / 10);
    // Growing comes before bounding, so the screen has the last word: on a width of 1024, a hint
    // of 800 raises 716 to 800, while a hint of 1200 ends at 1024.
    size = size.expandedTo(sizeHint()).boundedTo(available.size());
    resize(size);
    move(available.center() - QPoint(size.width() / 2, size.height() / 2));
    const int treeWidth = m_tree->sizeHint().width();
    // The tree gets the width it asks for and the form the rest, at least one pixel when the
    // tree's hint is wider than the window.
    m_splitter->setSizes({treeWidth, std::max(1, size.width() - treeWidth)});
}

// Each stored value is applied only when the profile has it, so a first start keeps the sizes from
// SetDefaultGeometry. restoreState finds docks and tool bars by their object names: renaming one
// loses its stored place.
void CMainFrame::RestoreLayout()
{
    auto profile = Profile::Open();
    m_lastFolder = profile->value(LastFolderKey).toString();
    if (!profile->value(TreeVisibleKey, true).toBool())
        m_tree->hide();
    if (profile->contains(GeometryKey))
        restoreGeometry(profile->value(GeometryKey).toByteArray());
    if (profile->contains(StateKey))
        restoreState(profile->value(StateKey).toByteArray());
    if (profile->contains(SplitterKey))
        m_splitter->restoreState(profile->value(SplitterKey).toByteArray());
}

void CMainFrame::SaveLayout() const
{
    auto profile = Profile::Open();
    profile->setValue(GeometryKey, saveGeometry());
    profile->setValue(StateKey, saveState());
    profile->setValue(SplitterKey, m_splitter->saveState());
    // isHidden tells whether the tree itself was hidden. isVisible would also be false whenever
    // the window around it is not shown, and the tree would then be stored as switched off.
    profile->setValue(TreeVisibleKey, !m_tree->isHidden());
    // An empty folder means none is known yet, and must not overwrite a stored one.
    if (!m_lastFolder.isEmpty())
        profile->setValue(LastFolderKey, m_lastFolder);
    profile->sync();
}

// Widens the tree to its size hint at the form's expense and never narrows it, so a width the user
// dragged wider stays. With 200 needed, sizes of 120 and 680 become 200 and 600, while 250 and 550
// are left alone.
void CMainFrame::FitTreeWidth()
{
    const QList<int> sizes = m_splitter->sizes();
    const int needed = m_tree->sizeHint().width();
    if (sizes.size() != 2 || m_tree->isHidden() || sizes[0] >= needed)
        return;
    const int total = sizes[0] + sizes[1];
    if (total <= needed)
        return; // not laid out yet, or no room: the splitter keeps what it has
    m_splitter->setSizes({needed, std::max(1, total - needed)});
}

void CMainFrame::RememberFolder(const QString& path)
{
    m_lastFolder = QFileInfo(path).absolutePath();
}

// The folder of the document's file comes first, then the last one used. The result is empty when
// neither is known.
QString CMainFrame::StartFolder() const
{
    const QString& path = m_doc->GetPathName();
    if (!path.isEmpty())
        return QFileInfo(path).absolutePath();
    return m_lastFolder;
}

void CMainFrame::CreateMenus()
{
    m_fileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    m_fileMenu->setObjectName(QStringLiteral("menuFile"));
    connect(AddAction(this, m_fileMenu, QStringLiteral("actionNew"), QStringLiteral("&New"),
                      QKeySequence(Qt::CTRL | Qt::Key_N)),
            &QAction::triggered, this, &CMainFrame::OnFileNew);
    connect(AddAction(this, m_fileMenu, QStringLiteral("actionOpen"), QStringLiteral("&Open..."),
                      QKeySequence(Qt::CTRL | Qt::Key_O)),
            &QAction::triggered, this, &CMainFrame::OnFileOpen);
    connect(AddAction(this, m_fileMenu, QStringLiteral("actionSave"), QStringLiteral("&Save"),
                      QKeySequence(Qt::CTRL | Qt::Key_S)),
            &QAction::triggered, this, &CMainFrame::OnFileSave);
    connect(AddAction(this, m_fileMenu, QStringLiteral("actionSaveAs"), QStringLiteral("Save &As...")),
            &QAction::triggered, this, &CMainFrame::OnFileSaveAs);
    m_fileMenu->addAction(m_edit->ExportCoverageAction());
    m_fileMenu->addAction(m_map->ExportAction());
    m_fileMenu->addAction(m_cameraView->ExportAction());
    m_share->AddToFileMenu(m_fileMenu, nullptr);
    m_fileMenu->addSeparator();
    // The recent files are inserted in front of this separator, so it has to exist before
    // UpdateRecentFileMenu runs below. Together with the separator above it frames the list.
    m_recentSeparator = m_fileMenu->addSeparator();
    connect(AddAction(this, m_fileMenu, QStringLiteral("actionExit"), QStringLiteral("E&xit")),
            &QAction::triggered, this, &CMainFrame::OnAppExit);
    UpdateRecentFileMenu();

    m_edit->AddEditMenu(menuBar(), nullptr);
    CreateViewMenu();

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("menuHelp"));
    connect(AddAction(this, help, QStringLiteral("actionAbout"), QStringLiteral("&About Vistrel...")),
            &QAction::triggered, this, [this] { m_app->OnAppAbout(); });

    // Keys without a menu item: the keyboard focus between the two panes.
    connect(AddAction(this, nullptr, QStringLiteral("actionNextPane"), QStringLiteral("Next Pane"),
                      QKeySequence(Qt::Key_F6)),
            &QAction::triggered, this, &CMainFrame::OnNextPane);
    connect(AddAction(this, nullptr, QStringLiteral("actionPrevPane"), QStringLiteral("Previous Pane"),
                      QKeySequence(Qt::SHIFT | Qt::Key_F6)),
            &QAction::triggered, this, &CMainFrame::OnPrevPane);
}

void CMainFrame::CreateViewMenu()
{
    m_viewMenu = menuBar()->addMenu(QStringLiteral("&View"));
    m_viewMenu->setObjectName(QStringLiteral("menuView"));

    auto* tree = new QAction(QStringLiteral("Camera &Tree"), this);
    tree->setObjectName(QStringLiteral("actionViewTree"));
    tree->setCheckable(true);
    tree->setChecked(true);
    // Docks and tool bars bring a toggle action that follows their visibility by itself. The tree
    // is a plain splitter pane, so it needs this connection for one direction and the event filter
    // for the other.
    connect(tree, &QAction::toggled, m_tree, &QWidget::setVisible);
    m_tree->installEventFilter(this);
    m_viewMenu->addAction(tree);

    QAction* coverage = m_edit->CoverageDock()->toggleViewAction();
    coverage->setObjectName(QStringLiteral("actionViewCoverage"));
    // The action's text would otherwise be the dock's window title; setting it here adds the
    // access key.
    coverage->setText(QStringLiteral("&Coverage"));
    m_viewMenu->addAction(coverage);

    QAction* map = m_map->Dock()->toggleViewAction();
    map->setObjectName(QStringLiteral("actionViewTrackMap"));
    map->setText(QStringLiteral("Track &Map"));
    m_viewMenu->addAction(map);

    QAction* view = m_cameraView->Dock()->toggleViewAction();
    view->setObjectName(QStringLiteral("actionViewCameraView"));
    view->setText(QStringLiteral("Camera &View"));
    m_viewMenu->addAction(view);

    QAction* play = m_playBar->toggleViewAction();
    play->setObjectName(QStringLiteral("actionViewPlayLap"));
    play->setText(QStringLiteral("&Play Lap"));
    m_viewMenu->addAction(play);

    m_viewMenu->addAction(m_edit->ChecksViewAction());
}

// Needs m_edit, m_map and m_cameraView to exist, and must run before CreateViewMenu, which asks
// m_playBar for its toggle action. After that, carMoved is the one signal that moves the car in
// the coverage view, the track map and the camera view.
void CMainFrame::CreatePlayLap()
{
    m_play = new Vistrel::PlayLap(m_doc, this);
    // A tool bar across the window under the docks: the bar's slider keeps its width.
    m_playBar = new QToolBar(QStringLiteral("Play Lap"), this);
    m_playBar->setObjectName(QStringLiteral("playLapToolBar"));
    m_playBar->setAllowedAreas(Qt::TopToolBarArea | Qt::BottomToolBarArea);
    m_playBar->addWidget(m_play->Bar());
    addToolBar(Qt::BottomToolBarArea, m_playBar);
    // Hidden by default; the stored window state can show it again in RestoreLayout.
    m_playBar->hide();
    // Closed: the car stops and leaves the lap.
    connect(m_playBar, &QToolBar::visibilityChanged, m_play, [this](bool visible) {
        // The signal also reports false when the bar disappears along with its window. isHidden is
        // true only when the bar itself was hidden, so the lap is not stopped in the first case.
        if (!visible && m_playBar->isHidden())
            m_play->Stop();
    });
    connect(m_play, &Vistrel::PlayLap::carMoved, m_edit->GetCoverageView(), &Vistrel::CoverageView::SetCar);
    connect(m_play, &Vistrel::PlayLap::carMoved, m_map->GetView(), &Vistrel::TrackMapView::SetCar);
    // The camera view shows the camera on air while the car is on the lap, and the
    // form's camera again once it has left it.
    connect(m_play, &Vistrel::PlayLap::carMoved, m_cameraView, [this](double longitude, int active) {
        // A longitude that is not a number means that the car is off the lap. It has to be tested
        // with isnan, since NaN compares unequal even to itself.
        if (std::isnan(longitude))
            m_cameraView->EndBroadcast();
        else
            m_cameraView->ShowBroadcast(active, longitude);
    });
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    // The tree's menu item follows the tree, however it was shown or hidden.
    if (watched == m_tree && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
        if (QAction* tree = findChild<QAction*>(QStringLiteral("actionViewTree"))) {
            // Without the blocker, setChecked would emit toggled, which calls setVisible on the
            // tree in the middle of its own show or hide event.
            const QSignalBlocker blocker(tree);
            // When the whole window is hidden the tree gets a Hide event too, but isHidden stays
            // false and the item keeps its check mark.
            tree->setChecked(!m_tree->isHidden());
        }
    }
    // The event is only observed: it goes on to the base class, and the tree still receives it.
    return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::UpdateTitle()
{
    // "[*]" is where Qt puts the modified mark; a title that holds those characters
    // itself has them doubled so that they show as they are.
    QString title = m_doc->GetTitle();
    // This has to precede the appending below, or the real placeholder would be doubled as well. A
    // title "a[*]b" becomes "a[*][*]b" and shows as "a[*]b".
    title.replace(QLatin1String("[*]"), QLatin1String("[*][*]"));
    if (m_doc->IsReadOnly())
        title += QStringLiteral(" (read-only)");
    setWindowTitle(title + QStringLiteral("[*] - ") + Resources::AppTitle);
}

// Rebuilds the whole list rather than patching it, because each action carries its index into the
// recent files. Call it after every change to that list, or an item would open the wrong file.
void CMainFrame::UpdateRecentFileMenu()
{
    // Deleting an action also takes it out of the menu, so no separate removal is needed.
    qDeleteAll(m_recentActions);
    m_recentActions.clear();
    const QStringList& files = m_recentFiles.Files();
    if (files.isEmpty()) {
        auto* placeholder = new QAction(QStringLiteral("Recent File"), this);
        placeholder->setObjectName(QStringLiteral("actionRecentFile"));
        placeholder->setEnabled(false);
        m_fileMenu->insertAction(m_recentSeparator, placeholder);
        m_recentActions.append(placeholder);
    }
    for (int i = 0; i < files.size(); ++i) {
        QString shown = QDir::toNativeSeparators(files.at(i));
        // A single ampersand would be taken as an access key. The second file, /t/R&D.cam, is
        // given the text "&2 /t/R&&D.cam": the digit is the access key and the path shows as it
        // is.
        shown.replace(QLatin1Char('&'), QLatin1String("&&"));
        // The number is filled in first and the path last, so a "%1" inside a file name is not
        // taken for a placeholder.
        auto* action = new QAction(QStringLiteral("&%1 %2").arg(i + 1).arg(shown), this);
        action->setObjectName(QStringLiteral("actionRecentFile%1").arg(i + 1));
        connect(action, &QAction::triggered, this, [this, i] { OnOpenRecentFile(i); });
        m_fileMenu->insertAction(m_recentSeparator, action);
        m_recentActions.append(action);
    }
}

// True means that the caller may go on and replace or close the document. A Yes answer passes on
// the result of the save, so cancelling the file dialog or a failed write stops the caller just as
// Cancel does. An unmodified document asks nothing.
bool CMainFrame::SaveModified()
{
    if (!m_doc->IsModified())
        return true;
    const QString& path = m_doc->GetPathName();
    const QString name = path.isEmpty() ? m_doc->GetTitle() : QFileInfo(path).fileName();
    switch (Prompts().AskYesNoCancel(Resources::SaveChangesPrompt.arg(name))) {
    case IUserPrompts::Answer::Yes:
        return OnFileSave();
    case IUserPrompts::Answer::No:
        return true;
    case IUserPrompts::Answer::Cancel:
        break;
    }
    return false;
}

// Brings every pane in line with the document after New, Open, a restore or a reload. The form is
// updated before SetReadOnly because its first update attaches the controls, and the tree is
// updated before FitTreeWidth reads its size hint.
void CMainFrame::InitialUpdateViews()
{
    m_tree->OnInitialUpdate();
    m_form->OnInitialUpdate();
    m_form->SetReadOnly(m_doc->IsReadOnly());
    m_edit->OnInitialUpdate();
    FitTreeWidth();
    m_share->OnInitialUpdate();
    m_map->OnInitialUpdate();
    m_cameraView->OnInitialUpdate();
    m_play->OnInitialUpdate();
    UpdateTitle();
}

bool CMainFrame::OnFileNew()
{
    if (!SaveModified())
        return false;
    if (!m_doc->OnNewDocument())
        return false;
    InitialUpdateViews();
    return true;
}

void CMainFrame::OnFileOpen()
{
    const QString path = Prompts().GetOpenFileName(StartFolder());
    if (!path.isEmpty())
        OpenDocumentFile(path);
}

// Runs the checks that can stop an Open before the document is touched, and tells the outcomes
// apart: only Failed makes OnOpenRecentFile drop its entry.
CMainFrame::OpenResult CMainFrame::OpenDocumentFile(const QString& path)
{
    const QString& current = m_doc->GetPathName();
    // This comes before the save prompt: asking for the file already open changes nothing and asks
    // nothing.
    if (!current.isEmpty() && Normalised(path) == Normalised(current))
        return OpenResult::AlreadyOpen;
    if (!SaveModified())
        return OpenResult::Cancelled;
    // The form's edits go into their camera first: a field without a number stops
    // the Open before the file is looked at, which says nothing about the file.
    bool committed = true;
    ReportErrors([&] { committed = m_form->CommitCamera(); });
    if (!committed)
        return OpenResult::Refused;
    // A failed Open leaves the modified flag as it was; a successful one clears it.
    bool cancelled = false;
    // The document calls back with the path to be locked before it goes on. The flag records that
    // the user stopped it there, since OnOpenDocument returns false both for that and for a real
    // failure.
    if (!m_doc->OnOpenDocument(path, [&](const QString& cameraPath) {
            cancelled = !LockForOpen(cameraPath);
            return !cancelled;
        }))
        return cancelled ? OpenResult::Cancelled : OpenResult::Failed;
    m_doc->SetModifiedFlag(false);
    SetDocumentPath(m_doc->GetOpenedPath());
    InitialUpdateViews();
    return OpenResult::Opened;
}

// False stops the Open and comes only from the user's choice. Otherwise the document is left with
// a lock of its own, or with none; where it opens read-only, SetLock also gets the reason that
// DoSave shows later. A lock that cannot be made does not stop the Open.
bool CMainFrame::LockForOpen(const QString& path)
{
    const std::string native = QFile::encodeName(path).toStdString();
    const Kelto::Util::LockFile* held = m_doc->GetLock();
    // The lock already held is kept. Trying to take it a second time would run into the document's
    // own lock.
    if (held && held->Path() == Kelto::Util::LockFile::PathFor(native))
        return true; // the document's own file, read again
    auto lock = std::make_unique<Kelto::Util::LockFile>(native);
    Kelto::Util::LockOwner holder;
    std::string error;
    const QString name = QFileInfo(path).fileName();
    switch (lock->TryLock("vistrel", holder, error)) {
    case Kelto::Util::LockFile::Status::Locked:
        m_doc->SetLock(std::move(lock), QString());
        return true;
    case Kelto::Util::LockFile::Status::Failed: {
        const QString reason = QStringLiteral("no lock file can be made beside it (%1)")
                                   .arg(QString::fromStdString(error).trimmed());
        // Passing both values to one arg call replaces them in a single pass, so percent signs in
        // a file name stay as they are.
        Prompts().ShowMessage(QStringLiteral("%1 opens read-only: %2.").arg(name, reason));
        m_doc->SetLock(nullptr, reason);
        return true;
    }
    case Kelto::Util::LockFile::Status::Held:
        break;
    }
    const QString owner = QString::fromStdString(Kelto::Util::LockFile::Describe(holder));
    const QString text = QStringLiteral("%1 is open in %2. Open it read-only, open it anyway (the last save "
                                        "wins), or cancel?")
                             .arg(name, owner);
    // The answer is the index of the button. Anything but 0 or 1, including a box closed without a
    // choice, cancels the Open.
    switch (Prompts().AskChoice(text, {QStringLiteral("Open &Read-Only"), QStringLiteral("Open &Anyway"),
                                       QStringLiteral("Cancel")})) {
    case 0:
        m_doc->SetLock(nullptr, QStringLiteral("it is open in %1").arg(owner));
        return true;
    case 1:
        m_doc->SetLock(nullptr, QString());
        return true;
    default:
        return false;
    }
}

void CMainFrame::OnOpenRecentFile(int index)
{
    const QStringList& files = m_recentFiles.Files();
    // The index was captured when the menu was built, so it is checked against the list as it is
    // now.
    if (index < 0 || index >= files.size())
        return;
    // An Open that was cancelled or refused, or whose file is already open, says nothing against
    // the file, so its entry stays.
    if (OpenDocumentFile(files.at(index)) == OpenResult::Failed) {
        m_recentFiles.Remove(index);
        UpdateRecentFileMenu();
    }
}

// Decides between writing to the known path and asking for a name, which an empty path tells
// DoSave to do. If /t/a.cam was deleted but /t is still there, a loose file is written back to
// /t/a.cam; if /t is gone too, the dialog opens. A file that cannot be written also leads to the
// dialog.
bool CMainFrame::OnFileSave()
{
    const QString& path = m_doc->GetPathName();
    const QFileInfo info(path);
    // A file that another program deleted or moved away is written back where it was.
    if (!path.isEmpty() && !info.exists() && m_doc->IsLooseFile() && info.absoluteDir().exists())
        return DoSave(path);
    if (path.isEmpty() || !info.exists() || !info.isWritable())
        return DoSave(QString());
    return DoSave(path);
}

bool CMainFrame::OnFileSaveAs()
{
    return DoSave(QString());
}

// An empty path asks the user for one. Every check that can refuse comes before OnSaveDocument, so
// on a refusal nothing is written and the document keeps its path and its lock. False covers a
// cancelled dialog, a refusal and a failed write alike.
bool CMainFrame::DoSave(const QString& path)
{
    QString target = path;
    if (target.isEmpty()) {
        QString proposed = m_doc->GetPathName();
        if (proposed.isEmpty()) {
            // A document without a file is offered under its title: with the title Monza and the
            // last folder /t, the proposal is /t/Monza.cam.
            proposed = m_doc->GetTitle() + QStringLiteral(".cam");
            if (!m_lastFolder.isEmpty())
                proposed = QDir(m_lastFolder).filePath(proposed);
        }
        target = Prompts().GetSaveFileName(proposed);
        if (target.isEmpty())
            return false;
    }
    const std::string native = QFile::encodeName(target).toStdString();
    const Kelto::Util::LockFile* held = m_doc->GetLock();
    const bool ownFile = Normalised(target) == Normalised(m_doc->GetPathName());
    // Only the document's own file is refused. Saving a read-only document under another name goes
    // through, and the form is made editable below.
    if (ownFile && m_doc->IsReadOnly()) {
        Prompts().ShowMessage(QStringLiteral("%1 is open read-only: %2. Save As writes the cameras to "
                                             "another file.")
                                  .arg(QFileInfo(target).fileName(), m_doc->ReadOnlyReason()));
        return false;
    }
    // Another editor's file is not saved over; its lock is read, not taken, so that the
    // save's own file calls come first.
    const bool sameLock = held && held->Path() == Kelto::Util::LockFile::PathFor(native);
    Kelto::Util::LockOwner holder;
    // The document's own file is exempt, so that a user who chose to open it anyway can still save
    // it. A lock judged stale does not block the save either.
    if (!ownFile && !sameLock
        && Kelto::Util::LockFile::ReadOwner(Kelto::Util::LockFile::PathFor(native), holder)
        && !Kelto::Util::LockFile::IsStale(holder)) {
        Prompts().ShowMessage(QStringLiteral("%1 is open in %2: it is not saved over.")
                                  .arg(QFileInfo(target).fileName(),
                                       QString::fromStdString(Kelto::Util::LockFile::Describe(holder))));
        return false;
    }
    if (!m_disk->ConfirmSave(target))
        return false;
    if (!m_doc->OnSaveDocument(target))
        return false;
    if (!ownFile && !sameLock) {
        // The document is the new file's now, and edits it.
        auto lock = std::make_unique<Kelto::Util::LockFile>(native);
        std::string error;
        const bool locked = lock->TryLock("vistrel", holder, error) == Kelto::Util::LockFile::Status::Locked;
        // The new lock replaces the one on the former file. When it cannot be had, the save still
        // counts and the document goes on without a lock.
        m_doc->SetLock(locked ? std::move(lock) : nullptr, QString());
        m_form->SetReadOnly(false);
    }
    // Reached only after a successful write, so a failed Save As leaves the document under its
    // former name.
    SetDocumentPath(target);
    return true;
}

void CMainFrame::SetDocumentPath(const QString& path)
{
    // The path is normalised once and then read back from the document, so the folder and the
    // recent files use the same spelling as the document.
    m_doc->SetPathName(Normalised(path));
    RememberFolder(m_doc->GetPathName());
    m_recentFiles.Add(m_doc->GetPathName());
    UpdateRecentFileMenu();
}

// Goes through the copies one at a time. A copy is deleted only when the user discards it or after
// its cameras are in the document, so a restore that is cancelled or fails leaves it for later.
void CMainFrame::OfferRecovery()
{
    for (const RecoveryRecord& record : RecoveryStore::FindOrphans(m_recovery->Folder())) {
        const QString name = record.path.isEmpty() ? record.title : QDir::toNativeSeparators(record.path);
        const QString text =
            QStringLiteral("Vistrel stopped before the changes to %1 were saved; a copy of them was kept at "
                           "%2. Restore them, compare them with the file on disk, or discard them?")
                .arg(name, record.written.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        const int choice = Prompts().AskChoice(
            text, {QStringLiteral("&Restore"), QStringLiteral("&Compare"), QStringLiteral("&Discard")});
        if (choice == 2) {
            QFile::remove(record.file);
        } else if (choice == 0 || choice == 1) {
            // With several copies, the second restore meets the first one's cameras in the
            // document, and the SaveModified call in Restore is what offers to save them.
            if (!Restore(record))
                continue;
            QFile::remove(record.file);
            // The old copy is gone by now, so the store is told to write at once instead of
            // waiting for its next interval.
            m_recovery->WriteNow();
            if (choice == 1)
                m_share->OnCompareWithSaved();
        }
        // Closed without a choice: the copy waits for the next start.
    }
}

bool CMainFrame::Restore(const RecoveryRecord& record)
{
    if (!SaveModified())
        return false;
    bool committed = true;
    ReportErrors([&] { committed = m_form->CommitCamera(); });
    if (!committed)
        return false;
    // The file the edits belong to is opened as Open does (its archive, its watch), when
    // it is still there; the recovered cameras then take the place of its own.
    bool opened = false;
    // Either the path itself or the file it was opened from has to be there; a record without a
    // path goes straight to a new document.
    if (!record.path.isEmpty()
        && (QFileInfo::exists(record.path)
            || (!record.openedFrom.isEmpty() && QFileInfo::exists(record.openedFrom))))
        opened = m_doc->OnOpenDocument(record.path);
    // If the file is gone or does not open, an empty document takes its place, so the cameras can
    // still be recovered.
    if (!opened && !m_doc->OnNewDocument())
        return false;
    if (!m_doc->OnRestoreDocument(record.cameras)) {
        // The open or new document above has already replaced the old one, so the panes must be
        // refreshed even though the restore failed.
        InitialUpdateViews();
        return false;
    }
    if (!record.path.isEmpty())
        SetDocumentPath(record.path);
    else
        m_doc->SetTitle(record.title);
    // SetModifiedFlag(false) is not called here as it is after an Open, because the recovered
    // cameras differ from what is on disk.
    InitialUpdateViews();
    return true;
}

void CMainFrame::OnAppExit()
{
    // Goes through closeEvent, so Exit asks the same question as the window's close button.
    close();
}

void CMainFrame::OnNextPane()
{
    // The focus may sit on a child of the tree, hence the second test. From anywhere else, a dock
    // included, the focus goes to the tree.
    if (m_tree->hasFocus() || m_tree->isAncestorOf(focusWidget()))
        m_form->FocusForm();
    else
        m_tree->setFocus(Qt::OtherFocusReason);
}

void CMainFrame::OnPrevPane()
{
    // Two panes: the previous one is the next one.
    OnNextPane();
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (!SaveModified()) {
        // An ignored close event keeps the window open.
        event->ignore();
        return;
    }
    // Saved, or not to be saved: nothing is left to recover.
    m_recovery->Discard();
    // Closing the window does not hide the play bar itself, so the handler in CreatePlayLap would
    // not stop the car.
    m_play->Stop();
    event->accept();
}

// One local file among the URLs is enough. If the drag is not accepted here, Qt sends no drop.
void CMainFrame::dragEnterEvent(QDragEnterEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    for (const QUrl& url : urls) {
        if (url.isLocalFile()) {
            event->acceptProposedAction();
            return;
        }
    }
}

void CMainFrame::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    event->acceptProposedAction();
    activateWindow();
    // The files are opened one after another in the single document, each with its own save
    // prompt, so the last one that opens is the one that stays. URLs that are not local files are
    // skipped.
    for (const QUrl& url : urls) {
        if (url.isLocalFile())
            OpenDocumentFile(url.toLocalFile());
    }
}
