#include "Vistrel/CCamView.h"

#include "Vistrel/CCamTreeView.h"
#include "Vistrel/CVistrelDoc.h"
#include "Vistrel/ErrorReport.h"
#include "Vistrel/Numbers.h"
#include "Vistrel/Resources.h"
#include "Vistrel/UserPrompts.h"

#include "Util/Helpers.h"

#include "ui_CamForm.h"

using Kelto::Util::DegToRad;
using Kelto::Util::RadToDeg;
using Kelto::Vize::Camera;
using Kelto::Vize::CountedPtr;

CCamView* g_pCamView = nullptr;

namespace {

// Sets a flag for its lifetime.
class FlagScope
{
public:
    explicit FlagScope(bool& flag)
        : m_flag(flag)
        , m_previous(flag)
    {
        m_flag = true;
    }
    ~FlagScope() { m_flag = m_previous; }

    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& m_flag;
    bool m_previous;
};

void SetEnabled(std::initializer_list<QWidget*> widgets, bool enabled)
{
    for (QWidget* widget : widgets)
        widget->setEnabled(enabled);
}

void SetFieldText(QLineEdit* edit, float value)
{
    const QString text = QString::fromStdString(Vistrel::FormatNumber(value, 6));
    if (edit->text() != text)
        edit->setText(text);
}

} // namespace

CCamView::CCamView(CVistrelDoc* doc, QWidget* parent)
    : QWidget(parent)
    , m_doc(doc)
    , m_ui(std::make_unique<Ui::CamForm>())
{
    g_pCamView = this;
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("camForm"));
    setFocusPolicy(Qt::ClickFocus);

    for (QLineEdit* edit : {m_ui->editX, m_ui->editY, m_ui->editZ, m_ui->editSwitchLongitude,
                            m_ui->editStartZoom, m_ui->editMidZoom, m_ui->editEndZoom,
                            m_ui->editYaw, m_ui->editPitch, m_ui->editRoll, m_ui->editFov,
                            m_ui->editUnk1, m_ui->editUnk2}) {
        connect(edit, &QLineEdit::textEdited, this, &CCamView::OnEditChange);
    }
    connect(m_ui->radioFixed, &QRadioButton::clicked, this, &CCamView::OnFixed);
    connect(m_ui->radioTracking, &QRadioButton::clicked, this, &CCamView::OnTracking);
    connect(m_doc, &CVistrelDoc::changed, this, &CCamView::OnDocumentChanged);
}

CCamView::~CCamView()
{
    if (g_pCamView == this)
        g_pCamView = nullptr;
}

void CCamView::ShowCamera(const CountedPtr<Camera>& camera)
{
    if (!m_attached)
        return;
    m_camera = camera;
    m_typed = false;
    if (!camera) {
        ClearForm();
        WriteValuesToControls();
        return;
    }
    if (camera->HasXYZ())
        ShowXYZ();
    else if (camera->HasTrackPosition())
        ShowTrackPosition();
    if (camera->IsFixed())
        ShowFixed();
    else if (camera->IsFree())
        ShowFree();
    WriteValuesToControls();
}

bool CCamView::CommitCamera()
{
    if (!m_attached || !m_camera)
        return true;
    if (!ReadValuesFromControls())
        return false;

    CountedPtr<Camera> state = m_camera->Clone();
    if (state->HasXYZ())
        state->SetXYZ(m_x, m_y, m_z);
    else if (state->HasTrackPosition())
        state->SetTrackPosition(m_x, m_y, m_z, double(m_switchLongitude) - double(m_x));
    if (m_mode == 1)
        SetFixedFromMembers(*state);
    else if (m_mode == 0)
        SetFreeFromMembers(*state);

    FlagScope exchanging(m_exchanging);
    m_doc->StoreFormValues(m_camera, *state);
    m_typed = false;
    return true;
}

void CCamView::OnInitialUpdate()
{
    m_attached = true;
    WriteValuesToControls();
    ClearForm();
}

void CCamView::FocusForm()
{
    QWidget* last = focusWidget();
    if (last && last != this && isAncestorOf(last) && last->isEnabled()) {
        last->setFocus(Qt::OtherFocusReason);
        return;
    }
    for (QWidget* control : {static_cast<QWidget*>(m_ui->editX), static_cast<QWidget*>(m_ui->editY),
                             static_cast<QWidget*>(m_ui->editZ),
                             static_cast<QWidget*>(m_ui->editSwitchLongitude),
                             static_cast<QWidget*>(m_ui->radioTracking),
                             static_cast<QWidget*>(m_ui->radioFixed)}) {
        if (control->isEnabled()) {
            control->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    setFocus(Qt::OtherFocusReason);
}

void CCamView::OnFixed()
{
    if (!m_camera || m_camera->IsFixed() || !m_camera->CanBeFixed())
        return;
    ReportErrors([&] {
        CountedPtr<Camera> state = m_camera->Clone();
        SetFixedFromMembers(*state);
        {
            FlagScope exchanging(m_exchanging);
            m_doc->ChangeCamera(m_camera, *state, QStringLiteral("Switch to Fixed"));
        }
        ShowFixed();
    });
}

void CCamView::OnTracking()
{
    if (!m_camera || m_camera->IsFree() || !m_camera->CanBeFree())
        return;
    ReportErrors([&] {
        CountedPtr<Camera> state = m_camera->Clone();
        SetFreeFromMembers(*state);
        {
            FlagScope exchanging(m_exchanging);
            m_doc->ChangeCamera(m_camera, *state, QStringLiteral("Switch to Tracking"));
        }
        ShowFree();
    });
}

void CCamView::OnEditChange()
{
    if (m_exchanging)
        return;
    m_typed = true;
    m_doc->SetModifiedFlag(true);
}

void CCamView::OnDocumentChanged(const CamChange& change)
{
    // A change made elsewhere (undo, redo) to the camera on show is shown again.
    if (m_exchanging || change.kind != CamChange::Kind::CameraChanged || !m_camera
        || change.camera != m_camera)
        return;
    ShowCamera(m_camera);
}

void CCamView::ShowXYZ()
{
    m_ui->labelX->setText(QStringLiteral("X"));
    m_ui->labelY->setText(QStringLiteral("Y"));
    m_ui->labelZ->setText(QStringLiteral("Z"));
    SetEnabled({m_ui->labelX, m_ui->editX, m_ui->labelY, m_ui->editY, m_ui->labelZ, m_ui->editZ}, true);
    SetEnabled({m_ui->labelSwitchLongitude, m_ui->editSwitchLongitude}, false);
    m_x = m_camera->GetX();
    m_y = m_camera->GetY();
    m_z = m_camera->GetZ();
    m_switchLongitude = 0;
}

void CCamView::ShowTrackPosition()
{
    m_ui->labelX->setText(QStringLiteral("Longitude"));
    m_ui->labelY->setText(QStringLiteral("Latitude"));
    m_ui->labelZ->setText(QStringLiteral("Altitude"));
    SetEnabled({m_ui->labelX, m_ui->editX, m_ui->labelY, m_ui->editY, m_ui->labelZ, m_ui->editZ,
                m_ui->labelSwitchLongitude, m_ui->editSwitchLongitude},
               true);
    m_x = m_camera->GetLongitude();
    m_y = m_camera->GetLatitude();
    m_z = m_camera->GetAltitude();
    const float offset = m_camera->GetSwitchLongitudeOffset();
    m_switchLongitude = offset + m_x;
}

void CCamView::SetModeEnabled()
{
    m_ui->radioTracking->setEnabled(m_camera->CanBeFree());
    m_ui->radioFixed->setEnabled(m_camera->CanBeFixed());
}

void CCamView::ShowFixed()
{
    SetModeEnabled();
    SetEnabled({m_ui->labelStartZoom, m_ui->editStartZoom, m_ui->labelMidZoom, m_ui->editMidZoom,
                m_ui->labelEndZoom, m_ui->editEndZoom},
               false);
    SetEnabled({m_ui->labelYaw, m_ui->editYaw, m_ui->labelPitch, m_ui->editPitch, m_ui->labelRoll,
                m_ui->editRoll, m_ui->labelFov, m_ui->editFov, m_ui->labelUnk1, m_ui->editUnk1,
                m_ui->labelUnk2, m_ui->editUnk2},
               true);
    m_startZoom = m_midZoom = m_endZoom = 0;
    m_mode = 1;
    m_yaw = float(RadToDeg(m_camera->GetYaw()));
    m_pitch = float(RadToDeg(m_camera->GetPitch()));
    m_roll = float(RadToDeg(m_camera->GetRoll()));
    m_fov = float(RadToDeg(m_camera->GetFieldOfVision1()));
    m_unk1 = m_camera->GetFieldOfVision2();
    m_unk2 = m_camera->GetFieldOfVision3();
}

void CCamView::ShowFree()
{
    SetModeEnabled();
    SetEnabled({m_ui->labelStartZoom, m_ui->editStartZoom, m_ui->labelMidZoom, m_ui->editMidZoom,
                m_ui->labelEndZoom, m_ui->editEndZoom},
               true);
    SetEnabled({m_ui->labelYaw, m_ui->editYaw, m_ui->labelPitch, m_ui->editPitch, m_ui->labelRoll,
                m_ui->editRoll, m_ui->labelFov, m_ui->editFov, m_ui->labelUnk1, m_ui->editUnk1,
                m_ui->labelUnk2, m_ui->editUnk2},
               false);
    m_mode = 0;
    m_startZoom = m_camera->GetStartZoom();
    m_midZoom = m_camera->GetMidZoom();
    m_endZoom = m_camera->GetEndZoom();
    m_yaw = m_pitch = m_roll = m_fov = m_unk1 = m_unk2 = 0;
}

void CCamView::ClearForm()
{
    SetEnabled({m_ui->labelX, m_ui->labelY, m_ui->labelZ, m_ui->labelSwitchLongitude,
                m_ui->labelStartZoom, m_ui->labelMidZoom, m_ui->labelEndZoom, m_ui->labelYaw,
                m_ui->labelPitch, m_ui->labelRoll, m_ui->labelFov, m_ui->labelUnk1, m_ui->labelUnk2,
                m_ui->editX, m_ui->editY, m_ui->editZ, m_ui->editSwitchLongitude,
                m_ui->editStartZoom, m_ui->editMidZoom, m_ui->editEndZoom, m_ui->editYaw,
                m_ui->editPitch, m_ui->editRoll, m_ui->editFov, m_ui->editUnk1, m_ui->editUnk2,
                m_ui->radioTracking, m_ui->radioFixed},
               false);
    m_x = m_y = m_z = m_switchLongitude = 0;
    m_startZoom = m_midZoom = m_endZoom = 0;
    m_yaw = m_pitch = m_roll = m_fov = m_unk1 = m_unk2 = 0;
    m_mode = 0;
}

void CCamView::WriteValuesToControls()
{
    FlagScope exchanging(m_exchanging);
    SetFieldText(m_ui->editX, m_x);
    SetFieldText(m_ui->editY, m_y);
    SetFieldText(m_ui->editZ, m_z);
    SetFieldText(m_ui->editSwitchLongitude, m_switchLongitude);
    if (m_mode == 0 || m_mode == 1) {
        (m_mode == 0 ? m_ui->radioTracking : m_ui->radioFixed)->setChecked(true);
    } else {
        for (QRadioButton* radio : {m_ui->radioTracking, m_ui->radioFixed}) {
            radio->setAutoExclusive(false);
            radio->setChecked(false);
            radio->setAutoExclusive(true);
        }
    }
    SetFieldText(m_ui->editStartZoom, m_startZoom);
    SetFieldText(m_ui->editMidZoom, m_midZoom);
    SetFieldText(m_ui->editEndZoom, m_endZoom);
    SetFieldText(m_ui->editYaw, m_yaw);
    SetFieldText(m_ui->editPitch, m_pitch);
    SetFieldText(m_ui->editRoll, m_roll);
    SetFieldText(m_ui->editFov, m_fov);
    SetFieldText(m_ui->editUnk1, m_unk1);
    SetFieldText(m_ui->editUnk2, m_unk2);
}

bool CCamView::ReadField(QLineEdit* edit, float& value)
{
    double scanned = 0;
    if (!Vistrel::ScanNumber(edit->text().left(399).toStdString(), scanned)) {
        Prompts().ShowMessage(Resources::EnterNumber);
        edit->setFocus(Qt::OtherFocusReason);
        edit->selectAll();
        return false;
    }
    value = Vistrel::ToFloat(scanned);
    return true;
}

bool CCamView::ReadValuesFromControls()
{
    FlagScope exchanging(m_exchanging);
    if (!ReadField(m_ui->editX, m_x) || !ReadField(m_ui->editY, m_y) || !ReadField(m_ui->editZ, m_z)
        || !ReadField(m_ui->editSwitchLongitude, m_switchLongitude))
        return false;
    m_mode = m_ui->radioTracking->isChecked() ? 0 : m_ui->radioFixed->isChecked() ? 1 : -1;
    return ReadField(m_ui->editStartZoom, m_startZoom) && ReadField(m_ui->editMidZoom, m_midZoom)
        && ReadField(m_ui->editEndZoom, m_endZoom) && ReadField(m_ui->editYaw, m_yaw)
        && ReadField(m_ui->editPitch, m_pitch) && ReadField(m_ui->editRoll, m_roll)
        && ReadField(m_ui->editFov, m_fov) && ReadField(m_ui->editUnk1, m_unk1)
        && ReadField(m_ui->editUnk2, m_unk2);
}

void CCamView::SetFixedFromMembers(Camera& state) const
{
    state.SetFixed(DegToRad(m_yaw), DegToRad(m_pitch), DegToRad(m_roll), DegToRad(m_fov), m_unk1, m_unk2);
}

void CCamView::SetFreeFromMembers(Camera& state) const
{
    state.SetFree(m_startZoom, m_midZoom, m_endZoom);
}
