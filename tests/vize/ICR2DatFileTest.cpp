/*
 * Checks ICR2DatFile, which reads a directory of 27-byte records behind a 16-bit count and opens
 * the members as bounded streams. Record, PutRecord and Directory produce a directory from given
 * fields, right or wrong, and Archive adds the members' data behind it. The tests write such bytes
 * to a temporary folder, open the archive, and look at the entries or at the streams from
 * OpenSubFile. Where a stream refuses a read, write or seek, the tests expect an exception naming
 * the member and, where they check it, an unchanged position.
 */
#include "Vize/ICR2DatFile.h"

#include "Util/Exception.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace Kelto::Util;
using namespace Kelto::Vize;
using namespace TestSupport;

namespace {

// One directory record, field by field, as it stands in the file.
struct Record
{
    std::string name; // up to 13 bytes; shorter names are NUL-padded
    uint32_t offset = 0;
    uint32_t size = 0;
    uint8_t signature = 5;
    uint8_t method = 0;
    int64_t sizeAgain = -1; // the second size field; -1 repeats size
};

// The field order is the format's: signature, method, size, size again, name, offset, which makes
// 1 + 1 + 4 + 4 + 13 + 4 = 27 bytes.
void PutRecord(Bytes& out, const Record& record)
{
    PutU8(out, record.signature);
    PutU8(out, record.method);
    PutU32(out, record.size);
    PutU32(out, record.sizeAgain < 0 ? record.size : uint32_t(record.sizeAgain));
    Bytes name(13, 0);
    std::copy(record.name.begin(), record.name.end(), name.begin());
    PutBytes(out, name);
    PutU32(out, record.offset);
}

// The count is passed apart from the records so that the two can disagree. A negative count keeps
// its bit pattern: -1 is stored as 0xFFFF.
Bytes Directory(int16_t count, const std::vector<Record>& records)
{
    Bytes out;
    PutU16(out, uint16_t(count));
    for (const Record& record : records)
        PutRecord(out, record);
    return out;
}

struct Member
{
    std::string name;
    Bytes data;
};

// A well-formed archive: the members' data back to back after the directory.
Bytes Archive(const std::vector<Member>& members)
{
    std::vector<Record> records;
    // Data start behind the directory; with two members that is 2 + 27 * 2 = 56. An empty member
    // does not move the offset, so the next one starts at the same place.
    uint32_t offset = uint32_t(2 + 27 * members.size());
    for (const Member& member : members) {
        records.push_back({member.name, offset, uint32_t(member.data.size())});
        offset += uint32_t(member.data.size());
    }
    Bytes out = Directory(int16_t(members.size()), records);
    for (const Member& member : members)
        PutBytes(out, member.data);
    return out;
}

// Counts up from first and wraps at 256. Neighbouring bytes differ, so a read from the wrong
// position shows.
Bytes Sequence(size_t size, uint8_t first)
{
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(first + i);
    return bytes;
}

Bytes ReadAll(BinaryStream& stream, uint32_t size)
{
    Bytes bytes(size);
    stream.Read(size, bytes.data());
    return bytes;
}

// Sets the strict name check for one test and puts it back afterwards.
class StrictNames
{
public:
    // The tests share the option object, so the old value is kept and the destructor puts it back,
    // also when an ASSERT leaves the test early.
    explicit StrictNames(bool on)
        : m_old(DatFileOptions::Instance().strictNames)
    {
        DatFileOptions::Instance().strictNames = on;
    }
    ~StrictNames() { DatFileOptions::Instance().strictNames = m_old; }

private:
    bool m_old;
};

// Meets the rules on signature, method and sizes. Offset 29 is the end of a directory with one
// record, and with size 0 no data need follow.
Record Good(const std::string& name = "track.trk")
{
    return {name, 29, 0};
}

} // namespace

TEST(ICR2DatFile, BrokenArchivesFailWithTheFirstBrokenRule)
{
    // Two of these records break a second rule as well, so the messages expected below fix the
    // order of the tests within a record: signature, method, then sizes.
    Record badSignature = Good();
    badSignature.signature = 4;
    badSignature.method = 1; // also broken, but the signature comes first
    Record badMethod = Good();
    badMethod.method = 1;
    badMethod.sizeAgain = 7; // also broken, but the method comes first
    Record mismatch = Good();
    mismatch.size = 100;
    mismatch.sizeAgain = 101;

    struct Case
    {
        const char* what;
        Bytes file;
        const char* message; // nullptr: XFileRead naming the archive
    };
    // Records are tested as they come: with a count of 3 and two records, the bad second one is
    // reported although the third is missing. The forged count calls for 2 + 27 * 32767 = 884,711
    // bytes from a file of 29 and must end in a read error.
    const Case cases[] = {
        {"empty file", {}, nullptr},
        {"file of one byte", {1}, nullptr},
        {"count 0", Directory(0, {}), "ICR2 dat file subfile count error"},
        {"count -1", Directory(-1, {Good()}), "ICR2 dat file subfile count error"},
        {"count -32768", Directory(-32768, {Good()}), "ICR2 dat file subfile count error"},
        {"signature 4 with method 1", Directory(1, {badSignature}), "ICR2 dat file signature not 5"},
        {"method 1", Directory(1, {badMethod}), "ICR2 dat file unknown compression method"},
        {"sizes 100 and 101", Directory(1, {mismatch}), "ICR2 dat file subfile size mismatch"},
        {"second record broken", Directory(2, {Good(), badMethod}),
         "ICR2 dat file unknown compression method"},
        {"count without records", Directory(1, {}), nullptr},
        {"directory cut inside a record",
         [] {
             Bytes bytes = Directory(2, {Good(), Good()});
             bytes.resize(bytes.size() - 1);
             return bytes;
         }(),
         nullptr},
        {"bad record before the cut",
         [] {
             Record bad = Good();
             bad.signature = 0;
             Bytes bytes = Directory(3, {Good(), bad});
             return bytes;
         }(),
         "ICR2 dat file signature not 5"},
        {"forged count in a tiny file", Directory(32767, {Good()}), nullptr},
    };

    TempDir dir;
    const std::string path = dir / "oval.dat";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(path, c.file);
        try {
            ICR2DatFile archive(path, false);
            ADD_FAILURE() << "opened";
        } catch (const XFileFormat& e) {
            ASSERT_NE(c.message, nullptr) << e.GetText();
            EXPECT_EQ(e.GetName(), path);
            EXPECT_EQ(e.GetMessage(), c.message);
        } catch (const XFileRead& e) {
            EXPECT_EQ(c.message, nullptr) << e.GetText();
            EXPECT_EQ(e.GetName(), path);
        }
    }
}

TEST(ICR2DatFile, MissingArchiveFailsToOpen)
{
    TempDir dir;
    // Opening for writing must not create the archive, so both modes have to fail in the new,
    // empty folder.
    for (bool writable : {false, true}) {
        try {
            ICR2DatFile archive(dir / "none.dat", writable);
            ADD_FAILURE() << "opened";
        } catch (const XFileOpen& e) {
            EXPECT_EQ(e.GetName(), dir / "none.dat");
        }
    }
}

TEST(ICR2DatFile, ReadsTheDirectory)
{
    TempDir dir;
    const std::string path = dir / "oval.dat";
    // Four records make a directory of 110 bytes, so the data start at 110, 115 and 118. The empty
    // noext takes no room, which puts a.b.c at 118 too.
    WriteFile(path, Archive({{"track.trk", Sequence(5, 1)},
                             {"TRACK.TRK", Sequence(3, 9)},
                             {"noext", {}},
                             {"a.b.c", Sequence(1, 0)}}));
    ICR2DatFile archive(dir.Str() + Sep + "./oval.dat", false);

    EXPECT_EQ(archive.GetPath().FullName(), path);
    ASSERT_EQ(archive.GetSubFileCount(), 4);
    struct Expected
    {
        const char* name;
        const char* extension;
        uint32_t size;
        uint32_t offset;
    };
    // The extension is what follows the last dot, so a.b.c splits into a.b and c, and a name
    // without a dot gets an empty extension. Letter case stays as stored.
    const Expected expected[] = {
        {"track", "trk", 5, 110}, {"TRACK", "TRK", 3, 115}, {"noext", "", 0, 118}, {"a.b", "c", 1, 118}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(archive.GetSubFileName(i), expected[i].name);
        EXPECT_EQ(archive.GetSubFileExtension(i), expected[i].extension);
        EXPECT_EQ(archive.GetSubFileFolder(i), "");
        EXPECT_EQ(archive.GetSubFileStoredSize(i), expected[i].size);
        EXPECT_EQ(archive.GetSubFileSize(i), expected[i].size);
        EXPECT_EQ(archive.GetEntry(i).size, expected[i].size);
        EXPECT_EQ(archive.GetEntry(i).offset, expected[i].offset);
    }
    EXPECT_EQ(archive.GetEntry(1).name, "TRACK.TRK");
}

TEST(ICR2DatFile, NamesWithoutNulAndTheStrictCheck)
{
    TempDir dir;
    const std::string path = dir / "oval.dat";
    // The first name has 12 characters and a NUL. The second fills the 13-byte field, so no NUL
    // ends it and the reader must stop at the field's width.
    WriteFile(path, Directory(2, {Good("abcdefgh.trk"), Good("abcdefghi.trk")}));
    {
        StrictNames strict(false);
        ICR2DatFile archive(path, false);
        ASSERT_EQ(archive.GetSubFileCount(), 2);
        // The whole 13-byte field is the name, for lookups too.
        CountedPtr<BinaryStream> found = archive.OpenSubFile(std::string("ABCDEFGHI.TRK"));
        ASSERT_TRUE(found);
        EXPECT_EQ(found->GetName(), "abcdefghi.trk");
        EXPECT_FALSE(archive.OpenSubFile(std::string("abcdefghi.tr")));
        EXPECT_FALSE(archive.OpenSubFile(std::string("abcdefghi.trk2")));
        // The explicit length keeps the NUL in the string. Without it the string would end there
        // and match the stored abcdefgh.trk.
        EXPECT_FALSE(archive.OpenSubFile(std::string("abcdefgh.trk\0", 13)));
        EXPECT_EQ(archive.GetEntry(0).name, "abcdefgh.trk");
        EXPECT_EQ(archive.GetEntry(1).name, "abcdefghi.trk");
        EXPECT_EQ(archive.GetSubFileName(1), "abcdefghi");
    }
    {
        StrictNames strict(true);
        try {
            ICR2DatFile archive(path, false);
            ADD_FAILURE() << "opened";
        } catch (const XFileFormat& e) {
            EXPECT_EQ(e.GetName(), path);
            EXPECT_EQ(e.GetMessage(), "ICR2 dat file subfile name not 8.3");
        }
        // Twelve characters pass the strict check.
        WriteFile(path, Directory(1, {Good("abcdefgh.trk")}));
        ICR2DatFile archive(path, false);
        EXPECT_EQ(archive.GetEntry(0).name, "abcdefgh.trk");
    }
}

TEST(ICR2DatFile, IndexOutsideTheDirectoryIsAPreconditionFailure)
{
    TempDir dir;
    WriteFile(dir / "oval.dat", Archive({{"a.trk", {1}}, {"b.trk", {2}}}));
    ICR2DatFile archive(dir / "oval.dat", false);
    const std::function<void(int)> operations[] = {
        [&](int i) { archive.GetSubFileName(i); },       [&](int i) { archive.GetSubFileExtension(i); },
        [&](int i) { archive.GetSubFileStoredSize(i); }, [&](int i) { archive.GetSubFileSize(i); },
        [&](int i) { archive.OpenSubFile(i); },          [&](int i) { archive.GetEntry(i); },
    };
    for (size_t op = 0; op < std::size(operations); ++op) {
        for (int index : {-1, 2, 1000}) {
            SCOPED_TRACE("operation " + std::to_string(op) + ", index " + std::to_string(index));
            try {
                operations[op](index);
                ADD_FAILURE() << "accepted";
            } catch (const XAssertion& e) {
                // The assertion has to come from the archive class itself and not from a container
                // below it, so its source file is checked along with the expression.
                EXPECT_STREQ(e.GetFile(), "Vize/ICR2DatFile.cpp");
                EXPECT_NE(std::string(e.GetExpression()).find("index"), std::string::npos);
            }
        }
        EXPECT_NO_THROW(operations[op](1));
    }
    EXPECT_EQ(archive.GetSubFileFolder(5), "");
}

TEST(ICR2DatFile, OpensSubFilesByNameIgnoringCase)
{
    TempDir dir;
    // Two members differ in case alone, so a lookup that ignores case fits both, and the first in
    // directory order, holding 2, must win. 0xC4 and 0xE4 are an upper and lower case pair in
    // Latin-1, yet they must not match: just ASCII letters are folded.
    WriteFile(dir / "oval.dat",
              Archive({{"oval.cam", {1}}, {"track.trk", {2}}, {"Track.Trk", {3}}, {"trac\xC4.trk", {4}}}));
    ICR2DatFile archive(dir / "oval.dat", false);

    struct Case
    {
        const char* wanted;
        int firstByte; // -1: no match
    };
    const Case cases[] = {
        {"TRACK.TRK", 2},   {"track.trk", 2}, {"Track.Trk", 2},     {"OVAL.CAM", 1},     {"track.tr", -1},
        {"track.trk2", -1}, {"", -1},         {"trac\xE4.trk", -1}, {"trac\xC4.TRK", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wanted);
        CountedPtr<BinaryStream> stream = archive.OpenSubFile(std::string(c.wanted));
        if (c.firstByte < 0) {
            EXPECT_FALSE(stream);
            continue;
        }
        ASSERT_TRUE(stream);
        EXPECT_EQ(ReadAll(*stream, 1), Bytes{uint8_t(c.firstByte)});
    }
    EXPECT_EQ(archive.OpenSubFile(std::string("TRACK.TRK"))->GetName(), "track.trk");
}

TEST(ICR2DatFile, SubFileStaysInsideItsBounds)
{
    TempDir dir;
    // The neighbours hold values from 200 and from 100, unlike the 1 to 10 in the middle, so a
    // read that strays over a bound gives visibly different bytes.
    WriteFile(dir / "oval.dat", Archive({{"before.bin", Sequence(4, 200)},
                                         {"track.trk", Sequence(10, 1)},
                                         {"after.bin", Sequence(4, 100)}}));
    ICR2DatFile archive(dir / "oval.dat", false);
    CountedPtr<BinaryStream> stream = archive.OpenSubFile(1);
    EXPECT_EQ(stream->GetName(), "track.trk");
    EXPECT_EQ(stream->GetSize(), 10u);
    EXPECT_EQ(stream->Tell(), 0u);
    EXPECT_FALSE(stream->IsEOF());

    EXPECT_EQ(ReadAll(*stream, 10), Sequence(10, 1));
    EXPECT_TRUE(stream->IsEOF());
    Bytes one(1);
    try {
        stream->Read(1, one.data());
        ADD_FAILURE() << "read past the end";
    } catch (const XFileRead& e) {
        EXPECT_EQ(e.GetName(), "track.trk");
    }
    EXPECT_EQ(stream->Tell(), 10u);

    stream->Seek(3);
    try {
        // 3 + 8 = 11 goes past the size of 10. The buffer has room for one byte, so the bound must
        // be tested before anything is copied.
        stream->Read(8, one.data());
        ADD_FAILURE() << "read past the end";
    } catch (const XFileRead& e) {
        EXPECT_EQ(e.GetName(), "track.trk");
    }
    EXPECT_EQ(stream->Tell(), 3u);
    EXPECT_EQ(ReadAll(*stream, 7), Sequence(7, 4));

    EXPECT_NO_THROW(stream->Seek(10));
    EXPECT_TRUE(stream->IsEOF());
    // From position 2, a count of 0xFFFFFFFF would wrap to 1 in 32 bits and look like a place
    // inside the member. Likewise the largest 64-bit position plus the member's offset of 87 would
    // wrap to 86.
    stream->Seek(2);
    for (uint64_t beyond : {uint64_t(11), uint64_t(0xFFFFFFFFu), ~uint64_t(0)}) {
        try {
            stream->Seek(beyond);
            ADD_FAILURE() << "sought to " << beyond;
        } catch (const XFileSeek& e) {
            EXPECT_EQ(e.GetName(), "track.trk");
        }
        EXPECT_EQ(stream->Tell(), 2u);
    }
    // A count near the top of the 32-bit range does not wrap the bound.
    EXPECT_THROW(stream->Read(0xFFFFFFFFu, one.data()), XFileRead);
    EXPECT_EQ(stream->Tell(), 2u);

    // Read-only archive: writes fail, naming the member, and move nothing.
    try {
        // One byte at position 2 fits in the member, so it is the read-only mode that refuses this
        // write.
        stream->Write(1, one.data());
        ADD_FAILURE() << "wrote to a read-only archive";
    } catch (const XFileWrite& e) {
        EXPECT_EQ(e.GetName(), "track.trk");
    }
    EXPECT_EQ(stream->Tell(), 2u);
}

TEST(ICR2DatFile, WritableArchiveOverwritesSubFileBytesOnly)
{
    TempDir dir;
    const Bytes original = Archive({{"a.bin", Sequence(4, 10)}, {"b.bin", Sequence(4, 20)}});
    WriteFile(dir / "oval.dat", original);
    {
        // The block closes the archive before the file is read back, since a writable archive
        // keeps other openers out.
        ICR2DatFile archive(dir / "oval.dat", true);
        CountedPtr<BinaryStream> stream = archive.OpenSubFile(0);
        stream->Seek(2);
        const Bytes two{0xAA, 0xBB};
        stream->Write(2, two.data());
        EXPECT_TRUE(stream->IsEOF());
        try {
            // 3 + 2 = 5 is beyond the size of 4, so the whole write is refused. The expected bytes
            // below show that not even the byte that would fit is written.
            stream->Seek(3);
            stream->Write(2, two.data());
            ADD_FAILURE() << "the member grew";
        } catch (const XFileWrite& e) {
            EXPECT_EQ(e.GetName(), "a.bin");
        }
        EXPECT_EQ(stream->Tell(), 3u);
        // Opened for writing, the archive keeps other openers out.
        EXPECT_THROW(ICR2DatFile(dir / "oval.dat", false), XFileOpen);
    }
    Bytes expected = original;
    // a.bin starts behind the directory at 2 + 54 = 56, so its positions 2 and 3 are bytes 58 and
    // 59 of the archive.
    expected[2 + 54 + 2] = 0xAA;
    expected[2 + 54 + 3] = 0xBB;
    EXPECT_EQ(ReadFile(dir / "oval.dat"), expected);
}

TEST(ICR2DatFile, EmptySubFile)
{
    TempDir dir;
    // Both members start at the same offset, so without a bound the one-byte read below would
    // return the 7 of b.trk.
    WriteFile(dir / "oval.dat", Archive({{"empty.trk", {}}, {"b.trk", {7}}}));
    ICR2DatFile archive(dir / "oval.dat", false);
    CountedPtr<BinaryStream> stream = archive.OpenSubFile(0);
    EXPECT_EQ(stream->GetSize(), 0u);
    EXPECT_TRUE(stream->IsEOF());
    EXPECT_NO_THROW(stream->Read(0, nullptr));
    uint8_t byte = 0;
    EXPECT_THROW(stream->Read(1, &byte), XFileRead);
    EXPECT_NO_THROW(stream->Seek(0));
    EXPECT_THROW(stream->Seek(1), XFileSeek);
}

TEST(ICR2DatFile, StreamsOfOneArchiveCanBeUsedAlternately)
{
    TempDir dir;
    WriteFile(dir / "oval.dat", Archive({{"a.bin", Sequence(6, 10)}, {"b.bin", Sequence(6, 50)}}));
    ICR2DatFile archive(dir / "oval.dat", false);
    CountedPtr<BinaryStream> a = archive.OpenSubFile(0);
    CountedPtr<BinaryStream> b = archive.OpenSubFile(1);
    // A second stream on the member that b reads, with a position of its own. After b has read
    // three bytes, b2 must still start at 50; a position shared through the archive would give the
    // wrong bytes.
    CountedPtr<BinaryStream> b2 = archive.OpenSubFile(std::string("B.BIN"));
    EXPECT_EQ(ReadAll(*a, 2), Sequence(2, 10));
    EXPECT_EQ(ReadAll(*b, 3), Sequence(3, 50));
    EXPECT_EQ(ReadAll(*b2, 1), Sequence(1, 50));
    EXPECT_EQ(ReadAll(*a, 2), Sequence(2, 12));
    EXPECT_EQ(ReadAll(*b, 3), Sequence(3, 53));
    EXPECT_EQ(ReadAll(*a, 2), Sequence(2, 14));
    EXPECT_EQ(ReadAll(*b2, 2), Sequence(2, 51));
    EXPECT_TRUE(a->IsEOF());
    EXPECT_TRUE(b->IsEOF());
}

TEST(ICR2DatFile, StreamOutlivesTheArchive)
{
    TempDir dir;
    WriteFile(dir / "oval.dat", Archive({{"a.bin", Sequence(6, 10)}}));
    CountedPtr<BinaryStream> stream;
    {
        // The archive's owner goes away at the end of the block. The stream must keep the file
        // usable by itself and go on from position 2.
        CountedPtr<DatFile> archive = std::make_shared<ICR2DatFile>(dir / "oval.dat", false);
        stream = archive->OpenSubFile(0);
        EXPECT_EQ(ReadAll(*stream, 2), Sequence(2, 10));
    }
    EXPECT_EQ(ReadAll(*stream, 4), Sequence(4, 12));
    stream->Seek(1);
    EXPECT_EQ(ReadAll(*stream, 1), Sequence(1, 11));
}

TEST(ICR2DatFile, EntryPastTheEndOpensButCannotBeRead)
{
    TempDir dir;
    // The file is just the 56-byte directory. far.bin starts beyond it; half.bin covers bytes 50
    // to 57, so from its position 4 two of the four requested bytes exist, and the read must fail
    // as a whole without moving.
    WriteFile(dir / "oval.dat", Directory(2, {{"far.bin", 100000, 8}, {"half.bin", 50, 8}}));
    ICR2DatFile archive(dir / "oval.dat", false);
    for (int index : {0, 1}) {
        CountedPtr<BinaryStream> stream = archive.OpenSubFile(index);
        SCOPED_TRACE(stream->GetName());
        EXPECT_EQ(stream->GetSize(), 8u);
        EXPECT_NO_THROW(stream->Seek(4));
        uint8_t bytes[4];
        try {
            stream->Read(4, bytes);
            ADD_FAILURE() << "read";
        } catch (const XFileRead& e) {
            EXPECT_EQ(e.GetName(), stream->GetName());
        }
        EXPECT_EQ(stream->Tell(), 4u);
    }
}

TEST(ICR2DatFile, FullDirectoryOfTheLargestCount)
{
    TempDir dir;
    std::vector<Member> members;
    for (int i = 0; i < 32767; ++i)
        members.push_back({"f" + std::to_string(i) + ".trk", {uint8_t(i)}});
    WriteFile(dir / "oval.dat", Archive(members));
    ICR2DatFile archive(dir / "oval.dat", false);
    ASSERT_EQ(archive.GetSubFileCount(), 32767);
    EXPECT_EQ(archive.GetEntry(32766).name, "f32766.trk");
    // The members have one byte each, so the last one starts 32,766 bytes behind the directory's
    // end at 884,711, that is at 917,477.
    EXPECT_EQ(archive.GetEntry(32766).offset, 2u + 27u * 32767u + 32766u);
    CountedPtr<BinaryStream> last = archive.OpenSubFile(std::string("F32766.TRK"));
    ASSERT_TRUE(last);
    EXPECT_EQ(ReadAll(*last, 1), Bytes{uint8_t(32766)});
}

TEST(ICR2DatFile, NewArchiveIsAnEmptyFileWithoutEntries)
{
    TempDir dir;
    {
        // This constructor creates the file at once, with size 0 and no entries. Opening such an
        // empty file the other way fails with a read error, as the first test shows.
        ICR2DatFile archive(NewArchive, dir / "oval.dat");
        EXPECT_EQ(archive.GetPath().FullName(), dir / "oval.dat");
        EXPECT_EQ(archive.GetSubFileCount(), 0);
        EXPECT_FALSE(archive.OpenSubFile(std::string("oval.trk")));
        EXPECT_TRUE(std::filesystem::exists(dir / "oval.dat"));
        EXPECT_EQ(std::filesystem::file_size(dir / "oval.dat"), 0u);
    }
    try {
        // The file from the block above is still there, so creating it again must fail.
        ICR2DatFile archive(NewArchive, dir / "oval.dat");
        ADD_FAILURE() << "created over an existing file";
    } catch (const XFileOpen& e) {
        EXPECT_EQ(e.GetName(), dir / "oval.dat");
    }
}

TEST(ICR2DatFile, AMemberCountsOnlyTheBytesTheArchiveHolds)
{
    // The directory may claim more bytes for a member than the archive file holds
    // after its offset. The stream reports the claimed size, but what a count read
    // from it may reserve is bounded by the bytes that really exist.
    TempDir dir;
    const uint32_t claimed = 1200000000;
    // The directory takes 2 + 4 * 27 = 110 bytes and the resize leaves 44 behind it. half.bin at
    // 150 thus has 4 of its 8 bytes and far.bin none. huge.cam and whole.bin both start at 110;
    // overlapping entries are accepted.
    Bytes bytes = Directory(
        4,
        {{"huge.cam", 110, claimed}, {"far.bin", 100000, 8}, {"half.bin", 150, 8}, {"whole.bin", 110, 40}});
    bytes.resize(154, 0x11); // 44 bytes after the directory (110 bytes)
    WriteFile(dir / "oval.dat", bytes);
    ICR2DatFile archive(dir / "oval.dat", false);

    struct Case
    {
        int index;
        uint64_t size;      // reported
        uint64_t available; // at position 0
    };
    const Case cases[] = {{0, claimed, 44}, {1, 8, 0}, {2, 8, 4}, {3, 40, 40}};
    for (const Case& c : cases) {
        CountedPtr<BinaryStream> stream = archive.OpenSubFile(c.index);
        SCOPED_TRACE(stream->GetName());
        EXPECT_EQ(stream->GetSize(), c.size);
        EXPECT_EQ(stream->BytesAvailable(), c.available);
        stream->Seek(2);
        // The number falls as the position moves on and stops at 0: half.bin goes from 4 to 2,
        // while far.bin stays at 0 instead of wrapping below it.
        EXPECT_EQ(stream->BytesAvailable(), c.available > 2 ? c.available - 2 : 0);
        stream->Seek(c.size);
        EXPECT_EQ(stream->BytesAvailable(), 0u);
    }
    CountedPtr<BinaryStream> huge = archive.OpenSubFile(0);
    // The bytes that exist can be read up to the last one; the next read fails although the
    // claimed size is far larger.
    EXPECT_EQ(ReadAll(*huge, 44), Bytes(44, 0x11));
    EXPECT_EQ(huge->BytesAvailable(), 0u);
    uint8_t byte;
    EXPECT_THROW(huge->Read(1, &byte), XFileRead);
}
