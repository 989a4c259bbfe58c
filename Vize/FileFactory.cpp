/*
 * Numbers facet kinds in the order their FacetId() is first called.
 */
#include "Vize/FileFactory.h"

namespace Kelto::Vize {

FileFactory::Facet::~Facet() = default;

int FileFactory::NextFacetId()
{
    static int counter = 0;
    return ++counter;
}

int GetDirectory::FacetId()
{
    // Static, because a new number per call would make stored facets unfindable.
    static const int id = FileFactory::NextFacetId();
    return id;
}

int PurgeFactory::FacetId()
{
    static const int id = FileFactory::NextFacetId();
    return id;
}

} // namespace Kelto::Vize
