#pragma once

#include "Vize/FileFactory.h"
#include "Vize/VizeDirectory.h"

#include <map>
#include <string>
#include <vector>

namespace Kelto::Vize {

// Knows one game's tracks: tells whether a folder or an archive holds that game's
// track data and assembles a factory with the game's facets.
class FileFactoryRecognizer
{
public:
    // Leaves the registry's list of recognizers, if it is there.
    virtual ~FileFactoryRecognizer();

    virtual CountedPtr<FileFactory> MakeFactoryForFolder(const VizeDirectory& folder, bool writable) = 0;
    virtual CountedPtr<FileFactory> MakeFactoryForArchive(const std::string& path, bool writable) = 0;
    // A quick look at the file's first bytes: is it an archive this recognizer reads?
    virtual bool LooksLikeArchive(const std::string& path) = 0;
    virtual bool RecognizesArchive(const std::string& path) = 0;
    virtual bool RecognizesFolder(const VizeDirectory& folder) = 0;
    virtual bool IsDefault() const = 0;
    virtual void SetDefault(bool isDefault) = 0;
};

// A factory as the registry keeps it: built with the track archive writable or not.
struct FactoryEntry
{
    CountedPtr<FileFactory> factory;
    bool writable = false;
};

// Turns a track folder, or the path of a track archive, into the one factory of the
// track, built by the first recognizer that knows the track (or by the default one)
// and kept for the rest of the run, so that all users of a track share its archive
// and its camera-file cache.
//
// The built-in GPL recognizer is registered when the registry is created, so the
// first Instance() already knows GPL tracks.
class FileFactoryRegistry
{
public:
    // The one registry; created on first use, released at program exit.
    static FileFactoryRegistry& Instance();
    // Destroys the registry with its cached factories; the next Instance() makes a
    // new one, knowing only the built-in recognizers.
    static void Release();

    // Appends a recognizer, not owned. Recognizers are consulted in this order.
    void AddRecognizer(FileFactoryRecognizer* recognizer);
    // Takes every occurrence of a recognizer out of the list; a recognizer that is
    // destroyed calls it, so the registry never holds a recognizer that is gone.
    void RemoveRecognizer(FileFactoryRecognizer* recognizer);

    // The same as GetFactory(folder.Path(), writable).
    CountedPtr<FileFactory> GetFactory(const VizeDirectory& folder, bool writable);
    // The factory of a folder (existing or not) or of a track archive. A factory asked
    // for writable replaces a cached read-only one; a writable one also serves read-only
    // requests. An empty handle only when path names an existing file that no
    // recognizer takes as an archive.
    CountedPtr<FileFactory> GetFactory(const std::string& path, bool writable);

    // The cache key of a path: the path as given, except that an existing file named
    // after the folder holding it (a track archive) has the folder's key. On Windows the
    // key is lower-cased with the classic locale, as the platform ignores case in file
    // names; on POSIX letter case is kept: folders that differ only in case are two tracks.
    static std::string RegistryKey(const std::string& path);

    // Forgets every cached factory. For tests and tools that need a track read afresh.
    void ClearCache();

    FileFactoryRegistry(const FileFactoryRegistry&) = delete;
    FileFactoryRegistry& operator=(const FileFactoryRegistry&) = delete;

private:
    FileFactoryRegistry();
    ~FileFactoryRegistry();

    bool IsEligibleFallback(const FileFactoryRecognizer& recognizer) const;
    CountedPtr<FileFactory> Store(const std::string& key, CountedPtr<FileFactory> factory, bool writable);

    std::map<std::string, FactoryEntry> m_cache;
    std::vector<FileFactoryRecognizer*> m_recognizers;
};

} // namespace Kelto::Vize
