#pragma once

#include "Vize/DatFile.h"
#include "Vize/FileFactory.h"
#include "Vize/VizeDirectory.h"

namespace Kelto::Vize {

// Gives the track's archive, and lets it be replaced.
class GetDat : public FileFactory::Facet
{
public:
    static int FacetId();

    // The track's archive; empty when the track has none.
    virtual CountedPtr<DatFile> Get() const = 0;
    // Replaces the archive (an empty handle leaves the track without one).
    virtual void Set(CountedPtr<DatFile> archive) = 0;
};

// The archive of a track on the local disk: simply the handle it was given.
class GetDatLocal : public GetDat
{
public:
    explicit GetDatLocal(CountedPtr<DatFile> archive);

    CountedPtr<DatFile> Get() const override;
    void Set(CountedPtr<DatFile> archive) override;

private:
    CountedPtr<DatFile> m_archive;
};

// Creates the track's archive.
class CreateDat : public FileFactory::Facet
{
public:
    static int FacetId();

    virtual CountedPtr<DatFile> Create() = 0;
};

// Creates the ICR2 archive named after the track folder, inside it (<folder>/<name>.dat),
// as a new, empty file, and makes it the archive of the folder's factory.
class ICR2CreateDat : public CreateDat
{
public:
    explicit ICR2CreateDat(const VizeDirectory& folder);

    // Throws XFileOpen when the archive file exists or cannot be created, or when the
    // folder is the root, which has no name to give an archive; the factory's archive
    // is then unchanged.
    CountedPtr<DatFile> Create() override;

private:
    VizeDirectory m_folder;
};

} // namespace Kelto::Vize
