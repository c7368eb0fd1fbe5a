// The video encoders this machine's FFmpeg offers (libavcodec's encoder list), in its own
// order: what the report of installed video compressors lists.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace hvk::platform {

struct VideoEncoderInfo {
    std::string name;     // "libx264"
    std::string longName; // "libx264 H.264 / AVC / MPEG-4 AVC / MPEG-4 part 10"
    uint32_t handler = 0; // the four-character code an AVI file gives the format (0: none)
    std::string caps;     // capability names: "delay threads hardware ..."
    std::string pixFmts;  // input pixel formats, blank-separated
};

// The video encoder at index (0, 1, ...); false past the last one.
bool VideoEncoderAt(int index, VideoEncoderInfo* info);
// Makes a query context of the encoder at index, as opening it to ask would; false when it
// cannot be made.
bool VideoEncoderCanQuery(int index);

} // namespace hvk::platform
