// A packed picture handed to swscale as its source. The scaler reads whole words and runs past
// the end of the last row it reads, so FFmpeg asks for AV_INPUT_BUFFER_PADDING_SIZE readable
// bytes behind every input; pictures come from callers that know nothing of that, so each is
// copied in front of zeroed padding before it is scaled.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct AVFrame;
struct SwsContext;

class CScalerSource {
public:
    // Scales a picture of height rows of stride bytes (the bottom row first when bottomUp) into
    // the frame's planes; returns what sws_scale returns (the rows written).
    int Scale(SwsContext* sws, const uint8_t* picture, int stride, int height, bool bottomUp, AVFrame* out);
    // The picture's bytes with the padding behind them, valid until the next call.
    const uint8_t* Padded(const uint8_t* picture, size_t size);

private:
    std::vector<uint8_t> m_buf;
};
