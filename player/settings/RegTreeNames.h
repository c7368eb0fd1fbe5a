// Name comparison and byte order helpers of the value tree's sources.
#pragma once
#include "STLHelper.h"

#include <cstdint>
#include <string_view>

// Mode 1 compares byte for byte; any other mode ignores the case of ASCII letters.
inline bool RegNamesMatch(std::string_view a, std::string_view b, uint32_t mode)
{
    return mode == 1 ? a == b : EqualsNoCase(a, b);
}

inline uint32_t RegLoadBe32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

inline void RegStoreBe32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
