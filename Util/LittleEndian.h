#pragma once

// Little-endian words as the game's files store them, whatever the host's byte order.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Kelto::Util {

// On a little-endian host the bytes are the words as they stand, and a record is
// copied whole; elsewhere each word is put together byte by byte.
#if defined(__BYTE_ORDER__) && defined(__ORDER_LITTLE_ENDIAN__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr bool HostIsLittleEndian = true;
#else
constexpr bool HostIsLittleEndian = false;
#endif

inline uint32_t LoadU32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline void StoreU32(uint8_t* p, uint32_t value)
{
    if constexpr (HostIsLittleEndian) {
        std::memcpy(p, &value, 4);
        return;
    }
    for (int b = 0; b < 4; ++b)
        p[b] = uint8_t(value >> (8 * b));
}

// A record of N words from its 4 × N bytes, and back.
template <size_t N>
void DecodeWords(const uint8_t* bytes, std::array<uint32_t, N>& words)
{
    if constexpr (HostIsLittleEndian) {
        std::memcpy(words.data(), bytes, 4 * N);
        return;
    }
    for (size_t i = 0; i < N; ++i)
        words[i] = LoadU32(bytes + 4 * i);
}

template <size_t N>
void EncodeWords(const std::array<uint32_t, N>& words, uint8_t* bytes)
{
    if constexpr (HostIsLittleEndian) {
        std::memcpy(bytes, words.data(), 4 * N);
        return;
    }
    for (size_t i = 0; i < N; ++i)
        StoreU32(bytes + 4 * i, words[i]);
}

} // namespace Kelto::Util
