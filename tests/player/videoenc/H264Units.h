// Test helper: the NAL units of an Annex B byte stream, each without its start code.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct H264Unit {
    int type = 0;
    std::vector<uint8_t> bytes; // header byte first
};

inline std::vector<H264Unit> SplitH264Units(const std::vector<uint8_t>& s)
{
    std::vector<size_t> starts; // first byte after each start code
    for (size_t i = 0; i + 2 < s.size(); ++i)
        if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
            starts.push_back(i + 3);
            i += 2;
        }
    std::vector<H264Unit> units;
    for (size_t k = 0; k < starts.size(); ++k) {
        size_t end = k + 1 < starts.size() ? starts[k + 1] - 3 : s.size();
        while (end > starts[k] && s[end - 1] == 0) // a four-byte code's leading zero, trailing zeros
            --end;
        if (end <= starts[k])
            continue;
        H264Unit u;
        u.type = s[starts[k]] & 0x1F;
        u.bytes.assign(s.begin() + long(starts[k]), s.begin() + long(end));
        units.push_back(std::move(u));
    }
    return units;
}
