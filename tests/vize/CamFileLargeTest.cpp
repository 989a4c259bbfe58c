// Camera files of thousands of cameras, larger than the reader's read-ahead block:
// read from a file and from an archive member they give every camera, write back byte
// for byte, and a file cut short anywhere is still the stream's read error.

#include "Vize/GPLCamFile.h"
#include "Vize/ICR2DatFile.h"

#include "Util/BinaryFile.h"
#include "Util/Exception.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace Kelto;
using namespace TestSupport;

namespace {

// TV1 cameras with longitudes 0, 1, 2, ... and TV2 cameras after them, then the pit lane.
Bytes CamFile(unsigned tv1, unsigned tv2)
{
    Bytes bytes;
    PutU32(bytes, 0x5443414D);
    PutU32(bytes, 0);
    PutU32(bytes, 60 + 56 * (tv1 + tv2));
    unsigned index = 0;
    for (const unsigned count : {tv1, tv2}) {
        PutU32(bytes, count);
        for (unsigned i = 0; i < count; ++i, ++index) {
            PutF32(bytes, float(index));
            for (int word = 1; word < 14; ++word)
                PutU32(bytes, index * 14 + unsigned(word)); // every word different
        }
    }
    for (int word = 0; word < 9; ++word)
        PutF32(bytes, float(word));
    for (int word = 0; word < 4; ++word)
        PutU32(bytes, 0);
    return bytes;
}

// The camera file as the one member of an archive, behind a few bytes of another member.
Bytes Archive(const Bytes& camFile)
{
    Bytes bytes;
    PutU16(bytes, 2);
    const uint32_t data = 2 + 2 * 27;
    const std::pair<const char*, uint32_t> members[] = {{"other.trk", 5},
                                                        {"track.cam", uint32_t(camFile.size())}};
    uint32_t offset = data;
    for (const auto& [name, size] : members) {
        PutU8(bytes, 5);
        PutU8(bytes, 0);
        PutU32(bytes, size);
        PutU32(bytes, size);
        char field[13] = {};
        std::memcpy(field, name, std::strlen(name));
        PutBytes(bytes, Bytes(field, field + 13));
        PutU32(bytes, offset);
        offset += size;
    }
    PutBytes(bytes, Bytes(5, 0xEE));
    PutBytes(bytes, camFile);
    return bytes;
}

} // namespace

TEST(CamFileLarge, ReadsEveryCameraFromAFileAndAnArchiveMemberAndWritesTheSameBytes)
{
    TempDir dir;
    const Bytes bytes = CamFile(2000, 1500); // about 196 KB: several read-ahead blocks
    WriteFile(dir / "track.cam", bytes);
    WriteFile(dir / "track.dat", Archive(bytes));
    Vize::ICR2DatFile archive(dir / "track.dat", false);

    const Util::CountedPtr<Util::BinaryStream> streams[] = {Util::BinaryFile::OpenRead(dir / "track.cam"),
                                                            archive.OpenSubFile("track.cam")};
    for (const auto& stream : streams) {
        SCOPED_TRACE(stream->GetName());
        Vize::GPLCamFile file(stream);
        ASSERT_EQ(file.GetCameraCount(), 3501u);
        for (const uint32_t i : {0u, 1u, 1999u, 2000u, 3499u})
            EXPECT_EQ(file.GetCamera(i)->GetLongitude(), float(i));
        EXPECT_EQ(file.GetCamera(2000)->GetType(), Vize::Camera::TV2);
        EXPECT_EQ(file.GetCamera(3500)->GetType(), Vize::Camera::Pitlane);

        const std::string copy = dir / "copy.cam";
        std::remove(copy.c_str());
        file.Write(Util::BinaryFile::CreateNew(copy));
        EXPECT_EQ(ReadFile(copy), bytes);
    }
}

TEST(CamFileLarge, AFileCutShortAnywhereIsTheStreamsReadError)
{
    TempDir dir;
    const Bytes bytes = CamFile(2000, 1500);
    // Inside the first block, at and around the block boundary (64 KiB), inside the
    // TV2 count, and the last byte.
    const size_t track = 12 + 4;
    for (const size_t length : {size_t(100), size_t(65535), size_t(65536), size_t(65537),
                                track + 56 * 2000 + 2, bytes.size() - 1}) {
        SCOPED_TRACE(length);
        WriteFile(dir / "cut.cam", Bytes(bytes.begin(), bytes.begin() + long(length)));
        try {
            Vize::GPLCamFile file(Util::BinaryFile::OpenRead(dir / "cut.cam"));
            ADD_FAILURE() << "no error";
        } catch (const Util::XFileRead& error) {
            EXPECT_EQ(error.GetName(), dir / "cut.cam");
        }
    }
}
