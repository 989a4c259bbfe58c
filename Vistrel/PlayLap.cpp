/*
 * Runs a car round a lap by the clock and tells listeners where it is and which camera is on air
 * there. A change of cameras or track marks the layout stale; Update then reads a wanted track,
 * rebuilds both directors and measures the lap and the slider's scale. Moves by timer, slider or
 * caller are wrapped into that lap and end in EmitCar, which finds the camera, refreshes the bar
 * and emits carMoved. A NaN longitude means there is no car, hence the many isfinite tests.
 */
#include "Vistrel/PlayLap.h"

#include "Vistrel/CVistrelDoc.h"
#include "Vistrel/CameraBands.h"
#include "Vistrel/DocumentTrack.h"
#include "Vistrel/Numbers.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

#include <algorithm>
#include <cmath>
#include <limits>

using Kelto::Vize::Camera;
using Kelto::Vize::CamFile;
using Kelto::Vize::CountedPtr;
using Kelto::Vize::TrackGeometry;

namespace Vistrel {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
// The slider moves the car by a tenth of a metre, in at most this many steps a lap.
constexpr double SliderStepsPerMetre = 10;
constexpr double MostSliderSteps = 1e6;

// Indexes both m_directors and the rows of the group box, so the three must keep the same order.
int RowOf(Camera::Type group)
{
    return group == Camera::TV2 ? 1 : 0;
}

} // namespace

PlayLap::PlayLap(CVistrelDoc* doc, QObject* parent)
    : QObject(parent)
    , m_doc(doc)
    , m_longitude(NaN)
{
    setObjectName(QStringLiteral("playLap"));
    // A member can still be a child: it is destroyed before the QObject base deletes its children,
    // and leaves the parent's list as it goes.
    m_timer.setParent(this);
    m_timer.setObjectName(QStringLiteral("playLapTimer"));
    m_timer.setInterval(StepInterval);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &PlayLap::OnTick);
    // Single shot with no delay: it fires once when control returns to the event loop, however
    // many changes started it before that.
    m_refresh.setSingleShot(true);
    m_refresh.setInterval(0);
    connect(&m_refresh, &QTimer::timeout, this, [this] {
        if (!m_playing && std::isfinite(m_longitude))
            EmitCar();
    });
    MakeBar();
    if (m_doc) {
        connect(m_doc, &CVistrelDoc::changed, this, &PlayLap::OnDocumentChanged);
        connect(m_doc, &CVistrelDoc::titleChanged, this, [this] {
            // Saved into another folder: another track.
            if (SavedIntoAnotherFolder(*m_doc, m_trackReadFor)) {
                m_trackWanted = true;
                m_stale = true;
            }
        });
    }
}

PlayLap::~PlayLap()
{
    // The bar is made without a parent and may since have been put in a dock; if that deleted it,
    // the QPointer is null and this does nothing.
    delete m_bar.data();
}

void PlayLap::MakeBar()
{
    auto* bar = new QWidget;
    m_bar = bar;
    bar->setObjectName(QStringLiteral("playLapBar"));
    bar->installEventFilter(this);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(4, 2, 4, 2);

    m_playButton = new QPushButton(QStringLiteral("Play"), bar);
    m_playButton->setObjectName(QStringLiteral("playLapPlay"));
    m_playButton->setToolTip(QStringLiteral("Play or pause the lap (Space)"));
    connect(m_playButton, &QPushButton::clicked, this, &PlayLap::TogglePlay);
    auto* toggle = new QAction(QStringLiteral("Play/Pause"), bar);
    toggle->setObjectName(QStringLiteral("actionPlayLapToggle"));
    toggle->setShortcut(QKeySequence(Qt::Key_Space));
    toggle->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(toggle, &QAction::triggered, this, &PlayLap::TogglePlay);
    bar->addAction(toggle);

    m_speedBox = new QSpinBox(bar);
    m_speedBox->setObjectName(QStringLiteral("playLapSpeed"));
    m_speedBox->setLocale(QLocale::c());
    m_speedBox->setRange(LeastSpeed, MostSpeed);
    // Range and value are set before the connect below, so filling in the bar does not call
    // SetSpeed.
    m_speedBox->setValue(m_speed);
    m_speedBox->setSuffix(QStringLiteral(" km/h"));
    m_speedBox->setToolTip(QStringLiteral("The car's speed"));
    connect(m_speedBox, &QSpinBox::valueChanged, this, &PlayLap::SetSpeed);

    m_groupBox = new QComboBox(bar);
    m_groupBox->setObjectName(QStringLiteral("playLapGroup"));
    // The first item added becomes current and emits currentIndexChanged; with the connect still
    // to come, SetGroup is not called from here.
    m_groupBox->addItem(QStringLiteral("TV1"));
    m_groupBox->addItem(QStringLiteral("TV2"));
    m_groupBox->setToolTip(QStringLiteral("The broadcast whose cameras are shown"));
    connect(m_groupBox, &QComboBox::currentIndexChanged, this,
            [this](int row) { SetGroup(row == 1 ? Camera::TV2 : Camera::TV1); });

    m_slider = new QSlider(Qt::Horizontal, bar);
    m_slider->setObjectName(QStringLiteral("playLapPosition"));
    m_slider->setRange(0, m_sliderSteps);
    m_slider->setMinimumWidth(200);
    connect(m_slider, &QSlider::valueChanged, this, &PlayLap::OnSliderMoved);

    m_longitudeLabel = new QLabel(bar);
    m_longitudeLabel->setObjectName(QStringLiteral("playLapLongitude"));
    m_longitudeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_longitudeLabel->setMinimumWidth(
        m_longitudeLabel->fontMetrics().horizontalAdvance(QStringLiteral("-00000.0 m")));
    m_cameraLabel = new QLabel(bar);
    m_cameraLabel->setObjectName(QStringLiteral("playLapCamera"));
    m_cameraLabel->setMinimumWidth(
        m_cameraLabel->fontMetrics().horizontalAdvance(QStringLiteral("No camera on air")));

    layout->addWidget(m_playButton);
    layout->addWidget(m_speedBox);
    layout->addWidget(m_groupBox);
    layout->addWidget(m_slider, 1);
    layout->addWidget(m_longitudeLabel);
    layout->addWidget(m_cameraLabel);
    ShowOnBar(-1);
}

// ActiveCamera runs Update, so showing the bar is one of the moments when a wanted track file is
// read. The base's answer is false, which lets the event go on to the bar.
bool PlayLap::eventFilter(QObject* watched, QEvent* event)
{
    // Shown: the slider takes the lap's length.
    if (watched == m_bar && event->type() == QEvent::Show)
        ShowOnBar(ActiveCamera());
    return QObject::eventFilter(watched, event);
}

void PlayLap::SetCamFile(const CountedPtr<const CamFile>& file)
{
    m_file = file;
    m_stale = true;
    if (std::isfinite(m_longitude))
        EmitCar();
}

// Clearing m_trackWanted keeps the next Update from replacing the given track with the document's.
void PlayLap::SetTrack(const CountedPtr<const TrackGeometry>& track)
{
    m_track = track;
    m_trackWanted = false;
    m_stale = true;
    if (std::isfinite(m_longitude))
        EmitCar();
}

// Stops first, so that listeners hear the car leave before the cameras are exchanged. The track is
// only marked as wanted here; the next Update reads it.
void PlayLap::OnInitialUpdate()
{
    Stop();
    m_file = m_doc ? m_doc->GetCamFile() : CountedPtr<CamFile>();
    m_track = nullptr;
    m_trackWanted = m_doc != nullptr;
    m_trackReadFor = QString();
    m_stale = true;
    ShowOnBar(-1);
}

void PlayLap::OnDocumentChanged(const CamChange&)
{
    // Laid out again once, when next needed: a step on many cameras announces each.
    m_stale = true;
    // While playing, the next tick lays out and emits anyway.
    if (!m_playing && std::isfinite(m_longitude))
        m_refresh.start();
}

// Needs a document, which Update checks. The wish is cleared before the reading, so a file that
// cannot be read is not tried again at each Update, and m_stale makes the calling Update go on to
// a new layout.
void PlayLap::ReadTrack()
{
    m_trackWanted = false;
    m_track = nullptr;
    m_stale = true;
    // The track file found as the track map finds it; without one the lap is the
    // coverage view's span (the map says why there is none).
    m_trackReadFor = TrackReadFor(*m_doc);
    m_track = ReadDocumentTrack(*m_doc, QString(), m_trackError);
}

void PlayLap::Update()
{
    if (m_trackWanted && m_doc)
        ReadTrack();
    if (!m_stale)
        return;
    m_stale = false;
    // The lock keeps the file alive during the layout. If its owner has let it go, the pointer is
    // null and the directors and the span are built from that.
    const CountedPtr<const CamFile> file = m_file.lock();
    m_directors[0].Build(file.get(), Camera::TV1);
    m_directors[1].Build(file.get(), Camera::TV2);
    const double trackLength = m_track ? m_track->LapLength() : 0;
    // A lap length that is zero, negative or not finite is passed over for the coverage span,
    // whose low end then becomes the lap's start.
    if (trackLength > 0 && std::isfinite(trackLength)) {
        m_lapStart = 0;
        m_lapLength = trackLength;
    } else {
        const LongitudeSpan span = CoverageSpanOf(file.get());
        m_lapStart = span.valid ? span.low : 0;
        m_lapLength = span.valid ? span.high - span.low : 0;
    }
    // A lap of 5000 m gets 10 steps a metre, 50000 in all; one of 200000 m would need two million,
    // so it gets 5 a metre and stops at a million. With no lap the count is still 1, which leaves
    // the slider a range.
    m_sliderStepsPerMetre = m_lapLength > 0 ? std::min(SliderStepsPerMetre, MostSliderSteps / m_lapLength)
                                            : SliderStepsPerMetre;
    m_sliderSteps = int(std::clamp(std::ceil(m_lapLength * m_sliderStepsPerMetre), 1.0, MostSliderSteps));
    // The car must lie in the new lap: at 6000 m on a lap now 5000 m long from 0, it goes to 1000
    // m. Without a lap it becomes NaN.
    if (std::isfinite(m_longitude))
        m_longitude = Wrap(m_longitude);
    ShowLap();
}

// The slider's range, and in its tip what the lap is and why it is not the track's.
void PlayLap::ShowLap()
{
    if (!m_bar)
        return;
    {
        // A maximum below the slider's value makes the slider lower the value and signal it, which
        // would move the car through OnSliderMoved.
        const QSignalBlocker quiet(m_slider);
        m_slider->setMaximum(m_sliderSteps);
    }
    const QString span = QStringLiteral("%1 to %2 m")
                             .arg(QString::fromStdString(FormatNumber(m_lapStart, 7)),
                                  QString::fromStdString(FormatNumber(m_lapStart + m_lapLength, 7)));
    QString tip;
    if (!(m_lapLength > 0))
        tip = QStringLiteral("No lap: no track file, and no camera with a longitude");
    else if (m_track)
        tip = QStringLiteral("The car's place on the lap, %1 (the track file's lap)").arg(span);
    else if (m_trackError.isEmpty())
        tip = QStringLiteral("The car's place on the lap, %1 (the Coverage view's scale)").arg(span);
    else
        tip = QStringLiteral("The car's place on the lap, %1 (the Coverage view's scale; no track file: %2)")
                  .arg(span, m_trackError);
    m_slider->setToolTip(tip);
}

double PlayLap::LapStart()
{
    Update();
    return m_lapStart;
}

double PlayLap::LapLength()
{
    Update();
    return m_lapLength;
}

// Takes off as many whole laps as fit, so several laps at once or a negative place work too: on a
// lap of 5000 m from 0, 12003 gives 2003 and -10 gives 4990. It uses the lap as it stands, since
// Update itself calls it; other callers run Update first.
double PlayLap::Wrap(double longitude) const
{
    if (!(m_lapLength > 0) || !std::isfinite(longitude))
        return NaN;
    const double along = longitude - m_lapStart;
    double wrapped = along - std::floor(along / m_lapLength) * m_lapLength;
    if (!(wrapped >= 0 && wrapped < m_lapLength))
        wrapped = 0; // rounding put it at the lap's end: the start again
    return m_lapStart + wrapped;
}

int PlayLap::ActiveCamera()
{
    Update();
    return m_directors[RowOf(m_group)].CameraAt(m_longitude);
}

// Goes on from where the car was paused, or from the lap's start when there is none. The clock
// starts together with the timer, so the first step does not count the time spent paused.
void PlayLap::Play()
{
    if (m_playing)
        return;
    Update();
    if (!(m_lapLength > 0))
        return; // no lap to run round
    if (!std::isfinite(m_longitude))
        m_longitude = m_lapStart;
    m_playing = true;
    m_clock.start();
    m_timer.start();
    emit playingChanged(true);
    EmitCar();
}

// The time since the last tick is dropped and the car stays where it was last put, so only the bar
// is refreshed and no carMoved goes out.
void PlayLap::Pause()
{
    if (!m_playing)
        return;
    m_playing = false;
    m_timer.stop();
    emit playingChanged(false);
    ShowOnBar(ActiveCamera());
}

void PlayLap::TogglePlay()
{
    if (m_playing)
        Pause();
    else
        Play();
}

void PlayLap::Stop()
{
    Pause();
    m_refresh.stop();
    // Read before the longitude is cleared, so a second Stop emits no carMoved.
    const bool shown = std::isfinite(m_longitude);
    m_longitude = NaN;
    if (shown)
        EmitCar();
    else
        ShowOnBar(-1);
}

void PlayLap::SetSpeed(int kmh)
{
    m_speed = std::clamp(kmh, LeastSpeed, MostSpeed);
    // The box calls SetSpeed as well. Comparing first and blocking its signal keeps the two from
    // calling each other, while a value from elsewhere, such as 2000 cut to 1000, still shows in
    // the box.
    if (m_speedBox && m_speedBox->value() != m_speed) {
        const QSignalBlocker quiet(m_speedBox);
        m_speedBox->setValue(m_speed);
    }
}

void PlayLap::SetGroup(Camera::Type group)
{
    // Other camera types have no director or row here, so they leave the group as it is.
    if (group != Camera::TV1 && group != Camera::TV2)
        return;
    const bool changed = group != m_group;
    m_group = group;
    if (m_groupBox && m_groupBox->currentIndex() != RowOf(group)) {
        const QSignalBlocker quiet(m_groupBox);
        m_groupBox->setCurrentIndex(RowOf(group));
    }
    if (changed && std::isfinite(m_longitude))
        EmitCar();
}

void PlayLap::SetLongitude(double longitude)
{
    // Wrap needs the current lap. With no lap every longitude comes back as NaN, and the car is
    // taken off.
    Update();
    const double wrapped = Wrap(longitude);
    if (!std::isfinite(wrapped)) {
        Stop();
        return;
    }
    m_longitude = wrapped;
    if (m_playing)
        m_clock.restart(); // the next step counts from here
    EmitCar();
}

// Zero, negative and NaN times are refused, so the car never runs backwards. Dividing by 3.6 turns
// km/h into metres a second: at 200 km/h, 0.018 s moves the car 1 m.
void PlayLap::Advance(double seconds)
{
    if (!m_playing || !(seconds > 0) || !std::isfinite(seconds))
        return;
    Update();
    if (!(m_lapLength > 0)) {
        Stop();
        return;
    }
    const double start = std::isfinite(m_longitude) ? m_longitude : m_lapStart;
    m_longitude = Wrap(start + m_speed / 3.6 * seconds);
    EmitCar();
}

void PlayLap::OnTick()
{
    const double seconds = double(m_clock.nsecsElapsed()) * 1e-9;
    // Restarted before the step, so the time that the layout and carMoved's listeners take counts
    // towards the next one and the car does not fall behind.
    m_clock.restart();
    Advance(seconds);
}

// The inverse of the sum in ShowOnBar: at 10 steps a metre, 25 is 2.5 m past the lap's start. The
// slider's last step is the lap's end, which wraps to the start.
void PlayLap::OnSliderMoved(int value)
{
    Update();
    SetLongitude(m_lapStart + value / m_sliderStepsPerMetre);
}

void PlayLap::EmitCar()
{
    // Must come before the emit: its Update may wrap m_longitude into a new lap, and listeners are
    // to get the new value.
    const int active = ActiveCamera();
    ShowOnBar(active);
    emit carMoved(m_longitude, active);
}

// Shows the directors and the lap as last laid out and does not call Update, so active must come
// from that same layout.
void PlayLap::ShowOnBar(int active)
{
    if (!m_bar)
        return;
    const bool shown = std::isfinite(m_longitude);
    m_playButton->setText(m_playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
    // Rounded to tenths first, as seven digits alone would show more decimals on a short
    // longitude: 1234.56 shows as "1234.6 m".
    m_longitudeLabel->setText(shown
                                  ? QString::fromStdString(FormatNumber(std::round(m_longitude * 10) / 10, 7))
                                        + QStringLiteral(" m")
                                  : QString());
    const std::string name = m_directors[RowOf(m_group)].NameOf(active);
    m_cameraLabel->setText(!shown         ? QString()
                           : name.empty() ? QStringLiteral("No camera on air")
                                          : QString::fromStdString(name));
    // Without the block, the slider would send its rounded place back through OnSliderMoved and
    // shift the car from 1234.56 to 1234.6 m.
    const QSignalBlocker quiet(m_slider);
    if (shown && m_lapLength > 0)
        m_slider->setValue(int(std::lround((m_longitude - m_lapStart) * m_sliderStepsPerMetre)));
}

} // namespace Vistrel
