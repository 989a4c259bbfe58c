#include "Vistrel/DiskWatch.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

DiskWatch::DiskWatch(QObject* parent)
    : QObject(parent)
{
    // A save by another program is several notifications (the temporary file made,
    // written, renamed over the file): they are answered once, a little later.
    m_settle.setSingleShot(true);
    m_settle.setInterval(100);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, [this] { m_settle.start(); });
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] { m_settle.start(); });
    connect(&m_settle, &QTimer::timeout, this, [this] {
        // A file replaced by a rename leaves the watch: it is put back on the new one.
        Renew();
        emit noticed();
    });
}

void DiskWatch::Watch(const QString& path)
{
    m_path = path;
    m_read = path.isEmpty() ? Stamp() : StampOf(path);
    m_known = m_read;
    Renew();
}

void DiskWatch::Renew()
{
    const QStringList watched = m_watcher.files() + m_watcher.directories();
    if (!watched.isEmpty())
        m_watcher.removePaths(watched);
    if (m_path.isEmpty())
        return;
    const QFileInfo info(m_path);
    if (info.exists())
        m_watcher.addPath(m_path);
    if (info.absoluteDir().exists())
        m_watcher.addPath(info.absolutePath());
}

DiskWatch::State DiskWatch::Check() const
{
    if (m_path.isEmpty())
        return State::Same;
    const Stamp now = StampOf(m_path);
    if (!now.exists)
        return m_read.exists ? State::Missing : State::Same;
    return now.SameContent(m_read) ? State::Same : State::Changed;
}

bool DiskWatch::IsKnown() const
{
    return m_path.isEmpty() || StampOf(m_path).SameContent(m_known);
}

void DiskWatch::MarkKnown()
{
    if (!m_path.isEmpty())
        m_known = StampOf(m_path);
}

DiskWatch::Stamp DiskWatch::StampOf(const QString& path)
{
    Stamp stamp;
    QFile file(path);
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return stamp;
    stamp.exists = true;
    stamp.size = info.size();
    stamp.modified = info.lastModified();
    if (file.open(QIODevice::ReadOnly)) {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        hash.addData(&file);
        stamp.hash = hash.result();
    }
    return stamp;
}
