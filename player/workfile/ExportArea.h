// The position set of an export: per exported interval its data start and end positions, the
// key position playback of the video starts from, and its times in seconds.
#pragma once
#include <cstdint>
#include <memory>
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

// The spans whose picture a video export shows black: start and length in seconds, their data
// positions and, where the producer has it, the start as a file time (0: none). The owned
// object and the value belong to the video exports.
struct structExpEmpty {
    struct Owned {
        virtual ~Owned() = default;
    };
    std::vector<double> start, length;
    std::vector<uint64_t> posBgn, posEnd;
    std::vector<int64_t> aux1, aux2;
    std::vector<uint64_t> startFileTime;
    std::unique_ptr<Owned> owned;
    int32_t value = 0;

    void Alloc(int n)
    {
        const size_t c = n > 0 ? size_t(n) : 0;
        start.assign(c, 0.0), length.assign(c, 0.0);
        posBgn.assign(c, 0), posEnd.assign(c, 0), aux1.assign(c, 0), aux2.assign(c, 0);
        startFileTime.assign(c, 0);
    }
    void Clear()
    {
        Alloc(0);
        owned.reset();
        value = 0;
    }
    int Count() const { return int(start.size()); }
};

} // namespace ExportArea
