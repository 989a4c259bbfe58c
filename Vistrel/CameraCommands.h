#pragma once

// The changes to the cameras of a document, each a small undo command: redo() makes
// the change, undo() takes it back, and both report it through the document's
// changed() signal. The document creates them, carries out the first redo() itself
// (so that an error leaves nothing on the stack) and then pushes them onto its undo
// stack; see CVistrelDoc. The modified flag follows the stack's clean state, so the
// commands leave it alone.

#include "Vistrel/CamChange.h"

#include "Vize/Camera.h"

#include <QUndoCommand>

#include <cstdint>
#include <memory>
#include <vector>

class CVistrelDoc;

class CameraCommand : public QUndoCommand
{
public:
    void redo() final;
    void undo() final;

    // The next redo() does nothing: the change has been made already. Every undo() and
    // redo() after it moves through the history.
    void MarkDone()
    {
        m_done = true;
        m_fromHistory = true;
    }

    // Whether the step changes the camera file: false for a step on a camera outside
    // it (the template camera, which lives in the profile).
    virtual bool ChangesFile() const { return true; }
    // A number no other step of the run has, so that a state of the file can be named
    // by the last step that changed it.
    quint64 Serial() const { return m_serial; }

protected:
    CameraCommand(CVistrelDoc* doc, const QString& text);

    virtual void Redo() = 0;
    virtual void Undo() = 0;
    // Announces a change through the document, marked as an undo or redo when it is one.
    void Notify(CamChange change) const;
    // The first redo() is over: the changes come from undo and redo.
    bool FromHistory() const { return m_fromHistory; }
    // Carries out part, a step of a larger one, announcing its changes as the larger
    // step announces its own.
    static void RunPart(CameraCommand& part, bool undo, bool fromHistory);

    CVistrelDoc* m_doc;

private:
    bool m_done = false;
    bool m_fromHistory = false; // the first redo() is over: changes come from undo and redo
    quint64 m_serial;
};

// New values for one camera: its whole record is replaced by a copy of another camera's.
class ChangeCameraCommand : public CameraCommand
{
public:
    // index: the camera's place in the document's file, or -1 for a camera outside
    // the file (the template camera), which camera then names.
    ChangeCameraCommand(CVistrelDoc* doc, const QString& text, int index,
                        Kelto::Vize::CountedPtr<Kelto::Vize::Camera> camera,
                        Kelto::Vize::CountedPtr<Kelto::Vize::Camera> before,
                        Kelto::Vize::CountedPtr<Kelto::Vize::Camera> after);

    bool ChangesFile() const override { return m_index >= 0; }

protected:
    void Redo() override;
    void Undo() override;

private:
    void Apply(const Kelto::Vize::Camera& state);

    int m_index;
    Kelto::Vize::CountedPtr<Kelto::Vize::Camera> m_camera;
    Kelto::Vize::CountedPtr<Kelto::Vize::Camera> m_before;
    Kelto::Vize::CountedPtr<Kelto::Vize::Camera> m_after;
};

// A new track camera at index, with the template's values. The template's longitude is
// a distance from the camera before it when that one is of the same group.
class InsertCameraCommand : public CameraCommand
{
public:
    InsertCameraCommand(CVistrelDoc* doc, Kelto::Vize::Camera::Type type, uint32_t index,
                        Kelto::Vize::CountedPtr<Kelto::Vize::Camera> templateCamera);
    // The same with the new camera's longitude given as it stands (not a distance).
    InsertCameraCommand(CVistrelDoc* doc, Kelto::Vize::Camera::Type type, uint32_t index,
                        Kelto::Vize::CountedPtr<Kelto::Vize::Camera> templateCamera, double longitude);

protected:
    void Redo() override;
    void Undo() override;

private:
    Kelto::Vize::Camera::Type m_type;
    uint32_t m_index;
    Kelto::Vize::CountedPtr<Kelto::Vize::Camera> m_template;
    bool m_absolute = false; // m_longitude is the new camera's longitude
    double m_longitude = 0;
};

// Removes the track camera at index; undo puts a camera with the same values back.
class DeleteCameraCommand : public CameraCommand
{
public:
    DeleteCameraCommand(CVistrelDoc* doc, uint32_t index);

protected:
    void Redo() override;
    void Undo() override;

private:
    uint32_t m_index;
    Kelto::Vize::Camera::Type m_type = Kelto::Vize::Camera::TV1;
    Kelto::Vize::CountedPtr<Kelto::Vize::Camera> m_removed; // a copy taken at removal
};

// A copied camera put at index as a track camera of type, with every value of the copy
// bit for bit (the group it lands in decides its type).
class PasteCameraCommand : public CameraCommand
{
public:
    PasteCameraCommand(CVistrelDoc* doc, Kelto::Vize::Camera::Type type, uint32_t index,
                       Kelto::Vize::CountedPtr<Kelto::Vize::Camera> values);

protected:
    void Redo() override;
    void Undo() override;

private:
    Kelto::Vize::Camera::Type m_type;
    uint32_t m_index;
    Kelto::Vize::CountedPtr<Kelto::Vize::Camera> m_values;
};

// Several steps as one: redo() carries them out in order, undo() takes them back in
// the reverse order. Should one of them fail, those already made are taken back, so
// that an error leaves the cameras as they were. Afterwards the views select the
// cameras that the step names: its cameras after a redo, those it gave back after an
// undo.
class CameraBatchCommand : public CameraCommand
{
public:
    CameraBatchCommand(CVistrelDoc* doc, const QString& text,
                       std::vector<std::unique_ptr<CameraCommand>> parts, std::vector<int> selectedAfterRedo,
                       std::vector<int> selectedAfterUndo);

protected:
    void Redo() override;
    void Undo() override;

private:
    std::vector<std::unique_ptr<CameraCommand>> m_parts;
    std::vector<int> m_selectedAfterRedo;
    std::vector<int> m_selectedAfterUndo;
};
