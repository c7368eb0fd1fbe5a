// The sample's video stream: numbered pictures (the frame number drawn large in each one)
// encoded as H.264 through libavcodec.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct SampleFrame {
    std::vector<uint8_t> bytes; // Annex B, parameter sets in every key frame
    bool key = false;
};

// libx264 when present, else any H.264 encoder libavcodec has; encoder names the one used.
// Empty when no H.264 encoder could be opened.
std::vector<SampleFrame> EncodeNumberedFrames(int width, int height, int fps, int count, std::string* encoder);
