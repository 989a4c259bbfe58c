#include "Vize/FileFactoryRegistry.h"

#include "Util/Exception.h"
#include "Util/Helpers.h"
#include "Util/PathRules.h"
#include "Vize/CamFacets.h"
#include "Vize/DatFacets.h"
#include "Vize/GPLFileFactoryRecognizer.h"

#include "TrackFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

using namespace Kelto::Util;
using namespace Kelto::Vize;
using namespace TestSupport;
using namespace TrackFixtures;

namespace {

// Every test starts and ends with an empty cache, so no factory outlives its folder.
class Registry : public ::testing::Test
{
protected:
    void SetUp() override { FileFactoryRegistry::Instance().ClearCache(); }
    void TearDown() override { FileFactoryRegistry::Instance().ClearCache(); }

    FileFactoryRegistry& registry() { return FileFactoryRegistry::Instance(); }

    // A track folder "oval" inside the temporary folder.
    std::string MakeTrack(const std::string& name = "oval")
    {
        std::filesystem::create_directories(dir.Path() / name);
        return dir / name;
    }

    TempDir dir;
};

CountedPtr<DatFile> ArchiveOf(const CountedPtr<FileFactory>& factory)
{
    return factory->GetFacet<GetDat>()->Get();
}

// Whether the archive lets a member be overwritten, that is was opened writable.
bool IsWritable(const CountedPtr<DatFile>& archive)
{
    auto member = archive->OpenSubFile(0);
    const uint8_t byte = 0x34;
    try {
        member->Write(1, &byte);
        return true;
    } catch (const XFileWrite&) {
        return false;
    }
}

} // namespace

TEST_F(Registry, FolderWithoutTrackFilesStillGetsAGPLFactory)
{
    const std::string folder = MakeTrack();
    auto factory = registry().GetFactory(VizeDirectory(folder), false);
    ASSERT_NE(factory, nullptr);
    EXPECT_TRUE(factory->HasFacet<GetDirectory>());
    EXPECT_TRUE(factory->HasFacet<GetDat>());
    EXPECT_TRUE(factory->HasFacet<CreateDat>());
    EXPECT_TRUE(factory->HasFacet<PurgeFactory>());
    EXPECT_NE(std::dynamic_pointer_cast<GPLMakeCam>(factory->GetFacet<MakeCam>()), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<GPLCreateCam>(factory->GetFacet<CreateCam>()), nullptr);
    EXPECT_EQ(factory->GetFacet<GetDirectory>()->Folder().Path(), folder + Sep);
    EXPECT_EQ(ArchiveOf(factory), nullptr);
}

TEST_F(Registry, OneFactoryPerFolderWhateverTheSpelling)
{
    const std::string folder = MakeTrack();
    WriteFile(folder + Sep + "oval.cam", CamBytes());
    auto factory = registry().GetFactory(folder, false);
    EXPECT_EQ(registry().GetFactory(folder + Sep, false), factory);
    EXPECT_EQ(registry().GetFactory(VizeDirectory(folder), false), factory);
    EXPECT_EQ(registry().GetFactory(VizeDirectory(folder + Sep + "oval.cam"), false), factory);
    EXPECT_EQ(registry().GetFactory(VizeDirectory(folder + Sep + "new.cam"), false), factory);

    const std::string other = MakeTrack("Oval");
    auto otherFactory = registry().GetFactory(other, false);
    if (PathRules::NamesIgnoreCase) {
        // Windows: "Oval" names the folder "oval" itself, so the same track.
        EXPECT_EQ(otherFactory, factory);
    } else {
        // POSIX: letter case counts: another folder, another track.
        EXPECT_NE(otherFactory, factory);
        EXPECT_EQ(otherFactory->GetFacet<GetDirectory>()->Folder().Name(), "Oval");
    }

    // Emptying the cache makes the next request build afresh.
    std::weak_ptr<FileFactory> watch = factory;
    factory.reset();
    otherFactory.reset();
    registry().ClearCache();
    EXPECT_TRUE(watch.expired());
}

TEST_F(Registry, RegistryKeys)
{
    const std::string folder = MakeTrack();
    WriteFile(folder + Sep + "oval.dat", Dat({{"a.3do", ThreeDo()}}));
    WriteFile(folder + Sep + "Oval.txt", {1});
    WriteFile(folder + Sep + "other.dat", {1});
    const struct
    {
        std::string path;
        std::string key;
    } cases[] = {
        {folder, folder},             // a folder: as given
        {folder + Sep, folder + Sep}, // not resolved
        {dir.Str() + Sep + "./oval", dir.Str() + Sep + "./oval"},
        {folder + Sep + "oval.dat", folder},                    // named after its folder: the folder's key
        {folder + Sep + "oval.cam", folder + Sep + "oval.cam"}, // missing
        {folder + Sep + "other.dat", folder + Sep + "other.dat"},
        {folder + Sep + "Oval.txt", folder + Sep + "Oval.txt"}, // the name must match exactly
        {"Relative/Path", "Relative/Path"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Lower-cased on Windows, where case does not tell files apart; kept on POSIX.
        EXPECT_EQ(FileFactoryRegistry::RegistryKey(c.path),
                  PathRules::NamesIgnoreCase ? ToLower(c.key) : c.key);
    }
}

#ifdef _WIN32
TEST_F(Registry, WindowsArchiveKeyIsItsFolderLowerCased)
{
    // D:\tracks\oval\oval.dat has the key of the folder D:\tracks\oval; spelled in
    // any case and with either separator, a path has one key.
    const std::string folder = MakeTrack("Oval");
    WriteFile(folder + "\\Oval.dat", Dat({{"a.3do", ThreeDo()}}));
    EXPECT_EQ(FileFactoryRegistry::RegistryKey(folder + "\\Oval.dat"), ToLower(folder));
    EXPECT_EQ(FileFactoryRegistry::RegistryKey(folder), ToLower(folder));
    EXPECT_EQ(FileFactoryRegistry::RegistryKey("D:\\Tracks\\OVAL"), "d:\\tracks\\oval");
    auto factory = registry().GetFactory(folder, false);
    EXPECT_EQ(registry().GetFactory(ToLower(folder) + "\\", false), factory);
    EXPECT_EQ(registry().GetFactory(ToLower(folder) + "\\oval.dat", false), factory);
}
#endif

TEST_F(Registry, ArchiveNamedAfterItsFolderSharesTheFolderFactory)
{
    const std::string folder = MakeTrack();
    WriteFile(folder + Sep + "oval.dat", Dat({{"track.3do", ThreeDo()}}));
    auto byFolder = registry().GetFactory(folder, false);
    EXPECT_EQ(registry().GetFactory(folder + Sep + "oval.dat", false), byFolder);
    ASSERT_NE(ArchiveOf(byFolder), nullptr);
    EXPECT_EQ(ArchiveOf(byFolder)->GetPath().FullName(), folder + Sep + "oval.dat");

    // The other way round: built from the archive, found again by its folder.
    registry().ClearCache();
    auto byArchive = registry().GetFactory(folder + Sep + "oval.dat", false);
    EXPECT_NE(byArchive, byFolder);
    EXPECT_EQ(registry().GetFactory(folder + Sep, false), byArchive);
    EXPECT_EQ(byArchive->GetFacet<GetDirectory>()->Folder().Path(), folder + Sep);
}

TEST_F(Registry, ArchiveWithAnotherNameGetsAFactoryOfItsOwn)
{
    const std::string folder = MakeTrack();
    WriteFile(folder + Sep + "spare.dat", Dat({{"x.lyt", Lyt()}}));
    auto factory = registry().GetFactory(folder + Sep + "spare.dat", false);
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(ArchiveOf(factory)->GetPath().FullName(), folder + Sep + "spare.dat");
    EXPECT_EQ(factory->GetFacet<GetDirectory>()->Folder().Path(), folder + Sep);
    EXPECT_EQ(registry().GetFactory(folder + Sep + "spare.dat", false), factory);
    EXPECT_NE(registry().GetFactory(folder, false), factory);
}

TEST_F(Registry, FileThatIsNoArchiveGivesAnEmptyHandle)
{
    const std::string folder = MakeTrack();
    WriteText(folder + Sep + "readme.txt", "not an archive");
    EXPECT_EQ(registry().GetFactory(folder + Sep + "readme.txt", false), nullptr);
    // Nothing was stored under its key.
    WriteFile(folder + Sep + "readme.txt", Dat({{"x.3do", ThreeDo()}}));
    EXPECT_NE(registry().GetFactory(folder + Sep + "readme.txt", false), nullptr);
}

TEST_F(Registry, WritableRequestReplacesAReadOnlyFactory)
{
    const std::string folder = MakeTrack();
    WriteFile(folder + Sep + "oval.dat", Dat({{"track.3do", ThreeDo()}}));
    auto readOnly = registry().GetFactory(folder, false);
    EXPECT_FALSE(IsWritable(ArchiveOf(readOnly)));
    std::weak_ptr<FileFactory> readOnlyWatch = readOnly;
    readOnly.reset(); // the read-only archive must be closed to open it writable

    auto writable = registry().GetFactory(folder, true);
    EXPECT_TRUE(readOnlyWatch.expired());
    EXPECT_TRUE(IsWritable(ArchiveOf(writable)));
    EXPECT_EQ(registry().GetFactory(folder, false), writable);
    EXPECT_EQ(registry().GetFactory(folder, true), writable);
}

TEST_F(Registry, WritableRequestWhileTheArchiveIsReadFails)
{
    // Another holder keeps the read-only archive open, so the writable open fails and
    // its error reaches the caller.
    const std::string folder = MakeTrack();
    WriteFile(folder + Sep + "oval.dat", Dat({{"track.3do", ThreeDo()}}));
    auto readOnly = registry().GetFactory(folder, false);
    try {
        registry().GetFactory(folder, true);
        FAIL() << "opened writable";
    } catch (const XFileOpen& e) {
        EXPECT_EQ(e.GetName(), folder + Sep + "oval.dat");
    }
}

TEST_F(Registry, DamagedArchiveCannotBeOpened)
{
    // Recognition takes a damaged archive as not GPL; the default recognizer then opens
    // it for the factory and the reader's error reaches the caller. A good loose file
    // does not help.
    const std::string folder = MakeTrack();
    WriteFile(folder + Sep + "track.3do", ThreeDo());
    const struct
    {
        size_t offset; // of the damaged byte
        uint8_t value;
        const char* message;
        bool looksLikeArchive;
    } cases[] = {
        {2, 4, "ICR2 dat file signature not 5", false},
        {2 + 6, 99, "ICR2 dat file subfile size mismatch", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        Bytes damaged = Dat({{"track.3do", ThreeDo()}});
        damaged[c.offset] = c.value;
        WriteFile(folder + Sep + "oval.dat", damaged);
        try {
            registry().GetFactory(folder, false);
            FAIL() << "built a factory";
        } catch (const XFileFormat& e) {
            EXPECT_EQ(e.GetName(), folder + Sep + "oval.dat");
            EXPECT_EQ(e.GetMessage(), c.message);
        }
        // Asked for by its own path, the archive is built from only when its header
        // looks right; otherwise no recognizer takes it.
        if (c.looksLikeArchive)
            EXPECT_THROW(registry().GetFactory(folder + Sep + "oval.dat", false), XFileFormat);
        else
            EXPECT_EQ(registry().GetFactory(folder + Sep + "oval.dat", false), nullptr);
    }
}

TEST_F(Registry, TwoMissingLevelsRaiseTheFolderAssertion)
{
    EXPECT_THROW(registry().GetFactory(dir / "none/deeper/file.cam", false), XAssertion);
}

namespace {

// A recognizer whose answers the test sets.
class FakeRecognizer : public FileFactoryRecognizer
{
public:
    explicit FakeRecognizer(bool isDefault)
        : m_isDefault(isDefault)
    {
    }
    CountedPtr<FileFactory> MakeFactoryForFolder(const VizeDirectory& folder, bool) override
    {
        ++folderBuilds;
        if (throwOnFolder)
            throwOnFolder();
        last = std::make_shared<FileFactory>();
        last->SetFacet<GetDirectory>(new GetDirectory(folder));
        return last;
    }
    CountedPtr<FileFactory> MakeFactoryForArchive(const std::string&, bool) override
    {
        ++archiveBuilds;
        last = std::make_shared<FileFactory>();
        return last;
    }
    bool LooksLikeArchive(const std::string&) override { return looksLikeArchive; }
    bool RecognizesArchive(const std::string&) override { return recognizesArchive; }
    bool RecognizesFolder(const VizeDirectory&) override
    {
        if (throwOnRecognize)
            throwOnRecognize();
        return recognizesFolder;
    }
    bool IsDefault() const override { return m_isDefault; }
    void SetDefault(bool isDefault) override { m_isDefault = isDefault; }

    bool looksLikeArchive = false;
    bool recognizesArchive = false;
    bool recognizesFolder = false;
    std::function<void()> throwOnRecognize;
    std::function<void()> throwOnFolder;
    int folderBuilds = 0;
    int archiveBuilds = 0;
    CountedPtr<FileFactory> last;

private:
    bool m_isDefault;
};

// Adds recognizers beside the built-in one; the registry is released afterwards so
// that no test leaves its recognizers behind.
class RegistryPasses : public Registry
{
protected:
    void SetUp() override
    {
        FileFactoryRegistry::Release();
        registry().AddRecognizer(&first);
        registry().AddRecognizer(&second);
    }
    void TearDown() override
    {
        GPLFileFactoryRecognizer::Default().SetDefault(true);
        FileFactoryRegistry::Release();
    }

    FakeRecognizer first{false};
    FakeRecognizer second{false};
};

} // namespace

TEST_F(RegistryPasses, FirstRecognizerThatKnowsTheFolderBuilds)
{
    const std::string folder = MakeTrack();
    second.recognizesFolder = true;
    auto factory = registry().GetFactory(folder, false);
    EXPECT_EQ(factory, second.last);
    EXPECT_EQ(first.folderBuilds, 0);

    // Nobody knows the folder: the default recognizer (the built-in GPL one) builds.
    const std::string plain = MakeTrack("plain");
    second.recognizesFolder = false;
    auto fallback = registry().GetFactory(plain, false);
    EXPECT_TRUE(fallback->HasFacet<MakeCam>());
    EXPECT_EQ(first.folderBuilds + second.folderBuilds, 1);
}

TEST_F(RegistryPasses, OpenErrorEndsTheFirstPassOthersPropagate)
{
    const std::string folder = MakeTrack();
    second.recognizesFolder = true;
    first.throwOnRecognize = [] { throw XFileOpen("x", "busy"); };
    auto factory = registry().GetFactory(folder, false);
    EXPECT_TRUE(factory->HasFacet<MakeCam>()); // the GPL fallback, not second
    EXPECT_EQ(second.folderBuilds, 0);

    registry().ClearCache();
    first.throwOnRecognize = [] { throw XFileFormat("x", "broken"); };
    EXPECT_THROW(registry().GetFactory(folder, false), XFileFormat);
}

TEST_F(RegistryPasses, NoEligibleRecognizerRaisesTheAssertion)
{
    const std::string folder = MakeTrack();
    GPLFileFactoryRecognizer::Default().SetDefault(false);
    try {
        registry().GetFactory(folder, false);
        FAIL() << "built a factory";
    } catch (const XAssertion& e) {
        EXPECT_STREQ(e.GetExpression(), "false");
        EXPECT_STREQ(e.GetFile(), "Vize/FileFactoryRegistry.cpp");
    }
    // A default recognizer other than the first one is eligible.
    second.SetDefault(true);
    EXPECT_EQ(registry().GetFactory(folder, false), second.last);
}

TEST_F(RegistryPasses, ArchivePassesInOrder)
{
    const std::string folder = MakeTrack();
    const std::string path = folder + Sep + "thing.bin";
    WriteText(path, "whatever");

    // 1: the first that recognizes the archive, even after others that merely look.
    first.looksLikeArchive = true;
    second.recognizesArchive = true;
    EXPECT_EQ(registry().GetFactory(path, false), second.last);

    // 3: nobody recognizes it and no eligible one takes it: the first that looks.
    registry().ClearCache();
    second.recognizesArchive = false;
    EXPECT_EQ(registry().GetFactory(path, false), first.last);

    // 2: an eligible (default) one that looks comes before a non-default one.
    registry().ClearCache();
    second.looksLikeArchive = true;
    second.SetDefault(true);
    GPLFileFactoryRecognizer::Default().SetDefault(false);
    EXPECT_EQ(registry().GetFactory(path, false), second.last);
    EXPECT_EQ(first.archiveBuilds, 1);
    EXPECT_EQ(second.archiveBuilds, 2);
}

TEST_F(Registry, ADestroyedRecognizerLeavesTheRegistry)
{
    // Recognizers of every kind, made for a while and destroyed while the registry
    // lives: each leaves the list, so the next lookup of a new folder neither calls
    // through the freed object nor is answered by it.
    FileFactoryRegistry::Release();
    {
        GPLFileFactoryRecognizer onTheStack(false); // registers itself
        auto fake = std::make_unique<FakeRecognizer>(false);
        fake->recognizesFolder = true;
        registry().AddRecognizer(fake.get());
        registry().AddRecognizer(fake.get());
        // While it lives the fake answers for a folder the GPL recognizers do not know.
        EXPECT_EQ(registry().GetFactory(MakeTrack("while"), false), fake->last);
        fake.reset();
    }
    for (const char* name : {"after", "again"}) {
        SCOPED_TRACE(name);
        const CountedPtr<FileFactory> factory = registry().GetFactory(MakeTrack(name), false);
        ASSERT_NE(factory, nullptr);
        EXPECT_TRUE(factory->HasFacet<MakeCam>()); // built by the built-in recognizer
    }

    // A recognizer that outlives its registry leaves nothing behind in the next one.
    {
        GPLFileFactoryRecognizer outliving(false);
        FileFactoryRegistry::Release();
        EXPECT_TRUE(registry().GetFactory(MakeTrack("fresh"), false)->HasFacet<MakeCam>());
    }
    EXPECT_TRUE(registry().GetFactory(MakeTrack("last"), false)->HasFacet<MakeCam>());
    EXPECT_TRUE(GPLFileFactoryRecognizer::Default().IsDefault());
    FileFactoryRegistry::Release();
}
