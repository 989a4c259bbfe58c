/*
 * The list lives in memory between Load and Save, the two places that touch the profile, so an Add
 * or Remove is lost unless Save follows.
 */
#include "Vistrel/CRecentFileList.h"

#include "Vistrel/Profile.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString Section = QStringLiteral("Recent File List/File%1");

// Gives "./a.cam" and "a.cam" the same spelling, since Add finds duplicates by comparing strings;
// symbolic links are not resolved.
QString Normalised(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

void CRecentFileList::Load()
{
    auto profile = Profile::Open();
    m_files.clear();
    for (int i = 1; i <= Size; ++i) {
        const QString path = profile->value(Section.arg(i)).toString();
        if (!path.isEmpty())
            m_files.append(path);
    }
}

void CRecentFileList::Save() const
{
    auto profile = Profile::Open();
    // Slots count from 1, the list from 0: with two files, File3 and File4 are removed.
    for (int i = 1; i <= Size; ++i) {
        if (i <= m_files.size())
            profile->setValue(Section.arg(i), m_files.at(i - 1));
        else
            profile->remove(Section.arg(i));
    }
    profile->sync();
}

void CRecentFileList::Add(const QString& path)
{
    const QString entry = Normalised(path);
    m_files.removeAll(entry);
    m_files.prepend(entry);
    while (m_files.size() > Size)
        m_files.removeLast();
}

void CRecentFileList::Remove(int index)
{
    if (index >= 0 && index < m_files.size())
        m_files.removeAt(index);
}
