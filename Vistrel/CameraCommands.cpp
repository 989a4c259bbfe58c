/*
 * Makes and takes back changes to a document's cameras as undo steps. The base class's redo() and
 * undo() hand over to the Redo() and Undo() of the concrete command, which edits the cameras and
 * then reports through Notify. Steps in the file find their camera by index, so each one needs the
 * file in the state in which the step before it left it; the undo stack's order provides that. A
 * batch runs its parts through RunPart, past their own redo() and undo().
 */
#include "Vistrel/CameraCommands.h"

#include "Vistrel/CVistrelDoc.h"

#include "Vize/CamFile.h"

using Kelto::Vize::Camera;
using Kelto::Vize::CountedPtr;

CameraCommand::CameraCommand(CVistrelDoc* doc, const QString& text)
    : QUndoCommand(text)
    , m_doc(doc)
{
    // One counter serves all commands and starts at 1, so no step has the serial 0.
    static quint64 serials = 0;
    m_serial = ++serials;
}

void CameraCommand::redo()
{
    // QUndoStack::push() calls redo() on the command it takes. After MarkDone() that one call is
    // swallowed, as the change would otherwise be made twice; clearing the flag lets later calls
    // through.
    if (m_done) {
        m_done = false;
        return;
    }
    Redo();
}

void CameraCommand::undo()
{
    Undo();
}

void CameraCommand::Notify(CamChange change) const
{
    change.fromHistory = m_fromHistory;
    m_doc->NotifyChanged(change);
}

void CameraCommand::RunPart(CameraCommand& part, bool undo, bool fromHistory)
{
    // The part takes over the batch's flag on every run, so its own Notify marks the change as the
    // batch would.
    part.m_fromHistory = fromHistory;
    if (undo)
        part.Undo();
    else
        part.Redo();
}

ChangeCameraCommand::ChangeCameraCommand(CVistrelDoc* doc, const QString& text, int index,
                                         CountedPtr<Camera> camera, CountedPtr<Camera> before,
                                         CountedPtr<Camera> after)
    : CameraCommand(doc, text)
    , m_index(index)
    , m_camera(std::move(camera))
    , m_before(std::move(before))
    , m_after(std::move(after))
{
}

void ChangeCameraCommand::Redo()
{
    Apply(*m_after);
}

void ChangeCameraCommand::Undo()
{
    Apply(*m_before);
}

void ChangeCameraCommand::Apply(const Camera& state)
{
    // The camera is looked up anew each time, because undoing a deletion inserts a camera afresh
    // and does not put the old object back. A pointer kept from earlier could name a camera that
    // has left the file.
    CountedPtr<Camera> camera = m_index >= 0 ? m_doc->GetCamFile()->GetCamera(uint32_t(m_index)) : m_camera;
    camera->CopyFrom(state);
    Notify({CamChange::Kind::CameraChanged, m_index, camera, camera->GetType()});
}

InsertCameraCommand::InsertCameraCommand(CVistrelDoc* doc, Camera::Type type, uint32_t index,
                                         CountedPtr<Camera> templateCamera)
    : CameraCommand(doc, QStringLiteral("Insert Camera"))
    , m_type(type)
    , m_index(index)
    , m_template(std::move(templateCamera))
{
}

InsertCameraCommand::InsertCameraCommand(CVistrelDoc* doc, Camera::Type type, uint32_t index,
                                         CountedPtr<Camera> templateCamera, double longitude)
    : CameraCommand(doc, QStringLiteral("Insert Camera"))
    , m_type(type)
    , m_index(index)
    , m_template(std::move(templateCamera))
    , m_absolute(true)
    , m_longitude(longitude)
{
}

// Undo() saves nothing, as this builds the camera again from m_template. The template must
// therefore keep its values for as long as the command may be redone.
void InsertCameraCommand::Redo()
{
    auto file = m_doc->GetCamFile();
    file->InsertCamera(m_type, m_index);
    CountedPtr<Camera> camera = file->GetCamera(m_index);

    float offset = 0;
    // A template longitude of 50 behind a camera of the same type at 1200 gives 1250. At index 0,
    // or behind a camera of another type, the offset stays 0 and the result is 50.
    if (m_index > 0 && !m_absolute) {
        CountedPtr<Camera> previous = file->GetCamera(m_index - 1);
        if (previous->GetType() == camera->GetType())
            offset = previous->GetLongitude();
    }
    const Camera& t = *m_template;
    camera->SetTrackPosition(m_absolute ? m_longitude : double(t.GetLongitude()) + offset, t.GetLatitude(),
                             t.GetAltitude(), t.GetSwitchLongitudeOffset());
    // Only the values of the template's own mode are copied; the others stay as InsertCamera left
    // them.
    if (t.IsFixed()) {
        camera->SetFixed(t.GetYaw(), t.GetPitch(), t.GetRoll(), t.GetFieldOfVision1(), t.GetFieldOfVision2(),
                         t.GetFieldOfVision3());
    }
    if (t.IsFree())
        camera->SetFree(t.GetStartZoom(), t.GetMidZoom(), t.GetEndZoom());

    Notify({CamChange::Kind::CameraInserted, int(m_index), camera, m_type});
}

void InsertCameraCommand::Undo()
{
    auto file = m_doc->GetCamFile();
    // Fetched before the deletion, since afterwards m_index names the following camera or none.
    // The views still receive the camera that left.
    CountedPtr<Camera> camera = file->GetCamera(m_index);
    file->DeleteCamera(m_index);
    Notify({CamChange::Kind::CameraDeleted, int(m_index), camera, m_type});
}

DeleteCameraCommand::DeleteCameraCommand(CVistrelDoc* doc, uint32_t index)
    : CameraCommand(doc, QStringLiteral("Delete Camera"))
    , m_index(index)
{
}

void DeleteCameraCommand::Redo()
{
    auto file = m_doc->GetCamFile();
    CountedPtr<Camera> camera = file->GetCamera(m_index);
    file->DeleteCamera(m_index);
    // The local pointer keeps the camera alive after DeleteCamera, so its type and values can
    // still be read. The clone keeps later changes to that object out of the undo.
    m_type = camera->GetType();
    m_removed = camera->Clone();
    Notify({CamChange::Kind::CameraDeleted, int(m_index), camera, m_type});
}

void DeleteCameraCommand::Undo()
{
    auto file = m_doc->GetCamFile();
    // The type comes from Redo(), so an undo is only possible after a redo.
    file->InsertCamera(m_type, m_index);
    CountedPtr<Camera> camera = file->GetCamera(m_index);
    camera->CopyFrom(*m_removed);
    Notify({CamChange::Kind::CameraInserted, int(m_index), camera, m_type});
}

PasteCameraCommand::PasteCameraCommand(CVistrelDoc* doc, Camera::Type type, uint32_t index,
                                       CountedPtr<Camera> values)
    : CameraCommand(doc, QStringLiteral("Paste Camera"))
    , m_type(type)
    , m_index(index)
    , m_values(std::move(values))
{
}

void PasteCameraCommand::Redo()
{
    auto file = m_doc->GetCamFile();
    file->InsertCamera(m_type, m_index);
    CountedPtr<Camera> camera = file->GetCamera(m_index);
    camera->CopyFrom(*m_values);
    Notify({CamChange::Kind::CameraInserted, int(m_index), camera, m_type});
}

void PasteCameraCommand::Undo()
{
    auto file = m_doc->GetCamFile();
    CountedPtr<Camera> camera = file->GetCamera(m_index);
    file->DeleteCamera(m_index);
    Notify({CamChange::Kind::CameraDeleted, int(m_index), camera, m_type});
}

CameraBatchCommand::CameraBatchCommand(CVistrelDoc* doc, const QString& text,
                                       std::vector<std::unique_ptr<CameraCommand>> parts,
                                       std::vector<int> selectedAfterRedo, std::vector<int> selectedAfterUndo)
    : CameraCommand(doc, text)
    , m_parts(std::move(parts))
    , m_selectedAfterRedo(std::move(selectedAfterRedo))
    , m_selectedAfterUndo(std::move(selectedAfterUndo))
{
}

// Each part meets the file as the parts before it left it, and its index must allow for that:
// deleting cameras 2 and 5 in this order takes parts for 2 and 4.
void CameraBatchCommand::Redo()
{
    size_t done = 0;
    try {
        for (; done < m_parts.size(); ++done)
            RunPart(*m_parts[done], false, FromHistory());
    } catch (...) {
        // done is the index of the part that failed, which is not taken back itself: a failure in
        // part 2 undoes part 1, then part 0.
        while (done-- > 0)
            RunPart(*m_parts[done], true, FromHistory());
        throw;
    }
    // Sent after the parts' own changes, so that the indexes fit the finished file. The selection
    // is named by indexes alone, hence the -1 and the null camera.
    CamChange change{CamChange::Kind::CamerasSelected, -1, nullptr, Camera::TV1};
    change.indexes = m_selectedAfterRedo;
    Notify(change);
}

void CameraBatchCommand::Undo()
{
    // The test counts down before the body runs, so three parts go 2, 1, 0 and an empty list does
    // nothing, without an unsigned index falling below 0.
    for (size_t i = m_parts.size(); i-- > 0;)
        RunPart(*m_parts[i], true, FromHistory());
    CamChange change{CamChange::Kind::CamerasSelected, -1, nullptr, Camera::TV1};
    change.indexes = m_selectedAfterUndo;
    Notify(change);
}
