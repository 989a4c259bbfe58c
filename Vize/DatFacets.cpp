#include "Vize/DatFacets.h"

#include "Vize/FileFactoryRegistry.h"
#include "Vize/ICR2DatFile.h"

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
    const CountedPtr<FileFactory> factory = FileFactoryRegistry::Instance().GetFactory(m_folder, false);
    const std::string path = m_folder.Path() + m_folder.Name() + ".dat";
    const CountedPtr<DatFile> archive = std::make_shared<ICR2DatFile>(NewArchive, path);
    factory->GetFacet<GetDat>()->Set(archive);
    return archive;
}

} // namespace Kelto::Vize
