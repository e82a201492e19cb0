#pragma once

#include "model/C3dModel.h"

#include <bit>
#include <cstdint>

// The rule of the formats that mean their numbers exactly: two points are one where their
// coordinates are the same floats, bit for bit, 0 and -0 alike.

// The bits of a coordinate, with -0 as 0: the two are one number in every file.
inline std::uint32_t ExactBits(float v)
{
    return std::bit_cast<std::uint32_t>(v + 0.0f);
}

inline std::uint64_t ExactHash(const C3dPoint& p)
{
    std::uint64_t h =
        (static_cast<std::uint64_t>(ExactBits(p.x)) << 32 | ExactBits(p.y)) * 0x9E3779B97F4A7C15ull;
    h ^= (h >> 29) ^ ExactBits(p.z);
    h *= 0xBF58476D1CE4E5B9ull;
    return h ^ (h >> 31);
}

inline bool ExactlySame(const C3dPoint& a, const C3dPoint& b)
{
    return ExactBits(a.x) == ExactBits(b.x) && ExactBits(a.y) == ExactBits(b.y) &&
           ExactBits(a.z) == ExactBits(b.z);
}
