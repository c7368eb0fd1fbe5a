/*
 * Builds and checks the bitmap headers that describe compressed streams and decoded pictures.
 * FromBytes splits a stored description into header and tail without judging it, so CheckVidFormat
 * has to pass before anything is sized from the result. Picture goes the other way and makes a
 * header for a picture to be given out.
 */
#include "VidFormat.h"

#include "MessError.h"
#include "STLHelper.h"

#include <cstdlib>

bool CVidFormat::FromBytes(const uint8_t* p, size_t len, CVidFormat& out)
{
    if (!p || len < hvk::platform::kBitmapInfoHeaderSize)
        return false;
    out.hdr = hvk::platform::ReadBitmapInfoHeader(p);
    // The tail starts after the fixed header whatever biSize says; a description of just the
    // header gives an empty one.
    out.tail.assign(p + hvk::platform::kBitmapInfoHeaderSize, p + len);
    return true;
}

CVidFormat CVidFormat::Picture(int32_t width, int32_t height, uint16_t bitCount, uint32_t compression)
{
    CVidFormat f;
    f.hdr.biSize = 40;
    f.hdr.biWidth = width;
    f.hdr.biHeight = height;
    f.hdr.biPlanes = 1;
    f.hdr.biBitCount = bitCount;
    f.hdr.biCompression = compression;
    // Widened before abs, since the lowest 32-bit value has no positive counterpart in 32 bits.
    const uint64_t w = uint64_t(std::abs(int64_t(width))), h = uint64_t(std::abs(int64_t(height)));
    // A 5-pixel row at 24 bits is 120 bits and becomes 16 bytes.
    const uint64_t row = (uint64_t(bitCount) * w + 31) / 32 * 4;
    f.hdr.biSizeImage = uint32_t(compression == kFourCC_I420 ? w * h + 2 * (w / 2) * (h / 2) : row * h);
    return f;
}

CVidFormat CVidFormat::Picture(int32_t width, int32_t height, VidPicture picture)
{
    switch (picture) {
    case VidPicture::Yuy2: return Picture(width, height, 16, kFourCC_YUY2);
    case VidPicture::I420: return Picture(width, height, 12, kFourCC_I420);
    case VidPicture::Rgb24: break;
    }
    return Picture(width, height, 24, 0);
}

bool CheckVidFormat(const CVidFormat& f, CMessError* err, const char* site)
{
    const uint64_t size = 40 + uint64_t(f.tail.size());
    if (f.BitmapInfoSize() > kMaxVidFormatSize || size > kMaxVidFormatSize) {
        err->SetError(site, 87, {}, FormatStr("bmi size=%llu", (unsigned long long)std::max(size, f.BitmapInfoSize())));
        return false;
    }
    const auto& h = f.hdr;
    const int64_t height = std::abs(int64_t(h.biHeight));
    const bool sides = h.biWidth >= 1 && h.biWidth <= kMaxVidSide && height >= 1 && height <= kMaxVidSide;
    bool bits = false;
    for (unsigned b : {0u, 1u, 4u, 8u, 12u, 16u, 24u, 32u})
        bits = bits || h.biBitCount == b;
    // Uncompressed pictures need their colour table within the tail: 256 colours take 1024 bytes.
    // With a codec the tail is set-up data, so the count is not compared.
    const bool colours = h.biCompression != 0 || f.BitmapInfoSize() <= size;
    if (h.biSize < 40 || !sides || !bits || !colours) {
        err->SetError(site, 13, {},
            FormatStr("bmi: size=%u, %dx%d, bits=%u, clr=%u", h.biSize, h.biWidth, h.biHeight, unsigned(h.biBitCount),
                h.biClrUsed));
        return false;
    }
    return true;
}
