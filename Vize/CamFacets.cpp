/*
 * Hands out camera files by name, reading each from the track folder or its archive and sharing
 * the result through a cache. The cache key is the lower-case file name plus whether the data came
 * from the archive, so a loose file and an archive member of one name can coexist. Open fills the
 * cache, Store puts a file in it directly, Purge drops what nobody else holds, and Locate searches
 * it backwards from file to path.
 */
#include "Vize/CamFacets.h"

#include "Util/Assert.h"
#include "Util/BinaryFile.h"
#include "Util/Exception.h"
#include "Util/Helpers.h"
#include "Vize/FindFile.h"
#include "Vize/GPLCamFile.h"

#include <optional>

namespace Kelto::Vize {

// The number is drawn on the first call and then kept, so its value depends on which facet asks
// first.
int MakeCam::FacetId()
{
    static const int id = FileFactory::NextFacetId();
    return id;
}

int CreateCam::FacetId()
{
    static const int id = FileFactory::NextFacetId();
    return id;
}

GPLMakeCam::GPLMakeCam(const VizeDirectory& folder, const CountedPtr<DatFile>& archive,
                       const std::string& defaultExtension)
    : m_folder(folder)
    , m_archive(archive)
    , m_defaultExtension(defaultExtension)
{
}

CountedPtr<CamFile> GPLMakeCam::Open(const std::string& name, const std::string& extension, bool archiveOnly)
{
    // The name is split at its last dot; an empty name is the track's own name.
    std::string base;
    std::string nameExtension;
    if (!name.empty()) {
        const size_t dot = name.rfind('.');
        base = name.substr(0, dot);
        if (dot != std::string::npos)
            nameExtension = name.substr(dot + 1);
    } else {
        base = m_folder.Name();
    }

    // The argument wins over the name's own extension, which wins over the default: "monza.cam"
    // with "bak" opens monza.bak.
    std::string chosen = extension;
    if (chosen.empty())
        chosen = nameExtension;
    if (chosen.empty())
        chosen = m_defaultExtension;

    std::string fileName = base;
    if (!chosen.empty())
        fileName += "." + chosen;
    const std::string keyName = Util::ToLower(fileName);

    if (!archiveOnly) {
        const auto loose = m_cache.find(CamCacheKey{keyName, false});
        if (loose != m_cache.end())
            return loose->second.file;
    }
    // A cached member answers before the folder is searched, so a loose file added later goes
    // unnoticed while this entry stays.
    const auto member = m_cache.find(CamCacheKey{keyName, true});
    if (member != m_cache.end())
        return member->second.file;

    CountedPtr<Util::BinaryStream> stream;
    bool fromArchive = true;
    std::string source;
    std::optional<Util::XFileOpen> looseError;
    if (!archiveOnly) {
        try {
            const std::string path = FindFile(m_folder.Path(), keyName);
            if (!path.empty()) {
                stream = Util::BinaryFile::OpenRead(path);
                fromArchive = false;
                source = path;
            }
        } catch (const Util::XFileOpen& error) {
            // A loose file that cannot be opened (held by another program, a FIFO)
            // counts as absent while the archive has the member.
            looseError.emplace(error);
        }
    }
    if (!stream && m_archive) {
        stream = m_archive->OpenSubFile(keyName);
        source = m_archive->GetPath().FullName();
    }
    // Without the member, the loose file's own reason says more than "File not found":
    // the file is there.
    if (!stream && looseError)
        throw Util::XFileOpen(*looseError);
    if (!stream)
        throw Util::XFileOpen(m_folder.Path() + fileName, "File not found");

    // Caching follows construction, so a file whose constructor throws leaves no entry.
    CountedPtr<CamFile> file = std::make_shared<GPLCamFile>(stream);
    m_cache[CamCacheKey{keyName, fromArchive}] = Cached{file, source};
    return file;
}

void GPLMakeCam::Store(const CountedPtr<CamFile>& file, const std::string& name, const std::string& extension)
{
    // An empty handle would make Open hand out nothing.
    KELTO_CHECK(file != nullptr);
    // Unlike in Open, the name is not split: "monza.cam" with the default "cam" becomes
    // monza.cam.cam.
    std::string fileName = name.empty() ? m_folder.Name() : name;
    const std::string& chosen = extension.empty() ? m_defaultExtension : extension;
    if (!chosen.empty())
        fileName += "." + chosen;
    // Filed as loose, it takes precedence over an archive member in Open. Nothing is written to
    // disk here.
    m_cache[CamCacheKey{Util::ToLower(fileName), false}] = Cached{file, m_folder.Path() + fileName};
}

void GPLMakeCam::Purge()
{
    for (auto it = m_cache.begin(); it != m_cache.end();) {
        // A count of one means the cache is the sole owner; weak pointers do not keep an entry.
        if (it->second.file.use_count() == 1)
            it = m_cache.erase(it);
        else
            ++it;
    }
}

MakeCam::CamFileSource GPLMakeCam::Locate(const CountedPtr<CamFile>& file) const
{
    CamFileSource result;
    if (!file)
        return result;
    // Matches the very object, not equal contents.
    for (const auto& [key, cached] : m_cache) {
        if (cached.file == file) {
            result.found = true;
            result.fromArchive = key.fromArchive;
            result.path = cached.path;
            break;
        }
    }
    return result;
}

GPLCreateCam::GPLCreateCam(FileFactory* factory)
    : m_factory(factory)
{
}

CountedPtr<CamFile> GPLCreateCam::Create()
{
    return std::make_shared<GPLCamFile>();
}

} // namespace Kelto::Vize
