/*
 * Converts uncompressed pictures between RGB24, RGB32, RGB555, RGB565 and YUY2. SetFormats names
 * the pair, Init checks it against a bitmap header and stores size and strides, and Convert then
 * looks up a row routine in kRoutines and runs it. InitToRgb24 and InitToYuy2 do the first two
 * steps together. RGB pairs pass through an 8-bit BGR value or direct word shifts, while YUY2
 * pairs use integer colour equations. The stored geometry is what Convert relies on, so changed
 * formats need a new Init.
 */
#include "PixConv.h"

#include <algorithm>
#include <chrono>
#include <cstring>

using hvk::platform::BI_BITFIELDS;
using hvk::platform::BI_RGB;

namespace {

uint32_t TickMs()
{
    using namespace std::chrono;
    // The cut to 32 bits wraps after about 49.7 days; an unsigned difference of two ticks stays
    // right across one wrap.
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Channels are on the 0 to 255 scale, held as int so that the colour arithmetic has room.
struct Bgr {
    int b, g, r;
};

// Pixel readers and writers of the RGB formats; inlined into the row loops below.
template<int F> inline Bgr ReadPix(const uint8_t* p)
{
    if constexpr (F == PIXFMT_RGB24 || F == PIXFMT_RGB32) {
        return {p[0], p[1], p[2]};
    } else {
        // The word is stored low byte first. Fields are shifted up to the 8-bit scale with zero
        // low bits, so full 5-bit intensity reads as 248 and full 6-bit green as 252.
        const int w = p[0] | p[1] << 8;
        if constexpr (F == PIXFMT_RGB555)
            return {(w & 31) << 3, ((w >> 5) & 31) << 3, ((w >> 10) & 31) << 3};
        else
            return {(w & 31) << 3, ((w >> 5) & 63) << 2, ((w >> 11) & 31) << 3};
    }
}

template<int F> inline void WritePix(uint8_t* p, Bgr c)
{
    if constexpr (F == PIXFMT_RGB24) {
        p[0] = uint8_t(c.b), p[1] = uint8_t(c.g), p[2] = uint8_t(c.r);
    } else if constexpr (F == PIXFMT_RGB32) {
        p[0] = uint8_t(c.b), p[1] = uint8_t(c.g), p[2] = uint8_t(c.r), p[3] = 0;
    } else {
        // Low bits are cut, not rounded. For RGB565, r=200, g=100, b=50 gives 25<<11 | 25<<5 | 6 =
        // 0xCB26, stored as bytes 26 CB.
        int w;
        if constexpr (F == PIXFMT_RGB555)
            w = (c.r >> 3) << 10 | (c.g >> 3) << 5 | (c.b >> 3);
        else
            w = (c.r >> 3) << 11 | (c.g >> 2) << 5 | (c.b >> 3);
        p[0] = uint8_t(w), p[1] = uint8_t(w >> 8);
    }
}

inline int Clamp8(int v)
{
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// Fixed-point equations scaled by 256, with the offsets of y, u and v folded into the constants.
// y=16 with u=v=128 gives black, y=235 gives 255 in each channel. Brighter or strongly coloured
// input leaves the byte range: y=255 yields 278 for blue, hence the clamp.
inline Bgr YuvToBgr(int y, int u, int v)
{
    const int k = 298 * y;
    return {Clamp8((k + 517 * u - 70850) >> 8), Clamp8((k - 100 * u - 208 * v + 34800) >> 8),
        Clamp8((k + 409 * v - 57000) >> 8)};
}

// Strides are in bytes and height is the positive row count, not the signed height of the header.
struct Geometry {
    int width, height, srcStride, dstStride;
    bool flip; // one side is bottom-up, the other top-down: the rows are turned over
};

template<int S, int D> void RgbToRgb(const uint8_t* src, uint8_t* dst, const Geometry& g)
{
    constexpr int sb = CBitmapInfo::BytesPerPixel(S), db = CBitmapInfo::BytesPerPixel(D);
    for (int i = 0; i < g.height; ++i) {
        // Widened to size_t before multiplying, so large pictures do not overflow int.
        const uint8_t* s = src + size_t(i) * size_t(g.srcStride);
        // With flip and 4 rows, source row 0 lands in destination row 3. Padding bytes at the row
        // end are not written.
        uint8_t* d = dst + size_t(g.flip ? g.height - 1 - i : i) * size_t(g.dstStride);
        for (int x = 0; x < g.width; ++x)
            WritePix<D>(d + x * db, ReadPix<S>(s + x * sb));
    }
}

// 16-bit to 16-bit moves the fields by word arithmetic.
void Rgb555To565(const uint8_t* src, uint8_t* dst, const Geometry& g)
{
    for (int i = 0; i < g.height; ++i) {
        const uint8_t* s = src + size_t(i) * size_t(g.srcStride);
        uint8_t* d = dst + size_t(g.flip ? g.height - 1 - i : i) * size_t(g.dstStride);
        for (int x = 0; x < g.width; ++x) {
            const int w = s[2 * x] | s[2 * x + 1] << 8;
            // Red and green move up one bit together and the new lowest green bit stays 0: 0x7FFF
            // becomes 0xFFDF. The mask removes the unused top bit of RGB555, which the shift
            // pushes to bit 16.
            const int o = (((w >> 5) << 6) | (w & 31)) & 0xFFFF;
            d[2 * x] = uint8_t(o), d[2 * x + 1] = uint8_t(o >> 8);
        }
    }
}

void Rgb565To555(const uint8_t* src, uint8_t* dst, const Geometry& g)
{
    for (int i = 0; i < g.height; ++i) {
        const uint8_t* s = src + size_t(i) * size_t(g.srcStride);
        uint8_t* d = dst + size_t(g.flip ? g.height - 1 - i : i) * size_t(g.dstStride);
        for (int x = 0; x < g.width; ++x) {
            const int w = s[2 * x] | s[2 * x + 1] << 8;
            // The lowest green bit is dropped: 0xFFFF becomes 0x7FFF. The result fits 15 bits, so
            // no mask is needed.
            const int o = ((w >> 6) << 5) | (w & 31);
            d[2 * x] = uint8_t(o), d[2 * x + 1] = uint8_t(o >> 8);
        }
    }
}

// Pairs while the first pixel is inside the row; an odd last pixel is paired with itself.
template<int S> void RgbToYuy2(const uint8_t* src, uint8_t* dst, const Geometry& g)
{
    constexpr int sb = CBitmapInfo::BytesPerPixel(S);
    for (int i = 0; i < g.height; ++i) {
        const uint8_t* s = src + size_t(i) * size_t(g.srcStride);
        uint8_t* d = dst + size_t(g.flip ? g.height - 1 - i : i) * size_t(g.dstStride);
        for (int x = 0; x < g.width; x += 2) {
            const Bgr p0 = ReadPix<S>(s + x * sb);
            const Bgr p1 = x + 1 < g.width ? ReadPix<S>(s + (x + 1) * sb) : p0;
            // Four bytes are written even for an odd last pixel. They fit because StrideOf rounds
            // up: width 3 needs 6 bytes, has a stride of 8, and the last pair fills bytes 4 to 7.
            uint8_t* o = d + 2 * x;
            // 4224 is 16*256 plus 128 for rounding, so black gives 16 and white 235.
            o[0] = uint8_t((66 * p0.r + 129 * p0.g + 25 * p0.b + 4224) >> 8);
            // Chroma comes from the first pixel of the pair alone. The weights sum to zero, so
            // grey gives 128, and results stay within 16 to 240 without a clamp.
            o[1] = uint8_t((112 * p0.b - 74 * p0.g - 38 * p0.r + 32896) >> 8);
            o[2] = uint8_t((66 * p1.r + 129 * p1.g + 25 * p1.b + 4224) >> 8);
            o[3] = uint8_t((112 * p0.r - 94 * p0.g - 18 * p0.b + 32896) >> 8);
        }
    }
}

// Whole pairs only: the last pixel of an odd width is left unwritten.
template<int D> void Yuy2ToRgb(const uint8_t* src, uint8_t* dst, const Geometry& g)
{
    constexpr int db = CBitmapInfo::BytesPerPixel(D);
    for (int i = 0; i < g.height; ++i) {
        const uint8_t* s = src + size_t(i) * size_t(g.srcStride);
        uint8_t* d = dst + size_t(g.flip ? g.height - 1 - i : i) * size_t(g.dstStride);
        for (int x = 0; x + 1 < g.width; x += 2) {
            const uint8_t* q = s + 2 * x;
            // Both pixels share the chroma bytes q[1] and q[3]; each has its own luma, q[0] or
            // q[2].
            WritePix<D>(d + x * db, YuvToBgr(q[0], q[1], q[3]));
            WritePix<D>(d + (x + 1) * db, YuvToBgr(q[2], q[1], q[3]));
        }
    }
}

using Routine = void (*)(const uint8_t*, uint8_t*, const Geometry&);

struct RoutineEntry {
    int src, dst;
    Routine fn;
};

// Holds the 20 ordered pairs of different formats. Equal pairs are absent because Convert copies
// those itself.
constexpr RoutineEntry kRoutines[] = {
    {PIXFMT_RGB24, PIXFMT_RGB32, RgbToRgb<PIXFMT_RGB24, PIXFMT_RGB32>},
    {PIXFMT_RGB24, PIXFMT_RGB555, RgbToRgb<PIXFMT_RGB24, PIXFMT_RGB555>},
    {PIXFMT_RGB24, PIXFMT_RGB565, RgbToRgb<PIXFMT_RGB24, PIXFMT_RGB565>},
    {PIXFMT_RGB24, PIXFMT_YUY2, RgbToYuy2<PIXFMT_RGB24>},
    {PIXFMT_RGB32, PIXFMT_RGB24, RgbToRgb<PIXFMT_RGB32, PIXFMT_RGB24>},
    {PIXFMT_RGB32, PIXFMT_RGB555, RgbToRgb<PIXFMT_RGB32, PIXFMT_RGB555>},
    {PIXFMT_RGB32, PIXFMT_RGB565, RgbToRgb<PIXFMT_RGB32, PIXFMT_RGB565>},
    {PIXFMT_RGB32, PIXFMT_YUY2, RgbToYuy2<PIXFMT_RGB32>},
    {PIXFMT_RGB555, PIXFMT_RGB24, RgbToRgb<PIXFMT_RGB555, PIXFMT_RGB24>},
    {PIXFMT_RGB555, PIXFMT_RGB32, RgbToRgb<PIXFMT_RGB555, PIXFMT_RGB32>},
    {PIXFMT_RGB555, PIXFMT_RGB565, Rgb555To565},
    {PIXFMT_RGB555, PIXFMT_YUY2, RgbToYuy2<PIXFMT_RGB555>},
    {PIXFMT_RGB565, PIXFMT_RGB24, RgbToRgb<PIXFMT_RGB565, PIXFMT_RGB24>},
    {PIXFMT_RGB565, PIXFMT_RGB32, RgbToRgb<PIXFMT_RGB565, PIXFMT_RGB32>},
    {PIXFMT_RGB565, PIXFMT_RGB555, Rgb565To555},
    {PIXFMT_RGB565, PIXFMT_YUY2, RgbToYuy2<PIXFMT_RGB565>},
    {PIXFMT_YUY2, PIXFMT_RGB24, Yuy2ToRgb<PIXFMT_RGB24>},
    {PIXFMT_YUY2, PIXFMT_RGB32, Yuy2ToRgb<PIXFMT_RGB32>},
    {PIXFMT_YUY2, PIXFMT_RGB555, Yuy2ToRgb<PIXFMT_RGB555>},
    {PIXFMT_YUY2, PIXFMT_RGB565, Yuy2ToRgb<PIXFMT_RGB565>},
};

Routine FindRoutine(int src, int dst)
{
    for (const RoutineEntry& e : kRoutines)
        if (e.src == src && e.dst == dst)
            return e.fn;
    return nullptr;
}

// Gives the header fields that identify a format. RGB555 and RGB565 both have 16 bits and differ
// by compression alone. The outputs are untouched on false.
bool HeaderOf(int fmt, uint32_t& compression, uint16_t& bits)
{
    switch (fmt) {
    case PIXFMT_RGB24: compression = BI_RGB, bits = 24; return true;
    case PIXFMT_RGB32: compression = BI_RGB, bits = 32; return true;
    case PIXFMT_RGB555: compression = BI_RGB, bits = 16; return true;
    case PIXFMT_RGB565: compression = BI_BITFIELDS, bits = 16; return true;
    case PIXFMT_YUY2: compression = kFourCcYuy2Code, bits = 16; return true;
    default: return false;
    }
}

int StrideOf(int width, int fmt)
{
    // Rounds the row up to a multiple of 4 bytes: 5 pixels of RGB24 are 15 bytes and take 16. The
    // product is formed in 64 bits.
    return int(((int64_t(width) * CBitmapInfo::BytesPerPixel(fmt) + 3) / 4) * 4);
}

} // namespace

CPixConv::CPixConv() : m_createTick(TickMs()) { }

// Strides are not recomputed here, so Init has to follow before the next Convert.
void CPixConv::SetFormats(int srcFmt, int dstFmt)
{
    m_srcFmt = srcFmt;
    m_dstFmt = dstFmt;
}

bool CPixConv::Init(const CBitmapInfo::Header* src, BmiBytes* out)
{
    const int code = CBitmapInfo::GetPixFmt(src);
    if (code == 0 || code != m_srcFmt)
        return false;
    uint32_t compression = 0;
    uint16_t bits = 0;
    if (!HeaderOf(m_dstFmt, compression, bits))
        return false;
    if (m_srcFmt != m_dstFmt && !FindRoutine(m_srcFmt, m_dstFmt))
        return false; // a pair nothing converts must not pass for a working converter
    // Reached only after the checks above, so a failed Init leaves the earlier geometry in place.
    m_width = src->biWidth;
    m_height = src->biHeight;
    m_srcStride = StrideOf(m_width, m_srcFmt);
    m_dstStride = StrideOf(m_width, m_dstFmt);
    m_copySize = int(src->biSizeImage);
    if (!out)
        return true;
    if (m_srcFmt == m_dstFmt) {
        BmiBytes copy(40 + CBitmapInfo::GetInfoSize(src), 0);
        hvk::platform::WriteBitmapInfoHeader(*src, copy.data());
        *out = std::move(copy);
    } else {
        *out = CBitmapInfo::Create(compression, m_width, m_height, bits);
    }
    return true;
}

// The source format is taken from the header itself, so Init can fail only when that format is
// unsupported. The formats stay changed even then.
bool CPixConv::InitToRgb24(const CBitmapInfo::Header* src, BmiBytes* out)
{
    SetFormats(CBitmapInfo::GetPixFmt(src), PIXFMT_RGB24);
    return Init(src, out);
}

bool CPixConv::InitToYuy2(const CBitmapInfo::Header* src, BmiBytes* out)
{
    SetFormats(CBitmapInfo::GetPixFmt(src), PIXFMT_YUY2);
    return Init(src, out);
}

void CPixConv::Convert(const uint8_t* src, uint8_t* dst)
{
    if (!src || !dst)
        return;
    const uint32_t start = TickMs();
    // The zero test keeps a converter without formats from passing as an equal pair.
    if (m_srcFmt == m_dstFmt && m_srcFmt != 0) {
        // The frame's own size: a stored image size may overstate it (running past both
        // buffers) or be 0 (allowed for plain RGB), so it is not trusted.
        std::memcpy(dst, src, size_t(GetDstSize()));
    } else if (Routine fn = FindRoutine(m_srcFmt, m_dstFmt)) {
        // RGB rows are bottom-up unless the height is negative; YUY2 rows are always top-down.
        const bool srcBottomUp = m_srcFmt != PIXFMT_YUY2 && m_height > 0;
        const bool dstBottomUp = m_dstFmt != PIXFMT_YUY2 && m_height > 0;
        // The rows turn over only when one side is YUY2 and the height is positive. With a
        // negative height both sides are top-down, and between two RGB formats both have the same
        // direction.
        fn(src, dst, Geometry {m_width, int(Rows()), m_srcStride, m_dstStride, srcBottomUp != dstBottomUp});
    }
    m_totalMs += int(TickMs() - start);
}
