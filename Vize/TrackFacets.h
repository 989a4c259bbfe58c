#pragma once

#include "Vize/DatFile.h"
#include "Vize/FileFactory.h"
#include "Vize/TrackGeometry.h"
#include "Vize/VizeDirectory.h"

#include <string>

namespace Kelto::Vize {

// Reads a track's geometry.
class MakeTrackGeometry : public FileFactory::Facet
{
public:
    static int FacetId();

    // Where the track file was read from.
    struct Source
    {
        bool fromArchive = false; // a member of the track's archive
        // A loose file: its full path on disk under its name there. An archive
        // member: the archive's full path.
        std::string path;
    };

    // The track's geometry, read afresh from its track file on every call (the caller
    // keeps what it needs). Throws XFileOpen "File not found" naming the track file
    // when there is none, and the reader's errors (TrackGeometry) for a damaged one.
    virtual CountedPtr<const TrackGeometry> Open(Source* source = nullptr) = 0;
};

// The track file of a GPL track: <folder name>.trk loose in the track folder (letter
// case ignored when the exact name is not there), or else the member of that name in
// the track's archive, as GPLMakeCam finds the camera file. A loose file that is there
// but cannot be opened gives way to the archive's member; without one, its own open
// error is raised instead of "File not found".
class GPLMakeTrackGeometry : public MakeTrackGeometry
{
public:
    GPLMakeTrackGeometry(const VizeDirectory& folder, const CountedPtr<DatFile>& archive);

    CountedPtr<const TrackGeometry> Open(Source* source = nullptr) override;

private:
    VizeDirectory m_folder;
    CountedPtr<DatFile> m_archive;
};

// The geometry of the track that path stands for (a track folder, or any file in it,
// its archive among them), through the track's factory from the registry: the same
// file the editor reads. Throws as MakeTrackGeometry::Open does, and XFileOpen when
// the path does not exist.
CountedPtr<const TrackGeometry> ReadTrackGeometry(const std::string& path,
                                                  MakeTrackGeometry::Source* source = nullptr);

} // namespace Kelto::Vize
