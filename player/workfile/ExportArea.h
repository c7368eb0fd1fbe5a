// The position set of an export: per exported interval its data start and end positions, the
// key position playback of the video starts from, and its times in seconds.
#pragma once
#include <cstdint>
#include <vector>

namespace ExportArea {

struct structExpPos {
    std::vector<uint64_t> dataBgn, dataEnd, keyPos;
    std::vector<double> secBgn, secEnd, secEff; // secEff: the effective (absolute) start

    // n zeroed intervals; n <= 0 leaves the set empty.
    void Alloc(int n)
    {
        const size_t c = n > 0 ? size_t(n) : 0;
        dataBgn.assign(c, 0), dataEnd.assign(c, 0), keyPos.assign(c, 0);
        secBgn.assign(c, 0.0), secEnd.assign(c, 0.0), secEff.assign(c, 0.0);
    }
    int Count() const { return int(dataBgn.size()); }
};

} // namespace ExportArea
