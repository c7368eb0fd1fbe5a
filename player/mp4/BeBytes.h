// Big-endian (network order) fields of MP4 boxes. Every field is taken at its offset by
// bytes, never by casting structures.
#pragma once
#include <cstdint>

namespace MuBe {

inline uint32_t U32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
inline uint64_t U64(const uint8_t* p)
{
    return (uint64_t(U32(p)) << 32) | U32(p + 4);
}
inline uint32_t U24(const uint8_t* p)
{
    return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | uint32_t(p[2]);
}
inline void PutU32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
inline void PutU64(uint8_t* p, uint64_t v)
{
    PutU32(p, uint32_t(v >> 32));
    PutU32(p + 4, uint32_t(v));
}

} // namespace MuBe
