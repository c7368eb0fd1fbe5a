// One exported video frame as the media export's demultiplexer lists it, per stream in decode
// order: where its bytes lie in the stream's frame-data file and when it is shown. The frame
// reader, the pre-read planner and the native-information writer read these lists.
#pragma once
#include <cstdint>
#include <vector>

namespace Exp {

struct _SrcCadrInf {
    static constexpr int32_t kNoTime = -1; // only needed for decoding (0xFFFFFFFF unsigned)

    int32_t time = kNoTime; // output time in milliseconds
    int64_t pos = 0;        // of the frame data in the stream's frame-data file
    uint32_t size = 0;
    uint16_t headLen = 0; // a passed-through key frame: bytes of the leading sequence header
    uint8_t key = 0;
    uint8_t skip = 0; // not to be shown
};

using SrcCadrList = std::vector<_SrcCadrInf>;

} // namespace Exp
