#pragma once

#include "Vistrel/CamChange.h"

#include "Vize/CamFile.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Kelto::Util {
class LockFile;
}

class CameraCommand;
class DiskWatch;
class QUndoStack;

// The one document of the editor: the camera file being edited, with the path it
// belongs to, its title and its modified flag. It talks to the track library for New,
// Open and Save, and every change to the cameras goes through it (ChangeCamera,
// InsertCamera, DeleteCamera), each as an undo command on its stack, announced by
// the one signal changed().
class CVistrelDoc : public QObject
{
    Q_OBJECT

public:
    explicit CVistrelDoc(QObject* parent = nullptr);
    ~CVistrelDoc() override;

    // A new camera file from the factory of the current folder, holding only its
    // pit-lane camera. On success the path is empty, the title "Untitled" and the
    // modified flag cleared; on failure the document is as it was.
    bool OnNewDocument();
    // The camera file that path stands for: the camera file of the path's base name in
    // the path's folder, loose or inside the track's archive. Does not touch the
    // modified flag. On success GetOpenedPath() gives the camera file's own path.
    // accept, when given, is asked once the file has been read and its camera file's
    // path is known, before the document changes: false abandons the Open (the
    // document stays as it was, and the result is false without an error shown).
    bool OnOpenDocument(const QString& path, const std::function<bool(const QString&)>& accept = {});
    // Writes the camera file to path; the file that was there is replaced only once
    // everything was written. Clears the modified flag on success.
    bool OnSaveDocument(const QString& path);
    // Puts the camera file of bytes (a recovered copy of unsaved edits) in place of the
    // document's cameras, as a modified document that keeps its path. On failure the
    // document is as it was.
    bool OnRestoreDocument(const QByteArray& bytes);

    // The camera file, shared: the handle keeps it alive after the document moved on.
    Kelto::Vize::CountedPtr<Kelto::Vize::CamFile> GetCamFile() const { return m_camFile; }

    // The document is modified while its camera file is away from the state last saved
    // or loaded (steps on the template camera, which lives in the profile, do not
    // count), or while it holds changes that are not on the stack (the user's typing in
    // a field of a file camera, until it is committed as a step). true records such a
    // change; false makes the present state the saved one.
    void SetModifiedFlag(bool modified = true);
    bool IsModified() const { return m_modified; }

    const QString& GetPathName() const { return m_pathName; }
    // Sets the path and makes its file name the title.
    void SetPathName(const QString& path);
    const QString& GetTitle() const { return m_title; }
    void SetTitle(const QString& title);
    // After a successful OnOpenDocument: the path of the camera file that was read. A
    // loose file's path under its name on disk; for a camera file from the track's
    // archive the folder + base name + ".cam", which need not exist.
    const QString& GetOpenedPath() const { return m_openedPath; }
    // The camera file's path whose folder holds the track file (NAME.trk) that the track
    // map, the camera view, Play Lap and the camera sheet read: where the document lives
    // now (after a Save As, the new folder's), or the path it was opened from while it
    // has none; empty for a document that belongs to no folder yet.
    const QString& TrackPath() const { return m_pathName.isEmpty() ? m_openedPath : m_pathName; }

    QUndoStack* GetUndoStack() const { return m_undoStack; }
    // The file the cameras were read from or last saved to, as it was then: the loose
    // camera file, or the track archive that holds them. Nothing after New.
    DiskWatch* GetDiskWatch() const { return m_diskWatch; }
    // Whether the document's cameras came from the loose file at its path (a file that
    // has gone since is written back there by Save), not from the track's archive.
    bool IsLooseFile() const;

    // The lock that tells other editors and the tool that this document edits its
    // file (null: none held), and why the document is read-only (empty: it is not).
    // Every change to the camera file of a read-only document is refused with a
    // message; the template camera can still be changed.
    void SetLock(std::unique_ptr<Kelto::Util::LockFile> lock, const QString& readOnlyReason);
    const Kelto::Util::LockFile* GetLock() const { return m_lock.get(); }
    bool IsReadOnly() const { return !m_readOnlyReason.isEmpty(); }
    const QString& ReadOnlyReason() const { return m_readOnlyReason; }

    // The changes to the cameras. Each runs as an undo command and announces itself
    // through changed(); errors propagate as the library's exceptions, leaving the
    // cameras as they were.
    //
    // Gives camera (in the file, or outside it such as the template camera) the values
    // of newState, a camera of the same kind, as one step named text. Returns false, and
    // records nothing, when the values are already those.
    bool ChangeCamera(const Kelto::Vize::CountedPtr<Kelto::Vize::Camera>& camera,
                      const Kelto::Vize::Camera& newState, const QString& text);
    // The form's values written back into camera when it is left: newState holds the
    // stored values of every field the user did not change, bit for bit, so merely
    // looking at a camera changes nothing. Values that differ make one step, named
    // after the field that changed ("Change Longitude"), and the typing no longer
    // counts towards the modified flag.
    void StoreFormValues(const Kelto::Vize::CountedPtr<Kelto::Vize::Camera>& camera,
                         const Kelto::Vize::Camera& newState);
    // Puts a new track camera of type at index with the values of templateCamera (its
    // longitude taken as a distance from the camera before, if of the same group).
    void InsertCamera(Kelto::Vize::Camera::Type type, uint32_t index,
                      const Kelto::Vize::Camera& templateCamera);
    // Removes the track camera at index.
    void DeleteCamera(uint32_t index);
    // Puts a track camera of type at index holding every value of values bit for bit.
    void PasteCamera(Kelto::Vize::Camera::Type type, uint32_t index, const Kelto::Vize::Camera& values);

    // The changes to several cameras, each one step.
    //
    // Removes the track cameras at indexes (any order, no index twice): "Delete
    // Camera" for one, "Delete N Cameras" for more.
    void DeleteCameras(std::vector<uint32_t> indexes);
    // Puts track cameras of type from index on, holding the values of cameras in their
    // order: "Paste Camera" for one, "Paste N Cameras" for more.
    void PasteCameras(Kelto::Vize::Camera::Type type, uint32_t index,
                      const std::vector<Kelto::Vize::CountedPtr<Kelto::Vize::Camera>>& cameras);
    // Gives the cameras of the file at indexes the values of newStates (one each, of
    // the same kind), as one step named text. Cameras whose values are already those
    // are left out; returns false, recording nothing, when that leaves none. Undo and
    // redo select the cameras of selected (those of indexes when empty).
    bool ChangeCameras(const std::vector<uint32_t>& indexes,
                       const std::vector<Kelto::Vize::CountedPtr<Kelto::Vize::Camera>>& newStates,
                       const QString& text, const std::vector<uint32_t>& selected = {});
    // Puts a new track camera of type at index with the values of templateCamera but
    // the given longitude ("Insert Camera").
    void InsertCameraAt(Kelto::Vize::Camera::Type type, uint32_t index,
                        const Kelto::Vize::Camera& templateCamera, double longitude);

    // The camera's index in the file, or -1 when it is not in the file.
    int IndexOf(const Kelto::Vize::CountedPtr<const Kelto::Vize::Camera>& camera) const;

    // For the commands: announces a change.
    void NotifyChanged(const CamChange& change) { emit changed(change); }

signals:
    void changed(const CamChange& change);
    void modifiedChanged(bool modified);
    void titleChanged(const QString& title);
    // The camera file was replaced by a copy of itself after a failed reopening; the
    // views show it afresh.
    void fileReloaded();

private:
    void Run(std::unique_ptr<CameraCommand> command);
    void ResetFile(Kelto::Vize::CountedPtr<Kelto::Vize::CamFile> file);
    void UpdateModified();
    // The serial of the last step below the stack's index that changed the file; 0
    // for none.
    quint64 FileState() const;

    Kelto::Vize::CountedPtr<Kelto::Vize::CamFile> m_camFile;
    QString m_pathName;
    QString m_title;
    QString m_openedPath;
    bool m_modified = false;
    bool m_changedOffStack = false; // changes that no step of the stack holds
    quint64 m_savedFileState = 0;   // FileState() when the file was last saved or loaded
    QUndoStack* m_undoStack;
    DiskWatch* m_diskWatch;
    std::unique_ptr<Kelto::Util::LockFile> m_lock;
    QString m_readOnlyReason;
};
