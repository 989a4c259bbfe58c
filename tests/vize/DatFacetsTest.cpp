/*
 * Checks how a folder's archive is held, created and handed over through a factory's facets. The
 * GetDat facet carries the current archive or null, and CreateDat makes a file named after its
 * folder and puts the result into the GetDat facet of the registry's factory for that folder. The
 * tests therefore fetch a factory, call Create and read the archive back through GetDat. A refused
 * Create has to throw XFileOpen and leave both the facet and the disk as they were. The registry's
 * cache is shared by the whole process, which is why the fixture clears it around each test.
 */
#include "Vize/DatFacets.h"

#include "Vize/FileFactoryRegistry.h"
#include "Vize/ICR2DatFile.h"

#include "Util/Exception.h"
#include "Util/Platform.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace Kelto::Util;
using namespace Kelto::Vize;
using namespace TestSupport;

namespace fs = std::filesystem;

namespace {

// An archive with one member a.trk holding the byte 1.
Bytes OneMemberArchive()
{
    Bytes out;
    PutU16(out, 1);
    PutU8(out, 5);
    PutU8(out, 0);
    PutU32(out, 1);
    PutU32(out, 1);
    // The name field is 13 bytes wide and zero-filled, so the five letters of a.trk are followed
    // by zeros.
    Bytes name(13, 0);
    name[0] = 'a', name[1] = '.', name[2] = 't', name[3] = 'r', name[4] = 'k';
    PutBytes(out, name);
    // The header takes 2 bytes and the one entry 1 + 1 + 4 + 4 + 13 + 4 = 27, so the member's data
    // starts at 29, right after the entry.
    PutU32(out, 29);
    PutU8(out, 1);
    return out;
}

// The iteration order is unspecified, so comparing the result with a fixed list works only for a
// folder with a single entry.
std::vector<std::string> ListedNames(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// Every test starts and ends with an empty registry cache, so no factory outlives its
// folder.
class DatFacets : public ::testing::Test
{
protected:
    void SetUp() override { FileFactoryRegistry::Instance().ClearCache(); }
    // TearDown runs before the fixture's members are destroyed, so the cached factories are
    // released while dir still exists.
    void TearDown() override { FileFactoryRegistry::Instance().ClearCache(); }

    std::string MakeFolder(const std::string& name)
    {
        // Missing parents are created too, which lets a test pass a nested name such as "a/oval".
        fs::create_directories(dir.Path() / name);
        return dir / name;
    }

    TempDir dir;
};

} // namespace

TEST_F(DatFacets, GetDatLocalHoldsAndReplacesTheArchive)
{
    const std::string folder = MakeFolder("oval");
    WriteFile(folder + Sep + "old.dat", OneMemberArchive());
    WriteFile(folder + Sep + "new.dat", OneMemberArchive());
    CountedPtr<DatFile> old = std::make_shared<ICR2DatFile>(folder + Sep + "old.dat", false);
    CountedPtr<DatFile> replacement = std::make_shared<ICR2DatFile>(folder + Sep + "new.dat", false);

    GetDatLocal empty(nullptr);
    EXPECT_EQ(empty.Get(), nullptr);

    GetDatLocal facet(old);
    EXPECT_EQ(facet.Get(), old);

    // A member stream keeps the replaced archive's file open.
    CountedPtr<BinaryStream> member = old->OpenSubFile(0);
    // The weak pointer watches without owning. After old.reset() the facet is the last owner, so
    // Set has to destroy the first archive for watch to expire.
    std::weak_ptr<DatFile> watch = old;
    old.reset();
    facet.Set(replacement);
    EXPECT_EQ(facet.Get(), replacement);
    EXPECT_TRUE(watch.expired());
    uint8_t byte = 0;
    member->Read(1, &byte);
    EXPECT_EQ(byte, 1);

    facet.Set(nullptr);
    EXPECT_EQ(facet.Get(), nullptr);
}

TEST_F(DatFacets, FacetsAreStoredUnderTheirInterfaceKinds)
{
    EXPECT_NE(GetDat::FacetId(), CreateDat::FacetId());
    EXPECT_EQ(GetDat::FacetId(), GetDat::FacetId());

    // A facet is looked up by the interface given to SetFacet, and the dynamic casts then show
    // which implementation came back. HasFacet<GetDat>() is true even though the facet holds a
    // null archive, because it reports the facet and not its content.
    FileFactory factory;
    EXPECT_FALSE(factory.HasFacet<GetDat>());
    factory.SetFacet<GetDat>(new GetDatLocal(nullptr));
    EXPECT_TRUE(factory.HasFacet<GetDat>());
    EXPECT_FALSE(factory.HasFacet<CreateDat>());
    EXPECT_NE(std::dynamic_pointer_cast<GetDatLocal>(factory.GetFacet<GetDat>()), nullptr);
    factory.SetFacet<CreateDat>(new ICR2CreateDat(VizeDirectory(dir.Str())));
    EXPECT_NE(std::dynamic_pointer_cast<ICR2CreateDat>(factory.GetFacet<CreateDat>()), nullptr);
}

TEST_F(DatFacets, CreateMakesTheFolderArchiveAndHandsItToTheFactory)
{
    const std::string folder = MakeFolder("oval");
    WriteText(folder + Sep + "oval.trk", "track bytes");
    WriteText(folder + Sep + "readme.txt", "not packed");

    CountedPtr<FileFactory> factory = FileFactoryRegistry::Instance().GetFactory(VizeDirectory(folder),
                                                                                 false);
    ASSERT_NE(factory, nullptr);
    // The folder has no archive yet, so the facet exists but is empty.
    EXPECT_EQ(factory->GetFacet<GetDat>()->Get(), nullptr);

    CountedPtr<DatFile> archive = factory->GetFacet<CreateDat>()->Create();
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(archive->GetPath().FullName(), folder + Sep + "oval.dat");
    EXPECT_EQ(archive->GetSubFileCount(), 0);
    // Create puts the file on disk at once, still empty. The header and members arrive only with
    // WriteArchive.
    EXPECT_EQ(fs::file_size(folder + Sep + "oval.dat"), 0u);
    EXPECT_EQ(factory->GetFacet<GetDat>()->Get(), archive);

    // Collecting fills the entry list that WriteArchive then writes. Only oval.trk is taken, so
    // its data begins after one entry, at 2 + 27 = 29, and its size is the 11 characters of "track
    // bytes".
    archive->CollectSubFiles(false);
    archive->WriteArchive();
    ASSERT_EQ(archive->GetSubFileCount(), 1);
    EXPECT_EQ(archive->GetEntry(0).name, "oval.trk");
    EXPECT_EQ(archive->GetEntry(0).offset, 29u);
    EXPECT_EQ(archive->GetSubFileSize(0), 11u);
    archive.reset();

    // The factory still holds the archive, opened for reading and writing.
    EXPECT_THROW(ICR2DatFile(folder + Sep + "oval.dat", false), XFileOpen);
    // The local handle is already reset, so emptying the facet drops the last one and closes the
    // file. Only then can the archive be opened again for the check below.
    factory->GetFacet<GetDat>()->Set(nullptr);
    ICR2DatFile written(folder + Sep + "oval.dat", false);
    EXPECT_EQ(written.GetEntry(0).name, "oval.trk");
}

TEST_F(DatFacets, CreateOverAnExistingArchiveFailsAndKeepsTheOldOne)
{
    // The folder's archive under its own name, and under a name that differs in case.
    for (const std::string name : {"oval.dat", "OVAL.DAT"}) {
        SCOPED_TRACE(name);
        // Both folders are called oval, so Create aims at oval.dat in each round, while the
        // separate parents keep the two cases apart.
        const std::string folder = MakeFolder(name == "oval.dat" ? "a/oval" : "b/oval");
        const Bytes original = OneMemberArchive();
        WriteFile(folder + Sep + name, original);

        CountedPtr<FileFactory> factory = FileFactoryRegistry::Instance().GetFactory(VizeDirectory(folder),
                                                                                     false);
        const CountedPtr<DatFile> old = factory->GetFacet<GetDat>()->Get();
        ASSERT_NE(old, nullptr);

        // The exception is caught by hand because its name and reason are checked as well as its
        // type. The reason must be the platform's text for an existing file, which shows that the
        // create refused to overwrite.
        try {
            factory->GetFacet<CreateDat>()->Create();
            ADD_FAILURE() << "created";
        } catch (const XFileOpen& e) {
            EXPECT_EQ(e.GetName(), folder + Sep + Spelled("oval.dat", name));
            EXPECT_EQ(e.GetReason(), Kelto::Util::Platform::ErrorText(Kelto::Util::Platform::ErrorExists));
        }
        EXPECT_EQ(factory->GetFacet<GetDat>()->Get(), old);
        EXPECT_EQ(ReadFile(folder + Sep + name), original);
        // On a case-sensitive file system oval.dat could be created beside OVAL.DAT without
        // touching it, so the listing has to show that no second file appeared.
        EXPECT_EQ(ListedNames(folder), std::vector<std::string>{name});
    }
}

TEST_F(DatFacets, CreateForAFolderThatIsNotTheFactorysOwn)
{
    // The facet works from the folder it holds, through the registry's factory of that
    // folder, even when it is used outside the factory that carries it.
    const std::string folder = MakeFolder("monza");
    // The braces matter: with parentheses this line would declare a function taking a
    // VizeDirectory parameter named folder.
    ICR2CreateDat facet{VizeDirectory(folder)};
    CountedPtr<DatFile> archive = facet.Create();
    EXPECT_EQ(archive->GetPath().FullName(), folder + Sep + "monza.dat");
    CountedPtr<FileFactory> factory = FileFactoryRegistry::Instance().GetFactory(VizeDirectory(folder),
                                                                                 false);
    EXPECT_EQ(factory->GetFacet<GetDat>()->Get(), archive);
}

TEST_F(DatFacets, CreateForTheRootIsRefused)
{
    // The root has no name: its archive path would be "//.dat", that is "/.dat" (on
    // Windows "C:\.dat"), a stray file at the root of the file system. Both the facet
    // of the root's factory and one made on its own refuse, and leave the factory's
    // archive empty.
    const std::string stray = Root + ".dat";
    // An existing file would make the checks below meaningless, and the cleanup would delete it.
    // The skip returns before removeStray is constructed.
    if (fs::exists(stray))
        GTEST_SKIP() << stray << " exists already";
    struct RemoveStray
    {
        std::string path;
        ~RemoveStray()
        {
            // The overload with an error code does not throw, which matters in a destructor, and a
            // file that is absent is no error.
            std::error_code error;
            fs::remove(path, error);
        }
    } removeStray{stray};

    CountedPtr<FileFactory> factory = FileFactoryRegistry::Instance().GetFactory(VizeDirectory(Root), false);
    ICR2CreateDat own{VizeDirectory(Root)};
    // The cast gives both list elements the same pointer type, as the braced list requires. The
    // raw pointer from get() stays valid because factory keeps its facet through the loop.
    for (CreateDat* facet : {factory->GetFacet<CreateDat>().get(), static_cast<CreateDat*>(&own)}) {
        try {
            facet->Create();
            ADD_FAILURE() << "created an archive for the root";
        } catch (const XFileOpen& e) {
            EXPECT_EQ(e.GetName(), stray);
            EXPECT_EQ(e.GetReason(), "The root folder has no name to give an archive");
        }
        EXPECT_FALSE(fs::exists(stray));
        EXPECT_EQ(factory->GetFacet<GetDat>()->Get(), nullptr);
    }
}
