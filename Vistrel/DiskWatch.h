#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

// What the document knows of the file it was read from (the loose camera file, or the
// track archive that holds it): its size, time and content hash when it was read or
// saved. A QFileSystemWatcher on the file and on its folder announces possible changes
// by others; since watchers miss some (network folders, a file replaced while the
// watch was being renewed), the caller also checks at activation and before a save.
// Check() compares the file as it is now with the file as read: a new time alone,
// with the same bytes, is no change.
class DiskWatch : public QObject
{
    Q_OBJECT

public:
    struct Stamp
    {
        bool exists = false;
        qint64 size = -1;
        QDateTime modified;
        QByteArray hash; // of the whole content

        bool SameContent(const Stamp& other) const
        {
            return exists == other.exists && size == other.size && hash == other.hash;
        }
    };

    enum class State {
        Same,    // the file holds what was read (or nothing is watched)
        Changed, // another program changed or replaced it
        Missing, // it is gone: deleted, moved or renamed
    };

    explicit DiskWatch(QObject* parent = nullptr);

    // Watches path and takes its present state as the state read (after an Open, a
    // reload or a save). An empty path stops watching.
    void Watch(const QString& path);
    const QString& Path() const { return m_path; }
    bool IsWatching() const { return !m_path.isEmpty(); }

    // The file now against the file as read.
    State Check() const;
    // Whether the file now is what the user was last told of (or what was read): a
    // change is announced once, not at every activation.
    bool IsKnown() const;
    // The state now is what the user has been told of; the state read stays.
    void MarkKnown();

    // The file's size, time and hash, read now.
    static Stamp StampOf(const QString& path);

signals:
    // Something happened to the file or its folder. Sent once a burst of notifications
    // has settled; the file may well be unchanged (a save of our own, another file of
    // the folder).
    void noticed();

private:
    void Renew();

    QFileSystemWatcher m_watcher;
    QTimer m_settle;
    QString m_path;
    Stamp m_read;
    Stamp m_known;
};
