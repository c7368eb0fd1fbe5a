// The stored H.264 sequence header of an exported stream (a sequence parameter set followed
// directly by a picture parameter set, without start codes) and its comparison with a frame:
// a recorded frame may pass through unchanged only when its parameter sets equal the stored
// ones.
#pragma once
#include <cstdint>
#include <vector>

namespace Exp {

struct _SeqHead {
    std::vector<uint8_t> data;
    bool neverEqual = false; // every comparison answers false

    // True when the frame's first sequence parameter set (before any other unit) and a picture
    // parameter set after it equal the stored bytes.
    bool IsEqual(const uint8_t* frame, uint32_t length) const;
};

struct _SeqHeadList {
    std::vector<_SeqHead> heads;

    void Init(uint32_t count) { heads.assign(count, _SeqHead()); }
    uint32_t Count() const { return uint32_t(heads.size()); }
};

} // namespace Exp
