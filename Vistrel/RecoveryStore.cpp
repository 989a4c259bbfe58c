/*
 * Keeps a copy of unsaved edits on disk and finds the copies left behind by ended processes.
 * Document signals start a single-shot timer, whose timeout encodes the cameras on the store's own
 * thread and hands the bytes to a pool; the outcome comes back through a queued signal. Removals
 * go through the same pool, so they cannot overtake a write asked for earlier. Encode and Read are
 * two halves of one format and must change together.
 */
#include "Vistrel/RecoveryStore.h"

#include "Vistrel/CVistrelDoc.h"
#include "Vistrel/DiskWatch.h"
#include "Vistrel/MemoryStream.h"

#include "Util/Exception.h"
#include "Util/Platform.h"
#include "Util/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <memory>

namespace {

// Read looks for this text with its line break, so a first line of "Vistrel recovery 10" is
// refused.
const QByteArray Magic = "Vistrel recovery 1";

// Encoding turns a line break into %0A, so a value can neither end its line nor form the empty
// line that closes the header. Slashes and colons stay readable: "C:\a b" becomes "C:\a%20b".
QByteArray PathField(const QString& path)
{
    return QUrl::toPercentEncoding(path, "/\\:");
}

QString FieldPath(const QByteArray& value)
{
    return QUrl::fromPercentEncoding(value);
}

std::string NativePath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

} // namespace

RecoveryStore::RecoveryStore(CVistrelDoc* doc, const QString& folder, int intervalMs, QObject* parent)
    : QObject(parent)
    , m_doc(doc)
    , m_folder(folder)
{
    setObjectName(QStringLiteral("recoveryStore"));
    m_writer.setMaxThreadCount(1);
    m_timer.setSingleShot(true);
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &RecoveryStore::WriteNow);
    connect(m_doc, &CVistrelDoc::changed, this, &RecoveryStore::OnDocumentChanged);
    // The destructor waits for the writing thread, so every write ends while the store
    // lives; the queued connection brings its result to the store's own thread.
    connect(this, &RecoveryStore::writeEnded, this, &RecoveryStore::Written, Qt::QueuedConnection);
    connect(m_doc, &CVistrelDoc::fileReloaded, this, &RecoveryStore::OnDocumentChanged);
    connect(m_doc, &CVistrelDoc::modifiedChanged, this, &RecoveryStore::OnModifiedChanged);
}

// A change still waiting for the timer is not written, and the file is not removed; a close
// without saving needs Discard first.
RecoveryStore::~RecoveryStore()
{
    m_writer.waitForDone();
}

QString RecoveryStore::DefaultFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("recovery"));
}

// An unset, non-numeric or negative value falls back to 30000: "250" gives 250, "-5" gives 30000.
// Zero is accepted and writes as soon as the event loop runs again.
int RecoveryStore::DefaultInterval()
{
    bool ok = false;
    const int interval = qEnvironmentVariableIntValue("VISTREL_RECOVERY_INTERVAL_MS", &ok);
    return ok && interval >= 0 ? interval : 30000;
}

// FindOrphans looks for "vistrel-*.recovery", so a change of this name must be made there too.
QString RecoveryStore::FilePath() const
{
    return QDir(m_folder).filePath(
        QStringLiteral("vistrel-%1-%2.recovery").arg(Kelto::Util::Platform::ProcessId()).arg(Instance()));
}

const QString& RecoveryStore::Instance()
{
    // Padded to a fixed width of 16 hex digits: the number 255 gives "00000000000000ff".
    static const QString instance =
        QString::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, QLatin1Char('0'));
    return instance;
}

// The running timer is not restarted, since steady editing would then put the write off again and
// again. With 30000 ms, changes at 0, 10 and 29 s give one write at 30 s.
void RecoveryStore::OnDocumentChanged()
{
    // At most one write per interval: the first change after a write starts the clock,
    // later ones ride along.
    if (m_doc->IsModified() && !m_timer.isActive())
        m_timer.start();
}

void RecoveryStore::OnModifiedChanged(bool modified)
{
    if (modified) {
        OnDocumentChanged();
        return;
    }
    // Without this the next edit would ride on the old clock instead of starting a full interval.
    m_timer.stop();
    QueueRemoval();
}

void RecoveryStore::WriteNow()
{
    // For a direct call: the pending timeout would otherwise write the same state again.
    m_timer.stop();
    if (!m_doc->IsModified() || !m_doc->GetCamFile())
        return;
    RecoveryRecord record;
    record.pid = Kelto::Util::Platform::ProcessId();
    record.instance = Instance();
    record.host = QString::fromStdString(Kelto::Util::Platform::HostName());
    record.written = QDateTime::currentDateTimeUtc();
    record.path = m_doc->GetPathName();
    record.openedFrom = m_doc->GetDiskWatch()->Path();
    record.title = m_doc->GetTitle();
    // The bytes are made here, where the cameras live; the disk is left to the writer.
    MemoryStream stream;
    // The stream lives on the stack, so the pointer gets a deleter that does nothing.
    m_doc->GetCamFile()->Write(Kelto::Vize::CountedPtr<Kelto::Util::BinaryStream>(&stream, [](auto*) {}));
    record.cameras = QByteArray(reinterpret_cast<const char*>(stream.Bytes().data()),
                                qsizetype(stream.Bytes().size()));
    Queue(Encode(record));
}

// The removal queues behind a write already asked for, so that write cannot bring the file back
// after this returns.
void RecoveryStore::Discard()
{
    m_timer.stop();
    QueueRemoval();
    Wait();
}

void RecoveryStore::Wait()
{
    m_writer.waitForDone();
}

void RecoveryStore::Queue(const QByteArray& contents)
{
    // Copies for the writing thread, which must not read m_folder while SetFolder may change it.
    const QString folder = m_folder;
    const QString path = FilePath();
    m_writer.start([this, folder, path, contents] {
        QString error;
        if (!QDir().mkpath(folder)) {
            error = QStringLiteral("Couldn't make the folder %1").arg(QDir::toNativeSeparators(folder));
        } else {
            // The failure is turned into text here because an exception must not leave a pool
            // thread's job.
            try {
                auto file = std::make_shared<Kelto::Util::SafeFile>(NativePath(path));
                file->Write(uint32_t(contents.size()), contents.constData());
                file->Commit();
            } catch (const Kelto::Util::Exception& failure) {
                error = QString::fromStdString(failure.GetText()).trimmed();
            }
        }
        emit writeEnded(error);
    });
}

void RecoveryStore::QueueRemoval()
{
    const QString path = FilePath();
    m_writer.start([path] { QFile::remove(path); });
}

// Runs on the store's thread, so m_failureShown needs no lock. Two failures, a success and another
// failure give two messages.
void RecoveryStore::Written(const QString& error)
{
    if (error.isEmpty()) {
        m_failureShown = false;
        return;
    }
    if (m_failureShown)
        return;
    m_failureShown = true;
    emit writeFailed(QStringLiteral("The unsaved changes could not be kept in a recovery file: %1. Editing "
                                    "goes on, but should Vistrel stop before they are saved, they are lost.")
                         .arg(error));
}

QByteArray RecoveryStore::Encode(const RecoveryRecord& record)
{
    QByteArray out = Magic + '\n';
    out += "pid: " + QByteArray::number(record.pid) + '\n';
    out += "instance: " + PathField(record.instance) + '\n';
    out += "host: " + PathField(record.host) + '\n';
    out += "written: " + record.written.toString(Qt::ISODate).toUtf8() + '\n';
    out += "path: " + PathField(record.path) + '\n';
    out += "opened: " + PathField(record.openedFrom) + '\n';
    out += "title: " + PathField(record.title) + '\n';
    // This line comes last and its empty line ends the header; the camera bytes after it are raw
    // and may hold empty lines themselves.
    out += "cameras: " + QByteArray::number(record.cameras.size()) + "\n\n";
    out += record.cameras;
    return out;
}

// When this returns false, record may be untouched or partly filled, so its contents are not to be
// used.
bool RecoveryStore::Read(const QString& file, RecoveryRecord& record, QString& error)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        error = in.errorString();
        return false;
    }
    // A camera file holds at most a few thousand cameras; a recovery file is small.
    const QByteArray bytes = in.read(64 * 1024 * 1024);
    const qsizetype end = bytes.indexOf("\n\n");
    if (!bytes.startsWith(Magic + '\n') || end < 0) {
        error = QStringLiteral("Not a recovery file");
        return false;
    }
    // Clears what an earlier call left, so a key absent from the file keeps its default.
    record = RecoveryRecord();
    record.file = file;
    // Stays negative without a "cameras" line, which is refused below, while "cameras: 0" with no
    // bytes after it is accepted.
    qint64 size = -1;
    const QList<QByteArray> lines = bytes.left(end).split('\n');
    for (const QByteArray& line : lines.mid(1)) {
        // The first ": " ends the key, so "path: C:\a" gives "path" and "C:\a". Lines without it
        // and unknown keys are passed over.
        const qsizetype colon = line.indexOf(": ");
        if (colon < 0)
            continue;
        const QByteArray key = line.left(colon);
        const QByteArray value = line.mid(colon + 2);
        if (key == "pid")
            record.pid = value.toLongLong();
        else if (key == "instance")
            record.instance = FieldPath(value);
        else if (key == "host")
            record.host = FieldPath(value);
        else if (key == "written")
            record.written = QDateTime::fromString(QString::fromUtf8(value), Qt::ISODate);
        else if (key == "path")
            record.path = FieldPath(value);
        else if (key == "opened")
            record.openedFrom = FieldPath(value);
        else if (key == "title")
            record.title = FieldPath(value);
        else if (key == "cameras")
            size = value.toLongLong();
    }
    record.cameras = bytes.mid(end + 2);
    // Both too few and too many bytes are refused: a count of 500 with 480 bytes fails, and so
    // does one with 510.
    if (size < 0 || record.cameras.size() != size) {
        error = QStringLiteral("The recovery file is cut short");
        return false;
    }
    return true;
}

std::vector<RecoveryRecord> RecoveryStore::FindOrphans(const QString& folder)
{
    std::vector<RecoveryRecord> orphans;
    const QString host = QString::fromStdString(Kelto::Util::Platform::HostName());
    const QStringList names = QDir(folder).entryList({QStringLiteral("vistrel-*.recovery")},
                                                     QDir::Files | QDir::Hidden);
    for (const QString& name : names) {
        RecoveryRecord record;
        QString error;
        if (!Read(QDir(folder).filePath(name), record, error))
            continue;
        // A process of another machine sharing the folder is not ours to judge. A file of
        // this very pid is this run's own, or one of an earlier run that had the pid.
        if (record.host != host)
            continue;
        // Say this process has pid 412. A file of 412 is skipped with our instance and offered
        // with another; a file of pid 500 is skipped while process 500 exists and offered once it
        // has gone.
        if (record.pid == Kelto::Util::Platform::ProcessId()
                ? record.instance == Instance()
                : Kelto::Util::Platform::ProcessExists(record.pid))
            continue;
        orphans.push_back(record);
    }
    // The times are stored in whole seconds, so copies written within the same second may come in
    // either order.
    std::sort(orphans.begin(), orphans.end(),
              [](const RecoveryRecord& a, const RecoveryRecord& b) { return a.written < b.written; });
    return orphans;
}
