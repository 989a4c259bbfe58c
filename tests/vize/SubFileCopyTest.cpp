// Copying an archive member into a file (UncompressedSubFile::CopyTo): from the archive
// file inside the kernel, or through a buffer from any other stream, with the member's
// bounds and the member's name in its read errors.

#include "Vize/UncompressedSubFile.h"

#include "Util/BinaryFile.h"
#include "Util/Exception.h"
#include "Util/Platform.h"

#include "support/FaultInjection.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

using namespace Kelto;
using namespace TestSupport;
using Kelto::Util::Platform::Handle;

namespace {

// A stream over bytes in memory: the archive as something other than a file.
class BytesStream : public Util::BinaryStream
{
public:
    explicit BytesStream(Bytes bytes) : m_bytes(std::move(bytes)) {}
    void Read(uint32_t size, void* buffer) override
    {
        // Seek keeps m_position at or below the size, so the subtraction cannot wrap. A refused
        // read leaves the position alone.
        if (size > m_bytes.size() - m_position)
            throw Util::XFileRead("memory");
        std::memcpy(buffer, m_bytes.data() + m_position, size);
        m_position += size;
    }
    void Write(uint32_t, const void*) override { throw Util::XFileWrite("memory"); }
    uint64_t Tell() override { return m_position; }
    void Seek(uint64_t position) override
    {
        // The position just past the last byte is allowed; IsEOF answers true there.
        if (position > m_bytes.size())
            throw Util::XFileSeek("memory");
        m_position = position;
    }
    uint64_t GetSize() override { return m_bytes.size(); }
    bool IsEOF() override { return m_position == m_bytes.size(); }
    std::string GetName() const override { return "memory"; }

private:
    Bytes m_bytes;
    uint64_t m_position = 0;
};

// The product repeats every 256 bytes; the shifted term adds one for each 512-byte block, so byte
// 0 is 0 and byte 512 is 1, and a copy displaced by one block shows.
Bytes Pattern(size_t size)
{
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(i * 13 + (i >> 9));
    return bytes;
}

// Owns the handle of a new output file until the end of its scope. A failed open throws nothing
// here: the handle has to be compared with InvalidHandle.
class Target
{
public:
    explicit Target(const std::string& path) : m_path(path)
    {
        int error = 0;
        m_handle = Util::Platform::Open(path, true, true, Util::Platform::OpenMode::CreateNew, error);
    }
    ~Target() { Util::Platform::Close(m_handle); }
    Handle handle() const { return m_handle; }

private:
    std::string m_path;
    Handle m_handle;
};

// The archive file, or the same bytes as a stream in memory.
Util::CountedPtr<Util::BinaryStream> Archive(const TempDir& dir, const Bytes& bytes, bool inMemory)
{
    if (inMemory)
        return std::make_shared<BytesStream>(bytes);
    WriteFile(dir / "archive.dat", bytes);
    return Util::BinaryFile::OpenRead(dir / "archive.dat");
}

} // namespace

TEST(SubFileCopy, CopiesTheMembersBytesInPartsFromItsPosition)
{
    for (const bool inMemory : {false, true}) {
        SCOPED_TRACE(inMemory ? "stream in memory" : "archive file");
        TempDir dir;
        const Bytes archiveBytes = Pattern((3u << 20) + 500);
        // A member of 2 MiB + 9 bytes at offset 300, copied from 100 on in two parts.
        Vize::UncompressedSubFile member(Archive(dir, archiveBytes, inMemory), "big.mip", 300, (2u << 20) + 9);
        // Member position 100 is archive offset 400. The archive goes on for more than 1 MiB after
        // the member, so a copy that ignored the member's end would find bytes there and make the
        // output too long.
        member.Seek(100);
        {
            // The inner scope closes the file before its contents are read back.
            Target target(dir / "out");
            ASSERT_NE(target.handle(), Util::Platform::InvalidHandle);
            member.CopyTo(1000, target.handle(), dir / "out");
            EXPECT_EQ(member.Tell(), 1100u);
            // Goes on from 1100 to the member's end; the bytes must land behind the first 1000 in
            // the file.
            member.CopyTo(member.GetSize() - 1100, target.handle(), dir / "out");
            EXPECT_TRUE(member.IsEOF());
        }
        EXPECT_EQ(ReadFile(dir / "out"), Bytes(archiveBytes.begin() + 400, archiveBytes.begin() + 300 + (2u << 20) + 9));
    }
}

TEST(SubFileCopy, ReadErrorsNameTheMemberAndKeepThePosition)
{
    for (const bool inMemory : {false, true}) {
        SCOPED_TRACE(inMemory ? "stream in memory" : "archive file");
        TempDir dir;
        const auto archive = Archive(dir, Pattern(1000), inMemory);
        Target target(dir / "out");
        struct Case
        {
            uint64_t base, size, copy;
        };
        // Past the member's end; a member whose bytes lie past the archive's end.
        for (const Case c : {Case{100, 50, 51}, Case{900, 300, 200}}) {
            // The first case asks for 51 bytes of a 50-byte member though the archive holds more;
            // in the second, only 100 of the 200 bytes asked for exist, since the archive ends at
            // 1000.
            Vize::UncompressedSubFile member(archive, "track.trk", c.base, c.size);
            member.Seek(0);
            try {
                member.CopyTo(c.copy, target.handle(), dir / "out");
                ADD_FAILURE() << "no error";
            } catch (const Util::XFileRead& error) {
                EXPECT_EQ(error.GetName(), "track.trk");
            }
            // Even where part of the bytes could be read, a failed copy leaves the position where
            // it was.
            EXPECT_EQ(member.Tell(), 0u);
        }
    }
}

TEST(SubFileCopy, ARefusedWriteNamesTheTarget)
{
    for (const bool inMemory : {false, true}) {
        SCOPED_TRACE(inMemory ? "stream in memory" : "archive file");
        TempDir dir;
        Vize::UncompressedSubFile member(Archive(dir, Pattern(5000), inMemory), "track.trk", 0, 5000);
        Target target(dir / "out");
        // Armed last, so that writing the archive file and opening the target cannot use up the
        // failure.
        FailNthCall fail(1, ENOSPC);
        try {
            member.CopyTo(5000, target.handle(), dir / "out");
            ADD_FAILURE() << "no error";
        } catch (const Util::XFileWrite& error) {
            EXPECT_EQ(error.GetName(), dir / "out");
        }
        // Shows that the error came from the injected failure and not from elsewhere.
        EXPECT_TRUE(fail.Fired());
        EXPECT_EQ(member.Tell(), 0u);
    }
}
