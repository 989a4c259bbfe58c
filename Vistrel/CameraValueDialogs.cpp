/*
 * Turns text typed by the user into changed copies of cameras. Both dialogs follow one path: OK
 * calls accept, accept calls Validate, and Validate hands the text to ParseDialogNumber, which
 * either fills m_value or gives the message shown under the form. The dialogs keep only the number
 * and, for "Set Value", the chosen field; they touch no camera. CameraHasField and WithFieldValue
 * do the camera side, and a field should pass the first before it goes to the second. Degrees
 * become radians only inside WithFieldValue, so the dialog's value is still in the unit typed.
 */
#include "Vistrel/CameraValueDialogs.h"

#include "Vistrel/Resources.h"

#include "Vize/GPLTrackCamera.h"

#include "Util/Helpers.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

using Kelto::Util::DegToRad;
using Kelto::Vize::Camera;
using Kelto::Vize::CountedPtr;
using Kelto::Vize::GPLTrackCamera;

namespace Vistrel {

namespace {

// The label starts hidden, so it takes no room in the layout until ShowError has a message for it.
QLabel* ErrorLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("labelError"));
    label->setStyleSheet(QStringLiteral("color: #b00020;"));
    label->setWordWrap(true);
    label->hide();
    return label;
}

// QDialog::accept is virtual, so connecting the base method still reaches the dialog's own
// override. That is how pressing OK runs Validate before anything closes.
QDialogButtonBox* OkCancel(QDialog* dialog)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

// An empty error hides the label, so passing on the error of a successful parse also removes the
// message of an earlier attempt.
void ShowError(QLabel* label, const QString& error)
{
    label->setText(error);
    label->setVisible(!error.isEmpty());
}

} // namespace

// On failure value is left as it was and only error is written; on success error is cleared, which
// ShowError relies on.
bool ParseDialogNumber(const QString& text, double& value, QString& error)
{
    const std::string trimmed = text.trimmed().toStdString();
    if (trimmed.empty()) {
        error = QStringLiteral("Please enter a number.");
        return false;
    }
    double parsed = 0;
    // The plus is skipped only when something other than a minus follows: "+5" is read as 5, while
    // "+-5" keeps its plus and is refused by from_chars instead of passing as -5.
    const char* begin = trimmed.data();
    const char* end = begin + trimmed.size();
    // A leading plus sign is written by people, not by from_chars.
    if (*begin == '+' && end - begin > 1 && begin[1] != '-')
        ++begin;
    // All three tests are needed. The status catches text with no number and values beyond a
    // double, such as "1e999"; the end test catches leftovers, so "12,5" fails because reading
    // stops at the comma; and isfinite catches "inf" and "nan", which from_chars accepts.
    const auto [stop, status] = std::from_chars(begin, end, parsed, std::chars_format::general);
    if (status != std::errc() || stop != end || !std::isfinite(parsed)) {
        error =
            QStringLiteral("\"%1\" is not a number. Please enter a number such as 12.5.").arg(text.trimmed());
        return false;
    }
    // Cameras store floats, whose largest value is about 3.4e38. "1e39" is a valid double and gets
    // this far, but it would not fit once stored.
    if (std::fabs(parsed) > double(std::numeric_limits<float>::max())) {
        error = QStringLiteral("%1 is too large for a camera value.").arg(text.trimmed());
        return false;
    }
    value = parsed;
    error.clear();
    return true;
}

// The switch has no default label, so a compiler can warn when a new enumerator has no name here.
// A value outside the enum gives an empty string.
QString CameraFieldName(CameraField field)
{
    switch (field) {
    case CameraField::Latitude:
        return QStringLiteral("Latitude");
    case CameraField::Altitude:
        return QStringLiteral("Altitude");
    case CameraField::X:
        return QStringLiteral("X");
    case CameraField::Y:
        return QStringLiteral("Y");
    case CameraField::Z:
        return QStringLiteral("Z");
    case CameraField::StartZoom:
        return QStringLiteral("Start Zoom");
    case CameraField::MidZoom:
        return QStringLiteral("Mid Zoom");
    case CameraField::EndZoom:
        return QStringLiteral("End Zoom");
    case CameraField::Yaw:
        return QStringLiteral("Yaw");
    case CameraField::Pitch:
        return QStringLiteral("Pitch");
    case CameraField::Roll:
        return QStringLiteral("Roll");
    case CameraField::Fov:
        return QStringLiteral("FoV");
    case CameraField::Unk1:
        return QStringLiteral("Unk1");
    case CameraField::Unk2:
        return QStringLiteral("Unk2");
    }
    return QString();
}

// Unk1 and Unk2 are left out although they are set in the same call as the angles, so they are
// stored as typed and show no degree sign.
bool CameraFieldInDegrees(CameraField field)
{
    return field == CameraField::Yaw || field == CameraField::Pitch || field == CameraField::Roll
        || field == CameraField::Fov;
}

// The groups of cases match those in WithFieldValue, where each group goes through one setter. A
// new field has to be added to both switches, under the same kind of camera.
bool CameraHasField(const Camera& camera, CameraField field)
{
    switch (field) {
    case CameraField::Latitude:
    case CameraField::Altitude:
        return camera.HasTrackPosition();
    case CameraField::X:
    case CameraField::Y:
    case CameraField::Z:
        return camera.HasXYZ();
    case CameraField::StartZoom:
    case CameraField::MidZoom:
    case CameraField::EndZoom:
        return camera.IsFree();
    case CameraField::Yaw:
    case CameraField::Pitch:
    case CameraField::Roll:
    case CameraField::Fov:
    case CameraField::Unk1:
    case CameraField::Unk2:
        return camera.IsFixed();
    }
    return false;
}

// The setters take a whole group of values at once, so the one new value is passed together with
// the stored values of its neighbours. Setting Altitude to 12.5, for example, calls
// SetTrackPosition with the old longitude, latitude and switch offset and 12.5. The work is done
// on a clone, so camera itself does not change.
CountedPtr<Camera> WithFieldValue(const Camera& camera, CameraField field, double value)
{
    CountedPtr<Camera> state = camera.Clone();
    const Camera& c = camera;
    // Every value but the one set goes back as the float it was, so its bits stay.
    auto pick = [&](CameraField which, float stored) { return which == field ? value : double(stored); };
    switch (field) {
    case CameraField::Latitude:
    case CameraField::Altitude:
        // Longitude and the switch offset have no CameraField and go back as stored, so this
        // dialog cannot move a camera along the lap.
        state->SetTrackPosition(c.GetLongitude(), pick(CameraField::Latitude, c.GetLatitude()),
                                pick(CameraField::Altitude, c.GetAltitude()), c.GetSwitchLongitudeOffset());
        break;
    case CameraField::X:
    case CameraField::Y:
    case CameraField::Z:
        state->SetXYZ(pick(CameraField::X, c.GetX()), pick(CameraField::Y, c.GetY()),
                      pick(CameraField::Z, c.GetZ()));
        break;
    case CameraField::StartZoom:
    case CameraField::MidZoom:
    case CameraField::EndZoom:
        state->SetFree(pick(CameraField::StartZoom, c.GetStartZoom()),
                       pick(CameraField::MidZoom, c.GetMidZoom()),
                       pick(CameraField::EndZoom, c.GetEndZoom()));
        break;
    case CameraField::Yaw:
    case CameraField::Pitch:
    case CameraField::Roll:
    case CameraField::Fov:
    case CameraField::Unk1:
    case CameraField::Unk2: {
        // Only the typed value is converted: 180 for Yaw becomes about 3.14159, while the stored
        // angles are in radians already and must not be converted again.
        const double radians = CameraFieldInDegrees(field) ? DegToRad(value) : value;
        auto aim = [&](CameraField which, float stored) { return which == field ? radians : double(stored); };
        state->SetFixed(aim(CameraField::Yaw, c.GetYaw()), aim(CameraField::Pitch, c.GetPitch()),
                        aim(CameraField::Roll, c.GetRoll()), aim(CameraField::Fov, c.GetFieldOfVision1()),
                        aim(CameraField::Unk1, c.GetFieldOfVision2()),
                        aim(CameraField::Unk2, c.GetFieldOfVision3()));
        // A fixed camera keeps its own mode word (any word but 0 means fixed).
        if (auto* track = dynamic_cast<GPLTrackCamera*>(state.get())) {
            // This has to come after SetFixed, and the word is read from camera because state has
            // already been through that call. Cameras of other classes skip the step.
            GPLTrackCamera::Record record = track->GetRecord();
            record[GPLTrackCamera::ModeWord] = uint32_t(
                dynamic_cast<const GPLTrackCamera&>(camera).GetModeWord());
            track->SetRecord(record);
        }
        break;
    }
    }
    return state;
}

// The field starts as a selected "0", so typing replaces it at once, and pressing OK without
// typing gives a distance of 0.
ShiftCamerasDialog::ShiftCamerasDialog(int count, QWidget* parent)
    : QDialog(parent)
    , m_edit(new QLineEdit(this))
    , m_error(ErrorLabel(this))
{
    setObjectName(QStringLiteral("shiftCamerasDialog"));
    setWindowTitle(QStringLiteral("Shift Cameras"));
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(count == 1
                                ? QStringLiteral("Move the selected camera along the lap by:")
                                : QStringLiteral("Move the %1 selected cameras along the lap by:").arg(count),
                            this);
    layout->addWidget(text);
    auto* form = new QFormLayout;
    m_edit->setObjectName(QStringLiteral("editDistance"));
    m_edit->setText(QStringLiteral("0"));
    m_edit->setToolTip(QStringLiteral("A distance in metres, negative to move backwards; the longitude "
                                      "and the switch longitude both move by it."));
    auto* label = new QLabel(QStringLiteral("&Distance (m):"), this);
    label->setObjectName(QStringLiteral("labelDistance"));
    label->setBuddy(m_edit);
    label->setToolTip(Resources::MetresTip);
    form->addRow(label, m_edit);
    layout->addLayout(form);
    layout->addWidget(m_error);
    layout->addWidget(OkCancel(this));
    m_edit->selectAll();
}

// A failed parse leaves m_value alone, so Distance() keeps the last number that was read, or 0 if
// there was none. The text is selected again so that the next attempt overwrites it.
bool ShiftCamerasDialog::Validate()
{
    QString error;
    const bool valid = ParseDialogNumber(m_edit->text(), m_value, error);
    ShowError(m_error, error);
    if (!valid) {
        m_edit->setFocus();
        m_edit->selectAll();
    }
    return valid;
}

QString ShiftCamerasDialog::ErrorText() const
{
    return m_error->text();
}

// The base accept, which closes the dialog, runs only after a good parse, so a caller that sees
// the dialog accepted can rely on Distance().
void ShiftCamerasDialog::accept()
{
    if (Validate())
        QDialog::accept();
}

// Combo rows are added in the order of m_fields and Field() uses the row number as an index into
// it, so the two must stay in step: no sorting, and no extra rows.
SetValueDialog::SetValueDialog(const std::vector<CameraField>& fields, int count, QWidget* parent)
    : QDialog(parent)
    , m_fields(fields)
    , m_combo(new QComboBox(this))
    , m_edit(new QLineEdit(this))
    , m_unit(new QLabel(this))
    , m_error(ErrorLabel(this))
{
    setObjectName(QStringLiteral("setValueDialog"));
    setWindowTitle(QStringLiteral("Set Value"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(
        count == 1
            ? QStringLiteral("Set a value of the selected camera:")
            : QStringLiteral("Set one value on the %1 selected cameras (those that have it):").arg(count),
        this));
    m_combo->setObjectName(QStringLiteral("comboField"));
    for (CameraField field : m_fields)
        m_combo->addItem(CameraFieldName(field));
    m_edit->setObjectName(QStringLiteral("editValue"));
    m_unit->setObjectName(QStringLiteral("labelUnit"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Field:"), m_combo);
    auto* valueRow = new QHBoxLayout;
    valueRow->addWidget(m_edit);
    valueRow->addWidget(m_unit);
    form->addRow(QStringLiteral("&Value:"), valueRow);
    layout->addLayout(form);
    layout->addWidget(m_error);
    layout->addWidget(OkCancel(this));
    // Connected only after the combo is filled, because adding the first item already changes the
    // current index. The unit for that first row is therefore set by the direct call below.
    connect(m_combo, &QComboBox::currentIndexChanged, this, &SetValueDialog::UpdateUnit);
    UpdateUnit();
}

// Only the sign beside the box changes. A typed 90 stays 90 when the user switches from Yaw to X,
// and is then taken as a plain number.
void SetValueDialog::UpdateUnit()
{
    const bool degrees = !m_fields.empty() && CameraFieldInDegrees(Field());
    m_unit->setText(degrees ? QStringLiteral("°") : QString());
}

// Latitude is just a fallback for an empty list or no current row; Validate refuses both cases, so
// an accepted dialog returns a field that was really chosen.
CameraField SetValueDialog::Field() const
{
    const int at = m_combo->currentIndex();
    return at >= 0 && size_t(at) < m_fields.size() ? m_fields[size_t(at)] : CameraField::Latitude;
}

// The choice of field is checked before the number, so with nothing to choose the message is about
// the field, whatever the text says.
bool SetValueDialog::Validate()
{
    QString error;
    bool valid = false;
    if (m_fields.empty() || m_combo->currentIndex() < 0)
        error = QStringLiteral("Please choose a field.");
    else
        valid = ParseDialogNumber(m_edit->text(), m_value, error);
    ShowError(m_error, error);
    if (!valid) {
        m_edit->setFocus();
        m_edit->selectAll();
    }
    return valid;
}

QString SetValueDialog::ErrorText() const
{
    return m_error->text();
}

void SetValueDialog::accept()
{
    if (Validate())
        QDialog::accept();
}

} // namespace Vistrel
