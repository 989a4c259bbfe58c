/*
 * Runs the built-in GPL recognizer on archives and track folders written to a temporary folder,
 * checking what it accepts and what it builds. LooksLikeArchive judges the header alone,
 * RecognizesArchive goes on to the members, and RecognizesFolder combines the track archive with
 * the loose files. The later tests build a factory, directly or through the registry, and follow
 * its facets to the archive, the folder and the cameras. The registry and its cache are shared by
 * the whole process, so the fixture empties the cache around each test.
 */
#include "Vize/GPLFileFactoryRecognizer.h"

#include "Util/Exception.h"
#include "Vize/CamFacets.h"
#include "Vize/DatFacets.h"
#include "Vize/ICR2DatFile.h"

#include "TrackFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

using namespace Kelto::Util;
using namespace Kelto::Vize;
using namespace TestSupport;
using namespace TrackFixtures;

namespace {

using Files = std::vector<std::pair<std::string, Bytes>>;

// Calls made through this go straight to the recognizer and pass by the registry's cache, so each
// one is worked out anew.
GPLFileFactoryRecognizer& Gpl()
{
    return GPLFileFactoryRecognizer::Default();
}

// A track folder "oval" holding files.
std::string MakeFolder(const TempDir& dir, const Files& files)
{
    // The folder name matters: the track archive is found by it, "oval.dat" for "oval". A second
    // call with the same dir would add to the files already there, so tests with several cases use
    // a new TempDir for each.
    std::filesystem::create_directory(dir.Path() / "oval");
    for (const auto& [name, bytes] : files)
        WriteFile(dir / ("oval/" + name), bytes);
    // The path has no separator at its end; callers add Sep before a file name.
    return dir / "oval";
}

class Recognizer : public ::testing::Test
{
protected:
    void SetUp() override { FileFactoryRegistry::Instance().ClearCache(); }
    void TearDown() override { FileFactoryRegistry::Instance().ClearCache(); }
};

} // namespace

TEST_F(Recognizer, TheBuiltInRecognizerIsRegisteredAndDefault)
{
    EXPECT_TRUE(Gpl().IsDefault());
    // A fresh registry knows it again.
    FileFactoryRegistry::Release();
    TempDir dir;
    // The folder is empty, so no recognizer knows it by its files. A factory comes back only if
    // the new registry has a default recognizer to fall back on.
    EXPECT_NE(FileFactoryRegistry::Instance().GetFactory(dir.Str(), false), nullptr);
}

TEST_F(Recognizer, LooksLikeArchive)
{
    // Four bytes decide: the member count, then the signature and compression method that start
    // the first record. They must be a count above 0, then 5 and 0. The count is signed, so FF FF
    // is -1 and fails, while {1, 0, 5, 0} passes although the rest of its record is absent.
    TempDir dir;
    const struct
    {
        const char* what;
        Bytes bytes;
        bool expected;
    } cases[] = {
        {"archive", Dat({{"a.trk", Trk()}}), true}, {"header only", {1, 0, 5, 0}, true},
        {"count 0", {0, 0, 5, 0}, false},           {"negative count", {0xFF, 0xFF, 5, 0}, false},
        {"signature 4", {1, 0, 4, 0}, false},       {"compressed", {1, 0, 5, 1}, false},
        {"three bytes", {1, 0, 5}, false},          {"empty", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case overwrites the same file, so an answer remembered by path would fail the next
        // case.
        WriteFile(dir / "x.dat", c.bytes);
        EXPECT_EQ(Gpl().LooksLikeArchive(dir / "x.dat"), c.expected);
    }
    // A missing file or a folder is answered with false, not with an exception.
    EXPECT_FALSE(Gpl().LooksLikeArchive(dir / "missing.dat"));
    EXPECT_FALSE(Gpl().LooksLikeArchive(dir.Str()));
}

TEST_F(Recognizer, RecognizesArchiveByItsFirst3doOrLytMember)
{
    TempDir dir;
    // The two kinds of damage have different results. A bad record makes the directory unreadable
    // and the whole archive is refused; a bad offset spoils one member only, which is passed over
    // so that b.lyt decides.
    Bytes damaged = Dat({{"a.3do", ThreeDo()}});
    damaged[3] = 1; // compression method of the first record
    Bytes outside = Dat({{"a.3do", ThreeDo()}, {"b.lyt", Lyt()}});
    outside[2 + 23] = 0xF0; // the 3do member's offset points past the end
    // The first .3do or .lyt member that can be read and is long enough settles the answer, good
    // or bad: a bad a.3do is not made up for by a good b.lyt. A two-byte .3do is too short to
    // judge, so the search goes on.
    const struct
    {
        const char* what;
        Bytes bytes;
        bool expected;
    } cases[] = {
        {"good 3do", Dat({{"track.3do", ThreeDo()}}), true},
        {"3do in capitals", Dat({{"TRACK.3DO", ThreeDo()}}), true},
        {"bad 3do", Dat({{"track.3do", ThreeDo(false)}}), false},
        {"lyt 6 809", Dat({{"track.lyt", Lyt(6, 809)}}), true},
        {"lyt 6 808", Dat({{"track.lyt", Lyt(6, 808)}}), false},
        {"lyt 7 809", Dat({{"track.lyt", Lyt(7, 809)}}), false},
        {"others skipped", Dat({{"a.trk", Trk()}, {"b.cam", CamBytes()}, {"c.lyt", Lyt()}}), true},
        {"first decides", Dat({{"a.3do", ThreeDo(false)}, {"b.lyt", Lyt()}}), false},
        {"short 3do skipped", Dat({{"a.3do", {0x34, 0x4F}}, {"b.lyt", Lyt()}}), true},
        {"unreadable member skipped", outside, true},
        {"no 3do or lyt", Dat({{"a.trk", Trk()}}), false},
        {"damaged directory", damaged, false},
        {"not an archive", Trk(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(dir / "x.dat", c.bytes);
        EXPECT_EQ(Gpl().RecognizesArchive(dir / "x.dat"), c.expected);
    }
}

TEST_F(Recognizer, RecognizesFolderByItsArchiveOrFiles)
{
    // An accepted archive named after the folder settles it at once, even beside a bad .trk.
    // Otherwise the loose files are tried by kind, .3do, then .trk, then .rpy, and the first kind
    // with a file long enough to judge decides. So a bad .trk beats a good .rpy, but an empty .trk
    // lets the .rpy decide. For .rpy, 0 to 2 pass and 3 fails.
    const struct
    {
        const char* what;
        Files files;
        bool expected;
    } cases[] = {
        {"empty", {}, false},
        {"good 3do", {{"track.3do", ThreeDo()}}, true},
        {"bad 3do", {{"track.3do", ThreeDo(false)}}, false},
        {"good trk", {{"track.trk", Trk()}}, true},
        {"trk in capitals", {{"OVAL.TRK", Trk()}}, true},
        {"trk 2999", {{"track.trk", Trk(2999)}}, false},
        {"trk before rpy", {{"track.trk", Trk(2999)}, {"race.rpy", Rpy(2)}}, false},
        {"3do before trk", {{"track.3do", ThreeDo(false)}, {"track.trk", Trk()}}, false},
        {"rpy 2", {{"race.rpy", Rpy(2)}}, true},
        {"rpy 0", {{"race.rpy", Rpy(0)}}, true},
        {"rpy 3", {{"race.rpy", Rpy(3)}}, false},
        {"rpy wrong tag", {{"race.rpy", Trk(1)}}, false},
        {"short 3do skipped", {{"track.3do", {0x34, 0x4F, 0x44}}, {"track.trk", Trk()}}, true},
        {"empty trk skipped", {{"track.trk", {}}, {"race.rpy", Rpy(1)}}, true},
        {"other files ignored", {{"oval.cam", CamBytes()}, {"track.3dox", ThreeDo()}}, false},
        {"archive named after the folder",
         {{"oval.dat", Dat({{"x.lyt", Lyt()}})}, {"track.trk", Trk(1)}},
         true},
        {"archive in other case", {{"Oval.DAT", Dat({{"x.3do", ThreeDo()}})}}, true},
        {"archive with another name", {{"spare.dat", Dat({{"x.lyt", Lyt()}})}}, false},
        {"unrecognised archive, good trk",
         {{"oval.dat", Dat({{"x.lyt", Lyt(6, 1)}})}, {"t.trk", Trk()}},
         true},
        {"damaged archive", {{"oval.dat", {0, 0}}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string folder = MakeFolder(dir, c.files);
        EXPECT_EQ(Gpl().RecognizesFolder(VizeDirectory(folder)), c.expected);
    }
}

TEST_F(Recognizer, FoldersNamedLikeTrackFilesAreNotLookedAt)
{
    TempDir dir;
    const std::string folder = MakeFolder(dir, {{"track.trk", Trk()}});
    // The .3do kind comes before .trk, so taking this folder for a file could keep track.trk from
    // deciding.
    std::filesystem::create_directory(folder + Sep + "aaa.3do");
    EXPECT_TRUE(Gpl().RecognizesFolder(VizeDirectory(folder)));
}

TEST_F(Recognizer, BuildsTheFactoryWithTheTrackArchive)
{
    TempDir dir;
    const std::string folder = MakeFolder(dir, {{"Oval.DAT", Dat({{"OVAL.CAM", CamBytes(3)}})}});
    const VizeDirectory track(folder);
    auto factory = Gpl().MakeFactoryForFolder(track, false);
    auto archive = factory->GetFacet<GetDat>()->Get();
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(archive->GetPath().FullName(), folder + Sep + Spelled("oval.dat", "Oval.DAT"));
    EXPECT_EQ(factory->GetFacet<GetDirectory>()->Folder(), track);
    // Factory() gives a plain pointer to the factory that holds the facet, valid only while that
    // factory lives.
    EXPECT_EQ(factory->GetFacet<PurgeFactory>()->Factory(), factory.get());
    EXPECT_EQ(std::dynamic_pointer_cast<GPLCreateCam>(factory->GetFacet<CreateCam>())->Factory(),
              factory.get());
    // The camera facet reads from the same archive.
    auto cams = factory->GetFacet<MakeCam>()->Open("", "", true);
    // CamBytes(3) gives four cameras: the count is one more than the number passed.
    EXPECT_EQ(cams->GetCameraCount(), 4u);
    EXPECT_EQ(factory->GetFacet<MakeCam>()->Locate(cams).path,
              folder + Sep + Spelled("oval.dat", "Oval.DAT"));

    // From the archive's path: the folder that holds it.
    auto byArchive = Gpl().MakeFactoryForArchive(folder + Sep + "Oval.DAT", false);
    EXPECT_EQ(byArchive->GetFacet<GetDirectory>()->Folder(), track);
    // Built from the archive's own path, the factory keeps the caller's spelling of the name.
    EXPECT_EQ(byArchive->GetFacet<GetDat>()->Get()->GetPath().FullName(), folder + Sep + "Oval.DAT");
    // An archive asked for by path must exist. When a folder merely has none, the factory is still
    // built and GetDat returns an empty handle.
    EXPECT_THROW(Gpl().MakeFactoryForArchive(folder + Sep + "missing.dat", false), XFileOpen);
}

TEST_F(Recognizer, FolderWithoutArchiveAndTheRoot)
{
    TempDir dir;
    // The archive's name must match to its end; "oval.dat.bak" does not count.
    const std::string folder = MakeFolder(dir, {{"oval.dat.bak", {1}}});
    EXPECT_EQ(Gpl().MakeFactoryForFolder(VizeDirectory(folder), false)->GetFacet<GetDat>()->Get(), nullptr);
    auto root = Gpl().MakeFactoryForFolder(VizeDirectory(TestSupport::Root), false);
    EXPECT_EQ(root->GetFacet<GetDat>()->Get(), nullptr);
    EXPECT_TRUE(root->GetFacet<GetDirectory>()->Folder().IsRoot());
}

TEST_F(Recognizer, MixedCaseTrackOpensAndIsRecognised)
{
    // A track copied from a system that ignores letter case.
    TempDir dir;
    // The loose file and the archive member hold different numbers of cameras, 3 and 6, so the
    // count shows which one was read.
    const std::string folder = MakeFolder(
        dir, {
                 {"OVAL.CAM", CamBytes(2)},
                 {"Oval.DAT", Dat({{"OVAL.3DO", ThreeDo()}, {"OVAL.CAM", CamBytes(5)}})},
                 {"OVAL.TRK", Trk()},
             });
    // Given the path of a file, VizeDirectory stands for the folder that holds it.
    const VizeDirectory track(PathName(folder + Sep + "OVAL.CAM").FullName());
    EXPECT_TRUE(Gpl().RecognizesFolder(track));
    auto factory = FileFactoryRegistry::Instance().GetFactory(track, false);
    ASSERT_NE(factory->GetFacet<GetDat>()->Get(), nullptr);

    // What opening the file OVAL.CAM asks for: its base name.
    auto makeCam = factory->GetFacet<MakeCam>();
    auto loose = makeCam->Open(PathName(folder + Sep + "OVAL.CAM").BaseName(), "", false);
    EXPECT_EQ(loose->GetCameraCount(), 3u);
    EXPECT_EQ(makeCam->Locate(loose).path, folder + Sep + Spelled("oval.cam", "OVAL.CAM"));
    EXPECT_FALSE(makeCam->Locate(loose).fromArchive);
    // The same name with true as last argument reads the archive's copy instead of the loose file.
    EXPECT_EQ(makeCam->Open("oval", "", true)->GetCameraCount(), 6u);
}

TEST_F(Recognizer, WritableFactoryOpensTheArchiveForWriting)
{
    TempDir dir;
    const std::string folder = MakeFolder(dir, {{"oval.dat", Dat({{"a.3do", ThreeDo()}})}});
    auto factory = Gpl().MakeFactoryForFolder(VizeDirectory(folder), true);
    auto member = factory->GetFacet<GetDat>()->Get()->OpenSubFile(0);
    const uint8_t byte = 0x35;
    // A member of an archive opened read-only would throw XFileWrite here. The factory and member
    // stay in scope, which keeps the archive open for the check that follows.
    EXPECT_NO_THROW(member->Write(1, &byte));
    // Held exclusively: nobody else may open it now.
    EXPECT_THROW(ICR2DatFile(folder + Sep + "oval.dat", false), XFileOpen);
}

TEST_F(Recognizer, SpecialFilesAreSkippedOrRefusedWithoutWaiting)
{
    // FIFOs that nobody writes to, named as track files. Recognition reads none of
    // them and goes on; the FIFO named as the track archive makes building the
    // factory fail with the open error. Nothing waits for a writer.
    VISTREL_SKIP_WITHOUT_FIFOS();
    // Set up before the first FIFO is made, so that it covers each call that could block.
    const Watchdog watchdog(20);
    TempDir dir;
    const std::string folder = MakeFolder(dir, {{"b.trk", Trk()}});
    // As a .3do this would be tried before b.trk; it has to be passed over for b.trk to decide.
    MakeFifo(folder + "/a.3do");
    EXPECT_TRUE(Gpl().RecognizesFolder(VizeDirectory(folder)));

    MakeFifo(folder + "/oval.dat");
    EXPECT_FALSE(Gpl().LooksLikeArchive(folder + "/oval.dat"));
    EXPECT_FALSE(Gpl().RecognizesArchive(folder + "/oval.dat"));
    EXPECT_TRUE(Gpl().RecognizesFolder(VizeDirectory(folder)));
    // Recognition only answers false for the FIFO, but building has to open the folder's archive,
    // so the error reaches the caller whether or not writing is asked for.
    for (bool writable : {false, true}) {
        try {
            FileFactoryRegistry::Instance().GetFactory(VizeDirectory(folder), writable);
            ADD_FAILURE() << "built a factory over a FIFO archive";
        } catch (const XFileOpen& e) {
            EXPECT_EQ(e.GetName(), folder + "/oval.dat");
            EXPECT_EQ(e.GetReason(), "Not a regular file");
        }
    }
}
