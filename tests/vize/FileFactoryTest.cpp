/*
 * Checks that a FileFactory stores facets by interface kind and shares their ownership with
 * callers. SetFacet takes a raw pointer and files it under the interface's FacetId, and GetFacet
 * returns a counted handle to the same object. A facet therefore lives until both the factory and
 * the last caller let go, which the test implementations report through a flag set on destruction.
 */
#include "Vize/FileFactory.h"

#include "Util/Exception.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Kelto::Util;
using namespace Kelto::Vize;

namespace {

// Two facet interfaces and implementations that tell when they are destroyed.
class Greet : public FileFactory::Facet
{
public:
    static int FacetId()
    {
        // NextFacetId runs once, on the first call, and the static keeps its result. The number
        // depends on which kind is asked for first, so tests compare identifiers and don't expect
        // fixed values.
        static const int id = FileFactory::NextFacetId();
        return id;
    }
    virtual int Value() const = 0;
};

class Count : public FileFactory::Facet
{
public:
    static int FacetId()
    {
        static const int id = FileFactory::NextFacetId();
        return id;
    }
};

class GreetImpl : public Greet
{
public:
    // A non-null destroyed must outlive the object, since the destructor writes through it. Null
    // turns the report off, as for a facet that stays in the factory until after the test's
    // later-declared flags are gone.
    GreetImpl(int value, bool* destroyed)
        : m_value(value)
        , m_destroyed(destroyed)
    {
    }
    ~GreetImpl() override
    {
        if (m_destroyed)
            *m_destroyed = true;
    }
    int Value() const override { return m_value; }

private:
    int m_value;
    bool* m_destroyed;
};

class CountImpl : public Count
{
};

} // namespace

TEST(FileFactory, FacetKindsHaveDistinctIdentifiers)
{
    EXPECT_NE(Greet::FacetId(), Count::FacetId());
    EXPECT_NE(Greet::FacetId(), GetDirectory::FacetId());
    EXPECT_NE(GetDirectory::FacetId(), PurgeFactory::FacetId());
    EXPECT_EQ(Greet::FacetId(), Greet::FacetId());
    EXPECT_GT(Greet::FacetId(), 0);
}

TEST(FileFactory, StoresFindsAndReplacesFacetsByInterface)
{
    FileFactory factory;
    EXPECT_FALSE(factory.HasFacet<Greet>());
    bool firstDestroyed = false;
    auto* first = new GreetImpl(1, &firstDestroyed);
    factory.SetFacet<Greet>(first);
    EXPECT_TRUE(factory.HasFacet<Greet>());
    EXPECT_FALSE(factory.HasFacet<Count>());
    CountedPtr<Greet> got = factory.GetFacet<Greet>();
    EXPECT_EQ(got.get(), first);
    EXPECT_EQ(got.use_count(), 2); // shares the stored handle's count

    // A second facet of the same kind replaces the first, which lives while held.
    bool secondDestroyed = false;
    factory.SetFacet<Greet>(new GreetImpl(2, &secondDestroyed));
    EXPECT_EQ(factory.GetFacet<Greet>()->Value(), 2);
    EXPECT_FALSE(firstDestroyed);
    EXPECT_EQ(got->Value(), 1);
    got.reset();
    EXPECT_TRUE(firstDestroyed);

    // Replaced while nobody else holds it: destroyed at once.
    factory.SetFacet<Greet>(new GreetImpl(3, nullptr));
    EXPECT_TRUE(secondDestroyed);
}

TEST(FileFactory, MissingKindRaisesTheAssertion)
{
    FileFactory factory;
    factory.SetFacet<Count>(new CountImpl);
    try {
        factory.GetFacet<Greet>();
        FAIL() << "no assertion";
    } catch (const XAssertion& e) {
        // The exact text of the asserted expression and its file is expected, so rewording the
        // check in GetFacet breaks this test.
        EXPECT_STREQ(e.GetExpression(), "HasFacet<FacetT>()");
        EXPECT_STREQ(e.GetFile(), "Vize/FileFactory.h");
    }
    // The failed lookup must not leave an entry behind for the missing kind.
    EXPECT_FALSE(factory.HasFacet<Greet>());
    EXPECT_TRUE(factory.HasFacet<Count>());
}

TEST(FileFactory, NullFacetIsStoredAsAnEmptyHandle)
{
    FileFactory factory;
    factory.SetFacet<Greet>(nullptr);
    // HasFacet tells whether a kind was set, not whether its pointer is non-null.
    EXPECT_TRUE(factory.HasFacet<Greet>());
    EXPECT_EQ(factory.GetFacet<Greet>(), nullptr);
    // A shared pointer built from a raw null pointer would still own it and have a nonzero count,
    // so zero shows that the handle is truly empty.
    EXPECT_EQ(factory.GetFacet<Greet>().use_count(), 0);
}

TEST(FileFactory, FacetOutlivesItsFactory)
{
    bool destroyed = false;
    CountedPtr<Greet> kept;
    {
        // The inner scope destroys the factory while kept still holds the facet.
        auto factory = std::make_shared<FileFactory>();
        factory->SetFacet<Greet>(new GreetImpl(7, &destroyed));
        kept = factory->GetFacet<Greet>();
    }
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(kept->Value(), 7);
    kept.reset();
    EXPECT_TRUE(destroyed);
}

TEST(FileFactory, DirectoryAndPurgeFacetsCarryTheirData)
{
    FileFactory factory;
    factory.SetFacet<GetDirectory>(new GetDirectory(VizeDirectory(TestSupport::Root)));
    // The facet gets the plain address of the factory that owns it. That factory is a local
    // variable here, so the facet must not delete it.
    factory.SetFacet<PurgeFactory>(new PurgeFactory(&factory));
    EXPECT_TRUE(factory.GetFacet<GetDirectory>()->Folder().IsRoot());
    EXPECT_EQ(factory.GetFacet<PurgeFactory>()->Factory(), &factory);
}
