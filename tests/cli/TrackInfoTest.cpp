// track info and cam check on folders and camera files made here.

#include "CliTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

namespace fs = std::filesystem;
using namespace CliTest;
using TestSupport::TempDir;
using TestSupport::WriteFile;

namespace {

// Tests here write made-up files into such a folder, run the command on it through RunCli, and
// compare exit status, standard output and standard error. The folder must be called "oval": an
// empty one is reported as lacking oval.cam, so the command takes the file names it seeks from the
// folder's name. The / operator gives a string, ready to be an argument or to be joined to an
// expected message.
struct Folder
{
    // Declared before path, whose initialiser reads it; members are initialised in the order of
    // declaration.
    TempDir dir;
    fs::path path = dir.Path() / "oval";
    Folder() { fs::create_directory(path); }
    std::string operator/(const std::string& name) const { return (path / name).string(); }
};

// A track file of the right length and tag that fails on its version alone, so it can still decide
// the answer, with a no.
Bytes WrongTrack()
{
    Bytes bytes = TrackFile();
    bytes[4] = 0; // the version after the TRAK tag is no longer 3000
    return bytes;
}

TEST(TrackInfo, TellsWhichFileDecidedTheArchiveAndWhereTheCamerasLie)
{
    // One folder's content and what both forms of the output must say about it. An empty decidedBy
    // or decidingMember stands for null in the JSON.
    struct Case
    {
        const char* what;
        // Where the folder has an archive it must come first, since the check of the member count
        // looks at files[0].
        std::vector<std::pair<std::string, Bytes>> files;
        bool gpl;
        std::string decidedBy; // a file of the folder, empty for none
        std::string decidingMember;
        bool hasArchive;
        bool cameraFound;
        bool cameraInArchive;
        std::string text; // in the text form
    };
    // A loose track file decides even when its version is wrong, with a no. In the fourth case the
    // loose oval.trk would say no, yet the answer is yes, so the archive is asked first. In the
    // last the archive's four-byte 3do decides nothing: the archive is still listed, but decidedBy
    // stays null.
    const Case cases[] = {
        {"a track file",
         {{"oval.trk", TrackFile()}, {"oval.cam", CameraFile({}, {})}},
         true,
         "oval.trk",
         "",
         false,
         true,
         false,
         "GPL track:    yes, decided by oval.trk\n"},
        {"a track file with a wrong version",
         {{"OVAL.TRK", WrongTrack()}},
         false,
         "OVAL.TRK",
         "",
         false,
         false,
         false,
         "GPL track:    no, decided by OVAL.TRK\n"},
        {"nothing to decide",
         {{"readme.txt", {1, 2}}},
         false,
         "",
         "",
         false,
         false,
         false,
         "GPL track:    no: no archive, 3do, trk or rpy file decides\n"},
        {"the archive",
         {{"oval.dat", Archive({{"OVAL.3DO", ThreeDoFile()}, {"OVAL.CAM", CameraFile({}, {})}})},
          {"oval.trk", WrongTrack()}},
         true,
         "oval.dat",
         "OVAL.3DO",
         true,
         true,
         true,
         "GPL track:    yes, decided by the archive member OVAL.3DO of oval.dat\n"},
        {"an archive that is not GPL's",
         {{"oval.dat", Archive({{"x.3do", Bytes{1, 2, 3, 4}}})}, {"oval.cam", CameraFile({}, {})}},
         false,
         "",
         "",
         true,
         true,
         false,
         "GPL track:    no: no archive, 3do, trk or rpy file decides\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        Folder folder;
        for (const auto& [name, bytes] : test.files)
            WriteFile(folder / name, bytes);

        // Both forms run on the same folder, so they must agree. A failed status ends the whole
        // test here, before the parser is given output that may not be JSON.
        const Result json = RunCli({"track", "info", "--json", folder.path.string()});
        ASSERT_EQ(json.status, 0) << json.err;
        EXPECT_EQ(json.err, "");
        const auto value = nlohmann::json::parse(json.out);
        EXPECT_EQ(value["folder"], folder.path.string() + TestSupport::Sep);
        EXPECT_EQ(value["gplTrack"], test.gpl);
        // Null and an empty string are different in JSON; with nothing to decide the value must be
        // null.
        if (test.decidedBy.empty())
            EXPECT_TRUE(value["decidedBy"].is_null());
        else
            EXPECT_EQ(value["decidedBy"], folder / test.decidedBy);
        if (test.decidingMember.empty())
            EXPECT_TRUE(value["decidingMember"].is_null());
        else
            EXPECT_EQ(value["decidingMember"], test.decidingMember);
        EXPECT_EQ(value["archive"].is_null(), !test.hasArchive);
        if (test.hasArchive) {
            EXPECT_EQ(value["archive"]["path"], folder / "oval.dat");
            // The count follows from the two archive cases: with gpl true it is 2 - 0 = 2
            // (OVAL.3DO and OVAL.CAM), with gpl false 2 - 1 = 1 (x.3do). A new archive case has to
            // fit this or bring its own count.
            EXPECT_EQ(value["archive"]["members"], test.files[0].first == "oval.dat" ? 2 - !test.gpl : 0);
        }
        // This is the name sought, so it is the same in lower case when the file is missing and
        // when the member is spelled OVAL.CAM.
        EXPECT_EQ(value["cameraFile"]["name"], "oval.cam");
        EXPECT_EQ(value["cameraFile"]["found"], test.cameraFound);
        EXPECT_EQ(value["cameraFile"]["inArchive"], test.cameraInArchive);
        // For a camera file in the archive, path is the archive and member has the spelling stored
        // there; for a loose one, path is the file itself.
        if (test.cameraFound && test.cameraInArchive) {
            EXPECT_EQ(value["cameraFile"]["path"], folder / "oval.dat");
            EXPECT_EQ(value["cameraFile"]["member"], "OVAL.CAM");
        } else if (test.cameraFound) {
            EXPECT_EQ(value["cameraFile"]["path"], folder / "oval.cam");
        }

        const Result text = RunCli({"track", "info", folder.path.string()});
        ASSERT_EQ(text.status, 0) << text.err;
        EXPECT_NE(text.out.find(test.text), std::string::npos) << text.out;
    }
}

// The first output is compared whole, which fixes the order of the lines and their padding; the
// later ones are searched for the lines that differ.
TEST(TrackInfo, TheTextNamesTheArchiveAndTheCameraFilesPlace)
{
    Folder folder;
    WriteFile(folder / "oval.dat", Archive({{"OVAL.3DO", ThreeDoFile()}, {"OVAL.CAM", CameraFile({}, {})}}));
    const Result inArchive = RunCli({"track", "info", folder.path.string()});
    ASSERT_EQ(inArchive.status, 0) << inArchive.err;
    EXPECT_EQ(inArchive.out, "Folder:       " + folder.path.string() + TestSupport::Sep
                                 + "\n"
                                   "GPL track:    yes, decided by the archive member OVAL.3DO of oval.dat\n"
                                   "Archive:      "
                                 + (folder / "oval.dat")
                                 + " (2 members)\n"
                                   "Camera file:  OVAL.CAM in the archive "
                                 + (folder / "oval.dat") + "\n");

    // The archive still holds OVAL.CAM, so this shows that a loose camera file is preferred to the
    // member, and that its name is matched without regard to case.
    WriteFile(folder / "Oval.Cam", CameraFile({}, {}));
    const Result loose = RunCli({"track", "info", folder.path.string()});
    EXPECT_NE(loose.out.find("Camera file:  " + (folder / TestSupport::Spelled("oval.cam", "Oval.Cam"))
                             + " (loose)\n"),
              std::string::npos)
        << loose.out;

    // With neither archive nor loose file the report still has both lines, and says why there is
    // no camera file.
    Folder bare;
    const Result none = RunCli({"track", "info", bare.path.string()});
    EXPECT_NE(none.out.find("Archive:      none\n"), std::string::npos) << none.out;
    EXPECT_NE(none.out.find("Camera file:  oval.cam not found (not loose, and there is no archive)\n"),
              std::string::npos)
        << none.out;
}

// What cannot be read is still shown on standard output, while the reason goes to standard error
// and the status becomes 1. A script must therefore look at the status and not at whether there
// was output.
TEST(TrackInfo, ADamagedArchiveOrCameraFileIsShownAndFails)
{
    Folder folder;
    Bytes archive = Archive({{"OVAL.3DO", ThreeDoFile()}});
    // One changed byte is enough for the archive to be refused over its signature.
    archive[2] = 9;
    WriteFile(folder / "oval.dat", archive);
    const Result damaged = RunCli({"track", "info", folder.path.string()});
    EXPECT_EQ(damaged.status, 1);
    EXPECT_NE(damaged.out.find("Archive:      " + (folder / "oval.dat") + " (cannot be read)\n"),
              std::string::npos)
        << damaged.out;
    EXPECT_EQ(damaged.err, "A possible error was found in file " + (folder / "oval.dat")
                               + "\nICR2 dat file signature not 5\n");

    // A new folder, so that the damaged archive above cannot add its own error to the one expected
    // here.
    Folder other;
    // Three bytes are too few for a camera file, so reading fails although opening works.
    WriteFile(other / "oval.cam", {1, 2, 3});
    const Result camera = RunCli({"track", "info", other.path.string()});
    EXPECT_EQ(camera.status, 1);
    EXPECT_NE(camera.out.find("Camera file:  oval.cam cannot be read\n"), std::string::npos) << camera.out;
    EXPECT_EQ(camera.err, "Couldn't read from " + (other / "oval.cam") + "\n");

    // This path was never created, so the failure is in opening the folder itself.
    const Result missing = RunCli({"track", "info", folder / "none"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "Couldn't open " + (folder / "none") + "\n" + NoFileReason() + "\n");
}

// ---- cam check -----------------------------------------------------------------------

TEST(CamCheck, ListsLikelyMistakesWithTheirCameraAndFailsWhenThereAreAny)
{
    TempDir dir;
    // Longitudes rise within each group (100, 200), which gives no issue. A file without issues
    // prints nothing at all and returns 0.
    WriteFile(dir / "good.cam", CameraFile({TrackRecord::Free(100, 0, 0, 50, 1, 1, 1),
                                            TrackRecord::Free(200, 0, 0, 50, 1, 1, 1)},
                                           {TrackRecord::Fixed(50, 0, 0, 10, 0, 0, 0, 1, 0, 0)}));
    const Result good = RunCli({"cam", "check", dir / "good.cam"});
    EXPECT_EQ(good.status, 0) << good.err;
    EXPECT_EQ(good.out, "");
    EXPECT_EQ(good.err, "");

    // It lies after the camera at 10, so the order in TV2 is right and the mode word is what makes
    // it odd.
    TrackRecord odd = TrackRecord::Fixed(300, 0, 0, 50, 0, 0, 0, 1, 0, 0, 7);
    WriteFile(dir / "bad.cam", CameraFile({TrackRecord::Free(200, 0, 0, 50, 1, 1, 1),
                                           TrackRecord::Free(100, 0, 0, 50, 1, 1, 1)},
                                          {TrackRecord::Free(10, 0, 0, 0, 1, 1, 1), odd}));
    const Result bad = RunCli({"cam", "check", dir / "bad.cam"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "");
    std::vector<std::string> cameras;
    // Each issue is a line that starts with its camera, so the text before the first colon is
    // kept: "TV1 2: ..." gives "TV1 2". A camera with two issues appears twice.
    for (size_t start = 0; start < bad.out.size();) {
        const size_t end = bad.out.find('\n', start);
        const std::string line = bad.out.substr(start, end - start);
        cameras.push_back(line.substr(0, line.find(':')));
        start = end + 1;
    }
    // Numbered from 1 in the group: TV1 2 comes before TV1 1 along the track; TV2 2 has
    // mode word 7.
    EXPECT_EQ(cameras, (std::vector<std::string>{"TV1 2", "TV1 2", "TV2 2"})) << bad.out;
    EXPECT_NE(bad.out.find("TV2 2: "), std::string::npos);

    // Issues give status 1 in this form too, so the status is no sign of broken JSON.
    const Result json = RunCli({"cam", "check", "--json", dir / "bad.cam"});
    EXPECT_EQ(json.status, 1);
    const auto value = nlohmann::json::parse(json.out);
    // Stops the test if there are fewer issues, since the lines below index the third.
    ASSERT_EQ(value["issues"].size(), 3u);
    EXPECT_EQ(value["issues"][2]["group"], "TV2");
    // The same camera is TV2 2 in the text: 1 + 1 = 2.
    EXPECT_EQ(value["issues"][2]["index"], 1) << "JSON counts positions from 0";
    EXPECT_FALSE(value["issues"][2]["message"].get<std::string>().empty());

    const Result missing = RunCli({"cam", "check", dir / "none.cam"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "Couldn't open " + (dir / "none.cam") + "\nFile not found\n");
}

} // namespace
