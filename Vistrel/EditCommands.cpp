/*
 * Connects the editor's menu items and shortcuts to the document, the camera tree, the clipboard
 * and the dialogs. A typical command commits the form, reads the selection from the tree and hands
 * its work to the document inside ReportErrors. The document's changed signal then comes back to
 * refresh the coverage view, a visible checks' window and the actions. The constructor builds the
 * actions and the coverage dock, while the checks' window waits for its first use. After the
 * document gets another file, OnInitialUpdate has to run, as it is what hands the new file to the
 * views.
 */
#include "Vistrel/EditCommands.h"

#include "Vistrel/CCamTreeView.h"
#include "Vistrel/CCamView.h"
#include "Vistrel/CVistrelDoc.h"
#include "Vistrel/CameraClipboard.h"
#include "Vistrel/CameraValueDialogs.h"
#include "Vistrel/CheckCamerasDialog.h"
#include "Vistrel/CoverageView.h"
#include "Vistrel/DefaultValues.h"
#include "Vistrel/DocumentTrack.h"
#include "Vistrel/ErrorReport.h"
#include "Vistrel/UserPrompts.h"

#include "Vize/CamFile.h"
#include "Vize/GPLTrackCamera.h"

#include <QAction>
#include <QDockWidget>
#include <QEvent>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QUndoStack>

using Kelto::Vize::Camera;
using Kelto::Vize::CamFile;
using Kelto::Vize::CountedPtr;

namespace Vistrel {

namespace {

QAction* MakeAction(QObject* owner, const QString& objectName, const QString& text,
                    const QList<QKeySequence>& keys = {})
{
    auto* action = new QAction(text, owner);
    action->setObjectName(objectName);
    action->setShortcuts(keys);
    return action;
}

// The form's pending edits go into its camera first; false when a field holds no number.
bool CommitForm()
{
    // Starts as false because ReportErrors swallows an exception from CommitCamera: the assignment
    // is then skipped and the caller still sees a failure. Without a form there is nothing to
    // store, which counts as success.
    bool committed = false;
    ReportErrors([&] { committed = !g_pCamView || g_pCamView->CommitCamera(); });
    return committed;
}

// Typed edits are committed first and so become the step that Undo takes back. Without
// typing the form is left alone: storing what it shows would round the camera on show.
bool CommitTyping()
{
    return !g_pCamView || !g_pCamView->HasTypedEdits() || CommitForm();
}

// Insert, paste and delete are limited to these two types; a selected camera of another type can
// still be copied or have values set.
bool IsTrackType(Camera::Type type)
{
    return type == Camera::TV1 || type == Camera::TV2;
}

} // namespace

EditCommands::EditCommands(QMainWindow* frame, CVistrelDoc* doc, CCamTreeView* tree)
    : QObject(frame)
    , m_frame(frame)
    , m_doc(doc)
    , m_tree(tree)
    , m_coverage(new CoverageView)
    , m_coverageDock(new QDockWidget(QStringLiteral("Coverage"), frame))
{
    setObjectName(QStringLiteral("editCommands"));

    // Undo and Redo keep Qt's default window-wide shortcut context, unlike the tree's actions
    // below. A Qt shortcut works only once its action belongs to a widget, which for these two
    // happens in AddEditMenu.
    m_undo = MakeAction(this, QStringLiteral("actionUndo"), QStringLiteral("&Undo"),
                        {QKeySequence(Qt::CTRL | Qt::Key_Z), QKeySequence(Qt::ALT | Qt::Key_Backspace)});
    m_redo = MakeAction(this, QStringLiteral("actionRedo"), QStringLiteral("&Redo"),
                        {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    // The clipboard keys act on cameras only while the tree has the focus; in a field
    // they stay the field's own.
    m_copyCamera = MakeAction(this, QStringLiteral("actionCopyCamera"), QStringLiteral("&Copy Camera"),
                              {QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_Insert)});
    m_pasteAfter = MakeAction(this, QStringLiteral("actionPasteAfter"), QStringLiteral("Paste &After"),
                              {QKeySequence(Qt::CTRL | Qt::Key_V), QKeySequence(Qt::SHIFT | Qt::Key_Insert)});
    m_pasteValues = MakeAction(this, QStringLiteral("actionPasteValues"), QStringLiteral("Paste &Values"),
                               {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V)});
    // The tree's own keys for its commands: Delete deletes, as the tree's Delete key
    // does (the action takes the key while it is enabled, the tree otherwise, so one
    // press deletes once); Insert inserts after; Ctrl+A selects the group's cameras.
    m_insertAfter = MakeAction(this, QStringLiteral("actionInsertAfter"), QStringLiteral("&Insert After"),
                               {QKeySequence(Qt::Key_Insert)});
    m_delete = MakeAction(this, QStringLiteral("actionDelete"), QStringLiteral("&Delete Camera"),
                          {QKeySequence(Qt::Key_Delete)});
    m_selectAll = MakeAction(this, QStringLiteral("actionSelectAll"), QStringLiteral("Select &All"),
                             {QKeySequence(Qt::CTRL | Qt::Key_A)});
    for (QAction* action :
         {m_copyCamera, m_pasteAfter, m_pasteValues, m_insertAfter, m_delete, m_selectAll}) {
        // With this context a key fires only while a widget that holds the action has the focus,
        // so the action must also be added to the tree itself; being in the Edit menu is not
        // enough.
        action->setShortcutContext(Qt::WidgetShortcut);
        m_tree->addAction(action);
    }
    m_checkCameras = MakeAction(this, QStringLiteral("actionCheckCameras"),
                                QStringLiteral("C&heck Cameras..."));
    m_shiftCameras = MakeAction(this, QStringLiteral("actionShiftCameras"),
                                QStringLiteral("Shi&ft Cameras..."));
    m_setValue = MakeAction(this, QStringLiteral("actionSetValue"), QStringLiteral("Se&t Value..."));
    m_exportCoverage = MakeAction(this, QStringLiteral("actionExportCoverage"),
                                  QStringLiteral("Export Coverage &Image..."));
    m_viewChecks = MakeAction(this, QStringLiteral("actionViewChecks"), QStringLiteral("Camera &Checks"));
    m_viewChecks->setCheckable(true);
    // Runs for a click on the item. The two other places that set the check mark block the item's
    // signals, so they do not come back here.
    connect(m_viewChecks, &QAction::toggled, this, [this](bool shown) {
        if (shown && !(m_checkDialog && m_checkDialog->isVisible()))
            OnCheckCameras();
        else if (!shown && m_checkDialog)
            m_checkDialog->hide();
        // A refused commit leaves the window closed: the item says so.
        const QSignalBlocker blocker(m_viewChecks);
        // Unblocked, taking the check mark back after a refused commit would emit toggled again
        // and run this handler inside itself.
        m_viewChecks->setChecked(m_checkDialog && m_checkDialog->isVisible());
    });

    connect(m_undo, &QAction::triggered, this, &EditCommands::OnUndo);
    connect(m_redo, &QAction::triggered, this, &EditCommands::OnRedo);
    connect(m_copyCamera, &QAction::triggered, this, &EditCommands::OnCopyCamera);
    connect(m_pasteAfter, &QAction::triggered, this, &EditCommands::OnPasteAfter);
    connect(m_pasteValues, &QAction::triggered, this, &EditCommands::OnPasteValues);
    // The tree carries out Insert After and Delete itself; this class merely decides in
    // UpdateActions when they are enabled and what Delete is called.
    connect(m_insertAfter, &QAction::triggered, m_tree, &CCamTreeView::InsertAfterSelected);
    connect(m_delete, &QAction::triggered, m_tree, &CCamTreeView::DeleteSelected);
    connect(m_selectAll, &QAction::triggered, this, &EditCommands::OnSelectAll);
    connect(m_checkCameras, &QAction::triggered, this, &EditCommands::OnCheckCameras);
    connect(m_shiftCameras, &QAction::triggered, this, &EditCommands::OnShiftCameras);
    connect(m_setValue, &QAction::triggered, this, &EditCommands::OnSetValue);
    connect(m_exportCoverage, &QAction::triggered, this, &EditCommands::OnExportCoverage);

    // The steps' names follow the stack: "&Undo Insert Camera", "&Redo Change Longitude".
    QUndoStack* stack = m_doc->GetUndoStack();
    connect(stack, &QUndoStack::indexChanged, this, &EditCommands::UpdateActions);
    connect(stack, &QUndoStack::cleanChanged, this, &EditCommands::UpdateActions);

    m_coverageDock->setObjectName(QStringLiteral("coverageDock"));
    // Closable, so that View > Coverage can hide it (and bring it back).
    m_coverageDock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable
                                | QDockWidget::DockWidgetClosable);
    // The view was created without a parent; from here on the dock owns it and deletes it.
    m_coverageDock->setWidget(m_coverage);
    m_frame->addDockWidget(Qt::BottomDockWidgetArea, m_coverageDock);
    connect(m_coverage, &CoverageView::cameraClicked, this, &EditCommands::SelectCamera);
    connect(m_coverage, &CoverageView::insertRequested, this, &EditCommands::InsertCameraAt);

    connect(m_doc, &CVistrelDoc::changed, this, &EditCommands::OnDocumentChanged);
    connect(m_tree, &QTreeWidget::itemSelectionChanged, this, &EditCommands::OnSelectionChanged);
    // No signal has arrived yet, so the first enabled states are set by hand. This has to come
    // after all the actions exist, since UpdateActions touches nearly all of them.
    UpdateActions();
}

// Nothing is deleted by hand: the actions are children of this object, the coverage view belongs
// to its dock, and the dock and the checks' window are children of the frame.
EditCommands::~EditCommands() = default;

// Defined here and not in the header because QPointer has to cast from QObject to the dialog,
// which needs the full class; the header merely declares it. The result turns null again should
// the dialog be destroyed.
CheckCamerasDialog* EditCommands::GetCheckDialog() const
{
    return m_checkDialog;
}

QMenu* EditCommands::AddEditMenu(QMenuBar* menuBar, QAction* before)
{
    // The menu bar is made the parent because insertMenu does not take ownership. The menu and the
    // tree share the same action objects, so a text or state set in UpdateActions shows in both.
    auto* menu = new QMenu(QStringLiteral("&Edit"), menuBar);
    menu->setObjectName(QStringLiteral("menuEdit"));
    menu->addAction(m_undo);
    menu->addAction(m_redo);
    menu->addSeparator();
    menu->addAction(m_copyCamera);
    menu->addAction(m_pasteAfter);
    menu->addAction(m_pasteValues);
    menu->addSeparator();
    menu->addAction(m_insertAfter);
    menu->addAction(m_delete);
    menu->addAction(m_selectAll);
    menu->addSeparator();
    menu->addAction(m_shiftCameras);
    menu->addAction(m_setValue);
    menu->addSeparator();
    menu->addAction(m_checkCameras);
    menuBar->insertMenu(before, menu);
    return menu;
}

void EditCommands::OnInitialUpdate()
{
    // The file goes in before the selection: the indexes that OnSelectionChanged passes on refer
    // to the new file's cameras.
    m_coverage->SetCamFile(m_doc->GetCamFile());
    OnSelectionChanged();
    // A hidden dialog gets the file too, so that it does not keep the previous document's cameras.
    if (m_checkDialog)
        ReportErrors([&] { m_checkDialog->SetCamFile(m_doc->GetCamFile()); });
}

void EditCommands::OnDocumentChanged(const CamChange& change)
{
    // The coverage view redraws only what the change touched.
    switch (change.kind) {
    case CamChange::Kind::CameraChanged:
        if (change.index >= 0) // not the template camera, which the view does not show
            m_coverage->CameraChanged(change.index);
        break;
    case CamChange::Kind::CameraInserted:
        m_coverage->CameraInserted(change.index);
        break;
    case CamChange::Kind::CameraDeleted:
        m_coverage->CameraRemoved(change.index);
        break;
    case CamChange::Kind::CamerasSelected:
        break; // the end of a step on several cameras, each of whose changes came before
    }
    // Insertions and deletions move the selected cameras' indexes.
    if (change.kind == CamChange::Kind::CameraInserted || change.kind == CamChange::Kind::CameraDeleted)
        ShowSelectionInCoverage();
    // A hidden window is skipped to save the work; OnCheckCameras hands it the file again before
    // showing it, which makes up for the changes it missed.
    if (m_checkDialog && m_checkDialog->isVisible())
        ReportErrors([&] { m_checkDialog->Recheck(); });
    UpdateActions();
}

void EditCommands::OnSelectionChanged()
{
    ShowSelectionInCoverage();
    UpdateActions();
}

void EditCommands::ShowSelectionInCoverage()
{
    // The current camera is passed apart from the whole selection. A root or the template has a
    // negative index, and each such value becomes -1, for no current camera.
    const int current = CCamTreeView::IndexOf(m_tree->SelectedItem());
    m_coverage->SetSelectedCameras(m_tree->SelectedIndexes(), current >= 0 ? current : -1);
}

// Finds the group's root in the tree and collects its children's file indexes in row order. With a
// group holding cameras 3, 4 and 5, selecting camera 4 or the root gives {3, 4, 5}, or {3} with
// firstOnly. The group may be of any type, so Select All is not limited to TV1 and TV2.
std::vector<int> EditCommands::GroupOfSelection(bool firstOnly) const
{
    std::vector<int> cameras;
    const QTreeWidgetItem* selected = m_tree->SelectedItem();
    if (!selected || selected == m_tree->TemplateItem() || selected == m_tree->TemplateRoot())
        return cameras;
    // A camera's group, or the group whose root is selected.
    const QTreeWidgetItem* root = CCamTreeView::IndexOf(selected) >= 0 ? selected->parent() : selected;
    if (!root)
        return cameras;
    for (int row = 0; row < root->childCount(); ++row) {
        const int index = CCamTreeView::IndexOf(root->child(row));
        if (index >= 0) {
            cameras.push_back(index);
            if (firstOnly)
                break;
        }
    }
    return cameras;
}

void EditCommands::OnSelectAll()
{
    const std::vector<int> cameras = GroupOfSelection();
    // An empty group ends the command before the form is touched, so nothing is committed for a
    // selection that cannot be made.
    if (cameras.empty() || !CommitForm())
        return;
    m_tree->SelectCameras(cameras, CCamTreeView::IndexOf(m_tree->SelectedItem()));
}

void EditCommands::SelectCamera(int index)
{
    // Both a click in the coverage view and a line activated in the checks' window end up here; an
    // index without a tree item is ignored.
    if (QTreeWidgetItem* item = m_tree->CameraItem(index)) {
        m_tree->scrollToItem(item);
        m_tree->SelectItem(item);
    }
}

void EditCommands::UpdateActions()
{
    QUndoStack* stack = m_doc->GetUndoStack();
    m_undo->setEnabled(stack->canUndo());
    m_undo->setText(stack->canUndo() ? QStringLiteral("&Undo %1").arg(stack->undoText())
                                     : QStringLiteral("&Undo"));
    m_redo->setEnabled(stack->canRedo());
    m_redo->setText(stack->canRedo() ? QStringLiteral("&Redo %1").arg(stack->redoText())
                                     : QStringLiteral("&Redo"));

    const QTreeWidgetItem* selected = m_tree->SelectedItem();
    const bool hasCamera = bool(CameraOf(selected));
    uint32_t index = 0;
    Camera::Type type = Camera::TV1;
    // Empty when there is no file, which is why the loop over it further down can use file without
    // a null check.
    const std::vector<uint32_t> cameras = SelectedCameras();
    CountedPtr<CamFile> file = m_doc->GetCamFile();
    // The commands on the selection name how many cameras they take.
    const auto named = [](const QString& verb, size_t count) {
        // A count of 0 also gives the singular, so a disabled item or one that acts on the
        // template reads "Copy Camera".
        return count > 1 ? QStringLiteral("%1 %2 Cameras").arg(verb).arg(count)
                         : QStringLiteral("%1 Camera").arg(verb);
    };
    m_copyCamera->setEnabled(hasCamera);
    m_copyCamera->setText(named(QStringLiteral("&Copy"), cameras.size()));
    // Depends on the target alone. What the clipboard holds is looked at when the command runs,
    // and a misfit is reported then.
    m_pasteValues->setEnabled(hasCamera);
    const bool pastePlace = PastePlace(selected, index, type);
    m_pasteAfter->setEnabled(pastePlace);
    // Insert After and Paste After take the same places: a TV1 or TV2 camera or root.
    m_insertAfter->setEnabled(pastePlace);
    // Copy counts all the selected cameras, Delete just those on the track. With two TV1 cameras
    // and one of another type selected, the items read "Copy 3 Cameras" and "Delete 2 Cameras".
    size_t trackCameras = 0;
    for (uint32_t camera : cameras) {
        if (IsTrackType(file->GetCamera(camera)->GetType()))
            ++trackCameras;
    }
    m_delete->setEnabled(trackCameras > 0);
    m_delete->setText(named(QStringLiteral("&Delete"), trackCameras));
    // Runs after every change and selection, so it asks for the first camera alone and not for the
    // whole group.
    m_selectAll->setEnabled(!GroupOfSelection(true).empty());
    m_checkCameras->setEnabled(bool(file));
    m_shiftCameras->setEnabled(trackCameras > 0);
    m_setValue->setEnabled(!cameras.empty());
}

std::vector<uint32_t> EditCommands::SelectedCameras() const
{
    std::vector<uint32_t> cameras;
    CountedPtr<CamFile> file = m_doc->GetCamFile();
    if (!file)
        return cameras;
    for (int index : m_tree->SelectedIndexes()) {
        // The cast lets one comparison reject both ends: -1 becomes 4294967295, which is beyond
        // the count, as is an index the file no longer has. Callers may therefore pass the results
        // to GetCamera unchecked.
        if (uint32_t(index) < file->GetCameraCount())
            cameras.push_back(uint32_t(index));
    }
    return cameras;
}

CountedPtr<Camera> EditCommands::CameraOf(const QTreeWidgetItem* item) const
{
    if (!item)
        return nullptr;
    // Tested before the index, because the template camera lives in the tree and not in the file.
    if (item == m_tree->TemplateItem())
        return m_tree->GetTemplate();
    const int index = CCamTreeView::IndexOf(item);
    CountedPtr<CamFile> file = m_doc->GetCamFile();
    if (index < 0 || !file || uint32_t(index) >= file->GetCameraCount())
        return nullptr;
    return file->GetCamera(uint32_t(index));
}

// Use index and type only when this returns true: for a camera outside TV1 and TV2 both are filled
// in and the result is still false. Selecting TV camera 4 gives index 5, the place right behind
// it.
bool EditCommands::PastePlace(const QTreeWidgetItem* item, uint32_t& index, Camera::Type& type) const
{
    CountedPtr<CamFile> file = m_doc->GetCamFile();
    if (!item || !file)
        return false;
    // As Insert After: a group's root puts the camera first in its group.
    if (item == m_tree->TV1Root() || item == m_tree->TV2Root()) {
        type = item == m_tree->TV1Root() ? Camera::TV1 : Camera::TV2;
        index = 0;
        if (type == Camera::TV2) {
            // Skips the TV1 cameras at the start of the file. With the types TV1, TV1, TV1, TV2
            // the index becomes 3; with TV1 cameras alone it ends at the count, so the new camera
            // goes last.
            while (index < file->GetCameraCount() && file->GetCamera(index)->GetType() == Camera::TV1)
                ++index;
        }
        return true;
    }
    const int i = CCamTreeView::IndexOf(item);
    if (i < 0 || uint32_t(i) >= file->GetCameraCount())
        return false;
    type = file->GetCamera(uint32_t(i))->GetType();
    index = uint32_t(i) + 1;
    return IsTrackType(type);
}

void EditCommands::OnUndo()
{
    if (!CommitTyping())
        return;
    ReportErrors([&] { m_doc->GetUndoStack()->undo(); });
}

void EditCommands::OnRedo()
{
    // Typing that is committed here becomes a new step, and a QUndoStack drops its redo steps when
    // one is pushed. The redo below then finds nothing to do, and the typed values stay.
    if (!CommitTyping())
        return;
    ReportErrors([&] { m_doc->GetUndoStack()->redo(); });
}

void EditCommands::OnCopyCamera()
{
    const CountedPtr<Camera> camera = CameraOf(m_tree->SelectedItem());
    if (!camera || !CommitForm())
        return;
    // Several selected cameras go together, in file order.
    const std::vector<uint32_t> selected = SelectedCameras();
    // The template camera has no file index and so is not counted here; it is copied by the single
    // call at the end.
    if (selected.size() > 1) {
        std::vector<CountedPtr<const Camera>> cameras;
        cameras.reserve(selected.size());
        for (uint32_t index : selected)
            cameras.push_back(m_doc->GetCamFile()->GetCamera(index));
        ReportErrors([&] { CameraClipboard::CopyCameras(cameras); });
        return;
    }
    ReportErrors([&] { CameraClipboard::Copy(*camera); });
}

void EditCommands::OnPasteAfter()
{
    uint32_t index = 0;
    Camera::Type type = Camera::TV1;
    if (!PastePlace(m_tree->SelectedItem(), index, type) || !CommitForm())
        return;
    const CameraClipboard::Content content = CameraClipboard::Read();
    if (!content.camera) {
        Prompts().ShowMessage(content.error);
        return;
    }
    // Every camera is checked before the first is pasted, so one refusal leaves the document as it
    // was.
    for (const CountedPtr<Camera>& camera : content.cameras) {
        const QString refusal = CameraClipboard::CheckPasteAfter(*camera);
        if (!refusal.isEmpty()) {
            Prompts().ShowMessage(refusal);
            return;
        }
    }
    ReportErrors([&] { m_doc->PasteCameras(type, index, content.cameras); });
}

void EditCommands::OnPasteValues()
{
    const CountedPtr<Camera> target = CameraOf(m_tree->SelectedItem());
    if (!target || !CommitForm())
        return;
    const CameraClipboard::Content content = CameraClipboard::Read();
    if (!content.camera) {
        Prompts().ShowMessage(content.error);
        return;
    }
    // Several cameras would leave it open whose values to take, so the command stops with a hint
    // at Paste After.
    if (content.cameras.size() > 1) {
        Prompts().ShowMessage(
            tr("The clipboard holds %1 cameras; Paste Values takes the values of one camera. "
               "Please use Paste After for several.")
                .arg(content.cameras.size()));
        return;
    }
    // Checks the pair, not just the clipboard's camera: the target, which may be the template,
    // matters as well.
    const QString refusal = CameraClipboard::CheckPasteValues(*target, *content.camera);
    if (!refusal.isEmpty()) {
        Prompts().ShowMessage(refusal);
        return;
    }
    ReportErrors([&] { m_doc->ChangeCamera(target, *content.camera, QStringLiteral("Paste Values")); });
}

void EditCommands::OnShiftCameras()
{
    if (!CommitForm())
        return;
    CountedPtr<CamFile> file = m_doc->GetCamFile();
    std::vector<uint32_t> cameras;
    for (uint32_t index : SelectedCameras()) {
        // Selected cameras without a track position stay where they are. The dialog and the step's
        // name count just the ones that move.
        if (file->GetCamera(index)->HasTrackPosition())
            cameras.push_back(index);
    }
    if (cameras.empty())
        return;
    ShiftCamerasDialog dialog(int(cameras.size()), m_frame);
    if (Prompts().RunDialog(dialog) != QDialog::Accepted)
        return;
    // Checked after the dialog has closed: a bad entry is reported and ends the command, with
    // nothing changed.
    if (!dialog.Validate()) {
        Prompts().ShowMessage(dialog.ErrorText());
        return;
    }
    const double distance = dialog.Distance();
    ReportErrors([&] {
        // The new values go into clones, and the document is called once all are ready; an
        // exception halfway leaves it untouched. states[i] belongs to cameras[i], so both lists
        // must keep the same order.
        std::vector<CountedPtr<Camera>> states;
        for (uint32_t index : cameras) {
            const Camera& camera = *file->GetCamera(index);
            CountedPtr<Camera> state = camera.Clone();
            // The switch longitude is an offset from the longitude: both move.
            state->SetTrackPosition(double(camera.GetLongitude()) + distance, camera.GetLatitude(),
                                    camera.GetAltitude(), camera.GetSwitchLongitudeOffset());
            states.push_back(state);
        }
        const QString name = cameras.size() == 1 ? QStringLiteral("Shift Camera")
                                                 : QStringLiteral("Shift %1 Cameras").arg(cameras.size());
        m_doc->ChangeCameras(cameras, states, name);
    });
}

void EditCommands::OnSetValue()
{
    if (!CommitForm())
        return;
    CountedPtr<CamFile> file = m_doc->GetCamFile();
    const std::vector<uint32_t> selected = SelectedCameras();
    if (selected.empty())
        return;
    // The fields that at least one of the cameras has.
    std::vector<CameraField> fields;
    // Walks the enumerators by number, so it relies on them being consecutive. A field declared
    // before Latitude or after Unk2 would not be offered.
    for (int f = int(CameraField::Latitude); f <= int(CameraField::Unk2); ++f) {
        const auto field = CameraField(f);
        for (uint32_t index : selected) {
            if (CameraHasField(*file->GetCamera(index), field)) {
                fields.push_back(field);
                break;
            }
        }
    }
    SetValueDialog dialog(fields, int(selected.size()), m_frame);
    if (Prompts().RunDialog(dialog) != QDialog::Accepted)
        return;
    if (!dialog.Validate()) {
        Prompts().ShowMessage(dialog.ErrorText());
        return;
    }
    const CameraField field = dialog.Field();
    ReportErrors([&] {
        std::vector<uint32_t> cameras;
        std::vector<CountedPtr<Camera>> states;
        for (uint32_t index : selected) {
            const Camera& camera = *file->GetCamera(index);
            // The dialog offers a field as soon as one camera has it, so the others are passed
            // over here. If 3 of 5 selected cameras have it, the step's name says 3.
            if (!CameraHasField(camera, field))
                continue;
            cameras.push_back(index);
            states.push_back(WithFieldValue(camera, field, dialog.Value()));
        }
        const QString name =
            cameras.size() == 1
                ? QStringLiteral("Set %1").arg(CameraFieldName(field))
                : QStringLiteral("Set %1 of %2 Cameras").arg(CameraFieldName(field)).arg(cameras.size());
        // The last argument is the whole selection, including the cameras that lack the field and
        // are not in the first list.
        m_doc->ChangeCameras(cameras, states, name, selected);
    });
}

void EditCommands::InsertCameraAt(Camera::Type type, double longitude)
{
    if (!IsTrackType(type) || !CommitForm())
        return;
    CountedPtr<CamFile> file = m_doc->GetCamFile();
    if (!file)
        return;
    ReportErrors([&] {
        // After the last camera of the group whose longitude is not beyond it; the
        // first of the group when there is none.
        uint32_t index = 0;
        uint32_t groupStart = 0;
        bool inGroup = false;
        for (uint32_t i = 0; i < file->GetCameraCount(); ++i) {
            const Camera& camera = *file->GetCamera(i);
            // Ends up just behind the last TV1 camera, where the TV2 group begins; for a new TV1
            // camera it stays 0.
            if (camera.GetType() == Camera::TV1 && type == Camera::TV2)
                groupStart = i + 1;
            if (camera.GetType() != type)
                continue;
            inGroup = true;
            // Equal longitudes count as not beyond, so a new camera goes behind one at the same
            // spot.
            if (double(camera.GetLongitude()) <= longitude)
                index = i + 1;
        }
        // An index of 0 means that no camera of the group lies at or before the longitude. Take
        // TV1 cameras at 0 to 2 and TV2 cameras 3 and 4 at longitudes 100 and 300: a TV2 camera
        // for 200 gets index 4, one for 50 falls back to groupStart, 3.
        if (index == 0 || !inGroup)
            index = std::max(index, groupStart);
        CountedPtr<Camera> templateCamera = m_tree->GetTemplate();
        // A stand-by template for this one insertion; it is not given to the tree. It is made as
        // TV1 whatever the group, as the wanted type is passed to the document separately.
        if (!templateCamera) {
            templateCamera = std::make_shared<Kelto::Vize::GPLTrackCamera>(Camera::TV1);
            DefaultValues::ApplyBuiltInDefaults(*templateCamera);
        }
        m_doc->InsertCameraAt(type, index, *templateCamera, longitude);
    });
}

void EditCommands::OnCheckCameras()
{
    if (!CommitForm())
        return;
    // Created once and reused. The event filter is installed before the first show, so that the
    // View menu's item gets its check mark already then.
    if (!m_checkDialog) {
        m_checkDialog = new CheckCamerasDialog(m_frame);
        connect(m_checkDialog, &CheckCamerasDialog::cameraActivated, this, &EditCommands::SelectCamera);
        m_checkDialog->installEventFilter(this);
    }
    // Done on every call, because changes made while the window was hidden did not reach it. On an
    // error the window is neither shown nor raised.
    if (!ReportErrors([&] { m_checkDialog->SetCamFile(m_doc->GetCamFile()); }))
        return;
    if (m_checkDialog->isVisible())
        m_checkDialog->raise();
    else
        m_checkDialog->show();
    m_checkDialog->activateWindow();
}

bool EditCommands::eventFilter(QObject* watched, QEvent* event)
{
    // The View menu's item follows the checks' window, however it was shown or closed.
    if (watched == m_checkDialog && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
        // Without the blocker, setChecked would emit toggled, whose handler shows or hides the
        // same window while it is still handling this event.
        const QSignalBlocker blocker(m_viewChecks);
        m_viewChecks->setChecked(event->type() == QEvent::Show);
    }
    // The event is just watched, not consumed; returning true here would keep it from the dialog.
    return QObject::eventFilter(watched, event);
}

void EditCommands::OnExportCoverage()
{
    if (!CommitForm())
        return;
    const QString proposed = ProposedExportName(*m_doc, QStringLiteral("-coverage.png"));
    const QString target = Prompts().GetImageFileName(proposed);
    // An empty name means that no file was chosen, so nothing is written.
    if (target.isEmpty())
        return;
    // encodeName turns the name into the byte encoding the system uses for file names, since
    // ExportPng takes a plain byte string.
    ReportErrors([&] { m_coverage->ExportPng(QFile::encodeName(target).toStdString()); });
}

} // namespace Vistrel
