#pragma once

#include <cstdint>

// Spreads a 64-bit key's bits over all 64 (a well-known finaliser), so that open-addressing
// tables indexed by its low bits stay even for keys that differ in a few high bits.
inline std::uint64_t Mix(std::uint64_t h)
{
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    return h ^ (h >> 33);
}
