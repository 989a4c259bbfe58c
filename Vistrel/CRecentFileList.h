#pragma once

#include <QString>
#include <QStringList>

// The most recently used files, newest first, at most Size of them, kept in the
// profile section "Recent File List" as File1, File2, ...
class CRecentFileList
{
public:
    static constexpr int Size = 4;

    // Reads the list from the profile.
    void Load();
    // Writes the list to the profile, removing entries beyond its end.
    void Save() const;

    // Puts path at the top, removing an earlier entry of the same path.
    void Add(const QString& path);
    void Remove(int index);

    const QStringList& Files() const { return m_files; }

private:
    QStringList m_files;
};
