// The media type of a stage's input or output: kind of data, subtype, whether samples have a
// fixed size, and the format block in its stored little-endian layout (a video information
// header with the bitmap header at byte 48, or at 72 in the second form; a wave format).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

enum class MediaMajor { Unknown, Video, Audio };
enum class MediaSubtype { Unknown, RGB24, RGB32, RGB555, RGB565, YUY2, FourCC, PCM };
enum class MediaFormat { Unknown, VideoInfo, VideoInfo2, MpegVideo, Mpeg2Video, WaveFormatEx };

struct CMediaType {
    MediaMajor major = MediaMajor::Unknown;
    MediaSubtype subtype = MediaSubtype::Unknown;
    uint32_t fourcc = 0; // the code of a FourCC subtype
    bool bFixedSizeSamples = false;
    bool bTemporalCompression = false;
    uint32_t lSampleSize = 0;
    MediaFormat formatType = MediaFormat::Unknown;
    std::vector<uint8_t> format;
    bool operator==(const CMediaType&) const = default;
};

// Sizes of the stored video format blocks, and where their bitmap header lies.
constexpr size_t kVideoInfoSize = 88;
constexpr size_t kVideoInfo2Size = 112;
constexpr size_t kMpeg1VideoInfoSize = 104;
constexpr size_t kMpeg2VideoInfoSize = 136;
constexpr size_t kVideoInfoBmiOffset = 48;
constexpr size_t kVideoInfo2BmiOffset = 72;
