// Copying a range of one file into another (BinaryFile::CopyTo over
// Platform::CopyRange): the bytes, the positions, and which file a failure names.

#include "Util/BinaryFile.h"
#include "Util/Exception.h"

#include "support/FaultInjection.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace Kelto::Util;
using namespace TestSupport;

namespace {

// The term i >> 8 breaks the 256-byte period of i * 7: byte 0 is 0, while byte 256 is 1793 cut to
// 8 bits, which is 1. Data misplaced by one such block therefore shows up.
Bytes Pattern(size_t size)
{
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(i * 7 + (i >> 8));
    return bytes;
}

} // namespace

TEST(FileCopy, CopiesTheRangeToTheTargetsPositionAndLeavesTheSourcePositionAlone)
{
    struct Case
    {
        size_t sourceSize;
        uint64_t offset;
        uint64_t size;
    };
    // Nothing, a few bytes inside, and more than the copy buffer (1 MiB) at an odd offset.
    const Case cases[] = {{100, 10, 0}, {100, 10, 50}, {100, 0, 100}, {3u << 20, 12345, (2u << 20) + 77}};
    // The last case copies 2097229 bytes, so the buffer is filled more than once and the last
    // round is partial.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        TempDir dir;
        const Bytes source = Pattern(c.sourceSize);
        WriteFile(dir / "source", source);
        WriteFile(dir / "target", Bytes{1, 2, 3, 4});

        const auto from = BinaryFile::OpenRead(dir / "source");
        // A position that is neither 0 nor one of the offsets, so that a copy that moved or
        // rewound the source would be noticed.
        from->Seek(5);
        auto to = BinaryFile::OpenReadWrite(dir / "target");
        to->Seek(2);
        from->CopyTo(c.offset, c.size, *to);

        EXPECT_EQ(from->Tell(), 5u);
        EXPECT_EQ(to->Tell(), 2 + c.size);
        // Destroys the target's BinaryFile before the file is read back by its path.
        to.reset();
        Bytes expected{1, 2, 3, 4};
        // The copy overwrites from byte 2 and must not truncate: size 0 keeps all four old bytes,
        // size 50 gives 52 bytes that begin with 1, 2.
        expected.resize(std::max<size_t>(4, 2 + c.size));
        std::copy(source.begin() + long(c.offset), source.begin() + long(c.offset + c.size),
                  expected.begin() + 2);
        EXPECT_EQ(ReadFile(dir / "target"), expected);
    }
}

TEST(FileCopy, ASourceThatEndsEarlyIsAReadErrorOfTheSource)
{
    TempDir dir;
    WriteFile(dir / "source", Pattern(100));
    const auto from = BinaryFile::OpenRead(dir / "source");
    const auto to = BinaryFile::CreateNew(dir / "target");
    // With 41 bytes asked of a 100-byte source, offset 60 runs one byte past the end, 100 starts
    // right at it and 1000 lies beyond it.
    for (const uint64_t offset : {uint64_t(60), uint64_t(100), uint64_t(1000)}) {
        SCOPED_TRACE(offset);
        try {
            from->CopyTo(offset, 41, *to);
            FAIL() << "no error";
        } catch (const XFileRead& error) {
            EXPECT_EQ(error.GetName(), dir / "source");
        }
    }
}

TEST(FileCopy, ARefusedWriteIsAWriteErrorOfTheTarget)
{
    TempDir dir;
    WriteFile(dir / "source", Pattern(5000));
    const auto from = BinaryFile::OpenRead(dir / "source");

    {
        const auto to = BinaryFile::CreateNew(dir / "injected");
        FailNthCall fail(1, DiskFullError);
        // The inner handler checks the name and rethrows, because EXPECT_THROW has to see the
        // exception itself to confirm its type.
        EXPECT_THROW(
            try { from->CopyTo(0, 5000, *to); } catch (const XFileWrite& error) {
                EXPECT_EQ(error.GetName(), dir / "injected");
                throw;
            },
            XFileWrite);
        // Shows that the error came from the injected fault and not from some other failure.
        EXPECT_TRUE(fail.Fired());
    }
    {
        // The real failure of a full disk: the kernel refuses the bytes past the limit.
        VISTREL_SKIP_WITHOUT_FILE_SIZE_LIMIT();
        const auto to = BinaryFile::CreateNew(dir / "limited");
        // Set after the target exists and lifted at the end of the block; 1000 of the 5000 bytes
        // lie below it.
        FileSizeLimit limit(1000);
        ASSERT_TRUE(limit.IsValid());
        EXPECT_THROW(
            try { from->CopyTo(0, 5000, *to); } catch (const XFileWrite& error) {
                EXPECT_EQ(error.GetName(), dir / "limited");
                throw;
            },
            XFileWrite);
    }
}
