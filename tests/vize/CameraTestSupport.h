#pragma once

// Shared by the camera tests: an in-memory stream and builders for camera records
// and whole camera files in their little-endian layout.

#include "Util/BinaryStream.h"
#include "Util/CountedPtr.h"
#include "Util/Exception.h"

#include "support/TestSupport.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace CameraTestSupport {

using TestSupport::Bytes;

// A BinaryStream over a byte vector. Like a file it may be positioned beyond its
// end; reading there fails. Writes fail with XFileWrite once writeLimit bytes would
// be exceeded, to imitate a full disk.
class MemoryStream : public Kelto::Util::BinaryStream
{
public:
    explicit MemoryStream(Bytes bytes = {}, std::string name = "memory.cam")
        : m_bytes(std::move(bytes))
        , m_name(std::move(name))
    {
    }

    void Read(uint32_t size, void* buffer) override
    {
        if (m_position > m_bytes.size() || m_bytes.size() - m_position < size)
            throw Kelto::Util::XFileRead(m_name);
        std::memcpy(buffer, m_bytes.data() + m_position, size);
        m_position += size;
    }

    void Write(uint32_t size, const void* buffer) override
    {
        if (m_position + size > writeLimit)
            throw Kelto::Util::XFileWrite(m_name);
        if (m_bytes.size() < m_position + size)
            m_bytes.resize(m_position + size);
        std::memcpy(m_bytes.data() + m_position, buffer, size);
        m_position += size;
    }

    uint64_t Tell() override { return m_position; }
    void Seek(uint64_t position) override { m_position = position; }
    uint64_t GetSize() override { return m_bytes.size(); }
    bool IsEOF() override { return m_position == m_bytes.size(); }
    std::string GetName() const override { return m_name; }

    const Bytes& GetBytes() const { return m_bytes; }

    uint64_t writeLimit = std::numeric_limits<uint64_t>::max();

private:
    Bytes m_bytes;
    std::string m_name;
    uint64_t m_position = 0;
};

inline std::shared_ptr<MemoryStream> MakeStream(Bytes bytes = {}, std::string name = "memory.cam")
{
    return std::make_shared<MemoryStream>(std::move(bytes), std::move(name));
}

inline uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

inline float BitsFloat(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

using TrackWords = std::array<uint32_t, 14>;
using PitlaneWords = std::array<uint32_t, 13>;

template <size_t N>
Bytes RecordBytes(const std::array<uint32_t, N>& words)
{
    Bytes bytes;
    for (uint32_t word : words)
        TestSupport::PutU32(bytes, word);
    return bytes;
}

// A whole camera file from its parts; the length field is computed unless given.
inline Bytes CamFileBytes(const std::vector<TrackWords>& tv1, const std::vector<TrackWords>& tv2,
                          const PitlaneWords& pitlane, uint32_t version = 0)
{
    Bytes bytes;
    TestSupport::PutU32(bytes, 0x5443414D);
    TestSupport::PutU32(bytes, version);
    TestSupport::PutU32(bytes, uint32_t(60 + 56 * (tv1.size() + tv2.size())));
    TestSupport::PutU32(bytes, uint32_t(tv1.size()));
    for (const auto& record : tv1)
        TestSupport::PutBytes(bytes, RecordBytes(record));
    TestSupport::PutU32(bytes, uint32_t(tv2.size()));
    for (const auto& record : tv2)
        TestSupport::PutBytes(bytes, RecordBytes(record));
    TestSupport::PutBytes(bytes, RecordBytes(pitlane));
    return bytes;
}

inline void SetU32(Bytes& bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.at(offset + i) = uint8_t(value >> (8 * i));
}

// Track records full of values that a float round trip would change: NaNs with
// payloads, both zeros, a denormal, infinities, and all kinds of mode words.
inline TrackWords OddTrackRecord(uint32_t seed, uint32_t modeWord)
{
    return {0x7FC00001u + seed, 0x80000000u,        0x00000001u + seed, 0xFF800000u,        modeWord,
            0x7F800000u,        0xFFFFFFFFu - seed, 0x3DCCCCCDu,        0x44BB8000u + seed, 0xBF800000u,
            0x7FA00000u,        0x3FAE3C5Bu,        0x00000000u,        0xBE000000u};
}

inline PitlaneWords OddPitlaneRecord()
{
    return {0x7FC12345u,
            0x80000000u,
            0x00400000u,
            0x42C80000u,
            0xFF800001u,
            0x3F000000u,
            0x3FAE3C5Bu,
            0x7F7FFFFFu,
            0xC2F6E979u,
            0,
            0,
            0,
            0};
}

} // namespace CameraTestSupport
