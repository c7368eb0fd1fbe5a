// The decoder of IMA ADPCM blocks as WAV files hold them, four bits a sample. A block starts
// with a header of four bytes for each channel (the first sample, 16 bits little-endian, and
// the step index, a 16-bit word of at most 88); then the channels take turns, four bytes
// (eight samples, the low nibble of a byte first) each. Every block stands alone.
//
// The samples equal libavcodec's decoder's bit for bit (its multiplying form of the step, not
// the reference's shifted sum), and a block is refused where libavcodec refuses it: shorter
// than its headers, or a step index above 88. Table-driven: the step index moves a byte at a
// time through one look-up, so that the decoder's time is the predictor's additions.
#pragma once
#include <cstddef>
#include <cstdint>

namespace hvk::platform {

class ImaAdpcm {
public:
    // The sample frames a block of len bytes gives (whole groups of eight after the
    // headers, plus the header's sample); 0 when it is shorter than its headers.
    static size_t BlockFrames(size_t len, unsigned channels);
    // Decodes the block into out (BlockFrames sample frames, interleaved); false, and out
    // untouched, when the block is refused.
    static bool DecodeBlock(const uint8_t* in, size_t len, unsigned channels, int16_t* out);
};

} // namespace hvk::platform
