// A reader of native-information files for the tests: the layout checked while it is read,
// and the recording put back together from the file and the media data.
#pragma once
#include "Mp4HvkNWr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace hvkntest {

using Bytes = std::vector<uint8_t>;

// Reads n bytes (at most 8) from offset o, lowest byte first, by shifting them in from the last
// one down: hex 18 00 00 00 gives 24. o + n must not pass the end of b.
inline uint64_t Le(const Bytes& b, size_t o, int n)
{
    uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = v << 8 | b[o + size_t(i)];
    return v;
}

inline Bytes ReadAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary | std::ios::ate);
    Bytes b(size_t(f.tellg()));
    f.seekg(0);
    f.read(reinterpret_cast<char*>(b.data()), std::streamsize(b.size()));
    return b;
}

// What a reader of the file sees.
struct Parsed {
    uint64_t footSize = 0, srcLength = 0, mp4Length = 0, mdatOffset = 0;
    uint32_t srcValue = 0, block = 0;
    Bytes own;
    std::vector<uint32_t> entries;
    std::vector<CHvNTInd::Rec> index;
};

// Works backwards from the end, as the table and the index vary in length: the last 68 bytes are
// fixed and hold both counts and the foot size, which leads to the foot's start. The checks are
// EXPECTs because ASSERT cannot stand in a function that returns a value, so reading goes on after
// a mismatch.
inline Parsed Parse(const Bytes& f)
{
    Parsed p;
    EXPECT_EQ(0, std::memcmp(f.data(), "HVKN_HeB", 8));
    EXPECT_EQ(24u, Le(f, 8, 4));
    EXPECT_EQ(0, std::memcmp(f.data() + 16, "HVKN_HeE", 8));
    const size_t ft = f.size() - 68;
    EXPECT_EQ(0, std::memcmp(f.data() + ft + 60, "HVKN_FoE", 8));
    p.srcValue = uint32_t(Le(f, ft, 4));
    p.srcLength = Le(f, ft + 4, 8);
    p.mp4Length = Le(f, ft + 12, 8);
    p.mdatOffset = Le(f, ft + 20, 8);
    const uint32_t n = uint32_t(Le(f, ft + 28, 4)), m = uint32_t(Le(f, ft + 36, 4));
    EXPECT_EQ(4u, Le(f, ft + 32, 4));
    EXPECT_EQ(24u, Le(f, ft + 40, 4));
    p.block = uint32_t(Le(f, ft + 44, 4));
    EXPECT_EQ(1u, Le(f, ft + 48, 4));
    p.footSize = Le(f, ft + 52, 8);
    const size_t fb = f.size() - size_t(p.footSize);
    EXPECT_EQ(0, std::memcmp(f.data() + fb, "HVKN_FoB", 8));
    EXPECT_EQ(p.footSize, Le(f, fb + 8, 8));
    p.own.assign(f.begin() + 24, f.begin() + ptrdiff_t(fb));
    for (uint32_t i = 0; i < n; ++i)
        p.entries.push_back(uint32_t(Le(f, fb + 16 + 4 * i, 4)));
    for (uint32_t k = 0; k < m; ++k) {
        // The records follow the entries directly: 16 bytes of mark and size, 4 per entry, then 24
        // per record.
        const size_t o = fb + 16 + 4 * n + 24 * k;
        p.index.push_back({Le(f, o, 8), Le(f, o + 8, 8), Le(f, o + 16, 8)});
    }
    return p;
}

// The recording put back together from the two files; sums before every entry kept for the
// index check.
inline Bytes Rebuild(const Parsed& p, const Bytes& media, std::vector<CHvNTInd::Rec>* sums = nullptr)
{
    Bytes out;
    CHvNTInd::Rec c;
    for (uint32_t e : p.entries) {
        if (sums)
            sums->push_back(c);
        // The top byte is the kind, the low 24 bits the length: 0x0100000E is 14 bytes of own
        // data.
        const uint32_t n = e & 0xFFFFFF;
        switch (e >> 24) {
        case 0x01:
            out.insert(out.end(), p.own.begin() + ptrdiff_t(c.own), p.own.begin() + ptrdiff_t(c.own + n));
            c.own += n, c.out += n;
            break;
        case 0x00:
            out.insert(out.end(), media.begin() + ptrdiff_t(c.media), media.begin() + ptrdiff_t(c.media + n));
            c.media += n, c.out += n;
            break;
        // Skipped bytes move the media position but add nothing to the recording, so c.out stays.
        case 0x40: c.media += n; break;
        default: ADD_FAILURE() << "entry " << std::hex << e;
        }
    }
    // The closing totals make one element more than there are entries. With 512 entries in blocks
    // of 256, index record 2 is compared with sums[512], which exists through this push.
    if (sums)
        sums->push_back(c);
    return out;
}

} // namespace hvkntest
