/*
 * Shows one camera in a form of thirteen number fields and two mode buttons, and turns what the
 * user types into a new camera state for the document. ShowCamera copies the camera into float
 * members, in display units, and WriteField puts them into the controls and remembers each text in
 * m_shownTexts. CommitCamera compares the controls with those texts, so an untouched field keeps
 * its stored value at full precision. Mode switches go to the document at once, apart from the
 * typed fields. While m_exchanging is set, the handlers ignore changes the form causes itself.
 * ShowCamera and CommitCamera do nothing until OnInitialUpdate has run.
 */
#include "Vistrel/CCamView.h"

#include "Vistrel/CCamTreeView.h"
#include "Vistrel/CVistrelDoc.h"
#include "Vistrel/CameraNames.h"
#include "Vistrel/DefaultValues.h"
#include "Vistrel/ErrorReport.h"
#include "Vistrel/Numbers.h"
#include "Vistrel/Resources.h"
#include "Vistrel/StepNames.h"
#include "Vistrel/UserPrompts.h"

#include "Vize/GPLTrackCamera.h"

#include "Util/Helpers.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPalette>

#include "ui_CamForm.h"

#include <algorithm>
#include <utility>

using Kelto::Util::DegToRad;
using Kelto::Util::RadToDeg;
using Kelto::Vize::Camera;
using Kelto::Vize::CountedPtr;
using Kelto::Vize::GPLTrackCamera;

// Set by the constructor and cleared by the destructor of the view it points to; null before that
// and afterwards.
CCamView* g_pCamView = nullptr;

namespace {

// Sets a flag for its lifetime.
class FlagScope
{
public:
    // The previous value is kept rather than assuming false, so scopes may nest: an inner scope on
    // a flag that is already true leaves it true when it ends, and the outermost one puts false
    // back.
    explicit FlagScope(bool& flag)
        : m_flag(flag)
        , m_previous(flag)
    {
        m_flag = true;
    }
    ~FlagScope() { m_flag = m_previous; }

    // A copy would write m_previous back a second time, at the end of its own life, and could
    // clear the flag while another scope still needs it.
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
    // Six significant digits lose precision: 1079.1234 is shown as 1079.12. That is why a commit
    // never reads back a text the form wrote itself. An equal text is not set again, because
    // QLineEdit::setText drops the cursor position, the selection and the undo history.
    const QString text = QString::fromStdString(Vistrel::FormatNumber(value, 6));
    if (edit->text() != text)
        edit->setText(text);
}

// Words first to last of a record all hold zero (of either sign).
bool AllZero(const GPLTrackCamera::Record& record, int first, int last)
{
    for (int word = first; word <= last; ++word) {
        // The test is on the bits of the word. The mask drops the sign bit, so -0.0, stored as
        // 0x80000000, counts as zero, while the smallest nonzero number does not.
        if ((record[size_t(word)] & 0x7fffffffu) != 0)
            return false;
    }
    return true;
}

// The values of a mode as the profile keeps them for the template camera, with the
// built-in defaults where it has none.
GPLTrackCamera::Record ProfileModeValues(bool fixed)
{
    // A scratch camera serves to have SetFixed or SetFree lay the values out as record words. The
    // result is good for the requested mode alone: the callers take the words or values of that
    // mode from it and ignore the rest.
    GPLTrackCamera values(Camera::TV1);
    if (fixed) {
        using namespace DefaultValues;
        values.SetFixed(ReadDefaultValue("Yaw", Yaw), ReadDefaultValue("Pitch", Pitch),
                        ReadDefaultValue("Roll", Roll), ReadDefaultValue("FieldOfVision1", FieldOfVision1),
                        ReadDefaultValue("FieldOfVision2", FieldOfVision2),
                        ReadDefaultValue("FieldOfVision3", FieldOfVision3));
    } else {
        using namespace DefaultValues;
        values.SetFree(ReadDefaultValue("StartZoom", StartZoom), ReadDefaultValue("MidZoom", MidZoom),
                       ReadDefaultValue("EndZoom", EndZoom));
    }
    return values.GetRecord();
}

// camera in the other mode. A GPL track camera's record keeps the values of both
// modes, so the switch only sets the mode word and the values of the new mode are the
// ones the camera stores. Where those are all zero (a camera that never had them), the
// template camera's values of that mode serve, or where it has none either, the
// defaults in the profile.
CountedPtr<Camera> SwitchedMode(const Camera& camera, bool toFixed, const Camera* templateCamera)
{
    // The work is done on a clone, so the camera passed in stays as it is until the caller hands
    // the new state to the document.
    CountedPtr<Camera> state = camera.Clone();
    auto* track = dynamic_cast<GPLTrackCamera*>(state.get());
    // A camera of another class has no record to look up the other mode's values in, so the
    // profile's values are used directly. The scratch camera turns the record words back into
    // numbers for the setters.
    if (!track) {
        const GPLTrackCamera::Record values = ProfileModeValues(toFixed);
        GPLTrackCamera defaults(Camera::TV1);
        defaults.SetRecord(values);
        if (toFixed)
            state->SetFixed(defaults.GetYaw(), defaults.GetPitch(), defaults.GetRoll(),
                            defaults.GetFieldOfVision1(), defaults.GetFieldOfVision2(),
                            defaults.GetFieldOfVision3());
        else
            state->SetFree(defaults.GetStartZoom(), defaults.GetMidZoom(), defaults.GetEndZoom());
        return state;
    }
    // The words of a mode are treated as one unbroken run from first to last, both in the zero
    // test and in the copy below, so both rely on the order of the word constants.
    const int first = toFixed ? GPLTrackCamera::YawWord : GPLTrackCamera::StartZoomWord;
    const int last = toFixed ? GPLTrackCamera::FieldOfVision3Word : GPLTrackCamera::EndZoomWord;
    GPLTrackCamera::Record record = track->GetRecord();
    // The run is judged as a whole: stored zooms of 0, 0 and 5 are kept as they are, and 0, 0 and
    // 0 are replaced together. The template is subject to the same test, so an all-zero template
    // run falls through to the profile.
    if (AllZero(record, first, last)) {
        const auto* source = dynamic_cast<const GPLTrackCamera*>(templateCamera);
        const GPLTrackCamera::Record values = source && !AllZero(source->GetRecord(), first, last)
                                                ? source->GetRecord()
                                                : ProfileModeValues(toFixed);
        for (int word = first; word <= last; ++word)
            record[size_t(word)] = values[size_t(word)];
    }
    // 1 stands for fixed and 0 for tracking, the same numbers m_mode uses.
    record[GPLTrackCamera::ModeWord] = toFixed ? 1 : 0;
    track->SetRecord(record);
    return state;
}

// What each field does, for its tooltip.
const char* const PositionTips[] = {
    "Longitude: where the camera stands along the lap from the start/finish line, in metres.",
    "Latitude: where the camera stands across the track from its centre, in metres (+ left).",
    "Altitude: the camera's height, in metres.",
    "Switch Longitude: the longitude (in metres) from which the broadcast shows this "
    "camera, until the next camera of the group takes over. The file keeps it relative to "
    "the camera's longitude.",
};
// The three position tables are indexed by the field number itself, from 0 to
// FieldSwitchLongitude, so each needs its four entries in the order of the fields.
const char* const TemplatePositionTips[] = {
    "Template: not a position but a spacing. Insert After places a new camera this many "
    "metres after the camera it follows in its group (first in a group: at this longitude).",
    "Template: the latitude of new cameras, in metres.",
    "Template: the altitude of new cameras, in metres.",
    "Template: not a position but an offset. A new camera switches in at the longitude of "
    "the camera it follows plus this value, that is Switch Longitude minus Longitude "
    "metres before its own longitude.",
};
const char* const PitTips[] = {
    "X: the pit-lane camera's position in the track's coordinates, in metres.",
    "Y: the pit-lane camera's position in the track's coordinates, in metres.",
    "Z: the pit-lane camera's height in the track's coordinates, in metres.",
    "The pit-lane camera has no switch longitude.",
};
// Indexed by the field number minus FieldStartZoom: the entries must follow the order of the
// fields from Start Zoom to Unk2, or a field gets its neighbour's text.
const char* const ModeTips[] = {
    "Start Zoom: the first of a tracking camera's three zooms (stored as StartZoom; a plain number).",
    "Mid Zoom: the second of a tracking camera's three zooms (stored as MidZoom; a plain number).",
    "End Zoom: the last of a tracking camera's three zooms (stored as EndZoom; a plain number).",
    "Yaw: where a fixed camera points, in degrees: + is left, 0 = east. Stored in radians.",
    "Pitch: how far a fixed camera looks down, in degrees: + is down. Stored in radians.",
    "Roll: a fixed camera's tilt, in degrees: + is clockwise. Stored in radians.",
    "FoV: a fixed camera's field of vision, in degrees. Stored in radians as FieldOfVision1.",
    "Unk1: the record's FieldOfVision2, a plain number shown and stored unconverted (no "
    "angle). What the game does with it is not known; new cameras get 0.",
    "Unk2: the record's FieldOfVision3, a plain number shown and stored unconverted (no "
    "angle). What the game does with it is not known; new cameras get -0.125.",
};

} // namespace

CCamView::CCamView(CVistrelDoc* doc, QWidget* parent)
    : QWidget(parent)
    , m_doc(doc)
    , m_ui(std::make_unique<Ui::CamForm>())
{
    g_pCamView = this;
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("camForm"));
    // Under the fields: which camera the form shows, named as every view names it.
    m_cameraName = new QLabel(this);
    m_cameraName->setObjectName(QStringLiteral("cameraName"));
    m_cameraName->setTextFormat(Qt::PlainText);
    // rowCount() is the first row below the existing ones, and the column span of -1 stretches the
    // label to the grid's right edge.
    m_ui->formLayout->addWidget(m_cameraName, m_ui->formLayout->rowCount(), 0, 1, -1);
    setFocusPolicy(Qt::ClickFocus);

    for (QLineEdit* edit : {m_ui->editX, m_ui->editY, m_ui->editZ, m_ui->editSwitchLongitude,
                            m_ui->editStartZoom, m_ui->editMidZoom, m_ui->editEndZoom, m_ui->editYaw,
                            m_ui->editPitch, m_ui->editRoll, m_ui->editFov, m_ui->editUnk1, m_ui->editUnk2}) {
        // textEdited comes from the user's typing and not from setText, so filling the form does
        // not mark the document as modified. In the same way clicked, connected below, does not
        // come from setChecked.
        connect(edit, &QLineEdit::textEdited, this, &CCamView::OnEditChange);
    }
    connect(m_ui->radioFixed, &QRadioButton::clicked, this, &CCamView::OnFixed);
    connect(m_ui->radioTracking, &QRadioButton::clicked, this, &CCamView::OnTracking);
    // The signal also arrives for changes this form makes itself; OnDocumentChanged tells them
    // apart by m_exchanging.
    connect(m_doc, &CVistrelDoc::changed, this, &CCamView::OnDocumentChanged);
    SetUpLayout();
    UpdateToolTips();
}

// Maps a field number to its control. The table, the one in Value and the list in FormValues must
// keep the same order, because loops over the fields pair their entries by number. The field must
// be from 0 to FieldCount - 1.
QLineEdit* CCamView::Edit(int field) const
{
    QLineEdit* const edits[FieldCount] = {
        m_ui->editX,       m_ui->editY,       m_ui->editZ,   m_ui->editSwitchLongitude, m_ui->editStartZoom,
        m_ui->editMidZoom, m_ui->editEndZoom, m_ui->editYaw, m_ui->editPitch,           m_ui->editRoll,
        m_ui->editFov,     m_ui->editUnk1,    m_ui->editUnk2};
    return edits[field];
}

// Returns a reference to the member, so that ReadField can store a typed number straight into it.
// The numbers are in display units: degrees for Yaw, Pitch, Roll and FoV.
float& CCamView::Value(int field)
{
    float* const values[FieldCount] = {&m_x,       &m_y,       &m_z,   &m_switchLongitude, &m_startZoom,
                                       &m_midZoom, &m_endZoom, &m_yaw, &m_pitch,           &m_roll,
                                       &m_fov,     &m_unk1,    &m_unk2};
    return *values[field];
}

void CCamView::SetUpLayout()
{
    // Every field as wide as the widest number it shows ("-1.23457e+06"), whatever the
    // window's width: the grid stays compact and aligned at the top left.
    const int width = m_ui->editX->fontMetrics().horizontalAdvance(QStringLiteral("-1.23457e+06")) + 10;
    for (int field = 0; field < FieldCount; ++field) {
        Edit(field)->setFixedWidth(width);
        Edit(field)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    for (QLabel* unit : {m_ui->unitYaw, m_ui->unitPitch, m_ui->unitRoll, m_ui->unitFov})
        unit->setToolTip(QStringLiteral("degrees"));
    for (QLabel* unit : {m_ui->unitX, m_ui->unitY, m_ui->unitZ, m_ui->unitSwitchLongitude})
        unit->setToolTip(Resources::MetresTip);
    m_ui->radioTracking->setToolTip(
        QStringLiteral("Tracking: the camera follows the cars with its three zooms. A switch keeps the "
                       "camera's stored values of the other mode."));
    m_ui->radioFixed->setToolTip(
        QStringLiteral("Fixed: the camera points in one direction (Yaw, Pitch, Roll, FoV, Unk1, Unk2). A "
                       "switch keeps the camera's stored values of the other mode."));
}

void CCamView::UpdateToolTips()
{
    // Positions in track coordinates take precedence over the template's texts. With no camera
    // shown both tests are false and the fields get the texts of an ordinary track camera.
    const bool pit = m_camera && m_camera->HasXYZ();
    const bool isTemplate = IsTemplateShown();
    for (int field = 0; field <= FieldSwitchLongitude; ++field) {
        const char* tip = pit        ? PitTips[field]
                        : isTemplate ? TemplatePositionTips[field]
                                     : PositionTips[field];
        Edit(field)->setToolTip(QString::fromUtf8(tip));
    }
    for (int field = FieldStartZoom; field < FieldCount; ++field)
        Edit(field)->setToolTip(QString::fromUtf8(ModeTips[field - FieldStartZoom]));
    // The labels say the same as their fields.
    for (auto [label, field] : {std::pair<QLabel*, int>{m_ui->labelX, FieldX},
                                {m_ui->labelY, FieldY},
                                {m_ui->labelZ, FieldZ},
                                {m_ui->labelSwitchLongitude, FieldSwitchLongitude},
                                {m_ui->labelStartZoom, FieldStartZoom},
                                {m_ui->labelMidZoom, FieldMidZoom},
                                {m_ui->labelEndZoom, FieldEndZoom},
                                {m_ui->labelYaw, FieldYaw},
                                {m_ui->labelPitch, FieldPitch},
                                {m_ui->labelRoll, FieldRoll},
                                {m_ui->labelFov, FieldFov},
                                {m_ui->labelUnk1, FieldUnk1},
                                {m_ui->labelUnk2, FieldUnk2}})
        label->setToolTip(Edit(field)->toolTip());
}

bool CCamView::IsTemplateShown() const
{
    // The template belongs to the tree, so while there is no tree no camera counts as the
    // template.
    return m_camera && g_pCamTreeView && m_camera == g_pCamTreeView->GetTemplate();
}

bool CCamView::IsMarkedRefused(const QLineEdit* edit)
{
    // A field that was never marked lacks the property; the invalid QVariant then converts to
    // false, as does a null edit here.
    return edit && edit->property("refused").toBool();
}

void CCamView::MarkRefused(QLineEdit* edit, bool refused)
{
    if (IsMarkedRefused(edit) == refused)
        return;
    edit->setProperty("refused", refused);
    // Both ways start from the form's own palette: marking changes two colours of it, and removing
    // the mark gives the field the plain palette back.
    QPalette colours = palette();
    if (refused) {
        colours.setColor(QPalette::Base, QColor(255, 214, 214));
        colours.setColor(QPalette::Text, QColor(120, 0, 0));
    }
    edit->setPalette(colours);
}

CCamView::~CCamView()
{
    // Another view may have taken over the pointer in the meantime; it must then survive this
    // one's end.
    if (g_pCamView == this)
        g_pCamView = nullptr;
}

// Puts a camera, or null for none, on show. Typed text that was not committed is lost, since the
// fields and the remembered texts are overwritten; a caller that wants it kept must call
// CommitCamera first. m_camera has to be set before the other steps, because the tooltips, the
// name and the Show methods all read it.
void CCamView::ShowCamera(const CountedPtr<Camera>& camera)
{
    if (!m_attached)
        return;
    m_camera = camera;
    m_typed = false;
    UpdateToolTips();
    UpdateCameraName();
    // Without a camera the members are zeroed first and then written, so the disabled fields show
    // 0 rather than the previous camera's numbers. Listeners are told in this case too.
    if (!camera) {
        ClearForm();
        WriteValuesToControls();
        emit cameraShown();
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
    emit cameraShown();
}

// Returns false when a typed field holds no number. The document is then untouched, and so are the
// remembered texts, so fields already read in the failed attempt still count as edited in the next
// one.
bool CCamView::CommitCamera()
{
    // Nothing to commit counts as success, so that a caller waiting for consent can go on.
    if (!m_attached || !m_camera)
        return true;
    FieldFlags edited{};
    if (!ReadValuesFromControls(edited))
        return false;

    CountedPtr<Camera> state = EditedState(edited, FormValues(), m_mode);
    {
        // A change signal from the document during the call would otherwise make OnDocumentChanged
        // show the camera again in the middle of the commit.
        FlagScope exchanging(m_exchanging);
        m_doc->StoreFormValues(m_camera, *state);
    }
    // What the fields show is the camera's own now.
    for (int field = 0; field < FieldCount; ++field)
        m_shownTexts[size_t(field)] = Edit(field)->text();
    // With the texts remembered, another commit without typing in between finds no edited field.
    m_typed = false;
    return true;
}

// Builds the camera that the form describes, without changing m_camera, which must not be null.
// Edited fields take their number from values, the others the camera's own. With a stored
// longitude of 1079.1234 shown as 1079.12, typing a new altitude passes 1079.1234 on, not 1079.12.
CountedPtr<Camera> CCamView::EditedState(const FieldFlags& edited, const FieldValues& values, int mode) const
{
    const Camera& camera = *m_camera;
    CountedPtr<Camera> state = camera.Clone();
    auto pick = [&](int field, double typed, double stored) {
        return edited[size_t(field)] ? typed : stored;
    };
    if (state->HasXYZ()) {
        if (edited[FieldX] || edited[FieldY] || edited[FieldZ])
            state->SetXYZ(pick(FieldX, values[FieldX], camera.GetX()),
                          pick(FieldY, values[FieldY], camera.GetY()),
                          pick(FieldZ, values[FieldZ], camera.GetZ()));
    } else if (state->HasTrackPosition()) {
        // The setter takes all four numbers at once, so a single edited field is enough to call
        // it, with stored values filling the other places.
        if (edited[FieldX] || edited[FieldY] || edited[FieldZ] || edited[FieldSwitchLongitude]) {
            const double longitude = pick(FieldX, values[FieldX], camera.GetLongitude());
            // The switch longitude stays where the field shows it when only the
            // longitude moved; untouched, the stored offset stays as it is.
            double offset = camera.GetSwitchLongitudeOffset();
            // Longitude 1000 with offset -50 shows a switch longitude of 950. Typing 1100 as the
            // longitude gives 950 - 1100 = -150, so the switch point stays at 950. Typing 900 as
            // the switch longitude instead gives 900 - 1000 = -100.
            if (edited[FieldSwitchLongitude] || edited[FieldX])
                offset = double(values[FieldSwitchLongitude]) - longitude;
            state->SetTrackPosition(longitude, pick(FieldY, values[FieldY], camera.GetLatitude()),
                                    pick(FieldZ, values[FieldZ], camera.GetAltitude()), offset);
        }
    }

    // Mode -1, with neither button checked, leaves the camera's mode and its values as they are.
    if (mode == 1 || mode == 0) {
        const bool fixed = mode == 1;
        // The mode changes only when the camera is in the other one and allows the new one. This
        // comes before the mode fields are applied, so typed numbers land on top of the values the
        // switch brought in.
        if (fixed != state->IsFixed() && (fixed ? state->CanBeFixed() : state->CanBeFree()))
            state = SwitchedMode(*state, fixed,
                                 g_pCamTreeView ? g_pCamTreeView->GetTemplate().get() : nullptr);
        // Bound after the possible switch, because that replaces the object state points to.
        // Untouched fields below thus take the new mode's stored values.
        const Camera& now = *state;
        // The range from FieldYaw to the end covers exactly the six fields of the fixed mode,
        // which relies on their being the last in the field order.
        if (fixed && now.IsFixed()
            && std::any_of(edited.begin() + FieldYaw, edited.end(), [](bool field) { return field; })) {
            // The four angles are typed in degrees and stored in radians: 90 becomes about 1.5708.
            // Stored angles are passed on unconverted, so an untouched one does not drift through
            // repeated conversion. Unk1 and Unk2 are not converted either way.
            state->SetFixed(pick(FieldYaw, DegToRad(values[FieldYaw]), now.GetYaw()),
                            pick(FieldPitch, DegToRad(values[FieldPitch]), now.GetPitch()),
                            pick(FieldRoll, DegToRad(values[FieldRoll]), now.GetRoll()),
                            pick(FieldFov, DegToRad(values[FieldFov]), now.GetFieldOfVision1()),
                            pick(FieldUnk1, values[FieldUnk1], now.GetFieldOfVision2()),
                            pick(FieldUnk2, values[FieldUnk2], now.GetFieldOfVision3()));
        } else if (!fixed && now.IsFree()
                   && (edited[FieldStartZoom] || edited[FieldMidZoom] || edited[FieldEndZoom])) {
            state->SetFree(pick(FieldStartZoom, values[FieldStartZoom], now.GetStartZoom()),
                           pick(FieldMidZoom, values[FieldMidZoom], now.GetMidZoom()),
                           pick(FieldEndZoom, values[FieldEndZoom], now.GetEndZoom()));
        }
    }
    return state;
}

// Returns a copy, in field order, which TypedCamera can overlay with typed numbers without
// touching the members.
CCamView::FieldValues CCamView::FormValues() const
{
    return FieldValues{m_x,       m_y,       m_z,   m_switchLongitude, m_startZoom,
                       m_midZoom, m_endZoom, m_yaw, m_pitch,           m_roll,
                       m_fov,     m_unk1,    m_unk2};
}

// Gives the camera as the form reads at this moment, for use before any commit. It works on local
// copies, so the members, the remembered texts, the refusal marks and the document stay as they
// are. Null when no camera is shown.
CountedPtr<Camera> CCamView::TypedCamera() const
{
    if (!m_camera)
        return m_camera;
    // As a commit would read them, without its message: a field without a number
    // counts as untouched.
    FieldFlags edited{};
    FieldValues values = FormValues();
    for (int field = 0; field < FieldCount; ++field) {
        const QString text = Edit(field)->text();
        double scanned = 0;
        if (text != m_shownTexts[size_t(field)]
            && Vistrel::ScanNumber(text.left(399).toStdString(), scanned)) {
            edited[size_t(field)] = true;
            values[size_t(field)] = Vistrel::ToFloat(scanned);
        }
    }
    // Taken from the buttons and not from m_mode, which may lag behind them until a commit reads
    // the controls.
    const int mode = m_ui->radioTracking->isChecked() ? 0 : m_ui->radioFixed->isChecked() ? 1 : -1;
    return EditedState(edited, values, mode);
}

void CCamView::OnInitialUpdate()
{
    // Opens the gate for ShowCamera and CommitCamera, which return at once before this.
    m_attached = true;
    WriteValuesToControls();
    // Leaves every field and both buttons disabled until a camera is shown.
    ClearForm();
}

void CCamView::SetReadOnly(bool readOnly)
{
    // The search covers line edits at any depth below the form. The mode buttons are not among
    // them and keep their state.
    const QList<QLineEdit*> fields = findChildren<QLineEdit*>();
    for (QLineEdit* field : fields)
        field->setReadOnly(readOnly);
}

void CCamView::FocusForm()
{
    // focusWidget() names the child that last had the focus in this form, even while the focus is
    // elsewhere. It is used only if still enabled, since a mode switch may have disabled it;
    // otherwise the first enabled control below is taken, and with no camera shown the form
    // itself.
    QWidget* last = focusWidget();
    if (last && last != this && isAncestorOf(last) && last->isEnabled()) {
        last->setFocus(Qt::OtherFocusReason);
        return;
    }
    for (QWidget* control :
         {static_cast<QWidget*>(m_ui->editX), static_cast<QWidget*>(m_ui->editY),
          static_cast<QWidget*>(m_ui->editZ), static_cast<QWidget*>(m_ui->editSwitchLongitude),
          static_cast<QWidget*>(m_ui->radioTracking), static_cast<QWidget*>(m_ui->radioFixed)}) {
        if (control->isEnabled()) {
            control->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    setFocus(Qt::OtherFocusReason);
}

void CCamView::OnFixed()
{
    // A click on the button that is already checked also emits clicked; the test of the current
    // mode keeps that from storing a switch that changes nothing.
    if (!m_camera || m_camera->IsFixed() || !m_camera->CanBeFixed())
        return;
    SwitchMode(true, QStringLiteral("Switch to Fixed"));
}

void CCamView::OnTracking()
{
    if (!m_camera || m_camera->IsFree() || !m_camera->CanBeFree())
        return;
    SwitchMode(false, QStringLiteral("Switch to Tracking"));
}

void CCamView::SwitchMode(bool toFixed, const QString& stepName)
{
    ReportErrors([&] {
        const Camera* templateCamera = g_pCamTreeView ? g_pCamTreeView->GetTemplate().get() : nullptr;
        // Starts from the camera as stored, so numbers typed but not committed are not part of
        // this step.
        CountedPtr<Camera> state = SwitchedMode(*m_camera, toFixed, templateCamera);
        {
            // Without the flag, the document's signal would lead to ShowCamera, which overwrites
            // the position fields and with them what the user typed there.
            FlagScope exchanging(m_exchanging);
            // Must come before the Show calls below: they fill the members from m_camera, which
            // has to hold the new mode's values by then.
            m_doc->ChangeCamera(m_camera, *state, stepName);
        }
        // The fields of the new mode show the camera's values of that mode; the
        // position fields keep whatever the user typed there.
        if (toFixed)
            ShowFixed();
        else
            ShowFree();
        WriteModeValuesToControls();
    });
}

// Rewrites the mode fields alone. The position fields keep both their text and their remembered
// text, so a position typed before the switch still counts as edited in the next commit. The
// buttons need no update, as the user's click has set them.
void CCamView::WriteModeValuesToControls()
{
    FlagScope exchanging(m_exchanging);
    for (int field = FieldStartZoom; field < FieldCount; ++field)
        WriteField(field);
}

void CCamView::OnEditChange()
{
    if (m_exchanging)
        return;
    // Stays set until the next ShowCamera or successful CommitCamera.
    m_typed = true;
    // A refused field loses its mark as soon as it holds a number.
    bool number = false;
    // sender() is null when this is not called through a signal; number then stays false and
    // nothing is announced.
    if (auto* edit = qobject_cast<QLineEdit*>(sender())) {
        double scanned = 0;
        number = Vistrel::ScanNumber(edit->text().left(399).toStdString(), scanned);
        if (number && IsMarkedRefused(edit))
            MarkRefused(edit, false);
    }
    // The template camera and a camera that left the file are no part of the file:
    // typing there changes nothing that Save would write.
    if (m_doc->IndexOf(m_camera) >= 0)
        m_doc->SetModifiedFlag(true);
    // A text without a number is not announced: TypedCamera would take the stored value for that
    // field, not what is being typed.
    if (number)
        emit typedValuesChanged();
}

void CCamView::UpdateCameraName()
{
    // Stays empty, which blanks the label, when no camera is shown, the document has no file or
    // the file does not place the camera in a group (index below 0).
    QString name;
    if (IsTemplateShown()) {
        name = QStringLiteral("Template");
    } else if (const CountedPtr<Kelto::Vize::CamFile> file = m_doc->GetCamFile(); file && m_camera) {
        const Kelto::Vize::CamFile::GroupPlace place = file->PlaceInGroup(*m_camera);
        if (place.index >= 0)
            name = Vistrel::CameraPlaceText(m_camera->GetType(), place.index, place.size);
    }
    m_cameraName->setText(name);
}

QString CCamView::CameraNameShown() const
{
    return m_cameraName->text();
}

void CCamView::OnDocumentChanged(const CamChange& change)
{
    // Cameras inserted or deleted before the one on show change its number.
    if (change.kind == CamChange::Kind::CameraInserted || change.kind == CamChange::Kind::CameraDeleted)
        UpdateCameraName();
    // A change made elsewhere (undo, redo) to the camera on show is shown again.
    if (m_exchanging || change.kind != CamChange::Kind::CameraChanged || !m_camera
        || change.camera != m_camera)
        return;
    // Reloads the members and rewrites all fields, typed text included, so that the form and the
    // remembered texts match the changed camera.
    ShowCamera(m_camera);
}

void CCamView::ShowXYZ()
{
    m_ui->labelX->setText(QStringLiteral("X"));
    m_ui->labelY->setText(QStringLiteral("Y"));
    m_ui->labelZ->setText(QStringLiteral("Z"));
    SetEnabled({m_ui->labelX, m_ui->editX, m_ui->labelY, m_ui->editY, m_ui->labelZ, m_ui->editZ}, true);
    // A camera with plain coordinates has no switch longitude. The field is disabled and shows 0,
    // and EditedState does not look at it for such a camera.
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
    // The camera stores an offset, while the field shows a place on the lap: longitude 1200 with
    // offset -80 gives 1120. m_x must already hold the longitude here. EditedState does the
    // reverse subtraction.
    const float offset = m_camera->GetSwitchLongitudeOffset();
    m_switchLongitude = offset + m_x;
}

void CCamView::SetModeEnabled()
{
    // Needs a camera. It also brings the buttons back after ClearForm has disabled them.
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
    // Only the display is zeroed. WriteField remembers the resulting texts as shown, so these
    // zeros count as unedited and do not reach the zooms the camera stores.
    m_startZoom = m_midZoom = m_endZoom = 0;
    m_mode = 1;
    // The angles are stored in radians and shown in degrees: about 1.5708 appears as 90.
    // FieldOfVision2 and FieldOfVision3 are taken over as they are.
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
    // As with the zooms in ShowFixed, these zeros are for the fields alone; the camera's stored
    // angles stay.
    m_yaw = m_pitch = m_roll = m_fov = m_unk1 = m_unk2 = 0;
}

// Disables the controls and zeroes the members but does not write to the fields; ShowCamera calls
// WriteValuesToControls after it for that.
void CCamView::ClearForm()
{
    SetEnabled({m_ui->labelX,
                m_ui->labelY,
                m_ui->labelZ,
                m_ui->labelSwitchLongitude,
                m_ui->labelStartZoom,
                m_ui->labelMidZoom,
                m_ui->labelEndZoom,
                m_ui->labelYaw,
                m_ui->labelPitch,
                m_ui->labelRoll,
                m_ui->labelFov,
                m_ui->labelUnk1,
                m_ui->labelUnk2,
                m_ui->editX,
                m_ui->editY,
                m_ui->editZ,
                m_ui->editSwitchLongitude,
                m_ui->editStartZoom,
                m_ui->editMidZoom,
                m_ui->editEndZoom,
                m_ui->editYaw,
                m_ui->editPitch,
                m_ui->editRoll,
                m_ui->editFov,
                m_ui->editUnk1,
                m_ui->editUnk2,
                m_ui->radioTracking,
                m_ui->radioFixed},
               false);
    m_x = m_y = m_z = m_switchLongitude = 0;
    m_startZoom = m_midZoom = m_endZoom = 0;
    m_yaw = m_pitch = m_roll = m_fov = m_unk1 = m_unk2 = 0;
    // Mode 0 means that the next WriteValuesToControls checks the Tracking button, although it is
    // disabled.
    m_mode = 0;
}

void CCamView::WriteField(int field)
{
    QLineEdit* edit = Edit(field);
    SetFieldText(edit, Value(field));
    // Read back from the control rather than taken from the formatted number, so that later
    // comparisons are with exactly what the control holds. It has to follow the write, or the
    // field would look edited.
    m_shownTexts[size_t(field)] = edit->text();
    MarkRefused(edit, false);
}

void CCamView::WriteValuesToControls()
{
    // Keeps OnEditChange and OnDocumentChanged from acting while the controls are being filled.
    FlagScope exchanging(m_exchanging);
    for (int field = FieldX; field <= FieldSwitchLongitude; ++field)
        WriteField(field);
    if (m_mode == 0 || m_mode == 1) {
        (m_mode == 0 ? m_ui->radioTracking : m_ui->radioFixed)->setChecked(true);
    } else {
        // In an exclusive group Qt does not let the checked button be unchecked, so the
        // exclusivity is lifted for the moment and restored afterwards.
        for (QRadioButton* radio : {m_ui->radioTracking, m_ui->radioFixed}) {
            radio->setAutoExclusive(false);
            radio->setChecked(false);
            radio->setAutoExclusive(true);
        }
    }
    for (int field = FieldStartZoom; field < FieldCount; ++field)
        WriteField(field);
}

// Reads one typed number into value. On failure value keeps its old number, the field is marked
// and false tells the caller to stop.
bool CCamView::ReadField(QLineEdit* edit, float& value)
{
    double scanned = 0;
    // At most the first 399 characters of the text are scanned, the same limit OnEditChange and
    // TypedCamera use, so the three agree on what is a number.
    if (!Vistrel::ScanNumber(edit->text().left(399).toStdString(), scanned)) {
        MarkRefused(edit, true);
        Prompts().ShowMessage(Resources::EnterNumber);
        // Comes after the message, so that the user ends up in the refused field with its text
        // selected, and the next key replaces it.
        edit->setFocus(Qt::OtherFocusReason);
        edit->selectAll();
        return false;
    }
    MarkRefused(edit, false);
    value = Vistrel::ToFloat(scanned);
    return true;
}

// Fills the members from the controls and reports in edited which fields the user changed. It
// stops at the first field without a number, so one attempt brings up one message; the flags of
// later fields then remain unset.
bool CCamView::ReadValuesFromControls(FieldFlags& edited)
{
    FlagScope exchanging(m_exchanging);
    for (int field = 0; field < FieldCount; ++field) {
        if (field == FieldStartZoom)
            m_mode = m_ui->radioTracking->isChecked() ? 0 : m_ui->radioFixed->isChecked() ? 1 : -1;
        // A field the user left as the form wrote it is not read: its camera value
        // stays as stored, not as the six digits show it.
        edited[size_t(field)] = Edit(field)->text() != m_shownTexts[size_t(field)];
        // ReadField runs for edited fields alone, so an untouched member keeps the number it had
        // and no message can come from a field the user did not change.
        if (edited[size_t(field)] && !ReadField(Edit(field), Value(field)))
            return false;
    }
    return true;
}
