/*
 * Copies frames into a larger picture and fills rectangles in it, working directly on the pixel
 * rows. Coordinates count from the top of the picture; MemRow turns them into memory rows, so
 * source and target may have different row orders. YUY2 can be a source but not a target, and
 * ExpComposedFormat accordingly never keeps it as the output format.
 */
#include "ExpFrameDraw.h"

#include "PixConv.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// YUY2 rows run top-down whatever the sign of the height; for other formats the sign decides.
bool TopDown(const CBitmapInfo::Header& h)
{
    return h.biHeight < 0 || CBitmapInfo::GetPixFmt(&h) == PIXFMT_YUY2;
}

// Memory row of picture row y (0 = top).
size_t MemRow(const CBitmapInfo::Header& h, int y)
{
    // With a height of 10 stored bottom-up, picture row 0 is memory row 9 and row 9 is memory row
    // 0.
    return size_t(TopDown(h) ? y : std::abs(h.biHeight) - 1 - y);
}

} // namespace

BmiBytes ExpComposedFormat(const CBitmapInfo::Header& reference, int width, int height)
{
    const int fmt = CBitmapInfo::GetPixFmt(&reference);
    const bool keep = reference.biBitCount > 8 && fmt != 0 && fmt != PIXFMT_YUY2;
    const int signedHeight = reference.biHeight < 0 ? -height : height;
    if (keep)
        return CBitmapInfo::Create(reference.biCompression, width, signedHeight, reference.biBitCount);
    return CBitmapInfo::Create(hvk::platform::BI_RGB, width, signedHeight, 24);
}

bool ExpDrawCentred(const CBitmapInfo::Header& pic, uint8_t* pixels, const CBitmapInfo::Header& frameFmt,
    const uint8_t* frame, const ExpRect& r)
{
    const int picFmt = CBitmapInfo::GetPixFmt(&pic), srcFmt = CBitmapInfo::GetPixFmt(&frameFmt);
    if (!pixels || !frame || picFmt == 0 || picFmt == PIXFMT_YUY2 || srcFmt == 0)
        return false;
    const int fw = frameFmt.biWidth, fh = std::abs(frameFmt.biHeight);
    // Either value may be negative when the frame is larger than the rectangle: a width of 120 in
    // a rectangle from 0 to 100 gives left = -10, and the copy then starts at column 10 of the
    // frame.
    const int left = r.left + (r.Width() - fw) / 2, top = r.top + (r.Height() - fh) / 2;
    // The frame in the picture's format, in its own row order.
    const uint8_t* src = frame;
    CBitmapInfo::Header srcHdr = frameFmt;
    std::vector<uint8_t> converted;
    if (srcFmt != picFmt) {
        CPixConv conv;
        conv.SetFormats(srcFmt, picFmt);
        BmiBytes outFmt;
        if (!conv.Init(&frameFmt, &outFmt))
            return false;
        converted.resize(size_t(conv.GetDstSize()));
        conv.Convert(frame, converted.data());
        src = converted.data();
        // The converter's output may have another row order than the frame, so the rows are looked
        // up by its header from here on.
        srcHdr = CBitmapInfo::Read(outFmt);
    }
    const int bpp = CBitmapInfo::BytesPerPixel(picFmt);
    const size_t srcStride = size_t(CBitmapInfo::Stride(fw, bpp * 8));
    const int pw = pic.biWidth, ph = std::abs(pic.biHeight);
    const size_t picStride = size_t(CBitmapInfo::Stride(pw, bpp * 8));
    const int x0 = std::max(0, left), x1 = std::min(pw, left + fw);
    // A frame wholly beside the picture is no error: there is just nothing to copy.
    if (x1 <= x0)
        return true;
    for (int y = std::max(0, top); y < std::min(ph, top + fh); ++y) {
        const uint8_t* s = src + MemRow(srcHdr, y - top) * srcStride + size_t(x0 - left) * size_t(bpp);
        std::memcpy(pixels + MemRow(pic, y) * picStride + size_t(x0) * size_t(bpp), s, size_t(x1 - x0) * size_t(bpp));
    }
    return true;
}

void ExpFillWhite(const CBitmapInfo::Header& pic, uint8_t* pixels, const ExpRect& r)
{
    const int fmt = CBitmapInfo::GetPixFmt(&pic);
    if (!pixels || fmt == 0 || fmt == PIXFMT_YUY2)
        return;
    const int bpp = CBitmapInfo::BytesPerPixel(fmt);
    // Only the first bpp bytes are written for each pixel, so the fourth counts for 32-bit
    // pictures alone.
    uint8_t white[4] = {0xFF, 0xFF, 0xFF, 0};
    if (fmt == PIXFMT_RGB555)
        white[1] = 0x7F; // bit 15 stays 0
    const int pw = pic.biWidth, ph = std::abs(pic.biHeight);
    const size_t stride = size_t(CBitmapInfo::Stride(pw, bpp * 8));
    for (int y = std::max(0, r.top); y < std::min(ph, r.bottom); ++y)
        for (int x = std::max(0, r.left); x < std::min(pw, r.right); ++x)
            std::memcpy(pixels + MemRow(pic, y) * stride + size_t(x) * size_t(bpp), white, size_t(bpp));
}
