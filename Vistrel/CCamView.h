#pragma once

#include "Vize/Camera.h"

#include <QWidget>

#include <memory>

class CVistrelDoc;
class QLabel;
class QLineEdit;
class QRadioButton;
struct CamChange;

namespace Ui {
class CamForm;
}

// The camera form in the right pane: the placement, mode and aim of the current
// camera. Values are shown with six significant digits, angles in degrees; the edits
// are written back into the camera (through the document) when the camera is left.
class CCamView : public QWidget
{
    Q_OBJECT

public:
    CCamView(CVistrelDoc* doc, QWidget* parent = nullptr);
    ~CCamView() override;

    // Shows camera, the template camera, or nothing (an empty handle). Does nothing
    // before the first OnInitialUpdate.
    void ShowCamera(const Kelto::Vize::CountedPtr<Kelto::Vize::Camera>& camera);
    // Writes the values shown back into the current camera. False when a field does
    // not hold a number: "Please enter a number." has been shown and the field has the
    // focus with its text selected; the camera is then unchanged.
    bool CommitCamera();
    // After New and Open: attaches the controls the first time, writes the values to
    // them and clears the form.
    void OnInitialUpdate();

    // The camera shown; empty when none.
    const Kelto::Vize::CountedPtr<Kelto::Vize::Camera>& GetCamera() const { return m_camera; }
    // The user typed into a field since the camera was shown or last committed.
    bool HasTypedEdits() const { return m_typed; }
    // Gives the keyboard focus to the form: the control that had it last, else the
    // first enabled field, else the form itself.
    void FocusForm();

public slots:
    void OnFixed();
    void OnTracking();
    void OnEditChange();

private:
    void OnDocumentChanged(const CamChange& change);

    void ShowXYZ();
    void ShowTrackPosition();
    void ShowFixed();
    void ShowFree();
    void ClearForm();
    void SetModeEnabled();
    void WriteValuesToControls();
    bool ReadValuesFromControls();
    bool ReadField(QLineEdit* edit, float& value);
    void SetFixedFromMembers(Kelto::Vize::Camera& state) const;
    void SetFreeFromMembers(Kelto::Vize::Camera& state) const;

    CVistrelDoc* m_doc;
    Kelto::Vize::CountedPtr<Kelto::Vize::Camera> m_camera;
    std::unique_ptr<Ui::CamForm> m_ui;
    bool m_attached = false;
    bool m_exchanging = false;   // the form writes its own controls or commits
    bool m_typed = false;        // the user typed into a field since the camera was shown or committed
    QWidget* m_lastFocus = nullptr;

    float m_x = 0;
    float m_y = 0;
    float m_z = 0;
    float m_switchLongitude = 0;
    int m_mode = 0;   // 0 Tracking (free), 1 Fixed, -1 neither button set
    float m_startZoom = 0;
    float m_midZoom = 0;
    float m_endZoom = 0;
    float m_yaw = 0;
    float m_pitch = 0;
    float m_roll = 0;
    float m_fov = 0;
    float m_unk1 = 0;
    float m_unk2 = 0;
};

// The one camera form; null while there is none.
extern CCamView* g_pCamView;
