/*
 * Classifies bitmap headers and works out the sizes of their parts, then uses those sizes to copy
 * or build the header bytes. The functions keep no state, and those taking a header pointer accept
 * null. Sizes come from header fields alone, so a caller must still compare them with the bytes it
 * really has, as CopyGlobal does.
 */
#include "BmpInfo.h"

#include <cstdlib>

using hvk::platform::BI_BITFIELDS;
using hvk::platform::BI_RGB;

int CBitmapInfo::GetPixFmt(const Header* h)
{
    if (!h)
        return 0;
    if (h->biCompression == BI_RGB) {
        switch (h->biBitCount) {
        case 24: return PIXFMT_RGB24;
        case 32: return PIXFMT_RGB32;
        case 16: return PIXFMT_RGB555;
        default: return 0;
        }
    }
    if (h->biCompression == BI_BITFIELDS && h->biBitCount == 16)
        return PIXFMT_RGB565;
    if (h->biCompression == kFourCcYuy2Code && h->biBitCount == 16)
        return PIXFMT_YUY2;
    return 0;
}

bool CBitmapInfo::IsNotRgb24(const Header* h)
{
    // Null counts as "not RGB24", so a caller may treat false as proof of a usable header.
    return !(h && h->biCompression == BI_RGB && h->biBitCount == 24);
}

bool CBitmapInfo::IsNotYuy2(const Header* h)
{
    return !(h && h->biCompression == kFourCcYuy2Code && h->biBitCount == 16);
}

bool CBitmapInfo::IsI420(const Header* h)
{
    return h && h->biCompression == kFourCcI420Code && h->biBitCount == 12 && h->biWidth % 2 == 0
        && h->biHeight % 2 == 0;
}

uint32_t CBitmapInfo::GetInfoSize(const Header* h)
{
    if (!h)
        return 0;
    uint32_t n = 0;
    // A stated colour count wins over the depth: 300 is capped to 256 entries, or 1024 bytes. With
    // a count of 0, an 8-bit picture gets 4 << 8 = 1024 bytes as well.
    if (h->biClrUsed)
        n = 4 * (h->biClrUsed < 256 ? h->biClrUsed : 256);
    else if (h->biBitCount >= 1 && h->biBitCount <= 8)
        n = 4u << h->biBitCount;
    if (h->biCompression == BI_BITFIELDS)
        n += 12;
    return n;
}

uint64_t CBitmapInfo::GetImageSize(const Header* h)
{
    if (!h)
        return 0;
    // Negative heights (top-down rows) count by their absolute value, widened first because the
    // lowest int32 has no positive counterpart. At 24 bits, a width of 5 gives (120 + 31) >> 5 = 4
    // words, a stride of 16 bytes.
    return uint64_t(std::llabs(int64_t(h->biHeight))) * Stride(h->biWidth, h->biBitCount);
}

BmiBytes CBitmapInfo::CopyGlobal(const uint8_t* bmi, size_t available)
{
    // Two checks are needed: 40 bytes before the header may be read, then the full size that the
    // header itself asks for.
    if (!bmi || available < 40)
        return {};
    const Header h = hvk::platform::ReadBitmapInfoHeader(bmi);
    const size_t size = 40 + GetInfoSize(&h);
    if (available < size)
        return {};
    return BmiBytes(bmi, bmi + size);
}

BmiBytes CBitmapInfo::Create(uint32_t compression, int32_t width, int32_t height, uint16_t bits)
{
    BmiBytes out(compression == BI_BITFIELDS ? 52 : 40, 0);
    Header h {};
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = bits;
    h.biCompression = compression;
    h.biSizeImage = uint32_t(Stride(width, bits) * uint64_t(std::llabs(int64_t(height))));
    hvk::platform::WriteBitmapInfoHeader(h, out.data());
    if (compression == BI_BITFIELDS) {
        const uint32_t masks[3] = {0xF800, 0x07E0, 0x001F};
        for (int m = 0; m < 3; ++m)
            for (int b = 0; b < 4; ++b)
                out[size_t(40 + 4 * m + b)] = uint8_t(masks[m] >> (8 * b));
    }
    return out;
}

CBitmapInfo::Header CBitmapInfo::Read(const BmiBytes& bmi)
{
    if (bmi.size() < 40)
        return Header {};
    return hvk::platform::ReadBitmapInfoHeader(bmi.data());
}
