// Data streams the export tests build byte by byte.
#pragma once
#include <cstdint>
#include <vector>

namespace exptest {

// One 16-bit sample, little-endian.
inline void Put16(std::vector<uint8_t>& d, int v)
{
    d.push_back(uint8_t(v)), d.push_back(uint8_t(uint16_t(v) >> 8));
}

// An in-band record with the given tag and a length field of lenBytes bytes holding len,
// followed by 64 zero bytes, between two runs of `samples` samples.
inline std::vector<uint8_t> InBandRecord(uint64_t len, const char* tag, int lenBytes, int samples)
{
    std::vector<uint8_t> d;
    for (int i = 0; i < samples; ++i)
        Put16(d, i);
    d.insert(d.end(), tag, tag + 8);
    for (int k = 0; k < lenBytes; ++k)
        d.push_back(uint8_t(len >> (8 * k)));
    d.resize(d.size() + 64, 0);
    for (int i = 0; i < samples; ++i)
        Put16(d, i);
    return d;
}

} // namespace exptest
