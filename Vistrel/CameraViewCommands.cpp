/*
 * Joins one view widget to two sources of cameras, the form and a broadcast. The slider, the
 * form's signals, document changes and a finished drag lead to ShowCurrent, which picks the
 * camera, its index, the car's longitude and the caption from the present state and hands them to
 * the widget. The track is read late: a null m_trackPath means it is still to be read, and showing
 * the dock or exporting then reads it. Edits go the other way, from the widget's drag signal
 * through the form's commit into CVistrelDoc::ChangeCamera.
 */
#include "Vistrel/CameraViewCommands.h"

#include "Vistrel/CCamTreeView.h"
#include "Vistrel/CCamView.h"
#include "Vistrel/CVistrelDoc.h"
#include "Vistrel/CameraBands.h"
#include "Vistrel/CameraNames.h"
#include "Vistrel/CameraViewWidget.h"
#include "Vistrel/CoverageView.h"
#include "Vistrel/DocumentTrack.h"
#include "Vistrel/ErrorReport.h"
#include "Vistrel/MessageLine.h"
#include "Vistrel/Numbers.h"
#include "Vistrel/UserPrompts.h"

#include "Util/Exception.h"

#include <QAction>
#include <QBuffer>
#include <QDockWidget>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

using Kelto::Vize::Camera;
using Kelto::Vize::CamFile;
using Kelto::Vize::CountedPtr;
using Kelto::Vize::TrackGeometry;

namespace Vistrel {

namespace {

const QString NoTrackFolder = QStringLiteral(
    "No camera view: the cameras do not belong to a track folder yet.");

// The slider's steps over a camera's stretch.
constexpr int SliderSteps = 1000;

// The size of an exported picture when the view is smaller.
const QSize ExportSize(960, 540);

// The form's pending edits go into its camera first; false when a field holds no number.
bool CommitForm(CCamView* form)
{
    // A commit that throws never reaches the assignment, so the result stays false. Without a form
    // nothing is pending, and that counts as committed.
    bool committed = false;
    ReportErrors([&] { committed = !form || form->CommitCamera(); });
    return committed;
}

} // namespace

CameraViewCommands::CameraViewCommands(QMainWindow* frame, CVistrelDoc* doc, CCamView* form,
                                       CoverageView* coverage)
    : QObject(frame)
    , m_frame(frame)
    , m_doc(doc)
    , m_form(form)
    , m_dock(new QDockWidget(QStringLiteral("Camera View"), frame))
    , m_layout(nullptr)
    , m_view(new CameraViewWidget)
    , m_message(new MessageLine(QStringLiteral("cameraViewMessage")))
    , m_carRow(new QWidget)
    , m_slider(new QSlider(Qt::Horizontal))
    , m_carText(new QLabel)
{
    setObjectName(QStringLiteral("cameraViewCommands"));
    // Without a coverage view the widget gets no colour source here, and CamerasChanged then
    // leaves each camera's colour number at 0.
    if (coverage)
        m_view->SetColours(coverage->Colours());

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("cameraViewPanel"));
    m_layout = new QVBoxLayout(content);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(2);
    m_layout->addWidget(m_message);
    // The stretch of 1 gives the view all spare height; the message above and the rows below keep
    // their own.
    m_layout->addWidget(m_view, 1);

    // A tracking camera's car: along the camera's stretch.
    m_carRow->setObjectName(QStringLiteral("cameraViewCarRow"));
    auto* row = new QHBoxLayout(m_carRow);
    row->setContentsMargins(4, 0, 4, 0);
    auto* carLabel = new QLabel(QStringLiteral("Car:"));
    m_slider->setObjectName(QStringLiteral("cameraViewCarSlider"));
    // Range and starting value are set before valueChanged is connected, so building the slider
    // does not call ShowCurrent.
    m_slider->setRange(0, SliderSteps);
    m_slider->setValue(SliderSteps / 2);
    m_slider->setToolTip(
        QStringLiteral("Moves the car through the camera's stretch: from its switch longitude "
                       "to the next camera's. The camera aims at the car."));
    m_carText->setObjectName(QStringLiteral("cameraViewCarText"));
    // Room for a long number from the start, so the slider does not change its length as the
    // digits change.
    m_carText->setMinimumWidth(m_carText->fontMetrics().horizontalAdvance(QStringLiteral("-123456 m")));
    row->addWidget(carLabel);
    row->addWidget(m_slider, 1);
    row->addWidget(m_carText);
    m_carRow->hide();
    m_layout->addWidget(m_carRow);
    connect(m_slider, &QSlider::valueChanged, this, &CameraViewCommands::OnSliderMoved);

    m_dock->setObjectName(QStringLiteral("cameraViewDock"));
    m_dock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable
                        | QDockWidget::DockWidgetClosable);
    m_dock->setWidget(content);
    m_frame->addDockWidget(Qt::RightDockWidgetArea, m_dock);
    m_dock->hide();
    // Read when first shown: a hidden view costs an Open nothing.
    connect(m_dock, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        if (!visible)
            return;
        // Null is tested, not empty: an empty path that is not null counts as read.
        if (m_trackPath.isNull())
            LoadTrack();
        // ShowCurrent does nothing while the dock is hidden, so a camera chosen meanwhile reaches
        // the view only now.
        ShowCurrent();
    });

    m_export = new QAction(QStringLiteral("Export Camera &View..."), this);
    m_export->setObjectName(QStringLiteral("actionExportCameraView"));
    connect(m_export, &QAction::triggered, this, &CameraViewCommands::OnExport);

    connect(m_view, &CameraViewWidget::aimDragged, this, &CameraViewCommands::OnAimDragged);
    connect(m_doc, &CVistrelDoc::changed, this, &CameraViewCommands::OnDocumentChanged);
    connect(m_doc, &CVistrelDoc::titleChanged, this, [this] {
        // Saved elsewhere: another folder, another track. The view showing another
        // camera file than the document's is an Open under way, whose views' initial
        // update follows and reads the track: it is not read twice.
        if (m_view->GetCamFile() == m_doc->GetCamFile() && SavedIntoAnotherFolder(*m_doc, m_trackPath))
            OnInitialUpdate();
    });
    if (m_form) {
        connect(m_form, &CCamView::cameraShown, this, &CameraViewCommands::ShowCurrent);
        connect(m_form, &CCamView::typedValuesChanged, this, &CameraViewCommands::ShowCurrent);
    }
}

CameraViewCommands::~CameraViewCommands() = default;

QString CameraViewCommands::Message() const
{
    return m_message->Said();
}

// Ends a running broadcast, whose index belongs to the previous cameras, and forgets the slider's
// camera, so the next tracking camera starts in the middle of its stretch again.
void CameraViewCommands::OnInitialUpdate()
{
    m_broadcasting = false;
    m_broadcast = -1;
    m_sliderCamera = nullptr;
    m_trackPath = QString(); // null: to be read
    m_trackError.clear();
    m_view->SetCamFile(m_doc->GetCamFile());
    // A visible dock reads the track at once. A hidden one only drops the old track and leaves the
    // path null, which makes the visibility handler read it later.
    if (m_dock->isVisible())
        LoadTrack();
    else
        m_view->SetTrack(nullptr);
    UpdateMessage();
    ShowCurrent();
}

void CameraViewCommands::LoadTrack()
{
    // The path is noted before the reading and whatever its outcome, so a track that cannot be
    // read is not tried again at each showing; the reason stays in m_trackError for the message
    // line.
    m_trackPath = TrackReadFor(*m_doc);
    m_view->SetTrack(ReadDocumentTrack(*m_doc, NoTrackFolder, m_trackError));
    // SetTrack returns early when the track is the same as before, while SetCamFile rebuilds the
    // posts in every case.
    m_view->SetCamFile(m_doc->GetCamFile());
    UpdateMessage();
}

void CameraViewCommands::UpdateMessage()
{
    m_message->Say(m_trackError);
}

QString CameraViewCommands::NameOf(const CountedPtr<const Camera>& camera, int index) const
{
    if (!camera)
        return QString();
    const CountedPtr<CamFile> file = m_doc->GetCamFile();
    if (index < 0 || !file)
        return g_pCamTreeView && camera == g_pCamTreeView->GetTemplate() ? QStringLiteral("Template")
                                                                         : QString();
    // Counts the cameras of the same type before this one, from zero. In the order TV1, TV1, TV2,
    // TV2 the camera at index 3 gets 1.
    int inGroup = 0;
    for (int i = 0; i < index; ++i)
        inGroup += file->GetCamera(uint32_t(i))->GetType() == camera->GetType() ? 1 : 0;
    return CameraNameText(camera->GetType(), inGroup);
}

double CameraViewCommands::CarAt(int index, int value) const
{
    const CountedPtr<const TrackGeometry>& track = m_view->GetTrack();
    const CountedPtr<CamFile> file = m_doc->GetCamFile();
    if (!track)
        return 0;
    // The cast keeps the division from being one of integers: 250 gives 0.25, not 0. Without a
    // stretch, on a lap of 4000 m, that puts the car at 1000 m.
    const double fraction = double(value) / SliderSteps;
    if (!file || index < 0)
        return fraction * track->LapLength();
    return LongitudeInStretch(*file, uint32_t(index), fraction, track->LapLength());
}

// Safe to call after any change, since it derives everything anew. A broadcast takes precedence
// over the form, and with neither the view gets a null camera and index -1.
void CameraViewCommands::ShowCurrent()
{
    if (!m_dock->isVisible())
        return;
    CountedPtr<const Camera> camera;
    int index = -1;
    const CountedPtr<CamFile> file = m_doc->GetCamFile();
    if (m_broadcasting) {
        // The index is checked at each call, because cameras may have been removed since the
        // broadcast named it.
        if (file && m_broadcast >= 0 && uint32_t(m_broadcast) < file->GetCameraCount())
            camera = file->GetCamera(uint32_t(m_broadcast));
        index = camera ? m_broadcast : -1;
    } else if (m_form && m_form->GetCamera()) {
        // The camera as typed so far: the view follows the form before the commit.
        index = m_doc->IndexOf(m_form->GetCamera());
        camera = m_form->TypedCamera();
    }
    const bool tracking = camera && !camera->IsFixed() && m_view->GetTrack();
    if (m_broadcasting) {
        m_view->SetCarLongitude(m_broadcastCar);
    } else if (tracking) {
        // A camera newly shown starts with the car in the middle of its stretch.
        const CountedPtr<const Camera> source = m_form->GetCamera();
        // Compared with the form's own camera, not the typed one, so typing a value leaves the
        // slider where it is.
        if (source != m_sliderCamera) {
            m_sliderCamera = source;
            // Without the blocker setValue would emit valueChanged and enter this method a second
            // time through OnSliderMoved.
            const QSignalBlocker blocker(m_slider);
            m_slider->setValue(SliderSteps / 2);
        }
        const double car = CarAt(index, m_slider->value());
        m_view->SetCarLongitude(car);
        m_carText->setText(QString::fromStdString(FormatNumber(car, 6)) + QStringLiteral(" m"));
    } else {
        // The widget tests the longitude with isfinite before it places a car, so NaN stands for
        // none.
        m_view->SetCarLongitude(std::numeric_limits<double>::quiet_NaN()); // no car on the lap
    }
    // During a broadcast the car's place comes from the caller, so the slider is hidden.
    m_carRow->setVisible(tracking && !m_broadcasting);
    // A lap played through a stretch that no camera covers shows that, not the form's camera.
    m_view->SetCamera(camera, index,
                      m_broadcasting && !camera ? QStringLiteral("No camera on air.")
                                                : NameOf(camera, index));
}

void CameraViewCommands::OnSliderMoved(int)
{
    ShowCurrent();
}

void CameraViewCommands::OnDocumentChanged(const CamChange&)
{
    if (!m_dock->isVisible())
        return;
    // The posts stand where the cameras are now; the camera on show may be the one
    // that changed (an edit, an undo, a redo).
    m_view->CamerasChanged();
    ShowCurrent();
}

void CameraViewCommands::OnAimDragged(double yaw, double pitch)
{
    // As every command: the form's typing first, and a field without a number stops it.
    if (!CommitForm(m_form)) {
        ShowCurrent();
        return;
    }
    CountedPtr<Camera> camera;
    const CountedPtr<CamFile> file = m_doc->GetCamFile();
    if (m_broadcasting) {
        if (file && m_broadcast >= 0 && uint32_t(m_broadcast) < file->GetCameraCount())
            camera = file->GetCamera(uint32_t(m_broadcast));
    } else if (m_form) {
        camera = m_form->GetCamera();
    }
    // Tested after the commit, which may have changed the camera: a tracking one has no aim to
    // turn, so the view only goes back to the stored state.
    if (!camera || !camera->IsFixed()) {
        ShowCurrent();
        return;
    }
    // The new aim goes into a copy, and the document alone changes the real camera, as one named
    // step. SetFixed takes the whole aim, so roll and the three fields of vision are passed back
    // as they were.
    const CountedPtr<Camera> state = camera->Clone();
    state->SetFixed(yaw, pitch, camera->GetRoll(), camera->GetFieldOfVision1(), camera->GetFieldOfVision2(),
                    camera->GetFieldOfVision3());
    ReportErrors([&] { m_doc->ChangeCamera(camera, *state, QStringLiteral("Turn Camera")); });
    // Refused (a read-only document): the view goes back to the camera as it is.
    ShowCurrent();
}

void CameraViewCommands::ShowBroadcast(int index, double carLongitude)
{
    m_broadcasting = true;
    m_broadcast = index;
    m_broadcastCar = carLongitude;
    ShowCurrent();
}

// m_sliderCamera is left alone, so the slider keeps its place when the form still holds the same
// camera.
void CameraViewCommands::EndBroadcast()
{
    m_broadcasting = false;
    m_broadcast = -1;
    ShowCurrent();
}

void CameraViewCommands::AddBar(QWidget* bar)
{
    m_layout->addWidget(bar);
}

void CameraViewCommands::OnExport()
{
    if (!CommitForm(m_form))
        return;
    // The dock has to be visible first, because ShowCurrent leaves the view unchanged while it is
    // hidden.
    if (!m_dock->isVisible())
        m_dock->show();
    // Showing the dock may already have read the track through the visibility handler; the test
    // avoids a second reading.
    if (m_trackPath.isNull())
        LoadTrack();
    ShowCurrent();
    const QString proposed = ProposedExportName(*m_doc, QStringLiteral("-view.png"));
    const QString target = Prompts().GetCameraViewFileName(proposed);
    if (target.isEmpty())
        return;
    const std::string name = QFile::encodeName(target).toStdString();
    ReportErrors([&] {
        // Width and height are raised separately: a view of 1200 x 400 is exported at 1200 x 540.
        const QImage image = m_view->Render(m_view->size().expandedTo(ExportSize));
        // The picture is encoded in memory first, so a failed encoding does not touch the target
        // file.
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // QImage reports failure by its return value; the exception takes it the same way as the
        // errors of writing.
        if (!image.save(&buffer, "PNG"))
            throw Kelto::Util::XFileWrite(name);
        WriteExportedFile(name, bytes);
    });
}

} // namespace Vistrel
