/*
 * Maps a window of a shared archive stream onto a stream of its own that starts at 0. Read and
 * Write check the request against the window, go through Seek to place the archive, transfer, and
 * then advance the position. Exceptions of the expected type are rethrown with the member's name.
 */
#include "Vize/UncompressedSubFile.h"

#include "Util/Exception.h"

#include <algorithm>

namespace Kelto::Vize {

using Util::XFileRead;
using Util::XFileSeek;
using Util::XFileWrite;

UncompressedSubFile::UncompressedSubFile(Util::CountedPtr<Util::BinaryStream> archive, std::string name,
                                         uint64_t base, uint64_t size)
    : m_archive(std::move(archive))
    , m_name(std::move(name))
    , m_size(size)
    , m_base(base)
{
}

UncompressedSubFile::~UncompressedSubFile() = default;

// The bounds are compared on 64-bit values: position <= size always holds, so
// size - position cannot wrap, and neither can base + position (both from 32-bit fields).

void UncompressedSubFile::Read(uint32_t size, void* buffer)
{
    // A request that ends exactly at the member's end passes: with size 50 and position 40, 10
    // bytes are accepted and 11 refused.
    if (size > m_size - m_position)
        throw XFileRead(m_name);
    Seek(m_position);
    try {
        m_archive->Read(size, buffer);
    } catch (const XFileRead&) {
        throw XFileRead(m_name);
    }
    // Advanced only after the transfer succeeded, so a failed one can be repeated from the same
    // place.
    m_position += size;
}

void UncompressedSubFile::Write(uint32_t size, const void* buffer)
{
    if (size > m_size - m_position)
        throw XFileWrite(m_name);
    Seek(m_position);
    try {
        m_archive->Write(size, buffer);
    } catch (const XFileWrite&) {
        throw XFileWrite(m_name);
    }
    m_position += size;
}

uint64_t UncompressedSubFile::Tell()
{
    return m_position;
}

void UncompressedSubFile::Seek(uint64_t position)
{
    // The end itself is a valid position; a zero-byte transfer there seeks to it.
    if (position > m_size)
        throw XFileSeek(m_name);
    try {
        m_archive->Seek(m_base + position);
    } catch (const XFileSeek&) {
        throw XFileSeek(m_name);
    }
    m_position = position;
}

uint64_t UncompressedSubFile::GetSize()
{
    return m_size;
}

bool UncompressedSubFile::IsEOF()
{
    return m_position == m_size;
}

std::string UncompressedSubFile::GetName() const
{
    return m_name;
}

uint64_t UncompressedSubFile::BytesAvailable()
{
    uint64_t archiveSize = 0;
    try {
        archiveSize = m_archive->GetSize();
    } catch (const XFileSeek&) {
        throw XFileSeek(m_name);
    }
    // base and size come from 32-bit fields: their sum cannot wrap.
    const uint64_t end = std::min(m_base + m_size, archiveSize);
    const uint64_t here = m_base + m_position;
    // With base 100, size 50, position 10 and an archive of 120 bytes, end is 120 and 10 bytes
    // remain.
    return end > here ? end - here : 0;
}

} // namespace Kelto::Vize
