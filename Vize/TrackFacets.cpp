/*
 * Finds a track's .trk file, loose in its folder or inside its archive, and parses it into a
 * TrackGeometry. ReadTrackGeometry goes from a path to the folder's factory and asks that for the
 * MakeTrackGeometry facet; GPLMakeTrackGeometry::Open does the search. No geometry is kept here,
 * so a second call searches and parses again.
 */
#include "Vize/TrackFacets.h"

#include "Util/BinaryFile.h"
#include "Util/Exception.h"
#include "Util/Platform.h"
#include "Vize/FileFactoryRegistry.h"
#include "Vize/FindFile.h"
#include "Vize/PathName.h"

#include <optional>

namespace Kelto::Vize {

int MakeTrackGeometry::FacetId()
{
    // Drawn on the first call and kept, so later calls return the same id.
    static const int id = FileFactory::NextFacetId();
    return id;
}

GPLMakeTrackGeometry::GPLMakeTrackGeometry(const VizeDirectory& folder, const CountedPtr<DatFile>& archive)
    : m_folder(folder)
    , m_archive(archive)
{
}

CountedPtr<const TrackGeometry> GPLMakeTrackGeometry::Open(Source* source)
{
    // The root has no name to form the track file's from.
    const std::string fileName = m_folder.IsRoot() ? std::string() : m_folder.Name() + ".trk";
    CountedPtr<Util::BinaryStream> stream;
    Source found;
    // Holds the loose file's open error until the archive has been tried.
    std::optional<Util::XFileOpen> looseError;
    if (!fileName.empty()) {
        try {
            const std::string path = FindFile(m_folder.Path(), fileName);
            if (!path.empty()) {
                stream = Util::BinaryFile::OpenRead(path);
                found.path = path;
            }
        } catch (const Util::XFileOpen& error) {
            // A loose file that cannot be opened counts as absent while the archive
            // has the member.
            looseError.emplace(error);
        }
        if (!stream && m_archive) {
            stream = m_archive->OpenSubFile(fileName);
            found.fromArchive = true;
            found.path = m_archive->GetPath().FullName();
        }
    }
    if (!stream && looseError)
        throw Util::XFileOpen(*looseError);
    // For the root fileName is empty, so the error names the folder path alone.
    if (!stream)
        throw Util::XFileOpen(m_folder.Path() + fileName, "File not found");

    // Parsing comes before the source is handed out: if the constructor throws, the caller's
    // source keeps its old value.
    auto geometry = std::make_shared<const TrackGeometry>(*stream);
    if (source)
        *source = found;
    return geometry;
}

CountedPtr<const TrackGeometry> ReadTrackGeometry(const std::string& path, MakeTrackGeometry::Source* source)
{
    const PathName name(path);
    bool isDirectory = false;
    if (!Util::Platform::GetAttributes(name.FullName(), isDirectory))
        throw Util::XFileOpen(name.FullName(), Util::Platform::ErrorText(Util::Platform::ErrorNotFound));
    const VizeDirectory folder(name.FullName());
    const auto factory = FileFactoryRegistry::Instance().GetFactory(folder, false);
    // Tested first because the facet is dereferenced straight away below.
    if (!factory->HasFacet<MakeTrackGeometry>())
        throw Util::XFileOpen(folder.Path(), "The track has no geometry that Vistrel can read");
    return factory->GetFacet<MakeTrackGeometry>()->Open(source);
}

} // namespace Kelto::Vize
