// Pixel formats of uncompressed pictures and small functions on bitmap infos (a
// BITMAPINFOHEADER with its colour table or masks, kept as its stored little-endian bytes).
#pragma once
#include "BitmapInfo.h"

#include <cstdint>
#include <vector>

// Pixel-format code: (format number << 10) | (bytes per pixel << 5) | row alignment 4.
constexpr int PIXFMT_RGB24 = (1 << 10) | (3 << 5) | 4;
constexpr int PIXFMT_RGB32 = (2 << 10) | (4 << 5) | 4;
constexpr int PIXFMT_RGB555 = (3 << 10) | (2 << 5) | 4;
constexpr int PIXFMT_RGB565 = (4 << 10) | (2 << 5) | 4;
constexpr int PIXFMT_YUY2 = (5 << 10) | (2 << 5) | 4;

constexpr uint32_t kFourCcYuy2Code = 0x32595559;
constexpr uint32_t kFourCcI420Code = 0x30323449;

using BmiBytes = std::vector<uint8_t>;

class CBitmapInfo {
public:
    using Header = hvk::platform::BITMAPINFOHEADER;

    static constexpr int BytesPerPixel(int pixFmt) { return (pixFmt >> 5) & 31; }
    // The code of a header, 0 for none or an unsupported format.
    static int GetPixFmt(const Header* h);
    static bool IsSupportedFormat(const Header* h) { return GetPixFmt(h) != 0; }
    static bool IsNotRgb24(const Header* h);
    static bool IsNotYuy2(const Header* h);
    // A decoder's planar 4:2:0 (the Y plane, then U, then V, rows without padding; even sides).
    static bool IsI420(const Header* h);
    // Bytes after the 40-byte header: colour table (at most 256 entries) and bit-field masks.
    static uint32_t GetInfoSize(const Header* h);
    // |height| x stride in 64 bits, so stored fields cannot wrap it.
    static uint64_t GetImageSize(const Header* h);
    static uint64_t Stride(int32_t width, int bits)
    {
        return ((uint64_t(uint32_t(width)) * uint32_t(bits) + 31) >> 5) * 4;
    }
    // A copy of header and table out of bytes that hold at least that many (empty when short).
    static BmiBytes CopyGlobal(const uint8_t* bmi, size_t available);
    // A new header (52 bytes with the RGB565 masks for BI_BITFIELDS).
    static BmiBytes Create(uint32_t compression, int32_t width, int32_t height, uint16_t bits);
    // The header of stored bytes (zeroed when fewer than 40).
    static Header Read(const BmiBytes& bmi);
};
