/*
 * Answers changes made to the document's file by others. Notices from the DiskWatch, the
 * application's activation and the window's activation all start one timer, whose timeout runs
 * Review; ConfirmSave is the separate way in before a save. Both ask the DiskWatch what happened,
 * mark that state as known before prompting, and share m_busy so that Review does not start while
 * a prompt of theirs is open. The watch keeps two states apart: the one read decides whether there
 * is a change, the one known decides whether Review still has to speak.
 */
#include "Vistrel/DiskChanges.h"

#include "Vistrel/CCamTreeView.h"
#include "Vistrel/CMainFrame.h"
#include "Vistrel/CVistrelDoc.h"
#include "Vistrel/DiskWatch.h"
#include "Vistrel/ShareCommands.h"
#include "Vistrel/UserPrompts.h"

#include "Vize/CameraDiff.h"
#include "Vize/FileFactoryRegistry.h"

#include "Util/Exception.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTimer>

namespace Vistrel {

namespace {

QString Normalised(const QString& path)
{
    // Makes two spellings of a path comparable as text: "cams/../monza.cam" and "monza.cam" give
    // the same result. Links are not resolved and letter case is kept.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString Shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// Sets a flag for the life of the scope.
class BusyScope
{
public:
    explicit BusyScope(bool& flag)
        : m_flag(flag)
    {
        m_flag = true;
    }
    // Writes false, not the earlier value, so an inner scope on the same flag would end the outer
    // one early.
    ~BusyScope() { m_flag = false; }
    // A copy's destructor would clear the flag while the first scope still runs.
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    bool& m_flag;
};

} // namespace

DiskChanges::DiskChanges(CMainFrame* frame, CVistrelDoc* doc)
    : QObject(frame)
    , m_frame(frame)
    , m_doc(doc)
{
    setObjectName(QStringLiteral("diskChanges"));
    m_reviewTimer.setSingleShot(true);
    m_reviewTimer.setInterval(0);
    connect(&m_reviewTimer, &QTimer::timeout, this, &DiskChanges::Review);
    connect(m_doc->GetDiskWatch(), &DiskWatch::noticed, this, &DiskChanges::ReviewLater);
    // Watchers miss some changes: look again whenever the user comes back.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            ReviewLater();
    });
    m_frame->installEventFilter(this);
}

bool DiskChanges::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_frame && event->type() == QEvent::WindowActivate)
        ReviewLater();
    // The event is only observed: the base class's answer goes back, so the frame still handles
    // its activation.
    return QObject::eventFilter(watched, event);
}

void DiskChanges::ReviewLater()
{
    // Outside the event that noticed it, and once for a burst of such events.
    if (!m_reviewTimer.isActive())
        m_reviewTimer.start();
}

QString DiskChanges::DifferenceText() const
{
    // An unreadable file becomes part of the sentence instead of an error, so the callers can
    // still put their question.
    try {
        const ReadCameras disk = ReadCamerasOnDisk(m_doc->GetPathName());
        const auto difference = Kelto::Vize::DiffCamFiles(*m_doc->GetCamFile(), *disk.file);
        const size_t count = difference.cameras.size();
        if (count == 0)
            return QStringLiteral("its cameras are the same as the ones here");
        return count == 1 ? QStringLiteral("1 camera differs")
                          : QStringLiteral("%1 cameras differ").arg(count);
    } catch (const Kelto::Util::Exception& error) {
        return QStringLiteral("its cameras could not be read (%1)")
            .arg(QString::fromStdString(error.GetText()).trimmed());
    }
}

void DiskChanges::Review()
{
    DiskWatch* watch = m_doc->GetDiskWatch();
    // While a prompt is open its event loop keeps delivering timeouts, and m_busy stops a second
    // prompt from opening over the first.
    if (m_busy || watch->IsKnown())
        return;
    const BusyScope busy(m_busy);
    const DiskWatch::State state = watch->Check();
    // Marked before the prompt, since closing it may activate the window and start another review,
    // which then finds the state known.
    watch->MarkKnown();
    const QString name = QFileInfo(watch->Path()).fileName();
    switch (state) {
    // Reached when the file is back to the bytes read: after A, B (announced) and A again nothing
    // is said, but A is now known, so a later B is announced anew.
    case DiskWatch::State::Same:
        return;
    case DiskWatch::State::Missing:
        if (m_doc->IsLooseFile()) {
            Prompts().ShowMessage(QStringLiteral("%1 was deleted, moved or renamed by another program. The "
                                                 "cameras are still open here; Save writes them back to %2.")
                                      .arg(name, Shown(watch->Path())));
        } else {
            Prompts().ShowMessage(
                QStringLiteral("%1 was deleted, moved or renamed by another program. The "
                               "cameras are still open here; Save As writes them to a file.")
                    .arg(Shown(watch->Path())));
        }
        return;
    case DiskWatch::State::Changed:
        break;
    }
    if (!m_doc->IsModified()) {
        Reload();
        return;
    }
    const QString text = QStringLiteral("%1 was changed by another program since it was read: %2. Reload it "
                                        "and lose your changes, keep your changes, or compare the two?")
                             .arg(name, DifferenceText());
    switch (Prompts().AskChoice(
        text, {QStringLiteral("&Reload"), QStringLiteral("&Keep Mine"), QStringLiteral("&Compare")})) {
    // The numbers are positions in the button list; 1, Keep Mine, falls to the default together
    // with other answers.
    case 0:
        Reload();
        break;
    case 2:
        m_frame->GetShareCommands()->OnCompareWithSaved();
        break;
    default:
        break; // the edits stay; a save will ask again
    }
}

bool DiskChanges::ConfirmSave(const QString& target)
{
    DiskWatch* watch = m_doc->GetDiskWatch();
    if (!m_doc->IsLooseFile() || Normalised(target) != Normalised(watch->Path()))
        return true;
    // A missing file passes too, as there is nothing to overwrite.
    if (watch->Check() != DiskWatch::State::Changed)
        return true;
    const BusyScope busy(m_busy);
    // Keeps Review from announcing the same change again. The state read is untouched, so after a
    // Cancel the next save still asks.
    watch->MarkKnown();
    const QString text = QStringLiteral("%1 was changed by another program since it was read: %2. Save "
                                        "anyway and replace those changes?")
                             .arg(QFileInfo(watch->Path()).fileName(), DifferenceText());
    switch (Prompts().AskChoice(
        text, {QStringLiteral("&Save Anyway"), QStringLiteral("&Compare"), QStringLiteral("Cancel")})) {
    case 0:
        return true;
    case 1:
        m_frame->GetShareCommands()->OnCompareWithSaved();
        // Comparing ends this save; the user has to save again afterwards.
        return false;
    default:
        return false;
    }
}

bool DiskChanges::Reload()
{
    CCamTreeView* tree = m_frame->GetTreeView();
    // The selection is noted as indexes before the file is read again. It is restored by position:
    // if another program put a camera in front, index 3 now selects what was camera 2.
    const std::vector<int> selected = tree->SelectedIndexes();
    const int current = CCamTreeView::IndexOf(tree->SelectedItem());
    // The track's archive and camera files are read afresh, not from the cache.
    Kelto::Vize::FileFactoryRegistry::Instance().ClearCache();
    // On failure the function leaves before the modified flag, the views and the selection are
    // touched.
    if (!m_doc->OnOpenDocument(m_doc->GetPathName()))
        return false;
    m_doc->SetModifiedFlag(false);
    m_frame->InitialUpdateViews();
    if (!selected.empty())
        tree->SelectCameras(selected, current);
    return true;
}

} // namespace Vistrel
