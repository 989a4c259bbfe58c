#pragma once

#include "Vize/CamFile.h"
#include "Vize/DatFile.h"
#include "Vize/FileFactory.h"
#include "Vize/VizeDirectory.h"

#include <map>
#include <string>

namespace Kelto::Vize {

// Finds and reads a track's existing camera files.
class MakeCam : public FileFactory::Facet
{
public:
    static int FacetId();

    // Where a camera file held by the facet came from.
    struct CamFileSource
    {
        bool found = false;       // the facet holds the file
        bool fromArchive = false; // read from the track's archive
        // A loose file: its full path on disk under its name there. An archive
        // member: the archive's full path.
        std::string path;
    };

    // The camera file name.extension of the track, read once and then shared by
    // every caller. name may carry its own extension; an empty name stands for the
    // track folder's name. With archiveOnly only the track's archive is searched.
    // Throws XFileOpen "File not found" when there is no such file.
    virtual CountedPtr<CamFile> Open(const std::string& name, const std::string& extension,
                                     bool archiveOnly) = 0;
    // Makes file (not empty) the camera file that Open gives for name.extension as a
    // loose file. name is not split at a dot.
    virtual void Store(const CountedPtr<CamFile>& file, const std::string& name,
                       const std::string& extension) = 0;
    // Forgets every camera file that nobody else holds any more.
    virtual void Purge() = 0;
    virtual CamFileSource Locate(const CountedPtr<CamFile>& file) const = 0;
};

// Makes new camera files.
class CreateCam : public FileFactory::Facet
{
public:
    static int FacetId();

    virtual CountedPtr<CamFile> Create() = 0;
};

// A camera file's place in the cache: its lower-cased file name and whether it was
// read from the archive. The same name may be cached from both places.
struct CamCacheKey
{
    std::string name;
    bool fromArchive = false;

    friend bool operator<(const CamCacheKey& a, const CamCacheKey& b)
    {
        if (a.name != b.name)
            return a.name < b.name;
        return a.fromArchive < b.fromArchive;
    }
};

// The camera files of a GPL track: loose in the track folder, or members of the
// track's ICR2 archive. The loose file wins while neither is cached. Letter case is
// ignored when looking for a loose file whose exact name is not there.
class GPLMakeCam : public MakeCam
{
public:
    GPLMakeCam(const VizeDirectory& folder, const CountedPtr<DatFile>& archive,
               const std::string& defaultExtension);

    // A loose file that is there but cannot be opened (held by another program, not a
    // regular file) gives way to the archive's member; without one, its open error
    // (XFileOpen with its own reason) is raised instead of "File not found".
    CountedPtr<CamFile> Open(const std::string& name, const std::string& extension,
                             bool archiveOnly) override;
    void Store(const CountedPtr<CamFile>& file, const std::string& name,
               const std::string& extension) override;
    void Purge() override;
    CamFileSource Locate(const CountedPtr<CamFile>& file) const override;

private:
    struct Cached
    {
        CountedPtr<CamFile> file;
        std::string path; // where it came from, as Locate reports it
    };

    VizeDirectory m_folder;
    CountedPtr<DatFile> m_archive;
    std::string m_defaultExtension;
    std::map<CamCacheKey, Cached> m_cache;
};

// New GPL camera files, holding only an all-zero pit-lane camera.
class GPLCreateCam : public CreateCam
{
public:
    explicit GPLCreateCam(FileFactory* factory);

    CountedPtr<CamFile> Create() override;
    FileFactory* Factory() const { return m_factory; }

private:
    FileFactory* m_factory; // not owned: the factory owns this facet
};

} // namespace Kelto::Vize
