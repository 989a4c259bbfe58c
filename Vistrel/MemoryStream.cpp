/*
 * Keeps a growing byte vector with one position shared by reading and writing, so bytes just
 * written are read back only after a Seek to before them.
 */
#include "Vistrel/MemoryStream.h"

#include "Util/Exception.h"

#include <cstring>

MemoryStream::MemoryStream(std::string name, std::vector<uint8_t> bytes)
    : m_name(std::move(name))
    , m_bytes(std::move(bytes))
{
}

void MemoryStream::Read(uint32_t size, void* buffer)
{
    // The first test keeps the subtraction from wrapping. With 10 bytes and position 8, a size of
    // 3 exceeds the 2 left and throws before anything is copied.
    if (m_position > m_bytes.size() || size > m_bytes.size() - m_position)
        throw Kelto::Util::XFileRead(m_name);
    if (size)
        std::memcpy(buffer, m_bytes.data() + m_position, size);
    m_position += size;
}

void MemoryStream::Write(uint32_t size, const void* buffer)
{
    if (m_position + size > m_bytes.size())
        m_bytes.resize(m_position + size);
    if (size)
        std::memcpy(m_bytes.data() + m_position, buffer, size);
    m_position += size;
}

uint64_t MemoryStream::Tell()
{
    return m_position;
}

void MemoryStream::Seek(uint64_t position)
{
    if (position > m_bytes.size())
        throw Kelto::Util::XFileSeek(m_name);
    m_position = position;
}

uint64_t MemoryStream::GetSize()
{
    return m_bytes.size();
}

bool MemoryStream::IsEOF()
{
    return m_position >= m_bytes.size();
}

std::string MemoryStream::GetName() const
{
    return m_name;
}
