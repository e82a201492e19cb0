/*
 * Builds and splits 16-bit, 32-bit and float values one byte at a time, lowest byte first, so
 * neither the machine's byte order nor the alignment of p matters. The float pair passes the bit
 * pattern through the 32-bit integer pair.
 */
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

// Numbers of binary model files in a stated byte order, whatever the machine's own.

inline std::uint16_t LoadU16LE(const unsigned char* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t LoadU32LE(const unsigned char* p)
{
    // Widened before the shift: as an int, p[3] << 24 turns negative from 0x80 up.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline float LoadF32LE(const unsigned char* p)
{
    return std::bit_cast<float>(LoadU32LE(p));
}

inline void StoreU16LE(unsigned char* p, std::uint16_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

inline void StoreU32LE(unsigned char* p, std::uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

inline void StoreF32LE(unsigned char* p, float v)
{
    StoreU32LE(p, std::bit_cast<std::uint32_t>(v));
}
