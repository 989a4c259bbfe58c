#include "Vize/DatFacets.h"

#include "Vize/FileFactoryRegistry.h"
#include "Vize/FindFile.h"
#include "Vize/ICR2DatFile.h"

#include "Util/Exception.h"
#include "Util/Platform.h"

#include <utility>

namespace Kelto::Vize {

int GetDat::FacetId()
{
    static const int id = FileFactory::NextFacetId();
    return id;
}

GetDatLocal::GetDatLocal(CountedPtr<DatFile> archive)
    : m_archive(std::move(archive))
{
}

CountedPtr<DatFile> GetDatLocal::Get() const
{
    return m_archive;
}

void GetDatLocal::Set(CountedPtr<DatFile> archive)
{
    m_archive.reset();
    m_archive = std::move(archive);
}

int CreateDat::FacetId()
{
    static const int id = FileFactory::NextFacetId();
    return id;
}

ICR2CreateDat::ICR2CreateDat(const VizeDirectory& folder)
    : m_folder(folder)
{
}

CountedPtr<DatFile> ICR2CreateDat::Create()
{
    // The root has no name to give its archive: the path would be "//.dat", which is
    // "/.dat", a stray file at the root of the file system. Recognition never looks
    // for an archive there either.
    if (m_folder.IsRoot())
        throw Util::XFileOpen(m_folder.Path() + ".dat", "The root folder has no name to give an archive");
    const CountedPtr<FileFactory> factory = FileFactoryRegistry::Instance().GetFactory(m_folder, false);
    const std::string path = m_folder.Path() + m_folder.Name() + ".dat";
    // The folder's archive is found ignoring letter case (OVAL.DAT in oval/), so a name
    // that differs only in case is the archive that exists already.
    const std::string existing = FindFile(m_folder.Path(), m_folder.Name() + ".dat");
    if (!existing.empty())
        throw Util::XFileOpen(existing, Util::Platform::ErrorText(Util::Platform::ErrorExists));
    CountedPtr<DatFile> archive = std::make_shared<ICR2DatFile>(NewArchive, path);
    factory->GetFacet<GetDat>()->Set(archive);
    return archive;
}

} // namespace Kelto::Vize
