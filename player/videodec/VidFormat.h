// A video stream's picture format: the bitmap header and what follows it in the stream's
// description (a colour table, or the codec's set-up data such as an avcC record or H.264
// parameter sets). Decoded formats carry no tail.
#pragma once
#include "BitmapInfo.h"
#include "VidFrame.h"

#include <cstdint>
#include <string>
#include <vector>

class CMessError;

// The picture a decoder is asked to give out: bottom-up BGR24 (a bitmap's rows), YUY2, or I420
// (the decoder's own planar 4:2:0: the Y plane, then U, then V, rows without padding; even
// sides only), which the H.264 encoder takes as it is.
enum class VidPicture { Rgb24, Yuy2, I420 };

struct CVidFormat {
    hvk::platform::BITMAPINFOHEADER hdr {};
    std::vector<uint8_t> tail;

    // Bytes of the header and its colour table as the bitmap record counts them (40 + 4 per
    // used colour), in 64 bits so that no field value can wrap it.
    uint64_t BitmapInfoSize() const { return 40 + 4 * uint64_t(hdr.biClrUsed); }
    // Parses a stored description (header and tail); false when shorter than 40 bytes.
    static bool FromBytes(const uint8_t* p, size_t len, CVidFormat& out);
    // A decoded picture header: 1 plane, the bit count and compression given, image size
    // from the row size rounded to 4 bytes times |height|.
    // I420 (12 bits) counts its three planes without row padding.
    static CVidFormat Picture(int32_t width, int32_t height, uint16_t bitCount, uint32_t compression);
    static CVidFormat Picture(int32_t width, int32_t height, VidPicture picture);
};

// Largest description a stream may carry.
constexpr uint64_t kMaxVidFormatSize = 0x100000;
// Largest picture side we decode; also the decoders' pixel limit.
constexpr int32_t kMaxVidSide = 16384;

// Checks a format read from a recording before anything is sized from it: description at
// most 1 MiB (code 87), header size at least 40, colour count within the description, sides
// 1..16384 and a known bit count (code 13). Records the failure with the site code.
bool CheckVidFormat(const CVidFormat& f, CMessError* err, const char* site);
