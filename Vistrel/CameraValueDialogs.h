#pragma once

// The dialogs of the commands on several cameras: "Shift Cameras" asks for a distance
// along the lap, "Set Value" for a field and its value. Each checks its text when OK
// is pressed and, when it is not a number, says why under the field and stays open.
// Numbers are read with a decimal point whatever the locale.

#include "Vize/Camera.h"

#include <QDialog>
#include <QString>

#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;

namespace Vistrel {

// The whole of text (blanks around it allowed) as a finite number that fits a camera's
// single-precision value, read with a decimal point. False, with the reason in error,
// when it is not.
bool ParseDialogNumber(const QString& text, double& value, QString& error);

// The values "Set Value" can set, as the form names them.
enum class CameraField {
    Latitude,
    Altitude,
    X,
    Y,
    Z,
    StartZoom,
    MidZoom,
    EndZoom,
    Yaw,
    Pitch,
    Roll,
    Fov,
    Unk1,
    Unk2,
};

// The field's name as the dialog and the step show it ("Latitude", "Yaw", "FoV").
QString CameraFieldName(CameraField field);
// Whether the field is an angle, typed in degrees.
bool CameraFieldInDegrees(CameraField field);
// Whether camera has the field: the track position for track cameras, X, Y, Z for the
// pit-lane camera, the zooms for free cameras, the aim for fixed cameras.
bool CameraHasField(const Kelto::Vize::Camera& camera, CameraField field);
// A copy of camera with field set to value (degrees for an angle); every other value
// stays as stored, bit for bit. The camera must have the field.
Kelto::Vize::CountedPtr<Kelto::Vize::Camera> WithFieldValue(const Kelto::Vize::Camera& camera,
                                                            CameraField field, double value);

// "Shift Cameras": the distance, in metres, to move the cameras by.
class ShiftCamerasDialog : public QDialog
{
    Q_OBJECT

public:
    // count: how many track cameras move (shown in the dialog's text).
    explicit ShiftCamerasDialog(int count, QWidget* parent = nullptr);

    // Reads the distance; false, with the reason shown in the dialog, when it is not a
    // number.
    bool Validate();
    double Distance() const { return m_value; }
    QString ErrorText() const;

    void accept() override;

private:
    QLineEdit* m_edit;
    QLabel* m_error;
    double m_value = 0;
};

// "Set Value": one of the fields that the selected cameras have, and its value.
class SetValueDialog : public QDialog
{
    Q_OBJECT

public:
    // fields: those offered, in this order; count: how many cameras are selected.
    SetValueDialog(const std::vector<CameraField>& fields, int count, QWidget* parent = nullptr);

    bool Validate();
    CameraField Field() const;
    double Value() const { return m_value; }
    QString ErrorText() const;

    void accept() override;

private:
    void UpdateUnit();

    std::vector<CameraField> m_fields;
    QComboBox* m_combo;
    QLineEdit* m_edit;
    QLabel* m_unit;
    QLabel* m_error;
    double m_value = 0;
};

} // namespace Vistrel
