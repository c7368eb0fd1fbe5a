// The Windows bitmap header records that video stream descriptions and media files carry,
// declared byte for byte. Stored forms are read and written with the explicit little-endian
// helpers below, never by copying the structs.
#pragma once
#include <cstddef>
#include <cstdint>

namespace hvk::platform {

constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_BITFIELDS = 3;

struct BITMAPINFOHEADER {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct RGBQUAD {
    uint8_t rgbBlue;
    uint8_t rgbGreen;
    uint8_t rgbRed;
    uint8_t rgbReserved;
};

// The header followed by its colour table (or bit-field masks) of variable length.
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

constexpr size_t kBitmapInfoHeaderSize = 40;

// The 40 stored bytes of a header; p must hold 40 bytes.
inline BITMAPINFOHEADER ReadBitmapInfoHeader(const uint8_t* p)
{
    auto u16 = [p](size_t o) { return uint16_t(p[o] | p[o + 1] << 8); };
    auto u32 = [p](size_t o) {
        return uint32_t(p[o]) | uint32_t(p[o + 1]) << 8 | uint32_t(p[o + 2]) << 16 | uint32_t(p[o + 3]) << 24;
    };
    BITMAPINFOHEADER h;
    h.biSize = u32(0);
    h.biWidth = int32_t(u32(4));
    h.biHeight = int32_t(u32(8));
    h.biPlanes = u16(12);
    h.biBitCount = u16(14);
    h.biCompression = u32(16);
    h.biSizeImage = u32(20);
    h.biXPelsPerMeter = int32_t(u32(24));
    h.biYPelsPerMeter = int32_t(u32(28));
    h.biClrUsed = u32(32);
    h.biClrImportant = u32(36);
    return h;
}

// Writes the 40 stored bytes of a header; p must have room for 40 bytes.
inline void WriteBitmapInfoHeader(const BITMAPINFOHEADER& h, uint8_t* p)
{
    auto u16 = [p](size_t o, uint16_t v) {
        p[o] = uint8_t(v);
        p[o + 1] = uint8_t(v >> 8);
    };
    auto u32 = [p](size_t o, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            p[o + i] = uint8_t(v >> (8 * i));
    };
    u32(0, h.biSize);
    u32(4, uint32_t(h.biWidth));
    u32(8, uint32_t(h.biHeight));
    u16(12, h.biPlanes);
    u16(14, h.biBitCount);
    u32(16, h.biCompression);
    u32(20, h.biSizeImage);
    u32(24, uint32_t(h.biXPelsPerMeter));
    u32(28, uint32_t(h.biYPelsPerMeter));
    u32(32, h.biClrUsed);
    u32(36, h.biClrImportant);
}

} // namespace hvk::platform
