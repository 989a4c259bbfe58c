#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <vector>

class CVistrelDoc;

// What a recovery file holds: the whole camera file of a document with unsaved edits,
// the path it belongs to and where it was read from, and who wrote it when.
struct RecoveryRecord
{
    QString file;       // the recovery file itself
    qint64 pid = 0;     // the editor process that wrote it
    QString instance;   // which run of a process of that pid (RecoveryStore::Instance)
    QString host;       // the machine it ran on
    QDateTime written;  // when (UTC)
    QString path;       // the document's path; empty for a new document
    QString openedFrom; // the file it was read from (the loose file or the track archive)
    QString title;      // the document's title ("Untitled", "monza.cam")
    QByteArray cameras; // the camera file, as Save would write it
};

// The recovery file of this editor process: while the document has unsaved edits, its
// camera file is written to "<folder>/vistrel-<pid>-<instance>.recovery" at most once per interval
// after a change (the camera file is made into bytes on the UI thread, the file is
// written on a thread of its own through SafeFile: temporary name, flush, rename). A
// clean document (saved, reloaded, a new one, the edits undone) removes it, and so
// does Discard (a close without saving). A recovery file that cannot be written is
// reported once, and editing goes on.
//
// The instance tells two runs of the same pid apart: Windows gives a new process the pid
// of one that has ended soon and often, and an editor started again after a crash may
// get the very pid of the editor that crashed; its copy is still offered, and never
// written over.
//
// The format: the text lines "Vistrel recovery 1", then "key: value" lines (pid,
// instance, host, written, path, opened, title, with paths percent-encoded as UTF-8) and "cameras: N",
// an empty line, and the N bytes of the camera file.
class RecoveryStore : public QObject
{
    Q_OBJECT

public:
    RecoveryStore(CVistrelDoc* doc, const QString& folder, int intervalMs, QObject* parent = nullptr);
    ~RecoveryStore() override;

    // The user's data folder's "recovery" folder (QStandardPaths::AppDataLocation).
    static QString DefaultFolder();
    // 30 s, or the milliseconds of the environment's VISTREL_RECOVERY_INTERVAL_MS (for
    // tests).
    static int DefaultInterval();

    const QString& Folder() const { return m_folder; }
    // Keeps the recovery file in folder from the next write on.
    void SetFolder(const QString& folder) { m_folder = folder; }
    QString FilePath() const;
    // This process's run: made once, at random, when first asked for.
    static const QString& Instance();

    // Writes the document now (when it has unsaved edits).
    void WriteNow();
    // Removes this process's recovery file (a close that does not save).
    void Discard();
    // Waits until what was asked to be written or removed is done.
    void Wait();

    // The recovery files in folder left by editor processes that are gone (on this
    // machine), oldest first. Files that cannot be read are left out.
    static std::vector<RecoveryRecord> FindOrphans(const QString& folder);
    // Reads a recovery file; false with the reason when it is no recovery file.
    static bool Read(const QString& file, RecoveryRecord& record, QString& error);
    static QByteArray Encode(const RecoveryRecord& record);

signals:
    // A write failed (shown once until a write succeeds again): the message for the user.
    void writeFailed(const QString& message);
    // From the writing thread when a write has ended: empty, or the reason it failed.
    void writeEnded(const QString& error);

private:
    void OnDocumentChanged();
    void OnModifiedChanged(bool modified);
    void Queue(const QByteArray& contents);
    void QueueRemoval();
    void Written(const QString& error);

    CVistrelDoc* m_doc;
    QString m_folder;
    QTimer m_timer;
    QThreadPool m_writer; // one thread: writes and removals in the order asked
    bool m_failureShown = false;
};
