// dat list, dat extract and dat pack on archives and folders made here.

#include "CliTestSupport.h"

#include "Vize/ICR2DatFile.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace CliTest;
using TestSupport::ReadFile;
using TestSupport::TempDir;
using TestSupport::WriteFile;

namespace {

// Byte i is seed plus 7 times i, cut to eight bits: Data(4, 1) is 1, 8, 15, 22, and at i = 37 the
// sum 260 wraps to 4. As 7 and 256 share no factor, the pattern repeats after 256 bytes, so a copy
// that is off by a few bytes fails the comparison. Size 0 gives an empty member.
Bytes Data(size_t size, uint8_t seed)
{
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 7);
    return bytes;
}

// ---- dat list ------------------------------------------------------------------------

TEST(DatList, TableAndJsonGiveEveryMemberWithItsSizeAndOffset)
{
    TempDir dir;
    const std::string archive = dir / "oval.dat";
    WriteFile(archive,
              Archive({{"OVAL.TRK", Data(10, 1)}, {"oval.cam", Data(0, 0)}, {"a.3do", Data(300, 2)}}));

    const Result table = RunCli({"dat", "list", archive});
    ASSERT_EQ(table.status, 0) << table.err;
    EXPECT_EQ(table.err, "");
    // The offsets follow from the layout: a 2-byte count and a 27-byte record per member put the
    // first data at 2 + 3 * 27 = 83. The 10 bytes of OVAL.TRK move the next member to 93, and the
    // empty oval.cam takes no room, so a.3do starts at 93 too.
    EXPECT_EQ(table.out, "Name      Size  Offset\n"
                         "OVAL.TRK    10      83\n"
                         "oval.cam     0      93\n"
                         "a.3do      300      93\n");

    const Result json = RunCli({"dat", "list", "--json", archive});
    ASSERT_EQ(json.status, 0) << json.err;
    const auto value = nlohmann::json::parse(json.out);
    EXPECT_EQ(value["archive"], archive);
    ASSERT_EQ(value["members"].size(), 3u);
    EXPECT_EQ(value["members"][2]["name"], "a.3do");
    EXPECT_EQ(value["members"][2]["size"], 300);
    EXPECT_EQ(value["members"][2]["offset"], 93);
}

// One name holds an ESC byte, which would start a terminal sequence, the other a byte that is not
// valid UTF-8 by itself. The table writes such bytes as a backslash, x and two capital hex digits;
// JSON carries the characters themselves.
TEST(DatList, NamesThatAreNotPrintableAreEscapedInTheTableAndKeptInJson)
{
    TempDir dir;
    const std::string archive = dir / "x.dat";
    WriteFile(archive, Archive({{"a\x1b[2Jb", Data(1, 0)}, {"caf\xe9.trk", Data(1, 0)}}));

    const Result table = RunCli({"dat", "list", archive});
    ASSERT_EQ(table.status, 0) << table.err;
    EXPECT_NE(table.out.find("a\\x1B[2Jb"), std::string::npos) << table.out;
    EXPECT_EQ(table.out.find('\x1b'), std::string::npos);
    EXPECT_NE(table.out.find("caf\\xE9.trk"), std::string::npos) << table.out;

    const Result json = RunCli({"dat", "list", "--json", archive});
    ASSERT_EQ(json.status, 0) << json.err;
    // parse throws on a raw control character in a string and on ill-formed UTF-8, so getting past
    // this line already shows that the ESC was escaped for JSON and 0xE9 was converted.
    const auto value = nlohmann::json::parse(json.out);
    EXPECT_EQ(value["members"][0]["name"], "a\x1b[2Jb");
    EXPECT_EQ(value["members"][1]["name"], "caf\xc3\xa9.trk"); // the byte as Latin-1
}

TEST(DatList, DamagedOrMissingArchivesFailWithTheLibrarysText)
{
    TempDir dir;
    Bytes noMembers;
    TestSupport::PutU16(noMembers, 0);
    Bytes badSignature = Archive({{"a.trk", Data(4, 0)}});
    // Byte 2 is the first one after the count, the low byte of the record's signature. Turning 5
    // into 6 leaves the rest of the record intact, so the signature check is what fails.
    badSignature[2] = 6;
    Bytes cutShort = Archive({{"a.trk", Data(4, 0)}, {"b.trk", Data(4, 0)}});
    // The cut falls inside the directory: 39 bytes hold the count, one full record of 27 and 10
    // bytes of the second, though the count promises two. The reader runs out of file instead of
    // finding a wrong value, so this case has another message and stands outside the table.
    cutShort.resize(2 + 27 + 10);

    struct Case
    {
        const char* file;
        Bytes bytes;
        const char* message;
    };
    const Case cases[] = {
        {"count.dat", noMembers, "ICR2 dat file subfile count error"},
        {"signature.dat", badSignature, "ICR2 dat file signature not 5"},
    };
    for (const Case& test : cases) {
        WriteFile(dir / test.file, test.bytes);
        const Result result = RunCli({"dat", "list", dir / test.file});
        EXPECT_EQ(result.status, 1) << test.file;
        EXPECT_EQ(result.out, "") << test.file;
        EXPECT_EQ(result.err,
                  "A possible error was found in file " + (dir / test.file) + "\n" + test.message + "\n");
    }

    WriteFile(dir / "short.dat", cutShort);
    const Result shortResult = RunCli({"dat", "list", dir / "short.dat"});
    EXPECT_EQ(shortResult.status, 1);
    EXPECT_EQ(shortResult.err, "Couldn't read from " + (dir / "short.dat") + "\n");

    const Result missing = RunCli({"dat", "list", dir / "none.dat"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "Couldn't open " + (dir / "none.dat") + "\n" + NoFileReason() + "\n");
}

// ---- dat extract ---------------------------------------------------------------------

TEST(DatExtract, WritesEveryMemberIntoTheFolderCreatingIt)
{
    TempDir dir;
    const Bytes big = Data(9u << 20, 3); // more than one copy chunk
    WriteFile(dir / "oval.dat", Archive({{"OVAL.TRK", Data(10, 1)}, {"empty.cam", {}}, {"big.3do", big}}));

    const std::string out = dir / "out/nested";
    const Result result = RunCli({"dat", "extract", dir / "oval.dat", "-C", out});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, ""); // no progress when standard error is not a terminal
    // The expected names stand in byte order, capitals before small letters, not in archive order.
    // The exact list also rules out a leftover temporary file.
    EXPECT_EQ(Names(out), (std::vector<std::string>{"OVAL.TRK", "big.3do", "empty.cam"}));
    EXPECT_EQ(ReadFile(out + "/OVAL.TRK"), Data(10, 1));
    EXPECT_EQ(ReadFile(out + "/empty.cam"), Bytes());
    EXPECT_EQ(ReadFile(out + "/big.3do"), big);
}

// Between two file systems the bytes cannot be copied inside the system everywhere;
// they go through the program then, with the same result.
TEST(DatExtract, AnArchiveOnAnotherFileSystemExtractsTheSame)
{
    const fs::path memory = "/dev/shm";
    if (!fs::is_directory(memory))
        GTEST_SKIP() << "no /dev/shm";
    const fs::path folder = memory / ("vistrel-cli-test-" + std::to_string(::getpid()));
    fs::create_directory(folder);
    const Bytes big = Data(9u << 20, 7);
    WriteFile((folder / "t.dat").string(), Archive({{"a.trk", Data(100, 1)}, {"big.3do", big}}));

    TempDir dir;
    const Result result = RunCli({"dat", "extract", (folder / "t.dat").string(), "-C", dir / "out"});
    // This folder is no TempDir, so the test removes it itself, and does so before the first
    // ASSERT, which returns from the test when it fails.
    fs::remove_all(folder);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(ReadFile(dir / "out/a.trk"), Data(100, 1));
    EXPECT_EQ(ReadFile(dir / "out/big.3do"), big);
}

// Names on the command line are matched without regard to case, but the file gets the spelling
// stored in the archive: oval.trk writes OVAL.TRK, and X.3DO writes x.3do. oval.cam was not asked
// for and stays out.
TEST(DatExtract, NamedMembersOnlyMatchedIgnoringCase)
{
    TempDir dir;
    WriteFile(dir / "oval.dat",
              Archive({{"OVAL.TRK", Data(10, 1)}, {"oval.cam", Data(5, 2)}, {"x.3do", Data(3, 3)}}));
    fs::create_directory(dir.Path() / "out");

    const Result result = RunCli(
        {"dat", "extract", dir / "oval.dat", "oval.trk", "X.3DO", "-C", dir / "out"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(Names(dir.Path() / "out"), (std::vector<std::string>{"OVAL.TRK", "x.3do"}));

    // The known name comes first: a command that looked names up while writing would have left
    // oval.cam behind before it failed on nope.trk.
    const Result unknown = RunCli(
        {"dat", "extract", dir / "oval.dat", "oval.cam", "nope.trk", "-C", dir / "out2"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_NE(unknown.err.find("no member named \"nope.trk\""), std::string::npos) << unknown.err;
    EXPECT_FALSE(fs::exists(dir.Path() / "out2" / "oval.cam"));
}

// A member name that could leave the folder, or that could not be a file name on
// every system, stops the extraction before anything is written.
TEST(DatExtract, UnsafeMemberNamesAreRefusedNamingTheMember)
{
    // A row gives the name stored in the archive, its form in the message and a fragment of the
    // reason. The fragment is needed because status 1 alone would not tell which rule refused the
    // name.
    struct Case
    {
        std::string name;
        std::string shown; // how the message names it
        std::string reason;
    };
    // A backslash is escaped where it is no separator; on Windows it stands as it is.
    const std::string backslash = Kelto::Util::PathRules::Separator == '\\' ? "\\" : "\\x5C";
    // The device rows show how far that rule reaches: case is ignored (Com1.cam), an extension
    // does not help (nul.trk), the part before the first dot decides (prn.a.b), and a space after
    // the device name changes nothing (aux .3do). Control characters appear as hex escapes, other
    // refused characters such as the colon as they are.
    const Case cases[] = {
        {"../x", "\"../x\"", "slash"},
        {"..", "\"..\"", "folder"},
        {".", "\".\"", "folder"},
        {"", "\"\"", "empty"},
        {"a/b", "\"a/b\"", "slash"},
        {"/etc/x", "\"/etc/x\"", "slash"},
        {"a\\b", "\"a" + backslash + "b\"", "backslash"},
        {"..\\..\\x", "\".." + backslash + ".." + backslash + "x\"", "backslash"},
        {"c:x", "\"c:x\"", "colon"},
        {"a\tb", "\"a\\x09b\"", "control character"},
        {"a\x7f", "\"a\\x7F\"", "control character"},
        // Names Windows cannot give a file, refused everywhere.
        {"a?.trk", "\"a?.trk\"", "Windows forbids"},
        {"a*b", "\"a*b\"", "Windows forbids"},
        {"oval.trk.", "\"oval.trk.\"", "ends in a dot or a space"},
        {"oval.trk ", "\"oval.trk \"", "ends in a dot or a space"},
        {"CON", "\"CON\"", "device"},
        {"nul.trk", "\"nul.trk\"", "device"},
        {"Com1.cam", "\"Com1.cam\"", "device"},
        {"LPT9", "\"LPT9\"", "device"},
        {"aux .3do", "\"aux .3do\"", "device"},
        {"prn.a.b", "\"prn.a.b\"", "device"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE("member " + test.shown);
        TempDir dir;
        fs::create_directory(dir.Path() / "out");
        // The acceptable member comes first: were names checked one by one during the writing,
        // good.trk would already be in the folder when the second was refused.
        WriteFile(dir / "t.dat", Archive({{"good.trk", Data(4, 1)}, {test.name, Data(4, 2)}}));

        const Result result = RunCli({"dat", "extract", dir / "t.dat", "-C", dir / "out"});
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find("member " + test.shown), std::string::npos) << result.err;
        EXPECT_NE(result.err.find(test.reason), std::string::npos) << result.err;
        EXPECT_TRUE(fs::is_empty(dir.Path() / "out"));
        // Looks one level up as well, where ../x would land: seen from out, it is a file x beside
        // t.dat.
        EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"out", "t.dat"}));
    }
}

// On a system that ignores case, OVAL.TRK and oval.trk are one file and the second would overwrite
// the first, so the pair is refused on all systems alike.
TEST(DatExtract, ANameRepeatedIgnoringCaseIsRefused)
{
    TempDir dir;
    WriteFile(dir / "t.dat",
              Archive({{"OVAL.TRK", Data(4, 1)}, {"b.cam", Data(4, 2)}, {"oval.trk", Data(4, 3)}}));

    const Result all = RunCli({"dat", "extract", dir / "t.dat", "-C", dir / "out"});
    EXPECT_EQ(all.status, 1);
    EXPECT_NE(all.err.find("member \"oval.trk\""), std::string::npos) << all.err;
    EXPECT_NE(all.err.find("\"OVAL.TRK\""), std::string::npos) << all.err;
    EXPECT_FALSE(fs::exists(dir.Path() / "out")); // refused before anything was made
    // is_empty throws for a path that does not exist, so the folder is made by hand, after the
    // check that the command did not make it.
    fs::create_directory(dir.Path() / "out");

    // Asking for the name is no way around it: it stands for two members.
    const Result named = RunCli({"dat", "extract", dir / "t.dat", "Oval.Trk", "-C", dir / "out"});
    EXPECT_EQ(named.status, 1);
    EXPECT_TRUE(fs::is_empty(dir.Path() / "out"));

    // The other members can still be taken out one by one.
    const Result other = RunCli({"dat", "extract", dir / "t.dat", "b.cam", "-C", dir / "out"});
    EXPECT_EQ(other.status, 0) << other.err;
    EXPECT_EQ(Names(dir.Path() / "out"), std::vector<std::string>{"b.cam"});
}

// b.trk is the second member, so a refusal on reaching it would leave a.trk written. The search
// for existing files therefore has to come before the first write. --force lifts the refusal for
// files but not for a folder.
TEST(DatExtract, ExistingFilesAreKeptWithoutForceAndReplacedWithIt)
{
    TempDir dir;
    WriteFile(dir / "t.dat", Archive({{"a.trk", Data(4, 1)}, {"b.trk", Data(6, 2)}}));
    fs::create_directory(dir.Path() / "out");
    WriteFile(dir / "out/b.trk", {9, 9});

    const Result kept = RunCli({"dat", "extract", dir / "t.dat", "-C", dir / "out"});
    EXPECT_EQ(kept.status, 1);
    EXPECT_NE(kept.err.find(dir / "out/b.trk"), std::string::npos) << kept.err;
    EXPECT_NE(kept.err.find("--force"), std::string::npos) << kept.err;
    EXPECT_EQ(ReadFile(dir / "out/b.trk"), (Bytes{9, 9}));
    EXPECT_FALSE(fs::exists(dir.Path() / "out/a.trk")); // nothing is half done

    const Result replaced = RunCli({"dat", "extract", dir / "t.dat", "-C", dir / "out", "--force"});
    ASSERT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_EQ(ReadFile(dir / "out/a.trk"), Data(4, 1));
    EXPECT_EQ(ReadFile(dir / "out/b.trk"), Data(6, 2));
    EXPECT_EQ(Names(dir.Path() / "out"), (std::vector<std::string>{"a.trk", "b.trk"}));

    // A folder in the way is never replaced.
    fs::create_directory(dir.Path() / "out2");
    fs::create_directory(dir.Path() / "out2/a.trk");
    const Result folder = RunCli({"dat", "extract", dir / "t.dat", "-C", dir / "out2", "--force"});
    EXPECT_EQ(folder.status, 1);
    EXPECT_TRUE(fs::is_directory(dir.Path() / "out2/a.trk"));
}

// Opening a target for writing follows a symbolic link, which would change victim or create the
// file a dangling link names. Without --force the extraction is refused; with it the links
// themselves give way to new files and what they point to is left alone.
TEST(DatExtract, ALinkPlantedInTheFolderIsNeverWrittenThrough)
{
    VISTREL_SKIP_WITHOUT_SYMLINKS();
    TempDir dir;
    WriteFile(dir / "t.dat", Archive({{"a.trk", Data(4, 1)}, {"b.trk", Data(6, 2)}}));
    fs::create_directory(dir.Path() / "out");
    WriteFile(dir / "victim", {1, 2, 3});
    fs::create_symlink(dir.Path() / "victim", dir.Path() / "out/a.trk");
    fs::create_symlink(dir.Path() / "created", dir.Path() / "out/b.trk"); // names nothing yet

    const Result refused = RunCli({"dat", "extract", dir / "t.dat", "-C", dir / "out"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(ReadFile(dir / "victim"), (Bytes{1, 2, 3}));
    EXPECT_FALSE(fs::exists(dir.Path() / "created"));

    const Result forced = RunCli({"dat", "extract", dir / "t.dat", "-C", dir / "out", "--force"});
    ASSERT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(ReadFile(dir / "victim"), (Bytes{1, 2, 3}));
    // symlink_status does not follow links, so this would also notice a dangling link left under
    // that name, which plain exists reports as absent.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.Path() / "created")));
    EXPECT_FALSE(fs::is_symlink(dir.Path() / "out/a.trk"));
    EXPECT_FALSE(fs::is_symlink(dir.Path() / "out/b.trk"));
    EXPECT_EQ(ReadFile(dir / "out/a.trk"), Data(4, 1));
    EXPECT_EQ(ReadFile(dir / "out/b.trk"), Data(6, 2));
}

TEST(DatExtract, AMemberBeyondTheArchivesEndFailsBeforeAnythingIsWritten)
{
    TempDir dir;
    Member beyond{"b.trk", Data(8, 2)};
    // The archive states this offset in place of the one that follows from the layout. Two records
    // and 12 bytes of data make at most 2 + 54 + 12 = 68 bytes, so 1000 lies past the end of the
    // file.
    beyond.overrideOffset = true;
    beyond.offset = 1000;
    WriteFile(dir / "t.dat", Archive({{"a.trk", Data(4, 1)}, beyond}));

    const Result result = RunCli({"dat", "extract", dir / "t.dat", "-C", dir / "out"});
    EXPECT_EQ(result.status, 1);
    // The message names the member, not the archive. a.trk is intact and comes first, yet not even
    // the folder is made, so the ranges are checked ahead of the writing.
    EXPECT_EQ(result.err, "Couldn't read from b.trk\n");
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"t.dat"});

    const Result damaged = RunCli({"dat", "extract", dir / "none.dat", "-C", dir / "out"});
    EXPECT_EQ(damaged.status, 1);
    EXPECT_EQ(damaged.err, "Couldn't open " + (dir / "none.dat") + "\n" + NoFileReason() + "\n");
}

TEST(DatExtract, AFullDiskLeavesNoPartialFile)
{
    VISTREL_SKIP_WITHOUT_FILE_SIZE_LIMIT();
    TempDir dir;
    // 1000 bytes fit under the limit of 100000 and 300000 do not. The archive is larger than the
    // limit as well, but the test writes it and the limited command merely reads it.
    WriteFile(dir / "t.dat", Archive({{"a.trk", Data(1000, 1)}, {"b.trk", Data(300000, 2)}}));

    RunOptions limited;
    limited.fileSizeLimit = 100000;
    const Result result = RunCli({"dat", "extract", dir / "t.dat", "-C", dir / "out"}, limited);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Couldn't write to " + (dir / "out/b.trk") + "\n");
    // A failure during the writing does not undo finished members: a.trk stays and the partial
    // b.trk goes. The refusals in the tests above come before the first write and leave nothing.
    EXPECT_EQ(Names(dir.Path() / "out"), std::vector<std::string>{"a.trk"});
}

TEST(DatExtract, ProgressShowsOnATerminalAndIsClearedAtTheEnd)
{
    VISTREL_SKIP_WITHOUT_TERMINAL();
    TempDir dir;
    WriteFile(dir / "t.dat", Archive({{"a.trk", Data(1000, 1)}}));

    RunOptions terminal;
    terminal.errorToTerminal = true;
    const Result result = RunCli({"dat", "extract", dir / "t.dat", "-C", dir / "out"}, terminal);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find("Extracting  100%"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("a.trk"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.back(), '\r'); // the line is blanked out again
}

// ---- dat pack ------------------------------------------------------------------------

struct TrackFolder
{
    TempDir dir;
    // Members are initialised in the order of their declaration: folder needs dir, and archive
    // needs folder, so the three must keep this order.
    fs::path folder = dir.Path() / "oval";
    std::string archive = (folder / "oval.dat").string();

    // Makes seven entries, four of which belong in the archive: oval.trk, OVAL.3DO, oval.cam and
    // the empty setup.bb1. The folder sub.trk stays out in spite of its extension, readme.txt
    // because of it, and longnames.trk because nine letters exceed the eight of an 8.3 name. The
    // tests below count on 7 entries without an archive and 8 with one.
    TrackFolder()
    {
        fs::create_directory(folder);
        fs::create_directory(folder / "sub.trk");
        WriteFile((folder / "oval.trk").string(), TrackFile());
        // Has to stay larger than the 40000-byte limit in the test of a failed pack, or that pack
        // would succeed.
        WriteFile((folder / "OVAL.3DO").string(), Data(70000, 5));
        WriteFile((folder / "oval.cam").string(), CameraFile({}, {}));
        WriteFile((folder / "setup.bb1").string(), Data(0, 0));
        WriteFile((folder / "readme.txt").string(), Data(3, 0));
        WriteFile((folder / "longnames.trk").string(), Data(3, 0));
    }
};

TEST(DatPack, PacksTheTrackFilesAndReportsTheChoice)
{
    TrackFolder track;
    const Result result = RunCli({"dat", "pack", track.folder.string()});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");

    // The builder's report, then what was written.
    EXPECT_EQ(result.out.rfind("Included files\n\n", 0), 0u) << result.out;
    // The newlines on both sides make the text match whole lines. A packed file stands alone on
    // its line; one left out is followed by a tab and the reason.
    for (const char* line : {"\noval.trk\n", "\nOVAL.3DO\n", "\noval.cam\n", "\nsetup.bb1\n",
                             "\nreadme.txt\tUnsuitable extension\n", "\nlongnames.trk\tName not 8.3\n"})
        EXPECT_NE(result.out.find(line), std::string::npos) << line << " in\n" << result.out;
    EXPECT_EQ(result.out.find("sub.trk"), std::string::npos);
    EXPECT_EQ(result.out.find(".oval.dat"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("\nWrote " + track.archive + ": 4 files, "), std::string::npos) << result.out;

    // Read back by the library's reader: the files back to back after the directory.
    Kelto::Vize::ICR2DatFile archive(track.archive, false);
    ASSERT_EQ(archive.GetSubFileCount(), 4);
    // The first file starts after the count and four records, at 2 + 108 = 110. Adding the sizes
    // one after another gives the next expected offsets, so both a gap and an overlap are noticed.
    uint32_t offset = 2 + 27 * 4;
    for (int i = 0; i < 4; ++i) {
        const auto& entry = archive.GetEntry(i);
        const Bytes source = ReadFile((track.folder / entry.name).string());
        EXPECT_EQ(entry.size, source.size()) << entry.name;
        EXPECT_EQ(entry.offset, offset) << entry.name;
        offset += entry.size;
        Bytes member(entry.size);
        // setup.bb1 is empty: there is nothing to read, and data() of an empty vector may be null.
        if (entry.size > 0)
            archive.OpenSubFile(i)->Read(entry.size, member.data());
        EXPECT_EQ(member, source) << entry.name;
    }
    // offset is now the end of the last member, so an equal file size means that nothing follows
    // it.
    EXPECT_EQ(fs::file_size(track.archive), offset);
    EXPECT_EQ(Names(track.folder),
              (std::vector<std::string>{"OVAL.3DO", "longnames.trk", "oval.cam", "oval.dat", "oval.trk",
                                        "readme.txt", "setup.bb1", "sub.trk"}));

    // What was packed extracts to the same files.
    const Result extracted = RunCli({"dat", "extract", track.archive, "-C", track.dir / "copy"});
    ASSERT_EQ(extracted.status, 0) << extracted.err;
    for (const char* name : {"oval.trk", "OVAL.3DO", "oval.cam", "setup.bb1"})
        EXPECT_EQ(ReadFile(track.dir / (std::string("copy/") + name)),
                  ReadFile((track.folder / name).string()));
}

TEST(DatPack, AnExistingArchiveIsRefusedWithoutForceAndReplacedWithIt)
{
    TrackFolder track;
    const Bytes old = Archive({{"old.trk", Data(5, 9)}});
    WriteFile(track.archive, old);

    const Result refused = RunCli({"dat", "pack", track.folder.string()});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find(track.archive), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("--force"), std::string::npos) << refused.err;
    EXPECT_EQ(ReadFile(track.archive), old);

#ifndef _WIN32
    // The archive's permission bits are kept (Windows files have none to keep).
    const auto permissions = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    // The mode is 0640. A new file gets 0644 under the common umask 022, so a replacement that did
    // not carry the bits over would be noticed.
    fs::permissions(track.archive, permissions);
#endif
    const Result replaced = RunCli({"dat", "pack", "--force", track.folder.string()});
    ASSERT_EQ(replaced.status, 0) << replaced.err;
    // The old archive is still in the folder when the files are chosen. It must be listed as left
    // out, not packed into its own successor.
    EXPECT_NE(replaced.out.find("\noval.dat\tUnsuitable extension\n"), std::string::npos) << replaced.out;
    EXPECT_EQ(replaced.out.find(".oval.dat"), std::string::npos) << replaced.out;
    Kelto::Vize::ICR2DatFile archive(track.archive, false);
    EXPECT_EQ(archive.GetSubFileCount(), 4);
    EXPECT_EQ(Names(track.folder).size(), 8u); // no temporary file left behind
#ifndef _WIN32
    EXPECT_EQ(fs::status(track.archive).permissions(), permissions);
#endif
}

// The folder is called oval, so its archive would be oval.dat, and a file OVAL.DAT counts as that
// archive. It causes the same refusal, and with -f it is the file that gets replaced, keeping its
// own spelling.
TEST(DatPack, AnArchiveNamedInOtherLetterCaseIsTheFoldersArchive)
{
    TrackFolder track;
    const Bytes old = Archive({{"old.trk", Data(5, 9)}});
    WriteFile((track.folder / "OVAL.DAT").string(), old);

    const Result refused = RunCli({"dat", "pack", track.folder.string()});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find(TestSupport::Spelled("oval.dat", "OVAL.DAT")), std::string::npos)
        << refused.err;

    // One archive afterwards, no second one beside it (on Windows the two names are one
    // file anyway).
    const Result replaced = RunCli({"dat", "pack", "-f", track.folder.string()});
    ASSERT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_EQ(Names(track.folder).size(), 8u);
    if (!Kelto::Util::PathRules::NamesIgnoreCase) {
        EXPECT_FALSE(fs::exists(track.folder / "oval.dat"));
    }
    EXPECT_EQ(Kelto::Vize::ICR2DatFile((track.folder / "OVAL.DAT").string(), false).GetSubFileCount(), 4);
}

TEST(DatPack, AFailedPackLeavesTheOldArchiveByteForByte)
{
    VISTREL_SKIP_WITHOUT_SYMLINKS();
    VISTREL_SKIP_WITHOUT_FILE_SIZE_LIMIT();
    TrackFolder track;
    const Bytes old = Archive({{"old.trk", Data(5, 9)}});

    // A source file that cannot be read: a link to nothing, named like a track file.
    {
        // Has a folder of its own, since the dangling link would make the later packs of track
        // fail before they reach the size limit.
        TrackFolder broken;
        WriteFile(broken.archive, old);
        // lost.trk has a fitting name and extension, so it is chosen as a source. A chosen source
        // that cannot be opened fails the whole pack instead of being left out.
        fs::create_symlink(broken.dir.Path() / "gone", broken.folder / "lost.trk");
        const Result result = RunCli({"dat", "pack", "--force", broken.folder.string()});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err,
                  "Couldn't open " + (broken.folder / "lost.trk").string() + "\n" + NoFileReason() + "\n");
        EXPECT_EQ(ReadFile(broken.archive), old);
        EXPECT_EQ(Names(broken.folder).size(), 9u);
    }

    // The disk fills up half way through the new archive.
    WriteFile(track.archive, old);
    RunOptions limited;
    // OVAL.3DO alone has 70000 bytes, so the new archive cannot be finished. The old one can
    // survive that if the new one is written under another name and takes its place at the end.
    limited.fileSizeLimit = 40000;
    const Result full = RunCli({"dat", "pack", "--force", track.folder.string()}, limited);
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.err.find("Couldn't write to "), std::string::npos) << full.err;
    EXPECT_EQ(ReadFile(track.archive), old);
    EXPECT_EQ(Names(track.folder).size(), 8u);

    // Without an archive before, a failure leaves none behind.
    fs::remove(track.archive);
    const Result fresh = RunCli({"dat", "pack", track.folder.string()}, limited);
    EXPECT_EQ(fresh.status, 1);
    EXPECT_FALSE(fs::exists(track.archive));
    EXPECT_EQ(Names(track.folder).size(), 7u);
}

TEST(DatPack, ProgressShowsOnATerminalOnly)
{
    VISTREL_SKIP_WITHOUT_TERMINAL();
    TrackFolder track;
    RunOptions terminal;
    terminal.errorToTerminal = true;
    const Result shown = RunCli({"dat", "pack", track.folder.string()}, terminal);
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_NE(shown.err.find("Packing  "), std::string::npos) << shown.err;
    EXPECT_EQ(shown.err.back(), '\r');

    // Without an archive in the way the second pack needs no --force and differs from the first in
    // the terminal alone.
    fs::remove(track.archive);
    const Result quiet = RunCli({"dat", "pack", track.folder.string()});
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "");
}

// On Windows another program may hold a file open with no sharing: a source that
// cannot be read fails the pack with the system's reason, and an archive or member that
// cannot be replaced stays as it was. POSIX has no such sharing modes.
TEST(DatPack, FilesHeldOpenByAnotherProgramOnWindows)
{
#ifndef _WIN32
    GTEST_SKIP() << "no program holds a file against others on POSIX";
#else
    constexpr int SharingViolation = 32; // ERROR_SHARING_VIOLATION
    TrackFolder track;
    const Bytes old = Archive({{"old.trk", Data(5, 9)}});
    WriteFile(track.archive, old);
    {
        const HeldOpen held((track.folder / "oval.trk").string());
        // Without the hold the pack would succeed, so the test ends here if the hold could not be
        // set up.
        ASSERT_TRUE(held.IsHeld());
        const Result source = RunCli({"dat", "pack", "--force", track.folder.string()});
        EXPECT_EQ(source.status, 1);
        EXPECT_EQ(source.err, "Couldn't open " + (track.folder / "oval.trk").string() + "\n"
                                  + SystemText(SharingViolation) + "\n");
        EXPECT_EQ(ReadFile(track.archive), old);
        EXPECT_EQ(Names(track.folder).size(), 8u); // no temporary file left
    }
    {
        // Now the target is held: the sources can be read, and the old archive cannot be replaced.
        // Its bytes are compared after this block, when the hold has ended and it can be read
        // again.
        const HeldOpen held(track.archive);
        ASSERT_TRUE(held.IsHeld());
        const Result target = RunCli({"dat", "pack", "--force", track.folder.string()});
        EXPECT_EQ(target.status, 1);
        EXPECT_NE(target.err.find(track.archive), std::string::npos) << target.err;
        EXPECT_EQ(Names(track.folder).size(), 8u);
    }
    EXPECT_EQ(ReadFile(track.archive), old);

    // An extraction over a member held open keeps it.
    fs::create_directory(track.dir.Path() / "out");
    // The archive is still the old one, whose single member is old.trk, so this is the file the
    // extraction tries to replace.
    const std::string member = track.dir / "out/old.trk";
    WriteFile(member, {7, 7});
    {
        const HeldOpen held(member);
        ASSERT_TRUE(held.IsHeld());
        const Result extracted = RunCli(
            {"dat", "extract", "--force", track.archive, "-C", track.dir / "out"});
        EXPECT_EQ(extracted.status, 1);
        EXPECT_NE(extracted.err.find(member), std::string::npos) << extracted.err;
        EXPECT_EQ(Names(track.dir.Path() / "out"), std::vector<std::string>{"old.trk"});
    }
    EXPECT_EQ(ReadFile(member), (Bytes{7, 7}));
#endif
}

TEST(DatPack, NothingToPackOrNoFolderIsAFailure)
{
    TempDir dir;
    fs::create_directory(dir.Path() / "empty");
    // A file with an unsuitable extension leaves nothing to pack. That is a failure and not an
    // archive with a count of 0, which dat list would refuse.
    WriteFile(dir / "empty/readme.txt", {1});
    const Result nothing = RunCli({"dat", "pack", dir / "empty"});
    EXPECT_EQ(nothing.status, 1);
    EXPECT_NE(nothing.err.find("nothing was packed"), std::string::npos) << nothing.err;
    EXPECT_EQ(Names(dir.Path() / "empty"), std::vector<std::string>{"readme.txt"});

    const Result missing = RunCli({"dat", "pack", dir / "none"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "Couldn't open " + (dir / "none") + "\n" + NoFileReason() + "\n");

    // A path that is a file gives the same first line as a missing one; the system's reason on the
    // second line tells them apart.
    const Result file = RunCli({"dat", "pack", dir / "empty/readme.txt"});
    EXPECT_EQ(file.status, 1);
    EXPECT_EQ(file.err, "Couldn't open " + (dir / "empty/readme.txt") + "\n" + NotFolderReason() + "\n");
}

} // namespace
