#include "Vistrel/CVistrelDoc.h"

#include "Vistrel/CCamView.h"
#include "Vistrel/CameraCommands.h"
#include "Vistrel/DiskWatch.h"
#include "Vistrel/ErrorReport.h"
#include "Vistrel/MemoryStream.h"
#include "Vistrel/Resources.h"
#include "Vistrel/StepNames.h"

#include "Vize/CamFacets.h"
#include "Vize/FileFactoryRegistry.h"
#include "Vize/GPLCamFile.h"
#include "Vize/PathName.h"
#include "Vize/VizeDirectory.h"

#include "Util/Assert.h"
#include "Util/LockFile.h"
#include "Util/SafeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QUndoStack>

#include <algorithm>
#include <stdexcept>

using Kelto::Util::SafeFile;
using Kelto::Vize::Camera;
using Kelto::Vize::CamFile;
using Kelto::Vize::CountedPtr;
using Kelto::Vize::CreateCam;
using Kelto::Vize::FileFactoryRegistry;
using Kelto::Vize::MakeCam;
using Kelto::Vize::PathName;
using Kelto::Vize::VizeDirectory;

namespace {

// The library takes paths as bytes in the file system's encoding; FromNativePath is the way back.
std::string NativePath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

QString FromNativePath(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

// Cameras are compared by the bytes that Write produces, so a difference that Write does not store
// is no change.
std::vector<uint8_t> RecordOf(const Camera& camera)
{
    MemoryStream stream;
    camera.Write(stream);
    return stream.Bytes();
}

// The form's pending edits go into its camera first; false when a field holds no number.
bool CommitForm()
{
    return !g_pCamView || g_pCamView->CommitCamera();
}

} // namespace

CVistrelDoc::CVistrelDoc(QObject* parent)
    : QObject(parent)
    , m_title(Resources::UntitledTitle)
    , m_undoStack(new QUndoStack(this))
    , m_diskWatch(new DiskWatch(this))
{
    // Push, undo and redo move the index, so the modified flag follows them without any call from
    // the commands.
    connect(m_undoStack, &QUndoStack::indexChanged, this, &CVistrelDoc::UpdateModified);
}

CVistrelDoc::~CVistrelDoc() = default;

bool CVistrelDoc::OnNewDocument()
{
    if (!CommitForm())
        return false;
    return ReportErrors([&] {
        const VizeDirectory folder;
        auto factory = FileFactoryRegistry::Instance().GetFactory(folder, false);
        CountedPtr<CamFile> file = factory->GetFacet<CreateCam>()->Create();
        // The document changes only once the new file exists, so a failure leaves the
        // old file with its path and its modified flag.
        ResetFile(file);
        m_pathName.clear();
        m_openedPath.clear();
        m_diskWatch->Watch(QString());
        SetLock(nullptr, QString());
        SetTitle(Resources::UntitledTitle);
        // Has to come after ResetFile, which carries the old modified state over to the new file.
        SetModifiedFlag(false);
    });
}

bool CVistrelDoc::OnOpenDocument(const QString& path, const std::function<bool(const QString&)>& accept)
{
    if (!CommitForm())
        return false;
    bool abandoned = false;
    const bool done = ReportErrors([&] {
        // The track's archive is read and let go: the cameras are in memory, and on
        // Windows a file held open cannot be replaced by another program's save.
        const struct ReleaseArchives
        {
            ~ReleaseArchives() { FileFactoryRegistry::Instance().ClearCache(); }
        } release;
        const std::string nativePath = NativePath(path);
        const PathName chosen(nativePath);
        const VizeDirectory folder(nativePath);
        auto factory = FileFactoryRegistry::Instance().GetFactory(folder, false);
        auto facet = factory->GetFacet<MakeCam>();
        // The camera file of the chosen base name, whatever extension the chosen file
        // has, and whatever dots its base name holds.
        const std::string name = chosen.BaseName() + ".cam";

        // Camera files that nobody holds any more are read again from disk, so that
        // edits that were discarded do not come back.
        facet->Purge();
        CountedPtr<CamFile> file = facet->Open(name, "", false);
        if (file == m_camFile) {
            // The document's own camera file again, under another name: read it from
            // disk too. Should that fail, the document keeps what it held.
            MemoryStream backup(m_pathName.toStdString());
            m_camFile->Write(CountedPtr<Kelto::Util::BinaryStream>(&backup, [](auto*) {}));
            file.reset();
            m_camFile.reset();
            facet->Purge();
            try {
                file = facet->Open(name, "", false);
            } catch (...) {
                backup.Seek(0);
                ResetFile(std::make_shared<Kelto::Vize::GPLCamFile>(
                    CountedPtr<Kelto::Util::BinaryStream>(&backup, [](auto*) {})));
                emit fileReloaded();
                throw;
            }
        }

        const MakeCam::CamFileSource source = facet->Locate(file);
        const QString opened = source.found && !source.fromArchive
                                 ? FromNativePath(source.path)
                                 : FromNativePath(folder.Path() + chosen.BaseName() + ".cam");
        if (accept && !accept(opened)) {
            abandoned = true;
            return;
        }
        m_openedPath = opened;
        ResetFile(file);
        m_diskWatch->Watch(source.found ? FromNativePath(source.path) : QString());
    });
    return done && !abandoned;
}

bool CVistrelDoc::OnSaveDocument(const QString& path)
{
    if (!CommitForm())
        return false;
    return ReportErrors([&] {
        KELTO_CHECK(m_camFile);
        auto stream = std::make_shared<SafeFile>(NativePath(path));
        m_camFile->Write(stream);
        // Until this call the target keeps its old content, so an exception from Write leaves the
        // earlier file in place.
        stream->Commit();
        // Follows Commit, so that the watch takes up the file just written and not the one it
        // replaced. m_pathName stays as it is, even when path differs from it.
        m_diskWatch->Watch(path);
        SetModifiedFlag(false);
    });
}

// Compares the watched file with the document's path. Both are made absolute first, so a relative
// and an absolute spelling of one file match.
bool CVistrelDoc::IsLooseFile() const
{
    return !m_pathName.isEmpty() && m_diskWatch->IsWatching()
        && QFileInfo(m_diskWatch->Path()).absoluteFilePath() == QFileInfo(m_pathName).absoluteFilePath();
}

bool CVistrelDoc::OnRestoreDocument(const QByteArray& bytes)
{
    return ReportErrors([&] {
        MemoryStream stream(m_title.toStdString(), std::vector<uint8_t>(bytes.begin(), bytes.end()));
        CountedPtr<CamFile> file = std::make_shared<Kelto::Vize::GPLCamFile>(
            CountedPtr<Kelto::Util::BinaryStream>(&stream, [](auto*) {}));
        ResetFile(file);
        // This flag alone would not last, because StoreFormValues clears it once typing has become
        // a step. From then on the impossible serial set below keeps the document modified until
        // it is saved.
        SetModifiedFlag(true);
        // No state of the history is the file on disk: undo never makes it clean.
        m_savedFileState = ~quint64(0);
        emit fileReloaded();
    });
}

void CVistrelDoc::SetLock(std::unique_ptr<Kelto::Util::LockFile> lock, const QString& readOnlyReason)
{
    const bool wasReadOnly = IsReadOnly();
    m_lock = std::move(lock); // the old lock, if any, is released
    m_readOnlyReason = readOnlyReason;
    // SetTitle stays silent when the text is the same, so the signal is emitted directly to have
    // the title shown afresh. A new reason for a document that was already read-only emits
    // nothing.
    if (wasReadOnly != IsReadOnly())
        emit titleChanged(m_title);
}

void CVistrelDoc::SetModifiedFlag(bool modified)
{
    m_changedOffStack = modified;
    if (!modified) {
        m_undoStack->setClean();
        m_savedFileState = FileState();
    }
    UpdateModified();
}

// Walks back from the last step done, as index() counts the steps done. With serials 5 (file), 6
// (template camera) and 7 (file) and the index at 2, it skips 6 and returns 5; a document saved in
// that state becomes clean again when 7 is undone. The cast needs a stack that holds
// CameraCommands only, and a serial must never be 0, the answer for no change.
quint64 CVistrelDoc::FileState() const
{
    for (int i = m_undoStack->index(); i-- > 0;) {
        const auto* command = static_cast<const CameraCommand*>(m_undoStack->command(i));
        if (command->ChangesFile())
            return command->Serial();
    }
    return 0;
}

void CVistrelDoc::UpdateModified()
{
    const bool modified = m_changedOffStack || FileState() != m_savedFileState;
    if (m_modified == modified)
        return;
    m_modified = modified;
    emit modifiedChanged(modified);
}

void CVistrelDoc::SetPathName(const QString& path)
{
    m_pathName = path;
    SetTitle(QFileInfo(path).fileName());
}

void CVistrelDoc::SetTitle(const QString& title)
{
    if (m_title == title)
        return;
    m_title = title;
    emit titleChanged(title);
}

bool CVistrelDoc::ChangeCamera(const CountedPtr<Camera>& camera, const Camera& newState, const QString& text)
{
    KELTO_CHECK(camera);
    if (RecordOf(*camera) == RecordOf(newState))
        return false;
    // Both states are cloned, the old one for undo and the new one for redo, so the caller may go
    // on altering newState. The index is -1 for a camera outside the file.
    Run(std::make_unique<ChangeCameraCommand>(this, text, IndexOf(camera), camera, camera->Clone(),
                                              newState.Clone()));
    return true;
}

void CVistrelDoc::StoreFormValues(const CountedPtr<Camera>& camera, const Camera& newState)
{
    KELTO_CHECK(camera);
    if (!ChangeCamera(camera, newState, Vistrel::ChangeStepName(*camera, newState)))
        return;
    // The typing in a field of a file camera is a step now. Typing into the template
    // camera never counted.
    if (IndexOf(camera) >= 0) {
        m_changedOffStack = false;
        // The push in Run already updated the state, but with the flag still set, so it is worked
        // out once more.
        UpdateModified();
    }
}

void CVistrelDoc::InsertCamera(Camera::Type type, uint32_t index, const Camera& templateCamera)
{
    KELTO_CHECK(m_camFile);
    Run(std::make_unique<InsertCameraCommand>(this, type, index, templateCamera.Clone()));
}

void CVistrelDoc::DeleteCamera(uint32_t index)
{
    KELTO_CHECK(m_camFile);
    Run(std::make_unique<DeleteCameraCommand>(this, index));
}

void CVistrelDoc::PasteCamera(Camera::Type type, uint32_t index, const Camera& values)
{
    KELTO_CHECK(m_camFile);
    // Both have to be track cameras, but they may differ: the values of a TV1 camera can be pasted
    // as TV2.
    KELTO_CHECK(type == Camera::TV1 || type == Camera::TV2);
    KELTO_CHECK(values.GetType() == Camera::TV1 || values.GetType() == Camera::TV2);
    Run(std::make_unique<PasteCameraCommand>(this, type, index, values.Clone()));
}

void CVistrelDoc::DeleteCameras(std::vector<uint32_t> indexes)
{
    KELTO_CHECK(m_camFile);
    KELTO_CHECK(!indexes.empty());
    std::sort(indexes.begin(), indexes.end());
    // Sorting has made equal indexes neighbours. A doubled index, say 3 and 3, would delete camera
    // 3 and then the one that moved into its place.
    KELTO_CHECK(std::adjacent_find(indexes.begin(), indexes.end()) == indexes.end());
    for (uint32_t index : indexes) {
        KELTO_CHECK(index < m_camFile->GetCameraCount());
        const Camera::Type type = m_camFile->GetCamera(index)->GetType();
        KELTO_CHECK(type == Camera::TV1 || type == Camera::TV2);
    }
    if (indexes.size() == 1) {
        DeleteCamera(indexes.front());
        return;
    }
    // From the last to the first, so that every index still names its camera; undo
    // puts them back from the first on.
    std::vector<std::unique_ptr<CameraCommand>> parts;
    // For 2 and 5, camera 5 goes first; had 2 gone first, the other camera would have moved to 4.
    for (auto index = indexes.rbegin(); index != indexes.rend(); ++index)
        parts.push_back(std::make_unique<DeleteCameraCommand>(this, *index));
    // Afterwards the camera before the first is selected, as after a single Delete
    // (the last part); undo selects the cameras it gave back.
    const std::vector<int> restored(indexes.begin(), indexes.end());
    Run(std::make_unique<CameraBatchCommand>(this, QStringLiteral("Delete %1 Cameras").arg(indexes.size()),
                                             std::move(parts), std::vector<int>(), restored));
}

void CVistrelDoc::PasteCameras(Camera::Type type, uint32_t index,
                               const std::vector<CountedPtr<Camera>>& cameras)
{
    KELTO_CHECK(m_camFile);
    KELTO_CHECK(!cameras.empty());
    if (cameras.size() == 1) {
        PasteCamera(type, index, *cameras.front());
        return;
    }
    KELTO_CHECK(type == Camera::TV1 || type == Camera::TV2);
    std::vector<std::unique_ptr<CameraCommand>> parts;
    std::vector<int> pasted;
    // Each part runs after the one before it, so the target moves on by one: three cameras pasted
    // at 4 land at 4, 5 and 6, in their order.
    for (size_t i = 0; i < cameras.size(); ++i) {
        KELTO_CHECK(cameras[i]->GetType() == Camera::TV1 || cameras[i]->GetType() == Camera::TV2);
        parts.push_back(
            std::make_unique<PasteCameraCommand>(this, type, index + uint32_t(i), cameras[i]->Clone()));
        pasted.push_back(int(index + i));
    }
    Run(std::make_unique<CameraBatchCommand>(this, QStringLiteral("Paste %1 Cameras").arg(cameras.size()),
                                             std::move(parts), pasted, std::vector<int>()));
}

bool CVistrelDoc::ChangeCameras(const std::vector<uint32_t>& indexes,
                                const std::vector<CountedPtr<Camera>>& newStates, const QString& text,
                                const std::vector<uint32_t>& selected)
{
    KELTO_CHECK(m_camFile);
    KELTO_CHECK(indexes.size() == newStates.size());
    std::vector<std::unique_ptr<CameraCommand>> parts;
    std::vector<int> all;
    for (size_t i = 0; i < indexes.size(); ++i) {
        KELTO_CHECK(indexes[i] < m_camFile->GetCameraCount());
        CountedPtr<Camera> camera = m_camFile->GetCamera(indexes[i]);
        KELTO_CHECK(newStates[i] && newStates[i]->GetType() == camera->GetType());
        // A camera that already has its values gets no part but still joins the selection. With
        // indexes 4 and 1, where only 4 differs, the step has one part and selects 1 and 4.
        all.push_back(int(indexes[i]));
        if (RecordOf(*camera) == RecordOf(*newStates[i]))
            continue;
        parts.push_back(std::make_unique<ChangeCameraCommand>(this, text, int(indexes[i]), camera,
                                                              camera->Clone(), newStates[i]->Clone()));
    }
    if (parts.empty())
        return false;
    if (!selected.empty())
        all.assign(selected.begin(), selected.end());
    std::sort(all.begin(), all.end());
    // Changing values moves no camera, so one selection serves both redo and undo.
    Run(std::make_unique<CameraBatchCommand>(this, text, std::move(parts), all, all));
    return true;
}

void CVistrelDoc::InsertCameraAt(Camera::Type type, uint32_t index, const Camera& templateCamera,
                                 double longitude)
{
    KELTO_CHECK(m_camFile);
    KELTO_CHECK(type == Camera::TV1 || type == Camera::TV2);
    Run(std::make_unique<InsertCameraCommand>(this, type, index, templateCamera.Clone(), longitude));
}

// Compares handles, not values: a clone with equal values is not found. The index holds only until
// a camera is inserted or deleted.
int CVistrelDoc::IndexOf(const CountedPtr<const Camera>& camera) const
{
    if (!m_camFile || !camera)
        return -1;
    const uint32_t count = m_camFile->GetCameraCount();
    for (uint32_t i = 0; i < count; ++i) {
        if (m_camFile->GetCamera(i) == camera)
            return int(i);
    }
    return -1;
}

void CVistrelDoc::Run(std::unique_ptr<CameraCommand> command)
{
    // Tested before anything runs, so a refused command is simply destroyed and neither the
    // cameras nor the stack change.
    if (IsReadOnly() && command->ChangesFile()) {
        throw std::runtime_error(QStringLiteral("%1 is open read-only: %2. The cameras cannot be changed; "
                                                "Save As writes them to another file.")
                                     .arg(m_title, m_readOnlyReason)
                                     .toStdString());
    }
    command->redo(); // an error here leaves nothing on the stack
    // QUndoStack::push calls redo() itself, so the command has to know beforehand that it has
    // already run.
    command->MarkDone();
    // The stack owns the command from here on.
    m_undoStack->push(command.release());
}

void CVistrelDoc::ResetFile(CountedPtr<CamFile> file)
{
    // The history goes with the old file. Whether the document counts as modified stays
    // as it was until the caller says otherwise (New and Open clear it, a failed
    // rereading keeps it).
    m_changedOffStack = m_modified;
    // clear() can emit indexChanged and so run UpdateModified. With 0 here, equal to FileState()
    // of an empty stack, and the off-stack flag holding the old state, the result is the same as
    // before and modifiedChanged is not emitted.
    m_savedFileState = 0;
    m_undoStack->clear();
    // Replaced only after the history is gone, so no step made for the old file can be undone on
    // the new one.
    m_camFile = std::move(file);
}
