#include "Vistrel/TrackMapCommands.h"

#include "Vistrel/CCamTreeView.h"
#include "Vistrel/CCamView.h"
#include "Vistrel/CVistrelDoc.h"
#include "Vistrel/CameraBands.h"
#include "Vistrel/CoverageView.h"
#include "Vistrel/DocumentTrack.h"
#include "Vistrel/ErrorReport.h"
#include "Vistrel/MessageLine.h"
#include "Vistrel/Numbers.h"
#include "Vistrel/Resources.h"
#include "Vistrel/TrackMapView.h"
#include "Vistrel/UserPrompts.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QFile>
#include <QMainWindow>
#include <QMouseEvent>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>

using Kelto::Vize::Camera;
using Kelto::Vize::CamFile;
using Kelto::Vize::CountedPtr;
using Kelto::Vize::TrackGeometry;

namespace Vistrel {

namespace {

const QString NoTrackFolder = QStringLiteral(
    "No track map: the cameras do not belong to a track folder yet.");

// The form's pending edits go into its camera first; false when a field holds no number.
bool CommitForm()
{
    // Starts as false, so a commit that ends in an exception counts as a refusal; without a form
    // the lambda gives true and the command goes on.
    bool committed = false;
    ReportErrors([&] { committed = !g_pCamView || g_pCamView->CommitCamera(); });
    return committed;
}

} // namespace

TrackMapCommands::TrackMapCommands(QMainWindow* frame, CVistrelDoc* doc, CCamTreeView* tree,
                                   CoverageView* coverage)
    : QObject(frame)
    , m_frame(frame)
    , m_doc(doc)
    , m_tree(tree)
    , m_dock(new QDockWidget(QStringLiteral("Track Map"), frame))
    , m_view(new TrackMapView)
    , m_message(new MessageLine(QStringLiteral("trackMapMessage")))
{
    setObjectName(QStringLiteral("trackMapCommands"));
    if (coverage)
        m_view->SetColours(coverage->Colours());

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("trackMapPanel"));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* bar = new QToolBar(content);
    bar->setObjectName(QStringLiteral("trackMapToolBar"));
    bar->setIconSize(QSize(16, 16));
    m_fit = new QAction(QStringLiteral("&Fit"), content);
    m_fit->setObjectName(QStringLiteral("actionFitTrackMap"));
    m_fit->setShortcut(QKeySequence(Qt::Key_F));
    m_fit->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    m_fit->setToolTip(QStringLiteral("Fit: show the whole track (F)"));
    content->addAction(m_fit);
    bar->addAction(m_fit);
    connect(m_fit, &QAction::triggered, m_view, &TrackMapView::Fit);
    layout->addWidget(bar);
    layout->addWidget(m_message);
    layout->addWidget(m_view, 1);

    m_dock->setObjectName(QStringLiteral("trackMapDock"));
    m_dock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable
                        | QDockWidget::DockWidgetClosable);
    m_dock->setWidget(content);
    m_frame->addDockWidget(Qt::RightDockWidgetArea, m_dock);
    m_dock->hide();
    // Read when first shown: a hidden map costs an Open nothing.
    connect(m_dock, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        if (visible && m_trackPath.isNull())
            LoadTrack();
    });

    m_export = new QAction(QStringLiteral("Export Track &Map..."), this);
    m_export->setObjectName(QStringLiteral("actionExportTrackMap"));
    connect(m_export, &QAction::triggered, this, &TrackMapCommands::OnExport);

    connect(m_view, &TrackMapView::cameraClicked, this, &TrackMapCommands::OnCameraClicked);
    connect(m_view, &TrackMapView::cameraMoved, this, &TrackMapCommands::OnCameraMoved);
    connect(m_doc, &CVistrelDoc::changed, this, &TrackMapCommands::OnDocumentChanged);
    connect(m_doc, &CVistrelDoc::titleChanged, this, [this] {
        // Saved elsewhere: another folder, another track. The map showing another
        // camera file than the document's is an Open under way, whose views' initial
        // update follows and reads the track: it is not read twice.
        if (m_view->GetCamFile() == m_doc->GetCamFile() && SavedIntoAnotherFolder(*m_doc, m_trackPath))
            OnInitialUpdate();
    });
    connect(m_tree, &QTreeWidget::itemSelectionChanged, this, &TrackMapCommands::OnSelectionChanged);
}

TrackMapCommands::~TrackMapCommands() = default;

QString TrackMapCommands::Message() const
{
    return m_message->Said();
}

void TrackMapCommands::OnInitialUpdate()
{
    m_view->SetCamFile(m_doc->GetCamFile());
    m_trackPath = QString(); // null: to be read
    m_trackError.clear();
    const bool shown = m_dock->isVisible();
    if (shown)
        LoadTrack(); // and says what it found
    else
        m_view->SetTrack(nullptr);
    OnSelectionChanged();
    if (!shown)
        UpdateMessage();
}

void TrackMapCommands::LoadTrack()
{
    m_trackPath = TrackReadFor(*m_doc);
    m_view->SetTrack(ReadDocumentTrack(*m_doc, NoTrackFolder, m_trackError));
    m_view->SetCamFile(m_doc->GetCamFile());
    UpdateMessage();
}

void TrackMapCommands::UpdateMessage()
{
    const CountedPtr<const TrackGeometry>& track = m_view->GetTrack();
    const CountedPtr<CamFile> file = m_doc->GetCamFile();
    m_pastLap = track && file && Kelto::Vize::CamerasPastLapLength(*file, *track);
    QString text = m_trackError;
    if (text.isEmpty() && m_pastLap)
        text = QString::fromUtf8(Kelto::Vize::CameraUnitsWarning);
    m_message->Say(text);
}

// After one camera's change: a camera put or moved past the lap brings the warning at
// once; a change can take the warning away only while it shows, and then every camera
// is looked at again (with thousands of cameras, a look at all of them costs more than
// the rest of the map's part of an edit).
void TrackMapCommands::UpdateMessageAfter(const CamChange& change)
{
    const CountedPtr<const TrackGeometry>& track = m_view->GetTrack();
    const CountedPtr<CamFile> file = m_doc->GetCamFile();
    if (m_pastLap || !track || !file || change.index < 0 || uint32_t(change.index) > file->GetCameraCount())
        return UpdateMessage();
    switch (change.kind) {
    case CamChange::Kind::CameraChanged:
    case CamChange::Kind::CameraInserted:
        if (uint32_t(change.index) < file->GetCameraCount()
            && Kelto::Vize::CameraPastLapLength(*file->GetCamera(uint32_t(change.index)), *track))
            UpdateMessage();
        break;
    case CamChange::Kind::CameraDeleted:
    case CamChange::Kind::CamerasSelected:
        break;
    }
}

void TrackMapCommands::OnDocumentChanged(const CamChange& change)
{
    if (!m_dock->isVisible()) {
        m_view->Refresh(); // laid out again once shown
        return;
    }
    switch (change.kind) {
    case CamChange::Kind::CameraChanged:
        if (change.index >= 0)
            m_view->CameraChanged(change.index);
        break;
    case CamChange::Kind::CameraInserted:
        m_view->CameraInserted(change.index);
        break;
    case CamChange::Kind::CameraDeleted:
        m_view->CameraRemoved(change.index);
        break;
    case CamChange::Kind::CamerasSelected:
        break;
    }
    // The view moves its selection with the cameras after the change; the tree may have
    // selected anew before the view heard of the change (it selects the camera an
    // Insert After put in), and its selection is the one to show.
    if (change.kind == CamChange::Kind::CameraInserted || change.kind == CamChange::Kind::CameraDeleted)
        m_view->SetSelection(m_tree->SelectedIndexes());
    UpdateMessageAfter(change);
}

void TrackMapCommands::OnSelectionChanged()
{
    m_view->SetSelection(m_tree->SelectedIndexes());
}

// A click on a marker is a click on the camera's item in the tree, with the same keys:
// the tree selects as it always does (the form commits first, Ctrl and Shift add).
void TrackMapCommands::OnCameraClicked(int index, Qt::KeyboardModifiers modifiers)
{
    QTreeWidgetItem* item = m_tree->CameraItem(index);
    if (!item)
        return;
    // Scrolling comes first: it opens closed parents and brings the row into the viewport, and the
    // rectangle taken next must say where the row ends up.
    m_tree->scrollToItem(item);
    const QRect rect = m_tree->visualItemRect(item);
    // With no row on screen to click, the item is selected directly, and the modifiers have no
    // effect.
    if (m_tree->isHidden() || rect.isEmpty()) {
        m_tree->SelectItem(item);
        return;
    }
    QWidget* viewport = m_tree->viewport();
    const QPointF at = rect.center();
    const QPointF global = viewport->mapToGlobal(at);
    // sendEvent delivers at once, so both events can live on the stack. The release reports no
    // buttons held, as a real one does.
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, modifiers);
    QApplication::sendEvent(viewport, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, modifiers);
    QApplication::sendEvent(viewport, &release);
}

void TrackMapCommands::OnCameraMoved(int index, double longitude, double latitude)
{
    // Painted again whatever happens below, so a refused move shows the marker back at its stored
    // place.
    m_view->update();
    // As every command: the form's typing first, and a field without a number stops it.
    if (!CommitForm())
        return;
    // Fetched after the commit, so that index is tested against the camera count as the commit
    // leaves it.
    const CountedPtr<CamFile> file = m_doc->GetCamFile();
    if (!file || index < 0 || uint32_t(index) >= file->GetCameraCount())
        return;
    const CountedPtr<Camera> camera = file->GetCamera(uint32_t(index));
    if (!camera->HasTrackPosition())
        return;
    // Finiteness is tested after the narrowing to float, since floats are what the camera is
    // given.
    const float newLongitude = ToFloat(longitude);
    const float newLatitude = ToFloat(latitude);
    if (!std::isfinite(newLongitude) || !std::isfinite(newLatitude))
        return;
    // The switch longitude stays where it was, as the form keeps it when only the
    // longitude changes.
    const double switchLongitude = SwitchLongitudeOf(*camera);
    // The edit goes into a clone, and the document gets both. The offset makes up for the move: a
    // camera at 100 m with offset -20 switches at 80; moved to 130, it gets 80 - 130 = -50 and
    // still switches at 80.
    const CountedPtr<Camera> state = camera->Clone();
    state->SetTrackPosition(newLongitude, newLatitude, camera->GetAltitude(), switchLongitude - newLongitude);
    ReportErrors([&] { m_doc->ChangeCamera(camera, *state, QStringLiteral("Move Camera")); });
}

void TrackMapCommands::OnExport()
{
    if (!CommitForm())
        return;
    if (!m_dock->isVisible())
        m_dock->show();
    if (m_trackPath.isNull())
        LoadTrack();
    const QString proposed = ProposedExportName(*m_doc, QStringLiteral("-map.png"));
    const QString target = Prompts().GetTrackMapFileName(proposed);
    if (target.isEmpty())
        return;
    const std::string name = QFile::encodeName(target).toStdString();
    if (target.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) {
#if VISTREL_QT_SVG
        ReportErrors([&] { m_view->ExportSvg(name); });
#else
        Prompts().ShowMessage(Resources::NoSvgExport);
#endif
    } else
        ReportErrors([&] { m_view->ExportPng(name); });
}

} // namespace Vistrel
