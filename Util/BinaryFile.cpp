/*
 * Wraps an operating-system file handle as a stream whose failures surface as exceptions instead
 * of return values. The four factory functions fix the access, sharing and disposition and hand
 * the constructor the rest, which resolves the path and opens the file. From then on each
 * operation passes the handle in State to the Platform layer and turns a false result into the
 * exception for that kind of failure, carrying the resolved path. Reads, writes, seeks and
 * truncation all share the handle's single position.
 */
#include "Util/BinaryFile.h"

#include "Util/Exception.h"
#include "Util/Platform.h"

namespace Kelto::Util {

BinaryStream::~BinaryStream() = default;

uint64_t BinaryStream::BytesAvailable()
{
    // The comparison comes before the subtraction because the values are unsigned: with size 10
    // and position 12 the difference would wrap to a huge count instead of giving 0.
    const uint64_t size = GetSize();
    const uint64_t position = Tell();
    return size > position ? size - position : 0;
}

struct BinaryFile::State
{
    Platform::Handle handle = Platform::InvalidHandle;
    std::string name;
};

CountedPtr<BinaryFile> BinaryFile::OpenRead(const std::string& path)
{
    return std::make_shared<BinaryFile>(path, Access::Read, Sharing::Read, Disposition::OpenExisting);
}

CountedPtr<BinaryFile> BinaryFile::OpenReadWrite(const std::string& path)
{
    return std::make_shared<BinaryFile>(path, Access::ReadWrite, Sharing::None, Disposition::OpenExisting);
}

CountedPtr<BinaryFile> BinaryFile::CreateNew(const std::string& path)
{
    return std::make_shared<BinaryFile>(path, Access::ReadWrite, Sharing::None, Disposition::CreateNew);
}

CountedPtr<BinaryFile> BinaryFile::CreateAlways(const std::string& path)
{
    return std::make_shared<BinaryFile>(path, Access::ReadWrite, Sharing::None, Disposition::CreateAlways);
}

BinaryFile::BinaryFile(const std::string& path, Access access, Sharing sharing, Disposition disposition)
    : m_state(std::make_unique<State>())
{
    size_t lastComponent = 0;
    // Without a full path there is no resolved name to report, so the exception carries the path
    // as the caller gave it and an empty reason.
    if (!Platform::FullPath(path, m_state->name, lastComponent))
        throw XFileOpen(path, "");

    Platform::OpenMode mode = Platform::OpenMode::OpenExisting;
    if (disposition == Disposition::CreateNew)
        mode = Platform::OpenMode::CreateNew;
    else if (disposition == Disposition::CreateAlways)
        mode = Platform::OpenMode::CreateAlways;

    int error = 0;
    m_state->handle = Platform::Open(m_state->name, access == Access::ReadWrite, sharing == Sharing::None,
                                     mode, error);
    if (m_state->handle == Platform::InvalidHandle)
        throw XFileOpen(m_state->name, Platform::ErrorText(error));
}

BinaryFile::~BinaryFile()
{
    // The handle is valid here: a constructor that throws never leads to this destructor.
    Platform::Close(m_state->handle);
}

void BinaryFile::Read(uint32_t size, void* buffer)
{
    if (!Platform::ReadAll(m_state->handle, buffer, size))
        throw XFileRead(m_state->name);
}

void BinaryFile::Write(uint32_t size, const void* buffer)
{
    if (!Platform::WriteAll(m_state->handle, buffer, size))
        throw XFileWrite(m_state->name);
}

uint64_t BinaryFile::Tell()
{
    uint64_t position = 0;
    if (!Platform::Tell(m_state->handle, position))
        throw XFileSeek(m_state->name);
    return position;
}

void BinaryFile::Seek(uint64_t position)
{
    if (!Platform::Seek(m_state->handle, position))
        throw XFileSeek(m_state->name);
}

uint64_t BinaryFile::GetSize()
{
    uint64_t size = 0;
    if (!Platform::GetSize(m_state->handle, size))
        throw XFileSeek(m_state->name);
    return size;
}

bool BinaryFile::IsEOF()
{
    // True only exactly at the end; a position beyond it gives false, while BytesAvailable() gives
    // 0 there.
    const uint64_t size = GetSize();
    return size == Tell();
}

std::string BinaryFile::GetName() const
{
    return m_state->name;
}

void BinaryFile::CopyTo(uint64_t offset, uint64_t size, BinaryFile& target)
{
    CopyTo(offset, size, target.m_state->handle, target.m_state->name);
}

void BinaryFile::CopyTo(uint64_t offset, uint64_t size, Platform::Handle target,
                        const std::string& targetName)
{
    // Reading and writing fail on different files, so the result decides whether this file or the
    // target is named.
    switch (Platform::CopyRange(m_state->handle, offset, target, size)) {
    case Platform::CopyResult::Done:
        return;
    case Platform::CopyResult::ReadFailed:
        throw XFileRead(m_state->name);
    case Platform::CopyResult::WriteFailed:
        throw XFileWrite(targetName);
    }
}

void BinaryFile::Truncate()
{
    // Tell() runs first, so a position that cannot be read throws XFileSeek and leaves the file's
    // length alone.
    if (!Platform::Truncate(m_state->handle, Tell()))
        throw XFileWrite(m_state->name);
}

} // namespace Kelto::Util
