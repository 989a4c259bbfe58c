/*
 * Checks that a camera file survives reading, editing and writing, and that a damaged one is
 * refused with a particular error. Byte images are built in memory, parsed by a GPLCamFile over a
 * memory stream, optionally edited through InsertCamera and DeleteCamera, then written back and
 * compared byte for byte. The small helpers below carry that path: Read and Written convert
 * between bytes and file, Layout reduces the camera list to types and longitudes, and AssertionOf
 * captures a refused call. Two orders matter throughout: the list order that edits change, and the
 * grouped order (TV1, TV2, pit lane) in which the list is written. Later tests repeat the checks
 * with a stream that overstates its size, an archive member and files on disk.
 */
#include "Vize/GPLCamFile.h"
#include "Vize/GPLPitlaneCamera.h"
#include "Vize/GPLTrackCamera.h"

#include "Vize/ICR2DatFile.h"

#include "Util/BinaryFile.h"
#include "Util/Exception.h"

#include "vize/CameraTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Kelto::Vize;
using namespace CameraTestSupport;
using namespace Kelto::Util;
using TestSupport::PutU32;
using TestSupport::TempDir;

namespace {

// Gives the text of the failed assertion, or an empty string when the action completes, so a call
// that was wrongly accepted shows up as a mismatch with the expected expression. Exceptions of
// other types pass through and fail the calling test.
std::string AssertionOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const XAssertion& e) {
        return e.GetExpression();
    }
    return "";
}

Bytes Written(const CamFile& file)
{
    auto stream = MakeStream();
    file.Write(stream);
    // The writer has to leave the stream positioned at its end: trailing bytes after the last
    // write position would otherwise go unnoticed.
    EXPECT_EQ(stream->Tell(), stream->GetSize());
    return stream->GetBytes();
}

GPLCamFile Read(const Bytes& bytes)
{
    return GPLCamFile(MakeStream(bytes));
}

// A record whose longitude tells the cameras apart.
TrackWords Track(float longitude, uint32_t mode = 0)
{
    // Words that are not set stay zero, so two records differ only by longitude and mode. Mode 0
    // reads as a free camera; the modes 1 and 7 used below both read as fixed.
    TrackWords words{};
    words[0] = FloatBits(longitude);
    words[4] = mode;
    return words;
}

std::vector<std::pair<Camera::Type, float>> Layout(const CamFile& file)
{
    std::vector<std::pair<Camera::Type, float>> layout;
    for (uint32_t i = 0; i < file.GetCameraCount(); ++i) {
        const auto camera = file.GetCamera(i);
        // A camera without a track position gets -1, which keeps GetLongitude from being called on
        // it. The longitudes used with this helper are zero or more, so -1 can't be mistaken for
        // one of them.
        layout.emplace_back(camera->GetType(), camera->HasTrackPosition() ? camera->GetLongitude() : -1.0f);
    }
    return layout;
}

// The smallest valid file: a 12-byte header, two 4-byte counts of zero and a 52-byte pit-lane
// record, 72 bytes in all. The length field at offset 8 holds 0x3C = 60, the bytes that follow the
// header (72 - 12).
const Bytes EmptyFile = {0x4D, 0x41, 0x43, 0x54, 0x00, 0x00, 0x00, 0x00, 0x3C, 0x00, 0x00, 0x00,
                         0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0,    0,    0,    0,
                         0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
                         0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
                         0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
                         0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0};

} // namespace

TEST(GPLCamFile, NewFileHoldsOneZeroPitlaneCameraAndWrites72Bytes)
{
    GPLCamFile file;
    ASSERT_EQ(file.GetCameraCount(), 1u);
    // The cast tests the concrete class, not just the reported type, because GetRecord belongs to
    // the pit-lane class.
    const auto pitlane = std::dynamic_pointer_cast<const GPLPitlaneCamera>(file.GetCamera(0));
    ASSERT_TRUE(pitlane);
    EXPECT_EQ(pitlane->GetRecord(), PitlaneWords{});

    // Guards the table itself: a missing or extra byte in it would make the comparison below fail
    // for the wrong reason.
    ASSERT_EQ(EmptyFile.size(), 72u);
    EXPECT_EQ(Written(file), EmptyFile);
}

TEST(GPLCamFile, EmptyGroupsFormAValidFile)
{
    const GPLCamFile file = Read(EmptyFile);
    EXPECT_EQ(file.GetCameraCount(), 1u);
    EXPECT_EQ(file.GetCamera(0)->GetType(), Camera::Pitlane);
    EXPECT_EQ(Written(file), EmptyFile);
}

TEST(GPLCamFile, ReadsGroupsInFileOrder)
{
    // Modes 1 and 7 go to the cameras that end up at list indexes 1 and 4, so the IsFixed checks
    // below also show that any mode is kept with its own record across the two groups.
    const Bytes bytes = CamFileBytes({Track(10), Track(20, 1)}, {Track(30), Track(40), Track(50, 7)},
                                     OddPitlaneRecord());
    const GPLCamFile file = Read(bytes);
    const std::vector<std::pair<Camera::Type, float>> expected = {
        {Camera::TV1, 10.0f}, {Camera::TV1, 20.0f}, {Camera::TV2, 30.0f},
        {Camera::TV2, 40.0f}, {Camera::TV2, 50.0f}, {Camera::Pitlane, -1.0f}};
    EXPECT_EQ(Layout(file), expected);
    EXPECT_TRUE(file.GetCamera(1)->IsFixed());
    EXPECT_TRUE(file.GetCamera(4)->IsFixed());
    EXPECT_TRUE(file.GetCamera(3)->IsFree());
}

TEST(GPLCamFile, ReadingIgnoresTheStreamsStartingPosition)
{
    auto stream = MakeStream(EmptyFile);
    // Offset 40 lies among the zero bytes of the pit-lane record. A reader that started from the
    // current position would find no file id there, so success means that it goes back to the
    // start.
    stream->Seek(40);
    EXPECT_EQ(GPLCamFile(stream).GetCameraCount(), 1u);
}

TEST(GPLCamFile, Version0FileComesBackByteForByte)
{
    const Bytes bytes = CamFileBytes({OddTrackRecord(1, 7), OddTrackRecord(2, 0), OddTrackRecord(3, 1)},
                                     {OddTrackRecord(4, 0xFFFFFFFFu), OddTrackRecord(5, 0x80000000u)},
                                     OddPitlaneRecord());
    const GPLCamFile file = Read(bytes);
    EXPECT_EQ(file.GetCameraCount(), 6u);
    // Full equality covers the words that no accessor in this test looks at, so a reader that
    // normalised an unusual value would be caught here.
    EXPECT_EQ(Written(file), bytes);
}

// A file of several write buffers' worth (4001 cameras, 224 KB) comes back byte for
// byte, also when its cameras stand in the list with the groups mixed.
TEST(GPLCamFile, ALargeFileComesBackByteForByte)
{
    // The size is 16 + 2000 * 56 bytes up to the TV2 count, then 4 + 2000 * 56, then 52 for the
    // pit lane: 224,072 bytes.
    std::vector<TrackWords> tv1, tv2;
    for (int i = 0; i < 2000; ++i) {
        tv1.push_back(OddTrackRecord(uint32_t(i), uint32_t(i % 3)));
        tv2.push_back(OddTrackRecord(uint32_t(i + 5000), 0));
    }
    const Bytes bytes = CamFileBytes(tv1, tv2, OddPitlaneRecord());
    GPLCamFile file = Read(bytes);
    EXPECT_EQ(Written(file), bytes);

    // A new TV2 camera at the front of the list and a new TV1 camera among the TV1
    // cameras: each group is written in list order.
    file.InsertCamera(Camera::TV2, 0);
    // The TV2 camera just inserted occupies index 0, so the TV1 cameras now start at index 1. List
    // index 1000 therefore has 999 TV1 cameras ahead of it, which is why the expected group gets
    // its new record at position 999.
    file.InsertCamera(Camera::TV1, 1000);
    auto newTv1 = tv1;
    // An inserted camera starts with an all-zero record, so an empty TrackWords stands for it in
    // both expected groups.
    newTv1.insert(newTv1.begin() + 999, TrackWords{});
    auto newTv2 = tv2;
    newTv2.insert(newTv2.begin(), TrackWords{});
    const Bytes expected = CamFileBytes(newTv1, newTv2, OddPitlaneRecord());
    EXPECT_EQ(Written(file), expected);
}

// The writer writes 64 KiB at a time: files that end just before, on and just after
// such a boundary (1,169 track cameras make 65,536 bytes), in the groups' order and
// with a camera out of it, come back byte for byte.
TEST(GPLCamFile, FilesEndingAroundAWriteComeBackByteForByte)
{
    // With 72 bytes of fixed parts and 56 per camera, these counts give 65,480, 65,536 and 65,592
    // bytes: one record short of 65,536, exactly on it, and one record past it. The last count,
    // 2339, gives 131,056, which is 16 bytes short of the second multiple.
    for (uint32_t tracks : {1168u, 1169u, 1170u, 2 * 1169u + 1u}) {
        SCOPED_TRACE(tracks);
        std::vector<TrackWords> tv1, tv2;
        for (uint32_t i = 0; i < tracks; ++i)
            (i % 3 == 0 ? tv2 : tv1).push_back(OddTrackRecord(i, i % 5));
        const Bytes bytes = CamFileBytes(tv1, tv2, OddPitlaneRecord());
        GPLCamFile file = Read(bytes);
        EXPECT_EQ(Written(file), bytes);

        // The first TV2 camera moved to the front: the same groups, out of order.
        file.DeleteCamera(uint32_t(tv1.size()));
        // The new camera has a zero record until SetRecord copies the deleted one's words into it.
        // It is the only TV2 camera ahead of the TV1 group, so it is still first in its own group
        // and the written bytes must not change.
        file.InsertCamera(Camera::TV2, 0);
        // The static cast relies on index 0 holding the TV2 camera inserted just above. tv2 is
        // never empty, because i = 0 goes to it.
        std::static_pointer_cast<GPLTrackCamera>(file.GetCamera(0))->SetRecord(tv2.front());
        EXPECT_EQ(Written(file), bytes);
    }
}

TEST(GPLCamFile, Version2IsReadAndWrittenAsVersion0)
{
    const Bytes version0 = CamFileBytes({OddTrackRecord(1, 7)}, {OddTrackRecord(2, 0)}, OddPitlaneRecord());
    const Bytes version2 = CamFileBytes({OddTrackRecord(1, 7)}, {OddTrackRecord(2, 0)}, OddPitlaneRecord(),
                                        2);
    // Without this check the test would prove nothing if both images came out the same.
    ASSERT_NE(version0, version2);
    // The version number isn't kept: a version 2 file is written back as version 0 with the same
    // records.
    EXPECT_EQ(Written(Read(version2)), version0);
}

// Each row damages a valid file in one or more ways and names the error that must win. Rows with
// several faults fix the order of the checks: the id, then the version, then the records with
// their reserved words, then the length field, and last the size of the stream. An exception of
// another type, such as a failed allocation for a forged count, isn't caught and fails the test.
TEST(GPLCamFile, MalformedFilesFailWithTheirOwnError)
{
    enum Kind { Format, ReadError };
    struct Case
    {
        const char* what;
        // Builds the bytes only when the row is run, so each row works on its own copy.
        std::function<Bytes()> make;
        Kind kind;
        const char* message; // for format errors
    };
    // 184 bytes, on which the offsets in the table rest: id at 0, version at 4, length at 8, TV1
    // count at 12, TV1 record at 16, TV2 count at 72, TV2 record at 76, pit-lane record at 132.
    // The length field holds 60 + 112 = 172.
    const Bytes valid = CamFileBytes({Track(1)}, {Track(2)}, PitlaneWords{});
    // Both the outer and the inner lambda capture by value, since the inner one is stored in the
    // table and runs after this call has returned.
    auto edited = [valid](size_t offset, uint32_t value) {
        return [valid, offset, value] {
            Bytes bytes = valid;
            SetU32(bytes, offset, value);
            return bytes;
        };
    };
    // The size must not exceed that of the valid file, because it is used directly as an iterator
    // offset.
    auto cut = [valid](size_t size) {
        return [valid, size] { return Bytes(valid.begin(), valid.begin() + size); };
    };
    // The reserved words are words 9 to 12 of the record. A zero in other means no second word, so
    // reserved0 can only be chosen through the first parameter.
    auto withPitlane = [](size_t reserved, uint32_t value, size_t other = 0) {
        return [=] {
            PitlaneWords words{};
            words[9 + reserved] = value;
            if (other)
                words[9 + other] = value;
            return CamFileBytes({Track(1)}, {}, words);
        };
    };

    // A format row carries its message, a read-error row a null pointer. The row with a TV1 count
    // of 3 needs 16 + 3 * 56 = 184 bytes, just what the file holds, so the three records can be
    // taken and it is the TV2 count after them that is missing.
    const Case cases[] = {
        {"id spelled in reading order",
         [valid] {
             Bytes b = valid;
             b[0] = 0x54;
             b[1] = 0x43;
             b[2] = 0x41;
             b[3] = 0x4D;
             return b;
         },
         Format, "GPL cam file id not TCAM"},
        {"other id", edited(0, 0), Format, "GPL cam file id not TCAM"},
        {"id wrong and version wrong",
         [valid] {
             Bytes b = valid;
             SetU32(b, 0, 1);
             SetU32(b, 4, 1);
             return b;
         },
         Format, "GPL cam file id not TCAM"},
        {"id wrong in a file cut after its header",
         [valid] {
             // Only the 12 header bytes remain, so the id has to be judged before the counts are
             // read; otherwise this would be a read error. The version row cut the same way asks
             // the same of the version check.
             Bytes b(valid.begin(), valid.begin() + 12);
             SetU32(b, 0, 1);
             return b;
         },
         Format, "GPL cam file id not TCAM"},
        {"version 1", edited(4, 1), Format, "GPL cam file unsupported version"},
        {"version 3", edited(4, 3), Format, "GPL cam file unsupported version"},
        {"version 0x00000100", edited(4, 0x100), Format, "GPL cam file unsupported version"},
        {"version wrong in a file cut after its header",
         [valid] {
             Bytes b(valid.begin(), valid.begin() + 12);
             SetU32(b, 4, 1);
             return b;
         },
         Format, "GPL cam file unsupported version"},
        {"one byte appended",
         [valid] {
             Bytes b = valid;
             b.push_back(0);
             return b;
         },
         Format, "GPL cam file length mismatch"},
        {"length field one more", edited(8, 60 + 112 + 1), Format, "GPL cam length mismatch"},
        {"length field one less", edited(8, 60 + 112 - 1), Format, "GPL cam length mismatch"},
        {"length field one more and one byte appended",
         [valid] {
             // 173 is right for the 185 bytes now present, yet the row expects a length error. The
             // field is held against what the counts call for (172), not against the size of the
             // stream, and it is tested before that size.
             Bytes b = valid;
             SetU32(b, 8, 173);
             b.push_back(0);
             return b;
         },
         Format, "GPL cam length mismatch"},
        {"length field 0xFFFFFFFF", edited(8, 0xFFFFFFFFu), Format, "GPL cam length mismatch"},
        {"reserved0", withPitlane(0, 1), Format, "GPL Pitlane Camera reserved0 not zero"},
        {"reserved1", withPitlane(1, 1), Format, "GPL Pitlane Camera reserved1 not zero"},
        {"reserved2", withPitlane(2, 0x3F800000u), Format, "GPL Pitlane Camera reserved2 not zero"},
        {"reserved3", withPitlane(3, 0x80000000u), Format, "GPL Pitlane Camera reserved3 not zero"},
        {"reserved1 and reserved2", withPitlane(1, 1, 2), Format, "GPL Pitlane Camera reserved1 not zero"},
        {"reserved word before the length tests",
         [] {
             // Three faults at once: reserved3 is set, the length field is 0 and a byte is
             // appended. The reserved word is reported because it is checked as part of reading
             // the record.
             PitlaneWords words{};
             words[12] = 1;
             Bytes b = CamFileBytes({}, {}, words);
             SetU32(b, 8, 0);
             b.push_back(0);
             return b;
         },
         Format, "GPL Pitlane Camera reserved3 not zero"},
        {"empty stream", [] { return Bytes{}; }, ReadError, nullptr},
        {"cut inside the header", cut(11), ReadError, nullptr},
        {"cut after the header", cut(12), ReadError, nullptr},
        {"cut inside the TV1 count", cut(14), ReadError, nullptr},
        {"cut inside a TV1 record", cut(16 + 55), ReadError, nullptr},
        {"cut inside the TV2 count", cut(16 + 56 + 3), ReadError, nullptr},
        {"cut inside a TV2 record", cut(16 + 56 + 4 + 20), ReadError, nullptr},
        {"cut inside the pit-lane record", cut(valid.size() - 1), ReadError, nullptr},
        {"cut before the pit-lane record", cut(valid.size() - 52), ReadError, nullptr},
        {"TV1 count two more than the records", edited(12, 3), ReadError, nullptr},
        {"forged TV1 count 0xFFFFFFFF",
         [] {
             // 0xFFFFFFFF records of 56 bytes don't fit in 32 bits: the product wraps to
             // 0xFFFFFFC8. The count 0x7FFFFFFF in the next row wraps to the same value. Size
             // arithmetic on a count has to be done in 64 bits, and a count that the stream can't
             // satisfy must end in a read error.
             Bytes b = EmptyFile;
             SetU32(b, 12, 0xFFFFFFFFu);
             return b;
         },
         ReadError, nullptr},
        {"forged TV1 count 0x7FFFFFFF",
         [] {
             Bytes b = EmptyFile;
             SetU32(b, 12, 0x7FFFFFFFu);
             return b;
         },
         ReadError, nullptr},
        {"forged TV2 count 0xFFFFFFFF",
         [] {
             Bytes b = EmptyFile;
             SetU32(b, 16, 0xFFFFFFFFu);
             return b;
         },
         ReadError, nullptr},
        {"forged TV2 count after a TV1 camera", edited(16 + 56, 0xFFFFFFF0u), ReadError, nullptr},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The stream is given a name so that the handlers can check that the error carries it.
        auto stream = MakeStream(c.make(), "track.cam");
        try {
            GPLCamFile file(stream);
            // Records the failure without leaving the test, so the remaining rows still run.
            ADD_FAILURE() << "no exception";
        } catch (const XFileFormat& e) {
            EXPECT_EQ(c.kind, Format) << e.GetText();
            EXPECT_EQ(e.GetName(), "track.cam");
            // Read-error rows have no message. If one of them wrongly ends up here, the kind check
            // has already reported it and the null pointer must not be compared.
            if (c.message) {
                EXPECT_EQ(e.GetMessage(), c.message);
            }
        } catch (const XFileRead& e) {
            EXPECT_EQ(c.kind, ReadError) << e.GetText();
            EXPECT_EQ(e.GetName(), "track.cam");
        }
    }
}

namespace {

// A stream that claims more bytes than it can give, as an archive member whose range
// runs past the archive's end does: GetSize() says claimed, reading beyond the bytes
// it really holds fails.
class OverclaimingStream : public MemoryStream
{
public:
    OverclaimingStream(Bytes bytes, uint64_t claimed)
        : MemoryStream(std::move(bytes), "track.cam")
        , m_claimed(claimed)
    {
    }
    uint64_t GetSize() override { return m_claimed; }
    // Must agree with GetSize: at the end of the bytes really held the stream still denies being
    // at its end, and only the attempt to read on shows that nothing is there.
    bool IsEOF() override { return Tell() == m_claimed; }

private:
    uint64_t m_claimed;
};

// What reading gives: the format message, "read error", or "" when the file reads.
std::string Outcome(const CountedPtr<BinaryStream>& stream)
{
    // Only the two file errors are turned into text; other exceptions escape to the test. The name
    // is checked here so that the rows need to state only the outcome.
    try {
        GPLCamFile file(stream);
    } catch (const XFileFormat& e) {
        EXPECT_EQ(e.GetName(), "track.cam");
        return e.GetMessage();
    } catch (const XFileRead& e) {
        EXPECT_EQ(e.GetName(), "track.cam");
        return "read error";
    }
    return "";
}

} // namespace

// The reader takes exactly the bytes that the counts call for, so a stream that claims
// more than it holds fails as reading it record by record does: with the format error
// when the records are all there, with the read error only when a record is missing.
TEST(GPLCamFile, AStreamClaimingMoreThanItHoldsFailsAsRecordByRecordReadingDoes)
{
    std::vector<TrackWords> many;
    for (int i = 0; i < 2000; ++i) // 112 KB of records: more than any block read ahead
        many.push_back(Track(float(i)));
    const Bytes small = CamFileBytes({Track(1)}, {Track(2)}, PitlaneWords{});
    const Bytes large = CamFileBytes(many, many, PitlaneWords{});
    // Takes the bytes by value, so the shared images stay unedited for the other rows.
    auto withLength = [](Bytes bytes, uint32_t length) {
        SetU32(bytes, 8, length);
        return bytes;
    };
    auto withTV1Count = [](Bytes bytes, uint32_t count) {
        SetU32(bytes, 12, count);
        return bytes;
    };
    // Nothing follows the 12 header bytes, although the row claims 1000, so the id error must come
    // before an attempt to read a count.
    Bytes wrongId(small.begin(), small.begin() + 12);
    SetU32(wrongId, 0, 1);

    struct Case
    {
        const char* what;
        Bytes bytes;
        uint64_t claimed;
        std::string outcome;
    };
    // The claimed size is never enough to accept a file. In the length-field row the field holds
    // 272, which matches the claimed 284 bytes less the header, and is still refused because the
    // counts call for 172. In the row with one TV1 record too few, two records end at byte 128,
    // well inside the claimed 284, so only the read itself can find that the bytes stop at 72.
    const Case cases[] = {
        {"a whole file, 100 bytes claimed beyond it", small, small.size() + 100,
         "GPL cam file length mismatch"},
        {"a whole file, 64 KiB claimed beyond it", small, small.size() + 65536,
         "GPL cam file length mismatch"},
        {"4000 cameras, 100 bytes claimed beyond them", large, large.size() + 100,
         "GPL cam file length mismatch"},
        {"a whole file whose length field counts the claimed bytes",
         withLength(small, uint32_t(small.size() + 88)), small.size() + 100, "GPL cam length mismatch"},
        {"a wrong id, only the header there", wrongId, 1000, "GPL cam file id not TCAM"},
        {"a TV1 count one more than the records there",
         withTV1Count(Bytes(small.begin(), small.begin() + 16 + 56), 2), small.size() + 100, "read error"},
        {"a forged TV1 count", withTV1Count(small, 0xFFFFFFF0u), 1u << 30, "read error"},
        {"the pit-lane record cut short", Bytes(small.begin(), small.end() - 1), small.size() + 100,
         "read error"},
        {"a whole file, claimed exactly", small, small.size(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Outcome(std::make_shared<OverclaimingStream>(c.bytes, c.claimed)), c.outcome);
    }
}

// The same from a real archive: its camera member's range runs 1000 bytes past the
// archive's end, and the camera file in the bytes that exist is whole.
TEST(GPLCamFile, AnArchiveMemberRunningPastTheArchiveEndGivesTheFormatError)
{
    const Bytes cams = CamFileBytes({Track(1), Track(2)}, {Track(3)}, PitlaneWords{});
    Bytes archive;
    TestSupport::PutU16(archive, 1);
    TestSupport::PutU8(archive, 5);
    TestSupport::PutU8(archive, 0);
    // Both size fields state 1240 bytes, while the camera file written below has 240 (72 + 3 *
    // 56).
    PutU32(archive, uint32_t(cams.size() + 1000));
    PutU32(archive, uint32_t(cams.size() + 1000));
    // The name field is 13 bytes wide and zero-filled, so the 8 characters copied into it are
    // followed by zeros. A longer member name than the field would run past the buffer.
    Bytes name(13, 0);
    const std::string member = "oval.cam";
    std::copy(member.begin(), member.end(), name.begin());
    TestSupport::PutBytes(archive, name);
    // The data starts after the 2-byte count and one 27-byte entry (1 + 1 + 4 + 4 + 13 + 4), at
    // offset 29. This has to be changed along with the entry's fields.
    PutU32(archive, 2 + 27);
    TestSupport::PutBytes(archive, cams);

    TempDir dir;
    const std::string path = dir / "oval.dat";
    TestSupport::WriteFile(path, archive);
    ICR2DatFile dat(path, false);
    try {
        GPLCamFile file(dat.OpenSubFile(member));
        FAIL() << "no exception";
    } catch (const XFileFormat& e) {
        // The error names the member inside the archive, not the archive's path.
        EXPECT_EQ(e.GetText(), "A possible error was found in file oval.cam\nGPL cam file length mismatch\n");
    }
}

TEST(GPLCamFile, InsertPutsTheNewCameraAtItsIndexAndWritingGroupsThem)
{
    GPLCamFile file = Read(CamFileBytes({Track(1), Track(2)}, {}, PitlaneWords{}));
    file.InsertCamera(Camera::TV2, 0);

    const auto inserted = std::dynamic_pointer_cast<GPLTrackCamera>(file.GetCamera(0));
    ASSERT_TRUE(inserted);
    EXPECT_EQ(inserted->GetRecord(), TrackWords{});
    EXPECT_TRUE(inserted->IsFree());
    // Gives the zero record a longitude of its own, so it can be followed through the write.
    // Writing through this handle changes the file's camera, as the layout below shows.
    inserted->SetTrackPosition(3, 0, 0, 0);

    const std::vector<std::pair<Camera::Type, float>> inMemory = {
        {Camera::TV2, 3.0f}, {Camera::TV1, 1.0f}, {Camera::TV1, 2.0f}, {Camera::Pitlane, -1.0f}};
    EXPECT_EQ(Layout(file), inMemory);

    // Grouping happens only on writing, so the list order doesn't survive a round trip: the TV2
    // camera goes from index 0 to index 2.
    const GPLCamFile again = Read(Written(file));
    const std::vector<std::pair<Camera::Type, float>> grouped = {
        {Camera::TV1, 1.0f}, {Camera::TV1, 2.0f}, {Camera::TV2, 3.0f}, {Camera::Pitlane, -1.0f}};
    EXPECT_EQ(Layout(again), grouped);
}

TEST(GPLCamFile, InsertAtTheLastIndexLandsBeforeThePitlaneCamera)
{
    GPLCamFile file = Read(CamFileBytes({Track(1)}, {Track(2)}, PitlaneWords{}));
    // The last index is the pit-lane camera's own, here 2. The new camera takes it and the pit
    // lane moves to 3. Inserting behind it isn't possible, since an index equal to the count is
    // refused, and so the pit-lane camera stays last.
    file.InsertCamera(Camera::TV1, file.GetCameraCount() - 1);
    const std::vector<std::pair<Camera::Type, float>> expected = {
        {Camera::TV1, 1.0f}, {Camera::TV2, 2.0f}, {Camera::TV1, 0.0f}, {Camera::Pitlane, -1.0f}};
    EXPECT_EQ(Layout(file), expected);
}

TEST(GPLCamFile, RefusedInsertsAndDeletesLeaveTheListUnchanged)
{
    GPLCamFile file = Read(CamFileBytes({Track(1)}, {Track(2)}, PitlaneWords{}));
    const auto before = Layout(file);
    const uint32_t count = file.GetCameraCount();

    struct Case
    {
        std::function<void()> action;
        const char* expression;
    };
    // The row with both a wrong type and a wrong index shows that InsertCamera tests the type
    // first. DeleteCamera has to test the index first, since its type check looks up the element
    // at that index.
    const Case cases[] = {
        {[&] { file.InsertCamera(Camera::TV1, count); }, "index < Cameras.size()"},
        {[&] { file.InsertCamera(Camera::TV2, 0xFFFFFFFFu); }, "index < Cameras.size()"},
        {[&] { file.InsertCamera(Camera::Pitlane, 0); }, "type == Camera::TV1 || type == Camera::TV2"},
        {[&] { file.InsertCamera(Camera::Type(3), 0); }, "type == Camera::TV1 || type == Camera::TV2"},
        {[&] { file.InsertCamera(Camera::Pitlane, count); }, "type == Camera::TV1 || type == Camera::TV2"},
        {[&] { file.DeleteCamera(count - 1); }, "Cameras[index]->GetType() != Camera::Pitlane"},
        {[&] { file.DeleteCamera(count); }, "index < Cameras.size()"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AssertionOf(c.action), c.expression);
        EXPECT_EQ(Layout(file), before);
    }
}

TEST(GPLCamFile, DeletingEveryTrackCameraLeavesTheEmptyFile)
{
    GPLCamFile file = Read(CamFileBytes({Track(1), Track(2)}, {Track(3)}, PitlaneWords{}));
    file.DeleteCamera(1);
    const std::vector<std::pair<Camera::Type, float>> afterOne = {
        {Camera::TV1, 1.0f}, {Camera::TV2, 3.0f}, {Camera::Pitlane, -1.0f}};
    EXPECT_EQ(Layout(file), afterOne);
    // Stops at one camera because the pit lane is last and DeleteCamera refuses it; the track
    // cameras ahead of it move down to index 0 one by one.
    while (file.GetCameraCount() > 1)
        file.DeleteCamera(0);
    EXPECT_EQ(Written(file), EmptyFile);
}

namespace {

// The file that the list calls for, put together from the cameras as they stand:
// each group in list order, whatever order the groups stand in.
Bytes GroupedBytes(const CamFile& file)
{
    // Indexed by camera type, which needs TV1 and TV2 to have the values 0 and 1.
    std::vector<TrackWords> groups[2];
    PitlaneWords pitlane{};
    for (uint32_t i = 0; i < file.GetCameraCount(); ++i) {
        const auto camera = file.GetCamera(i);
        // A camera that isn't a track camera is taken to be the pit lane without a further check,
        // so a third camera class would need a branch here.
        if (const auto track = std::dynamic_pointer_cast<const GPLTrackCamera>(camera))
            groups[camera->GetType()].push_back(track->GetRecord());
        else
            pitlane = std::dynamic_pointer_cast<const GPLPitlaneCamera>(camera)->GetRecord();
    }
    return CamFileBytes(groups[0], groups[1], pitlane);
}

} // namespace

// The writer takes the groups' counts, and whether each group is a run of the list,
// from what the edits kept, not from the cameras: every kind of edit, into and out of
// the groups' order, is followed by a write compared with the file the list calls for.
// Every camera's place in its group, counted through the list, beside the file's own
// answer; "" when all agree.
std::string PlacesAgainstCounting(const CamFile& file)
{
    // Two passes are needed because a place includes the size of its group, which isn't known
    // until the whole list is counted. For a list of TV2, TV1, TV1 and pit lane, the camera at
    // index 2 must be reported as index 1 of 2.
    int counts[3] = {0, 0, 0};
    for (uint32_t i = 0; i < file.GetCameraCount(); ++i)
        ++counts[file.GetCamera(i)->GetType()];
    int seen[3] = {0, 0, 0};
    for (uint32_t i = 0; i < file.GetCameraCount(); ++i) {
        const auto camera = file.GetCamera(i);
        const int type = camera->GetType();
        const CamFile::GroupPlace place = file.PlaceInGroup(*camera);
        if (place.index != seen[type] || place.size != counts[type])
            return "camera " + std::to_string(i) + ": " + std::to_string(place.index) + " of "
                 + std::to_string(place.size) + ", counted " + std::to_string(seen[type]) + " of "
                 + std::to_string(counts[type]);
        ++seen[type];
    }
    return "";
}

TEST(GPLCamFile, WritingAfterEveryKindOfEditFollowsTheList)
{
    struct Edit
    {
        const char* what;
        bool insert;
        Camera::Type type; // for an insert
        uint32_t index;
    };
    // The indexes apply to the list as the rows before have left it, so adding, removing or moving
    // a row changes what the later ones act on.
    const Edit edits[] = {
        {"TV2 at the front", true, Camera::TV2, 0},
        {"TV1 right after it", true, Camera::TV1, 1},
        {"the front TV2 again", false, Camera::TV1, 0},
        {"TV1 between the groups", true, Camera::TV1, 3},
        {"TV1 before the pit lane", true, Camera::TV1, 6},
        {"TV2 between two TV1", true, Camera::TV2, 1},
        {"the TV1 before the pit lane", false, Camera::TV1, 7},
        {"the TV2 between two TV1", false, Camera::TV1, 1},
        {"the first TV2", false, Camera::TV1, 4},
        {"the last TV2", false, Camera::TV1, 4},
        {"TV2 at the front of no TV2", true, Camera::TV2, 0},
        {"TV2 at the end of no TV2", true, Camera::TV2, 5},
        {"the front TV2 once more", false, Camera::TV1, 0},
        {"a TV1 at the front", false, Camera::TV1, 0},
        {"TV2 between TV1 and TV2", true, Camera::TV2, 3},
        {"the last TV1", false, Camera::TV1, 2},
    };
    GPLCamFile file = Read(
        CamFileBytes({Track(1), Track(2), Track(3)}, {Track(4), Track(5)}, OddPitlaneRecord()));
    // Each inserted camera gets the next longitude. The starting cameras use 1 to 5, so two track
    // cameras never share one and a swapped pair shows up in the bytes.
    float next = 100;
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.what);
        if (edit.insert) {
            file.InsertCamera(edit.type, edit.index);
            file.GetCamera(edit.index)->SetTrackPosition(next++, 0, 0, 0);
        } else {
            // The handle is taken before the deletion so that the camera still exists to be asked
            // about afterwards. A camera that has left the list has the index -1.
            const auto gone = file.GetCamera(edit.index);
            file.DeleteCamera(edit.index);
            EXPECT_EQ(file.PlaceInGroup(*gone).index, -1);
        }
        EXPECT_EQ(Written(file), GroupedBytes(file));
        EXPECT_EQ(PlacesAgainstCounting(file), "");
    }

    // A long walk of edits at every place, each followed by a write.
    uint32_t seed = 12345;
    // A fixed seed makes a failing step come back on the next run. The low 8 bits are dropped
    // because the lowest bit of such a generator simply alternates, which would turn random(2)
    // into a fixed pattern. The argument must not be zero.
    auto random = [&](uint32_t below) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % below;
    };
    for (int step = 0; step < 400; ++step) {
        const uint32_t count = file.GetCameraCount();
        // With only the pit lane left, random(count - 1) would divide by zero, so that case has to
        // go to the insert. The same bound keeps the pit-lane index from being chosen for
        // deletion.
        if (count > 1 && random(2) == 0) {
            file.DeleteCamera(random(count - 1));
        } else {
            const uint32_t index = random(count);
            file.InsertCamera(random(2) == 0 ? Camera::TV1 : Camera::TV2, index);
            file.GetCamera(index)->SetTrackPosition(next++, 0, 0, 0);
        }
        // ASSERT ends the walk at the first wrong step, since each later list is built on that
        // one.
        ASSERT_EQ(Written(file), GroupedBytes(file)) << "step " << step;
        ASSERT_EQ(PlacesAgainstCounting(file), "") << "step " << step;
    }
}

// The cameras read from a file share one count (that of the memory they were made
// in), so a handle's use count says nothing of the file; the file lets go of the
// camera, and the handle keeps it alive after the file too.
TEST(GPLCamFile, AHandleOutlivesDeleteCameraAndTheFile)
{
    // Held by a pointer so that the file can be destroyed in the middle of the test while the
    // handles remain.
    auto file = std::make_unique<GPLCamFile>(Read(CamFileBytes({Track(1)}, {Track(2)}, PitlaneWords{})));
    CountedPtr<Camera> kept = file->GetCamera(0);
    file->DeleteCamera(0);
    for (uint32_t i = 0; i < file->GetCameraCount(); ++i)
        EXPECT_NE(file->GetCamera(i), kept);
    EXPECT_EQ(kept->GetLongitude(), 1.0f);
    // The deleted camera can still be changed, and the layout check below shows that this no
    // longer reaches the file.
    kept->SetTrackPosition(9, 9, 9, 9);
    EXPECT_EQ(kept->GetLatitude(), 9.0f);
    EXPECT_EQ(Layout(*file),
              (std::vector<std::pair<Camera::Type, float>>{{Camera::TV2, 2.0f}, {Camera::Pitlane, -1.0f}}));

    CountedPtr<const Camera> other = file->GetCamera(0);
    file.reset();
    EXPECT_EQ(kept->GetType(), Camera::TV1);
    EXPECT_EQ(kept->GetLatitude(), 9.0f);
    EXPECT_EQ(other->GetType(), Camera::TV2);
    EXPECT_EQ(other->GetLongitude(), 2.0f);
}

TEST(GPLCamFile, GetCameraSharesTheFilesCamera)
{
    GPLCamFile file;
    file.InsertCamera(Camera::TV1, 0);
    file.GetCamera(0)->SetFixed(1, 2, 3, 4, 5, 6);
    file.GetCamera(1)->SetXYZ(7, 8, 9);
    const GPLCamFile again = Read(Written(file));
    EXPECT_EQ(again.GetCamera(0)->GetRoll(), 3.0f);
    EXPECT_EQ(again.GetCamera(1)->GetZ(), 9.0f);
    // The file holds two cameras, so index 2 is the first one refused.
    EXPECT_EQ(AssertionOf([&] { again.GetCamera(2); }), "index < Cameras.size()");
}

TEST(GPLCamFile, WriteFailuresComeFromTheStream)
{
    GPLCamFile file = Read(CamFileBytes({Track(1)}, {Track(2)}, PitlaneWords{}));
    // The complete file takes 184 bytes, so each limit is too small. They fall before the first
    // byte, inside the header, inside the TV1 count, inside the TV1 record and one byte before the
    // end.
    for (uint64_t limit : {0u, 11u, 15u, 70u, 183u}) {
        auto stream = MakeStream();
        stream->writeLimit = limit;
        EXPECT_THROW(file.Write(stream), XFileWrite) << limit;
    }
}

TEST(GPLCamFile, RealFileOnDisk)
{
    TempDir dir;
    const std::string path = dir / "monza.cam";
    const Bytes bytes = CamFileBytes({OddTrackRecord(1, 7)}, {OddTrackRecord(2, 0)}, OddPitlaneRecord());
    TestSupport::WriteFile(path, bytes);

    const GPLCamFile file(BinaryFile::OpenRead(path));
    EXPECT_EQ(file.GetCameraCount(), 3u);

    const std::string copy = dir / "copy.cam";
    // The stream is a temporary, so the test keeps no handle to the copy when it is read back in
    // the next statement.
    file.Write(BinaryFile::CreateAlways(copy));
    EXPECT_EQ(TestSupport::ReadFile(copy), bytes);

    // One byte too few is a read error, while one byte too many, tried further down, is a format
    // error. Both messages give the path as it was passed to OpenRead.
    TestSupport::WriteFile(path, Bytes(bytes.begin(), bytes.end() - 1));
    try {
        GPLCamFile cut(BinaryFile::OpenRead(path));
        FAIL() << "no exception";
    } catch (const XFileRead& e) {
        EXPECT_EQ(e.GetText(), "Couldn't read from " + path + "\n");
    }

    Bytes longer = bytes;
    longer.push_back(0);
    TestSupport::WriteFile(path, longer);
    try {
        GPLCamFile extra(BinaryFile::OpenRead(path));
        FAIL() << "no exception";
    } catch (const XFileFormat& e) {
        EXPECT_EQ(e.GetText(),
                  "A possible error was found in file " + path + "\nGPL cam file length mismatch\n");
    }
}
