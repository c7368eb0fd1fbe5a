// Media types in the DirectShow form that the media library's texts and converters use:
// major type, subtype and format type as GUIDs, and the format block in its stored
// little-endian layout. Ours are made from the player's own media type (CMediaType), which
// the FFmpeg side fills from a stream's parameters.
#pragma once
#include "BitmapInfo.h"
#include "ClsidText.h"
#include "MediaType.h"

#include <cstdint>
#include <vector>

struct AM_MEDIA_TYPE {
    VidGuid majortype;
    VidGuid subtype;
    bool bFixedSizeSamples = false;
    bool bTemporalCompression = false;
    uint32_t lSampleSize = 0;
    VidGuid formattype;
    std::vector<uint8_t> format; // the format block; its size is cbFormat
    bool operator==(const AM_MEDIA_TYPE&) const = default;
};

// GUIDs of the kinds, subtypes and format types our media types use.
namespace MediaGuids {
extern const VidGuid MT_Video, MT_Audio;
extern const VidGuid MST_RGB24, MST_RGB32, MST_RGB555, MST_RGB565, MST_YUY2, MST_PCM;
extern const VidGuid F_VideoInfo, F_VideoInfo2, F_MPEGVideo, F_MPEG2_VIDEO, F_WaveFormatEx, F_AnalogVideo;
} // namespace MediaGuids

// The DirectShow form of one of our media types.
AM_MEDIA_TYPE AmMediaTypeFrom(const CMediaType& mt);

// Offset of the bitmap header in the format block, or -1: at 48 for a VideoInfo block of
// 88..1128 bytes, at 72 for VideoInfo2 (112..1152) and MPEG-2 video (136..1176) blocks.
int FindBitmapHeader(const AM_MEDIA_TYPE* mt);

// A fixed-size copy of a video media type that also carries a normalised summary: the first
// 48 bytes of the video information head and the bitmap header, whatever the block's form.
struct CDSMediaType {
    static constexpr size_t kMaxFormat = 1176;
    VidGuid majortype, subtype, formattype;
    bool bFixedSizeSamples = false;
    bool bTemporalCompression = false;
    uint32_t lSampleSize = 0;
    uint32_t cbFormat = 0;
    uint8_t format[kMaxFormat] = {};
    uint8_t videoHead[48] = {};
    hvk::platform::BITMAPINFOHEADER bmiHeader {};

    // Takes the type when its block holds a bitmap header; otherwise the record is cleared
    // and false returned.
    bool Set(const AM_MEDIA_TYPE& mt);
};
