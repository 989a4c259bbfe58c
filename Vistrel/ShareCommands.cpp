#include "Vistrel/ShareCommands.h"

#include "Vistrel/CCamTreeView.h"
#include "Vistrel/CCamView.h"
#include "Vistrel/CVistrelDoc.h"
#include "Vistrel/CameraSheet.h"
#include "Vistrel/CompareView.h"
#include "Vistrel/DocumentTrack.h"
#include "Vistrel/ErrorReport.h"
#include "Vistrel/UserPrompts.h"

#include "Vize/DatFacets.h"
#include "Vize/FileFactoryRegistry.h"
#include "Vize/GPLCamFile.h"
#include "Vize/PathName.h"
#include "Vize/VizeDirectory.h"

#include "Util/BinaryFile.h"
#include "Util/Exception.h"

#include <QAction>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <stdexcept>

using Kelto::Vize::CountedPtr;
using Kelto::Vize::GPLCamFile;

namespace Vistrel {

namespace {

QAction* MakeAction(QObject* owner, const QString& objectName, const QString& text,
                    const QKeySequence& key = {})
{
    auto* action = new QAction(text, owner);
    action->setObjectName(objectName);
    if (!key.isEmpty())
        action->setShortcut(key);
    return action;
}

// The form's pending edits go into its camera first; false when a field holds no number.
bool CommitForm()
{
    // Starts as false so that an exception in CommitCamera also stops the calling command. Without
    // a camera view there is nothing to commit, and the command may go on.
    bool committed = false;
    ReportErrors([&] { committed = !g_pCamView || g_pCamView->CommitCamera(); });
    return committed;
}

std::string NativePath(const QString& path)
{
    // The library takes paths as byte strings in the encoding of the file system. FromNativePath
    // goes the other way and also gives the text the platform's separators for display.
    return QFile::encodeName(path).toStdString();
}

QString FromNativePath(const std::string& path)
{
    return QDir::toNativeSeparators(QFile::decodeName(QByteArray::fromStdString(path)));
}

// A camera file is read afresh from disk. The track's cache is not asked: it holds the
// document's own cameras, edits and all.
ReadCameras ReadLoose(const std::string& path)
{
    const CountedPtr<Kelto::Util::BinaryStream> stream = Kelto::Util::BinaryFile::OpenRead(path);
    return {std::make_shared<GPLCamFile>(stream), FromNativePath(Kelto::Vize::PathName(path).FullName())};
}

// The camera file at path, or, when it is not there loose, the member of that name in
// the track's archive (a document opened from the archive has such a path).
ReadCameras ReadSaved(const std::string& path)
{
    const Kelto::Vize::PathName name(path);
    if (QFileInfo::exists(QFile::decodeName(QByteArray::fromStdString(name.FullName()))))
        return ReadLoose(path);
    const Kelto::Vize::VizeDirectory folder(path);
    // The archive as it is now: another program may have rewritten it since it was read.
    // Let go again once read (on Windows a file held open cannot be replaced).
    Kelto::Vize::FileFactoryRegistry::Instance().ClearCache();
    const struct ReleaseArchives
    {
        ~ReleaseArchives() { Kelto::Vize::FileFactoryRegistry::Instance().ClearCache(); }
    } release;
    const auto factory = Kelto::Vize::FileFactoryRegistry::Instance().GetFactory(folder, false);
    if (factory->HasFacet<Kelto::Vize::GetDat>()) {
        if (const auto archive = factory->GetFacet<Kelto::Vize::GetDat>()->Get()) {
            if (const auto stream = archive->OpenSubFile(name.FileName())) {
                return {
                    std::make_shared<GPLCamFile>(stream),
                    QStringLiteral("%1 in the archive %2")
                        .arg(FromNativePath(name.FileName()), FromNativePath(archive->GetPath().FullName()))};
            }
        }
    }
    throw Kelto::Util::XFileOpen(name.FullName(), "File not found");
}

} // namespace

ReadCameras ReadCamerasOnDisk(const QString& path)
{
    return ReadSaved(NativePath(path));
}

namespace {

const QString NotSaved = QStringLiteral(
    "The cameras have not been saved yet: there is no saved file to compare "
    "them with.");

} // namespace

ShareCommands::ShareCommands(QMainWindow* frame, CVistrelDoc* doc, CCamTreeView* tree)
    : QObject(frame)
    , m_frame(frame)
    , m_doc(doc)
    , m_tree(tree)
    , m_compare(new CompareView)
    , m_compareDock(new QDockWidget(QStringLiteral("Compare"), frame))
{
    setObjectName(QStringLiteral("shareCommands"));
    m_compareSaved = MakeAction(this, QStringLiteral("actionCompareWithSaved"),
                                QStringLiteral("Compare With &Saved"));
    m_compareFile = MakeAction(this, QStringLiteral("actionCompareWithFile"),
                               QStringLiteral("Compare With &File..."));
    m_exportSheet = MakeAction(this, QStringLiteral("actionExportSheet"),
                               QStringLiteral("Export Camera S&heet..."));
    m_print = MakeAction(this, QStringLiteral("actionPrint"), QStringLiteral("&Print..."),
                         QKeySequence(Qt::CTRL | Qt::Key_P));
    connect(m_compareSaved, &QAction::triggered, this, &ShareCommands::OnCompareWithSaved);
    connect(m_compareFile, &QAction::triggered, this, &ShareCommands::OnCompareWithFile);
    connect(m_exportSheet, &QAction::triggered, this, &ShareCommands::OnExportSheet);
    // Whether a printer exists is looked up when the File menu opens and when the
    // action is triggered, not at start-up: the lookup loads the print system's
    // plugin and libraries. Without a printer the item and its key do nothing.
    connect(m_print, &QAction::triggered, this, [this] {
        UpdatePrintAction();
        if (m_print->isEnabled())
            OnPrint();
    });

    m_compareDock->setObjectName(QStringLiteral("compareDock"));
    // The view was created without a parent; the dock takes ownership of it here, and the frame
    // owns the dock.
    m_compareDock->setWidget(m_compare);
    m_frame->addDockWidget(Qt::RightDockWidgetArea, m_compareDock);
    // The dock stays out of sight until a comparison the user asked for has succeeded and ShowDock
    // is called.
    m_compareDock->hide();
    connect(m_compare, &CompareView::cameraActivated, this, &ShareCommands::SelectCamera);

    // The list follows every change; a save (or an undo back to the saved state) makes
    // the saved file worth reading again, once the new path is known.
    connect(m_doc, &CVistrelDoc::changed, m_compare, [this](const CamChange&) { m_compare->Refresh(); });
    // A single-shot timer of no delay, so that a burst of signals from one save reloads
    // once, after the document has taken its new path.
    m_reloadTimer.setSingleShot(true);
    m_reloadTimer.setInterval(0);
    connect(&m_reloadTimer, &QTimer::timeout, this, [this] {
        // The mode is checked again because a comparison with another file may have been chosen
        // after the timer was started.
        if (m_mode == Mode::Saved)
            CompareWithSaved(true);
    });
    auto reloadSaved = [this] {
        if (m_mode == Mode::Saved && !m_reloadTimer.isActive())
            m_reloadTimer.start();
    };
    // Only the turn to unmodified matters here. Edits are served by the refresh above, which does
    // not read the disk.
    connect(m_doc, &CVistrelDoc::modifiedChanged, this, [reloadSaved](bool modified) {
        if (!modified)
            reloadSaved();
    });
    connect(m_doc, &CVistrelDoc::titleChanged, this, reloadSaved);
}

ShareCommands::~ShareCommands() = default;

void ShareCommands::AddToFileMenu(QMenu* menu, QAction* before)
{
    menu->insertAction(before, m_compareSaved);
    menu->insertAction(before, m_compareFile);
    menu->insertAction(before, m_exportSheet);
    menu->insertAction(before, m_print);
    // A QMenu shows no tooltips by default, and the print item's tooltip is what tells the user
    // why it is disabled.
    menu->setToolTipsVisible(true);
    // Printers come and go: look again whenever the menu opens.
    connect(menu, &QMenu::aboutToShow, this, &ShareCommands::UpdatePrintAction);
}

// The saved comparison is read again because the document may now have another path. In File mode
// the chosen file stays and only the document's side is replaced. With no comparison there is
// nothing to carry over.
void ShareCommands::OnInitialUpdate()
{
    switch (m_mode) {
    case Mode::None:
        break;
    case Mode::Saved:
        CompareWithSaved(true);
        break;
    case Mode::File:
        m_compare->SetDocument(m_doc->GetCamFile());
        break;
    }
}

void ShareCommands::OnCompareWithSaved()
{
    if (!CommitForm())
        return;
    CompareWithSaved(false);
}

// A command from the user (quiet false) reports problems in a message and shows the dock. An
// automatic reload (quiet true) must not interrupt, so it puts the problem into the view and
// leaves the dock as it is.
void ShareCommands::CompareWithSaved(bool quiet)
{
    const QString& path = m_doc->GetPathName();
    if (path.isEmpty()) {
        if (quiet) {
            // The mode stays Saved. When New empties the path during such a comparison, the view
            // shows this text, and the first save of the new document brings the comparison back
            // by itself.
            m_compare->Clear(NotSaved);
        } else {
            Prompts().ShowMessage(NotSaved);
        }
        return;
    }
    ReadCameras saved;
    // Errors are caught here and not left to ReportErrors, since a quiet reload has to show them
    // in the view instead of a message.
    try {
        saved = ReadSaved(NativePath(path));
    } catch (const Kelto::Util::Exception& error) {
        if (!quiet)
            Prompts().ShowMessage(QString::fromStdString(error.GetText()));
        else
            m_compare->Clear(QString::fromStdString(error.GetText()));
        return;
    }
    // Set only after the read succeeded, so a command that fails leaves an earlier comparison and
    // its mode in place.
    m_mode = Mode::Saved;
    m_compare->SetFiles(m_doc->GetCamFile(), saved.file, saved.name);
    if (!quiet)
        ShowDock();
}

void ShareCommands::OnCompareWithFile()
{
    if (!CommitForm())
        return;
    const QString path = Prompts().GetCompareFileName();
    if (path.isEmpty())
        return;
    ReadCameras other;
    // A file that cannot be read ends the command before the mode or the view has changed, so the
    // comparison shown until then goes on.
    if (!ReportErrors([&] { other = ReadLoose(NativePath(path)); }))
        return;
    // From here on a save no longer causes a reload, as that is done in Saved mode only. The
    // chosen file keeps the contents read now until the command is used again.
    m_mode = Mode::File;
    m_compare->SetFiles(m_doc->GetCamFile(), other.file, other.name);
    ShowDock();
}

void ShareCommands::ShowDock()
{
    m_compareDock->show();
    // When docks share a tab area, showing one can leave it behind another; raising brings its tab
    // to the front.
    m_compareDock->raise();
}

void ShareCommands::SelectCamera(int index)
{
    // An index without an item in the tree is ignored.
    if (QTreeWidgetItem* item = m_tree->CameraItem(index)) {
        m_tree->scrollToItem(item);
        m_tree->SelectItem(item);
    }
}

// The folder is used because it names the track even when the camera file is called something
// else: "tracks/monza/new.cam" gives "monza". A file at the root of a drive has no folder name, so
// the title without its last suffix is used, as it is for a document without a path.
QString ShareCommands::TrackName() const
{
    const QString& path = m_doc->GetPathName();
    if (!path.isEmpty()) {
        QString folder = QFileInfo(path).absoluteDir().dirName();
        if (!folder.isEmpty())
            return folder;
    }
    return QFileInfo(m_doc->GetTitle()).completeBaseName();
}

void ShareCommands::OnExportSheet()
{
    if (!CommitForm())
        return;
    const QString& path = m_doc->GetPathName();
    const QString proposed = ProposedExportName(*m_doc, QStringLiteral("-cameras.pdf"));
    const QString target = Prompts().GetSheetFileName(proposed);
    if (target.isEmpty())
        return;
    ReportErrors([&] {
        CameraSheet sheet(m_doc->GetCamFile(), TrackName(), QDir::toNativeSeparators(path));
        sheet.SetTrack(SheetTrack());
        sheet.ExportPdf(NativePath(target));
    });
}

Kelto::Vize::CountedPtr<const Kelto::Vize::TrackGeometry> ShareCommands::SheetTrack() const
{
    // Without a readable track the sheet is made without its map and pictures.
    QString error;
    return ReadDocumentTrack(*m_doc, QString(), error);
}

// The form is not committed here; the caller does that first, as OnPrint does. The caller must
// also be ready for an exception, which is thrown when the painter cannot start on the printer or
// when drawing fails.
void ShareCommands::PrintSheet(QPrinter& printer) const
{
    CameraSheet sheet(m_doc->GetCamFile(), TrackName(), QDir::toNativeSeparators(m_doc->GetPathName()));
    sheet.SetTrack(SheetTrack());
    QPainter painter;
    if (!painter.begin(&printer))
        throw std::runtime_error("The printer could not be started.");
    sheet.Paint(painter, printer);
    // Ending the painter finishes the print job while the sheet and the printer are both still
    // alive.
    painter.end();
}

void ShareCommands::OnPrint()
{
    if (!CommitForm())
        return;
    QPrinter printer(QPrinter::HighResolution);
    // Orientation and document name are set before the dialog is made, so it opens with them and
    // the user can still change the page there.
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setDocName(QStringLiteral("Cameras of %1").arg(TrackName()));
    QPrintDialog dialog(&printer, m_frame);
    dialog.setObjectName(QStringLiteral("printDialog"));
    dialog.setWindowTitle(QStringLiteral("Print"));
    if (Prompts().RunDialog(dialog) != QDialog::Accepted)
        return;
    ReportErrors([&] { PrintSheet(printer); });
}

// Runs at each opening of the File menu and before each print, so the item follows printers that
// are added or removed. The tooltip changes along with the state and, without a printer, points to
// the PDF export.
void ShareCommands::UpdatePrintAction()
{
    const bool hasPrinter = !QPrinterInfo::availablePrinterNames().isEmpty();
    m_print->setEnabled(hasPrinter);
    m_print->setToolTip(hasPrinter ? QStringLiteral("Print the camera sheet")
                                   : QStringLiteral("No printer is available; use Export Camera Sheet... "
                                                    "for a PDF file."));
}

} // namespace Vistrel
