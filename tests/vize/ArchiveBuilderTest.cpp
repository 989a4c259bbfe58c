/*
 * Builds, rewrites and reopens ICR2 dat archives in temporary folders and compares the results
 * with the source files. A new archive gets its member list from CollectSubFiles, which judges the
 * files beside it, and its contents from WriteArchive, which reads those files. An archive opened
 * for writing takes its member list from the directory already on disk, so several tests forge
 * such a directory with DirectoryNaming and call WriteArchive directly. Where a write must be
 * refused, the archive's bytes are compared before and after to show that it was left as it was.
 */
#include "Vize/DirectoryListing.h"
#include "Vize/ICR2DatFile.h"

#include "Util/Exception.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace Kelto::Util;
using namespace Kelto::Vize;
using namespace TestSupport;

namespace fs = std::filesystem;

namespace {

// Collects what is written to std::cout while it lives.
class CaptureCout
{
public:
    CaptureCout()
        : m_old(std::cout.rdbuf(m_text.rdbuf()))
    {
    }
    // Puts the old buffer back while m_text still exists. Without this std::cout would go on
    // writing into a destroyed buffer, also after a test that ends early.
    ~CaptureCout() { std::cout.rdbuf(m_old); }
    std::string Text() const { return m_text.str(); }

private:
    // Must stay declared before m_old. Members are initialised in declaration order, and the
    // initialiser of m_old already installs this stream's buffer in std::cout.
    std::ostringstream m_text;
    std::streambuf* m_old;
};

std::vector<std::string> EntryNames(const DatFile& archive)
{
    std::vector<std::string> names;
    for (int i = 0; i < archive.GetSubFileCount(); ++i)
        names.push_back(archive.GetEntry(i).name);
    return names;
}

// The files of the folder, in listing order, without folders.
std::vector<std::string> ListedFiles(const std::string& folder)
{
    // The order is taken from DirectoryListing because std::filesystem iterates in an unspecified
    // order, and the tests compare names position by position.
    DirectoryListing listing{PathName(folder)};
    std::vector<std::string> names;
    for (unsigned i = 0; i < listing.Count(); ++i) {
        if (!listing.IsDirectory(i))
            names.push_back(listing.EntryPath(i).FileName());
    }
    return names;
}

// Byte i is seed + 7 * i modulo 256, so seed 1 gives 1, 8, 15 and so on. Different seeds make
// members that were swapped or read from a wrong offset show up in a comparison.
Bytes Pattern(size_t size, uint8_t seed)
{
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(seed + i * 7);
    return bytes;
}

// An archive file holding only a directory whose records name the given members.
Bytes DirectoryNaming(const std::vector<std::string>& names)
{
    // The layout is a 2-byte count followed by records of 1 + 1 + 4 + 4 + 13 + 4 = 27 bytes. Sizes
    // and offsets stay 0, so such a file serves for rewriting, not for reading members.
    Bytes out;
    PutU16(out, uint16_t(names.size()));
    for (const std::string& name : names) {
        PutU8(out, 5);
        PutU8(out, 0);
        PutU32(out, 0);
        PutU32(out, 0);
        // The copy below does not check the length, so a name may have at most 13 characters. One
        // of exactly 13 fills the field and leaves no terminating zero.
        Bytes field(13, 0);
        std::copy(name.begin(), name.end(), field.begin());
        PutBytes(out, field);
        PutU32(out, 0);
    }
    return out;
}

// The report, split into its two lists; checks the frame of the text on the way.
struct Report
{
    std::vector<std::string> included;
    std::vector<std::pair<std::string, std::string>> excluded;
};

// Uses EXPECT rather than ASSERT because a fatal assertion returns without a value, which a
// function returning a Report cannot do. Hence the explicit return when the second heading is
// missing.
Report ParseReport(const std::string& text)
{
    Report report;
    const std::string head = "Included files\n\n";
    // The leading newline is the blank line that closes the first list. It is present even when no
    // file was included, so the search also works for an empty list.
    const std::string middle = "\nExcluded files\n\n";
    EXPECT_EQ(text.substr(0, head.size()), head);
    const size_t split = text.find(middle);
    EXPECT_NE(split, std::string::npos);
    if (split == std::string::npos)
        return report;
    std::istringstream included(text.substr(head.size(), split - head.size()));
    for (std::string line; std::getline(included, line);)
        report.included.push_back(line);
    std::istringstream excluded(text.substr(split + middle.size()));
    for (std::string line; std::getline(excluded, line);) {
        const size_t tab = line.find('\t');
        EXPECT_NE(tab, std::string::npos) << line;
        // If the tab is missing, tab + 1 wraps round to 0 and both halves become the whole line.
        // The check above then reports the failure and nothing throws.
        report.excluded.emplace_back(line.substr(0, tab), line.substr(tab + 1));
    }
    // getline accepts a last line without its newline, so the ending has to be checked separately.
    EXPECT_EQ(text.back(), '\n');
    return report;
}

} // namespace

TEST(ArchiveBuilder, ChoosesFilesByTheirNames)
{
    // File name and the reason it stays out; "" = it goes into the archive.
    const std::map<std::string, std::string> table = {
        {"oval.trk", ""},
        {"OVAL.3DO", ""},
        {"oval.cam", ""},
        {"setup.bb1", ""},
        {"SETUP.MU3", ""},
        {"Setup.lo2", ""},
        {"setup.trk", ""},
        {"a.WAV", ""},
        {"12345678.srb", ""},
        {".pmp", ""},
        {"setup.co4", "Unknown setup type"},
        {"setup.xy1", "Unknown setup type"},
        {"setup.txt", "Unknown setup type"},
        {"setup.b1", "Unknown setup type"},
        {"setup", "Unknown setup type"},
        {"readme.txt", "Unsuitable extension"},
        {"oval.tr", "Unsuitable extension"},
        {"noext", "Unsuitable extension"},
        {"oval.dat", "Unsuitable extension"},
        {"longnames.trk", "Name not 8.3"},
        {"oval.trk2", "Name not 8.3"},
        {"setup.bb12", "Name not 8.3"},
    };
    TempDir dir;
    fs::create_directory(dir / "oval");
    // A folder with a suitable extension. If it were reported in either list, the comparison with
    // the table would find a name too many.
    fs::create_directory(dir / "oval/sub.trk");
    for (const auto& [name, reason] : table) {
        // The table expects oval.dat in the report although it is not written here: it is the
        // archive itself, and must exist by the time the files are collected.
        if (name != "oval.dat")
            WriteText(dir / ("oval/" + name), name);
    }
    ICR2DatFile archive(NewArchive, dir / "oval/oval.dat");

    std::ostringstream text;
    archive.CollectSubFiles(text);
    const Report report = ParseReport(text.str());

    std::map<std::string, std::string> judged;
    for (const std::string& name : report.included)
        judged[name] = "";
    for (const auto& [name, reason] : report.excluded)
        judged[name] = reason;
    EXPECT_EQ(judged, table);
    // The map would merge a file reported twice, so the counts are compared as well.
    EXPECT_EQ(report.included.size() + report.excluded.size(), table.size());

    // The entries are the included files, in listing order, with offsets and sizes 0.
    EXPECT_EQ(EntryNames(archive), report.included);
    std::vector<std::string> listedIncluded;
    for (const std::string& name : ListedFiles(dir / "oval")) {
        if (table.at(name).empty())
            listedIncluded.push_back(name);
    }
    EXPECT_EQ(report.included, listedIncluded);
    for (int i = 0; i < archive.GetSubFileCount(); ++i) {
        EXPECT_EQ(archive.GetEntry(i).offset, 0u);
        EXPECT_EQ(archive.GetEntry(i).size, 0u);
    }

    // Collecting again starts afresh; without a report nothing is printed.
    CaptureCout capture;
    archive.CollectSubFiles(false);
    EXPECT_EQ(capture.Text(), "");
    EXPECT_EQ(EntryNames(archive), report.included);
}

TEST(ArchiveBuilder, ReportTextOnTheStandardOutput)
{
    TempDir dir;
    WriteText(dir / "a.trk", "a");
    WriteText(dir / "b.txt", "b");
    fs::create_directory(dir / "folder");
    ICR2DatFile archive(NewArchive, dir / "x.dat");

    std::string expected = "Included files\n\na.trk\n\nExcluded files\n\n";
    // Takes names from the listing instead of fixing their order. The archive x.dat is expected
    // among the excluded files along with b.txt, while the folder is left out.
    for (const std::string& name : ListedFiles(dir.Str())) {
        if (name != "a.trk")
            expected += name + "\tUnsuitable extension\n";
    }
    CaptureCout capture;
    archive.CollectSubFiles(true);
    EXPECT_EQ(capture.Text(), expected);
    EXPECT_EQ(EntryNames(archive), std::vector<std::string>{"a.trk"});
}

TEST(ArchiveBuilder, PackedArchiveReadsBack)
{
    TempDir dir;
    // The sizes cover the edges: 70000 does not fit in 16 bits, and the empty member shares its
    // offset with whatever follows it.
    const std::map<std::string, Bytes> files = {
        {"oval.trk", Pattern(1000, 1)}, {"oval.3do", Pattern(70000, 2)}, {"empty.cam", {}},
        {"oval.lyt", Pattern(3, 3)},    {"setup.bb1", Pattern(500, 4)},
    };
    for (const auto& [name, bytes] : files)
        WriteFile(dir / name, bytes);
    WriteText(dir / "readme.txt", "not packed");

    // Kept outside the block, so the names survive the writing object, which is gone before the
    // file is reopened.
    std::vector<std::string> names;
    {
        ICR2DatFile archive(NewArchive, dir / "oval.dat");
        archive.CollectSubFiles(false);
        names = EntryNames(archive);
        ASSERT_EQ(names.size(), files.size());
        // Before the archive is written its members are empty.
        EXPECT_EQ(archive.OpenSubFile(0)->GetSize(), 0u);

        archive.WriteArchive();
        // The archive object knows the offsets and sizes it wrote.
        for (int i = 0; i < archive.GetSubFileCount(); ++i)
            EXPECT_EQ(archive.GetSubFileSize(i), files.at(names[size_t(i)]).size());
        CountedPtr<BinaryStream> trk = archive.OpenSubFile(std::string("OVAL.TRK"));
        ASSERT_TRUE(trk);
        Bytes back(1000);
        trk->Read(1000, back.data());
        EXPECT_EQ(back, files.at("oval.trk"));
    }

    ICR2DatFile archive(dir / "oval.dat", false);
    ASSERT_EQ(EntryNames(archive), names);
    // The first member starts right after the directory, at 2 + 27 * 5 = 137. Adding each size in
    // turn proves there are no gaps, and the final sum, 71640, must be the file size.
    uint32_t offset = 2 + 27 * uint32_t(names.size());
    for (int i = 0; i < archive.GetSubFileCount(); ++i) {
        const Bytes& source = files.at(names[size_t(i)]);
        SCOPED_TRACE(names[size_t(i)]);
        EXPECT_EQ(archive.GetSubFileStoredSize(i), source.size());
        EXPECT_EQ(archive.GetSubFileSize(i), source.size());
        EXPECT_EQ(archive.GetEntry(i).offset, offset);
        offset += uint32_t(source.size());
        CountedPtr<BinaryStream> stream = archive.OpenSubFile(i);
        Bytes back(source.size());
        stream->Read(uint32_t(back.size()), back.data());
        EXPECT_EQ(back, source);
        // The stream must end with its member, not with the archive, where further members may
        // follow.
        EXPECT_TRUE(stream->IsEOF());
    }
    EXPECT_EQ(fs::file_size(dir / "oval.dat"), offset);
}

TEST(ArchiveBuilder, SourcesComeFromTheArchiveFolderWhateverTheCurrentFolder)
{
    TempDir dir;
    TempDir elsewhere;
    WriteText(dir / "oval.trk", "the track's own");
    WriteText(elsewhere / "oval.trk", "another folder's");
    const fs::path old = fs::current_path();
    fs::current_path(elsewhere.Path());
    // The current folder belongs to the whole process, so it is restored on the exception path
    // too. Otherwise later tests would run in a temporary folder that has been removed.
    try {
        ICR2DatFile archive(NewArchive, dir / "oval.dat");
        archive.CollectSubFiles(false);
        archive.WriteArchive();
    } catch (...) {
        fs::current_path(old);
        throw;
    }
    fs::current_path(old);

    ICR2DatFile archive(dir / "oval.dat", false);
    ASSERT_EQ(archive.GetSubFileCount(), 1);
    CountedPtr<BinaryStream> stream = archive.OpenSubFile(0);
    std::string text(stream->GetSize(), '\0');
    stream->Read(uint32_t(text.size()), text.data());
    EXPECT_EQ(text, "the track's own");
}

TEST(ArchiveBuilder, RewritingAnOpenedArchiveFindsSourcesIgnoringCase)
{
    TempDir dir;
    // No collecting here: the names come from this directory. OVAL.TRK must find oval.trk even on
    // a case-sensitive file system, and keeps its stored spelling after the rewrite.
    WriteFile(dir / "oval.dat", DirectoryNaming({"OVAL.TRK", "oval.cam"}));
    WriteText(dir / "oval.trk", "track");
    WriteText(dir / "oval.cam", "cams");
    {
        ICR2DatFile archive(dir / "oval.dat", true);
        archive.WriteArchive();
    }
    ICR2DatFile archive(dir / "oval.dat", false);
    ASSERT_EQ(EntryNames(archive), (std::vector<std::string>{"OVAL.TRK", "oval.cam"}));
    CountedPtr<BinaryStream> stream = archive.OpenSubFile(0);
    std::string text(stream->GetSize(), '\0');
    stream->Read(uint32_t(text.size()), text.data());
    EXPECT_EQ(text, "track");
    // The second member follows the count, two records of 27 bytes and the five bytes of "track",
    // which is 61.
    EXPECT_EQ(archive.GetEntry(1).offset, 2u + 54u + 5u);
}

TEST(ArchiveBuilder, ArchiveWithoutEntriesHoldsOnlyTheCount)
{
    TempDir dir;
    WriteText(dir / "readme.txt", "x");
    {
        ICR2DatFile archive(NewArchive, dir / "oval.dat");
        archive.CollectSubFiles(false);
        EXPECT_EQ(archive.GetSubFileCount(), 0);
        archive.WriteArchive();
    }
    EXPECT_EQ(ReadFile(dir / "oval.dat"), (Bytes{0, 0}));
    try {
        // A count of zero can be written but is refused on reading, so an empty archive cannot be
        // opened again.
        ICR2DatFile archive(dir / "oval.dat", false);
        ADD_FAILURE() << "opened";
    } catch (const XFileFormat& e) {
        EXPECT_EQ(e.GetMessage(), "ICR2 dat file subfile count error");
    }
}

TEST(ArchiveBuilder, RefusesWhatTheLayoutCannotHoldBeforeWriting)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> stored;                     // directory of the opened archive
        std::vector<std::pair<std::string, uint64_t>> files; // sparse files in the folder
        std::string message;
    };
    const uint64_t FourGiB = uint64_t(1) << 32;
    // In the offset case the directory takes 2 + 3 * 27 = 83 bytes, so b.trk starts at 4 GiB - 17,
    // which still fits. Its 50 bytes push c.trk to 4 GiB + 33, which is refused although c.trk is
    // empty.
    const Case cases[] = {
        {"name of 13 characters",
         {"a.trk", "abcdefghi.trk"},
         {{"a.trk", 1}, {"abcdefghi.trk", 1}},
         "ICR2 dat file subfile name too long: abcdefghi.trk"},
        {"size of 4 GiB",
         {"a.trk", "big.trk"},
         {{"a.trk", 1}, {"big.trk", FourGiB}},
         "ICR2 dat file subfile too large: big.trk"},
        {"offset of 4 GiB",
         {"a.trk", "b.trk", "c.trk"},
         {{"a.trk", FourGiB - 100}, {"b.trk", 50}, {"c.trk", 0}},
         "ICR2 dat file too large for 32-bit offsets"},
        {"name outside the folder", {"../x.trk"}, {}, "ICR2 dat file subfile name not a file name: ../x.trk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const Bytes original = DirectoryNaming(c.stored);
        WriteFile(dir / "oval.dat", original);
        for (const auto& [name, size] : c.files) {
            // resize_file needs an existing file, and growing an empty one gives the huge sizes
            // without writing their bytes.
            WriteText(dir / name, "");
            fs::resize_file(dir / name, size);
        }
        {
            ICR2DatFile archive(dir / "oval.dat", true);
            try {
                archive.WriteArchive();
                ADD_FAILURE() << "written";
            } catch (const XFileFormat& e) {
                EXPECT_EQ(e.GetName(), dir / "oval.dat");
                EXPECT_EQ(e.GetMessage(), c.message);
            }
        }
        EXPECT_EQ(ReadFile(dir / "oval.dat"), original);
    }
}

TEST(ArchiveBuilder, MissingSourceIsFoundBeforeWriting)
{
    TempDir dir;
    // The source that exists comes first, so a writer that opened sources one at a time while
    // writing would already have changed the archive when it reached gone.trk.
    const Bytes original = DirectoryNaming({"a.trk", "gone.trk"});
    WriteFile(dir / "oval.dat", original);
    WriteText(dir / "a.trk", "a");
    {
        ICR2DatFile archive(dir / "oval.dat", true);
        try {
            archive.WriteArchive();
            ADD_FAILURE() << "written";
        } catch (const XFileOpen& e) {
            EXPECT_EQ(e.GetName(), dir / "gone.trk");
        }
    }
    EXPECT_EQ(ReadFile(dir / "oval.dat"), original);
}

TEST(ArchiveBuilder, AtMost32767Entries)
{
#ifdef _WIN32
    GTEST_SKIP() << "32767 files take many minutes under Wine; the limit is checked on POSIX";
#endif
    TempDir dir;
    WriteText(dir / "f0.trk", "");
    // Hard links give the many names without as many separate files. The longest, f32766.trk,
    // still fits 8.3.
    for (int i = 1; i < 32767; ++i)
        fs::create_hard_link(dir / "f0.trk", dir / ("f" + std::to_string(i) + ".trk"));
    ICR2DatFile archive(NewArchive, dir / "oval.dat");
    archive.CollectSubFiles(false);
    ASSERT_EQ(archive.GetSubFileCount(), 32767);
    archive.WriteArchive();
    const Bytes full = ReadFile(dir / "oval.dat");
    // The members are empty, so the file is just its directory: 2 + 27 * 32767 = 884711 bytes.
    EXPECT_EQ(full.size(), 2u + 27u * 32767u);

    WriteText(dir / "one.trk", "1");
    archive.CollectSubFiles(false);
    // Collecting accepts one entry too many; the limit is applied by WriteArchive, which must
    // leave the full archive written before intact.
    ASSERT_EQ(archive.GetSubFileCount(), 32768);
    try {
        archive.WriteArchive();
        ADD_FAILURE() << "written";
    } catch (const XFileFormat& e) {
        EXPECT_EQ(e.GetName(), dir / "oval.dat");
        EXPECT_EQ(e.GetMessage(), "ICR2 dat file too many subfiles");
    }
    EXPECT_EQ(ReadFile(dir / "oval.dat"), full);
}

TEST(ArchiveBuilder, ReadOnlyArchiveCannotBeWritten)
{
    TempDir dir;
    const Bytes original = DirectoryNaming({"a.trk"});
    WriteFile(dir / "oval.dat", original);
    // The source is present, so the write error can only come from opening the archive with false,
    // that is, for reading.
    WriteText(dir / "a.trk", "abc");
    {
        ICR2DatFile archive(dir / "oval.dat", false);
        try {
            archive.WriteArchive();
            ADD_FAILURE() << "written";
        } catch (const XFileWrite& e) {
            EXPECT_EQ(e.GetName(), dir / "oval.dat");
        }
    }
    EXPECT_EQ(ReadFile(dir / "oval.dat"), original);
}
