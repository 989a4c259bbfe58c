#pragma once

// Track files built from their byte layouts, for the track-folder tests.

#include "support/TestSupport.h"

#include <string>
#include <utility>
#include <vector>

namespace TrackFixtures {

using TestSupport::Bytes;

// A GPL camera file with tv1 all-zero TV1 cameras, no TV2 camera and an all-zero
// pit-lane camera: 72 bytes for tv1 = 0.
inline Bytes CamBytes(unsigned tv1 = 0)
{
    Bytes out = {0x4D, 0x41, 0x43, 0x54};
    TestSupport::PutU32(out, 0);                     // version
    TestSupport::PutU32(out, 4 + 56 * tv1 + 4 + 52); // bytes after the header
    TestSupport::PutU32(out, tv1);
    out.resize(out.size() + 56 * tv1, 0);
    TestSupport::PutU32(out, 0); // TV2 count
    out.resize(out.size() + 52, 0);
    return out;
}

inline Bytes Trk(uint32_t second = 3000)
{
    Bytes out = {0x4B, 0x41, 0x52, 0x54};
    TestSupport::PutU32(out, second);
    return out;
}

inline Bytes ThreeDo(bool good = true)
{
    return good ? Bytes{0x34, 0x4F, 0x44, 0x33, 0, 0, 0, 0} : Bytes{0x34, 0x4F, 0x44, 0x34};
}

inline Bytes Rpy(uint32_t second = 2)
{
    Bytes out = {0x59, 0x4C, 0x50, 0x52};
    TestSupport::PutU32(out, second);
    return out;
}

inline Bytes Lyt(uint32_t first = 6, uint32_t second = 809)
{
    Bytes out;
    TestSupport::PutU32(out, first);
    TestSupport::PutU32(out, second);
    return out;
}

// An ICR2 archive: signed 16-bit count, 27-byte records {5, 0, size, size,
// name[13], offset}, then the members' bytes back to back.
inline Bytes Dat(const std::vector<std::pair<std::string, Bytes>>& members)
{
    Bytes out;
    TestSupport::PutU16(out, static_cast<uint16_t>(members.size()));
    uint32_t offset = static_cast<uint32_t>(2 + 27 * members.size());
    for (const auto& [name, data] : members) {
        out.push_back(5);
        out.push_back(0);
        TestSupport::PutU32(out, static_cast<uint32_t>(data.size()));
        TestSupport::PutU32(out, static_cast<uint32_t>(data.size()));
        Bytes field(13, 0);
        for (size_t i = 0; i < name.size() && i < 12; ++i)
            field[i] = static_cast<uint8_t>(name[i]);
        TestSupport::PutBytes(out, field);
        TestSupport::PutU32(out, offset);
        offset += static_cast<uint32_t>(data.size());
    }
    for (const auto& member : members)
        TestSupport::PutBytes(out, member.second);
    return out;
}

} // namespace TrackFixtures
