// Little-endian fields of stored records (format blocks, wave formats, rectangles), read at a
// byte offset of a buffer the caller knows to be long enough.
#pragma once
#include <cstddef>
#include <cstdint>

inline uint16_t LeU16(const uint8_t* p, size_t o)
{
    return uint16_t(p[o] | p[o + 1] << 8);
}
inline uint32_t LeU32(const uint8_t* p, size_t o)
{
    return uint32_t(p[o]) | uint32_t(p[o + 1]) << 8 | uint32_t(p[o + 2]) << 16 | uint32_t(p[o + 3]) << 24;
}
inline int32_t LeI32(const uint8_t* p, size_t o)
{
    return int32_t(LeU32(p, o));
}
inline int64_t LeI64(const uint8_t* p, size_t o)
{
    return int64_t(uint64_t(LeU32(p, o)) | uint64_t(LeU32(p, o + 4)) << 32);
}
