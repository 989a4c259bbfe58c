#include "Vistrel/EditCommands.h"

#include "Vistrel/CCamTreeView.h"
#include "Vistrel/CCamView.h"
#include "Vistrel/CVistrelDoc.h"
#include "Vistrel/CameraClipboard.h"
#include "Vistrel/CheckCamerasDialog.h"
#include "Vistrel/CoverageView.h"
#include "Vistrel/ErrorReport.h"
#include "Vistrel/UserPrompts.h"

#include "Vize/CamFile.h"

#include <QAction>
#include <QDir>
#include <QDockWidget>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QUndoStack>

using Kelto::Vize::CamFile;
using Kelto::Vize::Camera;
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
    for (QAction* action : {m_copyCamera, m_pasteAfter, m_pasteValues}) {
        action->setShortcutContext(Qt::WidgetShortcut);
        m_tree->addAction(action);
    }
    m_checkCameras = MakeAction(this, QStringLiteral("actionCheckCameras"), QStringLiteral("C&heck Cameras..."));
    m_exportCoverage = MakeAction(this, QStringLiteral("actionExportCoverage"),
                                  QStringLiteral("Export Coverage &Image..."));
    m_viewChecks = MakeAction(this, QStringLiteral("actionViewChecks"), QStringLiteral("Camera &Checks"));
    m_viewChecks->setCheckable(true);
    connect(m_viewChecks, &QAction::toggled, this, [this](bool shown) {
        if (shown && !(m_checkDialog && m_checkDialog->isVisible()))
            OnCheckCameras();
        else if (!shown && m_checkDialog)
            m_checkDialog->hide();
        // A refused commit leaves the window closed: the item says so.
        const QSignalBlocker blocker(m_viewChecks);
        m_viewChecks->setChecked(m_checkDialog && m_checkDialog->isVisible());
    });

    connect(m_undo, &QAction::triggered, this, &EditCommands::OnUndo);
    connect(m_redo, &QAction::triggered, this, &EditCommands::OnRedo);
    connect(m_copyCamera, &QAction::triggered, this, &EditCommands::OnCopyCamera);
    connect(m_pasteAfter, &QAction::triggered, this, &EditCommands::OnPasteAfter);
    connect(m_pasteValues, &QAction::triggered, this, &EditCommands::OnPasteValues);
    connect(m_checkCameras, &QAction::triggered, this, &EditCommands::OnCheckCameras);
    connect(m_exportCoverage, &QAction::triggered, this, &EditCommands::OnExportCoverage);

    // The steps' names follow the stack: "&Undo Insert Camera", "&Redo Change Longitude".
    QUndoStack* stack = m_doc->GetUndoStack();
    connect(stack, &QUndoStack::indexChanged, this, &EditCommands::UpdateActions);
    connect(stack, &QUndoStack::cleanChanged, this, &EditCommands::UpdateActions);

    m_coverageDock->setObjectName(QStringLiteral("coverageDock"));
    // Closable, so that View > Coverage can hide it (and bring it back).
    m_coverageDock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable
                                | QDockWidget::DockWidgetClosable);
    m_coverageDock->setWidget(m_coverage);
    m_frame->addDockWidget(Qt::BottomDockWidgetArea, m_coverageDock);
    connect(m_coverage, &CoverageView::cameraClicked, this, &EditCommands::SelectCamera);

    connect(m_doc, &CVistrelDoc::changed, this, &EditCommands::OnDocumentChanged);
    connect(m_tree, &QTreeWidget::itemSelectionChanged, this, &EditCommands::OnSelectionChanged);
    UpdateActions();
}

EditCommands::~EditCommands() = default;

CheckCamerasDialog* EditCommands::GetCheckDialog() const
{
    return m_checkDialog;
}

QMenu* EditCommands::AddEditMenu(QMenuBar* menuBar, QAction* before)
{
    auto* menu = new QMenu(QStringLiteral("&Edit"), menuBar);
    menu->setObjectName(QStringLiteral("menuEdit"));
    menu->addAction(m_undo);
    menu->addAction(m_redo);
    menu->addSeparator();
    menu->addAction(m_copyCamera);
    menu->addAction(m_pasteAfter);
    menu->addAction(m_pasteValues);
    menu->addSeparator();
    menu->addAction(m_checkCameras);
    menuBar->insertMenu(before, menu);
    return menu;
}

void EditCommands::OnInitialUpdate()
{
    m_coverage->SetCamFile(m_doc->GetCamFile());
    OnSelectionChanged();
    if (m_checkDialog)
        ReportErrors([&] { m_checkDialog->SetCamFile(m_doc->GetCamFile()); });
}

void EditCommands::OnDocumentChanged(const CamChange&)
{
    m_coverage->Refresh();
    if (m_checkDialog && m_checkDialog->isVisible())
        ReportErrors([&] { m_checkDialog->Recheck(); });
    UpdateActions();
}

void EditCommands::OnSelectionChanged()
{
    const int index = CCamTreeView::IndexOf(m_tree->SelectedItem());
    m_coverage->SetSelectedCamera(index >= 0 ? index : -1);
    UpdateActions();
}

void EditCommands::SelectCamera(int index)
{
    if (QTreeWidgetItem* item = m_tree->CameraItem(index)) {
        m_tree->scrollToItem(item);
        m_tree->SelectItem(item);
    }
}

void EditCommands::UpdateActions()
{
    QUndoStack* stack = m_doc->GetUndoStack();
    m_undo->setEnabled(stack->canUndo());
    m_undo->setText(stack->canUndo() ? QStringLiteral("&Undo %1").arg(stack->undoText()) : QStringLiteral("&Undo"));
    m_redo->setEnabled(stack->canRedo());
    m_redo->setText(stack->canRedo() ? QStringLiteral("&Redo %1").arg(stack->redoText()) : QStringLiteral("&Redo"));

    const QTreeWidgetItem* selected = m_tree->SelectedItem();
    const bool hasCamera = bool(CameraOf(selected));
    uint32_t index = 0;
    Camera::Type type = Camera::TV1;
    m_copyCamera->setEnabled(hasCamera);
    m_pasteValues->setEnabled(hasCamera);
    m_pasteAfter->setEnabled(PastePlace(selected, index, type));
    m_checkCameras->setEnabled(bool(m_doc->GetCamFile()));
}

CountedPtr<Camera> EditCommands::CameraOf(const QTreeWidgetItem* item) const
{
    if (!item)
        return nullptr;
    if (item == m_tree->TemplateItem())
        return m_tree->GetTemplate();
    const int index = CCamTreeView::IndexOf(item);
    CountedPtr<CamFile> file = m_doc->GetCamFile();
    if (index < 0 || !file || uint32_t(index) >= file->GetCameraCount())
        return nullptr;
    return file->GetCamera(uint32_t(index));
}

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
    if (!CommitTyping())
        return;
    ReportErrors([&] { m_doc->GetUndoStack()->redo(); });
}

void EditCommands::OnCopyCamera()
{
    const CountedPtr<Camera> camera = CameraOf(m_tree->SelectedItem());
    if (!camera || !CommitForm())
        return;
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
    const QString refusal = CameraClipboard::CheckPasteAfter(*content.camera);
    if (!refusal.isEmpty()) {
        Prompts().ShowMessage(refusal);
        return;
    }
    ReportErrors([&] { m_doc->PasteCamera(type, index, *content.camera); });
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
    const QString refusal = CameraClipboard::CheckPasteValues(*target, *content.camera);
    if (!refusal.isEmpty()) {
        Prompts().ShowMessage(refusal);
        return;
    }
    ReportErrors([&] { m_doc->ChangeCamera(target, *content.camera, QStringLiteral("Paste Values")); });
}

void EditCommands::OnCheckCameras()
{
    if (!CommitForm())
        return;
    if (!m_checkDialog) {
        m_checkDialog = new CheckCamerasDialog(m_frame);
        connect(m_checkDialog, &CheckCamerasDialog::cameraActivated, this, &EditCommands::SelectCamera);
        m_checkDialog->installEventFilter(this);
    }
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
        const QSignalBlocker blocker(m_viewChecks);
        m_viewChecks->setChecked(event->type() == QEvent::Show);
    }
    return QObject::eventFilter(watched, event);
}

void EditCommands::OnExportCoverage()
{
    if (!CommitForm())
        return;
    // Proposed beside the camera file: monza.cam gives monza-coverage.png.
    const QString& path = m_doc->GetPathName();
    const QString proposed = path.isEmpty()
                               ? m_doc->GetTitle() + QStringLiteral("-coverage.png")
                               : QFileInfo(path).dir().filePath(QFileInfo(path).completeBaseName()
                                                                + QStringLiteral("-coverage.png"));
    const QString target = Prompts().GetImageFileName(proposed);
    if (target.isEmpty())
        return;
    ReportErrors([&] { m_coverage->ExportPng(QFile::encodeName(target).toStdString()); });
}

} // namespace Vistrel
