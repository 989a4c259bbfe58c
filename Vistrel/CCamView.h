#pragma once

#include "Vize/Camera.h"

#include <QString>
#include <QWidget>

#include <array>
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
    // The fields of a read-only document take no typing (a mode switch is refused by
    // the document with its message).
    void SetReadOnly(bool readOnly);

    // The camera shown; empty when none.
    const Kelto::Vize::CountedPtr<Kelto::Vize::Camera>& GetCamera() const { return m_camera; }
    // The user typed into a field since the camera was shown or last committed.
    bool HasTypedEdits() const { return m_typed; }
    // Gives the keyboard focus to the form: the control that had it last, else the
    // first enabled field, else the form itself.
    void FocusForm();
    // A field whose text was refused ("Please enter a number.") carries the property
    // "refused" and a tinted background until it holds a number again.
    static bool IsMarkedRefused(const QLineEdit* edit);
    // The line under the fields that names the camera shown ("TV1 4 of 20", "Pitlane",
    // "Template"); empty when none is shown.
    QString CameraNameShown() const;

    // The camera shown with the values typed into the form so far: a field that holds
    // a number counts, one that does not keeps the camera's stored value. Nothing is
    // committed. Empty when no camera is shown.
    Kelto::Vize::CountedPtr<Kelto::Vize::Camera> TypedCamera() const;

signals:
    // ShowCamera showed a camera, or none.
    void cameraShown();
    // The text of a field changed by typing and holds a number: TypedCamera changed.
    void typedValuesChanged();

public slots:
    void OnFixed();
    void OnTracking();
    void OnEditChange();

private:
    // The 13 fields in the order they are read: 1003, 1004, 1005, 1010, then (after the
    // radio group) 1024, 1026, 1028, 1012, 1014, 1016, 1018, 1020, 1022.
    enum Field {
        FieldX,
        FieldY,
        FieldZ,
        FieldSwitchLongitude,
        FieldStartZoom,
        FieldMidZoom,
        FieldEndZoom,
        FieldYaw,
        FieldPitch,
        FieldRoll,
        FieldFov,
        FieldUnk1,
        FieldUnk2,
        FieldCount
    };
    using FieldFlags = std::array<bool, FieldCount>;
    using FieldValues = std::array<float, FieldCount>;

    void OnDocumentChanged(const CamChange& change);
    QLineEdit* Edit(int field) const;
    float& Value(int field);
    void SetUpLayout();
    void UpdateToolTips();
    void UpdateCameraName();
    void SwitchMode(bool toFixed, const QString& stepName);
    void WriteModeValuesToControls();
    void MarkRefused(QLineEdit* edit, bool refused);
    bool IsTemplateShown() const;

    void ShowXYZ();
    void ShowTrackPosition();
    void ShowFixed();
    void ShowFree();
    void ClearForm();
    void SetModeEnabled();
    void WriteValuesToControls();
    void WriteField(int field);
    // Reads the fields whose text the user changed since the form wrote it; edited
    // tells which. False, after the message, when one of them holds no number.
    bool ReadValuesFromControls(FieldFlags& edited);
    bool ReadField(QLineEdit* edit, float& value);
    // The camera's values with the edited fields put in: every other value stays as
    // the camera stores it, bit for bit.
    // values and mode are the fields' numbers and the mode as read (0 tracking, 1 fixed).
    Kelto::Vize::CountedPtr<Kelto::Vize::Camera> EditedState(const FieldFlags& edited,
                                                             const FieldValues& values, int mode) const;
    FieldValues FormValues() const;

    CVistrelDoc* m_doc;
    Kelto::Vize::CountedPtr<Kelto::Vize::Camera> m_camera;
    std::unique_ptr<Ui::CamForm> m_ui;
    QLabel* m_cameraName = nullptr;
    bool m_attached = false;
    bool m_exchanging = false; // the form writes its own controls or commits
    bool m_typed = false;      // the user typed into a field since the camera was shown or committed
    QWidget* m_lastFocus = nullptr;
    std::array<QString, FieldCount> m_shownTexts; // each field's text as the form wrote it

    float m_x = 0;
    float m_y = 0;
    float m_z = 0;
    float m_switchLongitude = 0;
    int m_mode = 0; // 0 Tracking (free), 1 Fixed, -1 neither button set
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
