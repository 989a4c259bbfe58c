#pragma once

#include "Vistrel/Broadcast.h"

#include "Vize/Camera.h"
#include "Vize/TrackGeometry.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>

class CVistrelDoc;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;
class QWidget;
struct CamChange;

namespace Vistrel {

// Play Lap: a car runs round the lap at a chosen speed, and at each moment the
// broadcast of the chosen group (TV1 or TV2) is on the camera the coverage view draws
// at the car's longitude (BroadcastDirector).
//
// The lap is the track's (0 to its lap length) once the track file has been read, else
// the span the coverage view's scale takes (CoverageSpanOf), whose end the group's last
// camera stays on air to. The car runs from the lap's start while playing, moved by
// the real time that passed between the timer's steps (about 60 a second), and starts
// again at the lap's start when it passes the end.
//
// Every step, every move of the position slider, a change of group and each change of
// the cameras emit carMoved with the car's longitude and the file index of the camera
// on air (-1: none); carMoved(NaN, -1) takes the car off (after New, Open and Stop).
// The views connect to that one signal.
//
// The controller owns its bar (Bar()), a plain row of widgets that whoever shows it
// puts into a dock or a tool bar: "Play"/"Pause" (Space while the bar has the focus),
// the speed in km/h (1 to 1000, 200 at first), TV1 or TV2, the lap position slider
// with the longitude in metres, and the name of the camera on air ("TV1 4").
class PlayLap : public QObject
{
    Q_OBJECT

public:
    static constexpr int DefaultSpeed = 200; // km/h
    static constexpr int LeastSpeed = 1;
    static constexpr int MostSpeed = 1000;
    // The timer's interval: about 60 steps a second.
    static constexpr int StepInterval = 16; // milliseconds

    // With a document, the controller follows its changes and reads its track file when
    // the lap is first needed after OnInitialUpdate; without one, SetCamFile and
    // SetTrack give it cameras and a track.
    explicit PlayLap(CVistrelDoc* doc = nullptr, QObject* parent = nullptr);
    ~PlayLap() override;

    // The bar; the controller deletes it with itself unless something deleted it first.
    QWidget* Bar() const { return m_bar; }

    // The cameras (not kept alive); the car stays where it is.
    void SetCamFile(const Kelto::Vize::CountedPtr<const Kelto::Vize::CamFile>& file);
    // The track whose lap length the lap takes; null for none (the coverage view's span).
    void SetTrack(const Kelto::Vize::CountedPtr<const Kelto::Vize::TrackGeometry>& track);
    // After New and Open: stopped, the document's cameras, its track read when needed.
    void OnInitialUpdate();

    void Play();
    void Pause();
    void TogglePlay();
    // Pauses and takes the car off the lap.
    void Stop();
    bool IsPlaying() const { return m_playing; }

    // km/h, kept within LeastSpeed and MostSpeed.
    void SetSpeed(int kmh);
    int Speed() const { return m_speed; }
    // TV1 or TV2.
    void SetGroup(Kelto::Vize::Camera::Type group);
    Kelto::Vize::Camera::Type Group() const { return m_group; }

    // Puts the car at longitude, wrapped into the lap; NaN takes it off.
    void SetLongitude(double longitude);
    // The car's longitude; NaN while it is off the lap.
    double Longitude() const { return m_longitude; }
    // The file index of the camera on air at the car; -1 for none.
    int ActiveCamera();

    // The lap: where it starts and how long it is, metres; a length of 0 for no lap
    // (no track, and no finite longitude in the file).
    double LapStart();
    double LapLength();

    // One step: while playing, the car moves on by its speed times seconds, round the
    // lap. The timer calls it with the real time since its last step.
    void Advance(double seconds);

signals:
    // The car is at longitude and the broadcast on the camera of file index
    // activeIndex (-1: none); NaN and -1 when the car is off the lap.
    void carMoved(double longitude, int activeIndex);
    void playingChanged(bool playing);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void MakeBar();
    void OnDocumentChanged(const CamChange& change);
    void OnTick();
    void OnSliderMoved(int value);
    // The directors and the lap again when the cameras or the track changed.
    void Update();
    void ShowLap();
    void ReadTrack();
    double Wrap(double longitude) const;
    void EmitCar();
    void ShowOnBar(int active);

    CVistrelDoc* m_doc;
    QPointer<QWidget> m_bar;
    QPushButton* m_playButton = nullptr;
    QSpinBox* m_speedBox = nullptr;
    QComboBox* m_groupBox = nullptr;
    QSlider* m_slider = nullptr;
    QLabel* m_longitudeLabel = nullptr;
    QLabel* m_cameraLabel = nullptr;

    std::weak_ptr<const Kelto::Vize::CamFile> m_file;
    Kelto::Vize::CountedPtr<const Kelto::Vize::TrackGeometry> m_track;
    bool m_trackWanted = false; // the document's track file is to be read when the lap is needed
    QString m_trackReadFor;     // the document path it was read for; null: not read
    QString m_trackError;       // why it could not be read, on one line
    BroadcastDirector m_directors[2];
    bool m_stale = true; // the directors and the lap are to be laid out again
    double m_lapStart = 0;
    double m_lapLength = 0;
    int m_sliderSteps = 1;
    double m_sliderStepsPerMetre = 10;

    bool m_playing = false;
    int m_speed = DefaultSpeed;
    Kelto::Vize::Camera::Type m_group = Kelto::Vize::Camera::TV1;
    double m_longitude;
    QTimer m_timer;
    QElapsedTimer m_clock;
    QTimer m_refresh; // after changes while paused: the camera on air again, once
};

} // namespace Vistrel
