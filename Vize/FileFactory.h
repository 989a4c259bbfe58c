#pragma once

#include "Vize/VizeDirectory.h"

#include "Util/Assert.h"
#include "Util/CountedPtr.h"

#include <map>
#include <memory>

namespace Kelto::Vize {

using Util::CountedPtr;

// The per-track object through which the editor reaches a track's files without
// knowing the game or how the files are stored. It is a set of facets, each one
// implementing one operation interface, at most one per kind. Which class stands
// behind an interface is decided by the recognizer that built the factory.
//
// A facet kind is identified by its interface class: every interface derived from
// Facet provides
//
//     static int FacetId();
//
// returning a number drawn once from NextFacetId(), so that an implementation is
// stored and found under its interface's kind.
class FileFactory
{
public:
    class Facet
    {
    public:
        virtual ~Facet();
    };

    // Draws the next facet kind identifier: 1, 2, 3, ...
    static int NextFacetId();

    // Stores facet under FacetT's kind, releasing any facet stored there before. A
    // null pointer stores an empty handle.
    template <class FacetT>
    void SetFacet(FacetT* facet)
    {
        CountedPtr<Facet> handle;
        if (facet)
            handle.reset(facet);
        m_facets[FacetT::FacetId()] = handle;
    }

    template <class FacetT>
    bool HasFacet() const
    {
        return m_facets.find(FacetT::FacetId()) != m_facets.end();
    }

    // The facet of FacetT's kind, sharing the stored handle's count. Throws
    // XAssertion "HasFacet<FacetT>()" when the factory has no facet of that kind.
    template <class FacetT>
    CountedPtr<FacetT> GetFacet() const
    {
        KELTO_CHECK(HasFacet<FacetT>());
        return std::dynamic_pointer_cast<FacetT>(m_facets.find(FacetT::FacetId())->second);
    }

private:
    std::map<int, CountedPtr<Facet>> m_facets;
};

// The track folder the factory was built for.
class GetDirectory : public FileFactory::Facet
{
public:
    static int FacetId();

    explicit GetDirectory(const VizeDirectory& folder)
        : m_folder(folder)
    {
    }
    const VizeDirectory& Folder() const { return m_folder; }

private:
    VizeDirectory m_folder;
};

// Knows its own factory; installed in every factory for clients that want to release
// what the factory holds.
class PurgeFactory : public FileFactory::Facet
{
public:
    static int FacetId();

    explicit PurgeFactory(FileFactory* factory)
        : m_factory(factory)
    {
    }
    FileFactory* Factory() const { return m_factory; }

private:
    FileFactory* m_factory; // not owned: the factory owns this facet
};

} // namespace Kelto::Vize
