/*
 * Turns times and levels into the whole rows, columns and colours that the strips draw. Levels
 * become a byte, a table turns the byte into a row, and the share of slots in that row sets its
 * colour. The two drawing helpers at the end put marks and spans into a picture.
 */
#include "SndImgDrawMath.h"

#include "BitmapFromPoints.h"

#include <algorithm>
#include <cmath>

namespace SndImgDraw {

namespace {
constexpr double kIntLimit = 1e9;
}

// An exact half goes towards zero: 2.5 becomes 2.999999 and then 2.
double Rnd(double v)
{
    return std::trunc(v >= 0 ? v + 0.499999 : v - 0.499999);
}

int TruncI(double v)
{
    // NaN would pass through the clamp, and converting it to int is undefined.
    if (std::isnan(v))
        return 0;
    return int(std::clamp(std::trunc(v), -kIntLimit, kIntLimit));
}

int RndI(double v)
{
    return TruncI(Rnd(v));
}

double Snap(double v, double s)
{
    return Rnd(v / s) * s;
}

int PlainPcmChannels(const WAVEFORMATEX* f)
{
    if (!f || f->wFormatTag != 1 || f->cbSize != 0 || f->nChannels == 0)
        return 0;
    // Stereo at 16 bits and 8000 Hz must have a block of 4 bytes and 32000 bytes per second.
    const unsigned align = f->nChannels * ((f->wBitsPerSample + 7u) / 8u);
    if (f->nBlockAlign != align || f->nAvgBytesPerSec != align * f->nSamplesPerSec)
        return 0;
    return std::min<int>(f->nChannels, 2);
}

int LevelByte(const SndImgData::MSS_DESCR& slot, int channels)
{
    int level = 0;
    for (int c = 0; c < channels; ++c) {
        const double m = std::max(double(slot.levels[2 * c + 1]), std::fabs(double(slot.levels[2 * c])));
        // A level of 0.5 gives 32767 and so byte 127; 1.0 gives 65535 and byte 255.
        level = std::max(level, RndI(std::min(m, 1.0) * 65535));
    }
    return level / 256;
}

double Peak(const SndImgData::MSS_DESCR& slot, int channels, double levelZoom)
{
    double p = 0;
    for (int c = 0; c < channels; ++c)
        p = std::max({p, std::fabs(double(slot.levels[2 * c])), std::fabs(double(slot.levels[2 * c + 1]))});
    p = std::min(p, 1.0);
    return levelZoom != 1 ? p * levelZoom : p;
}

std::vector<int> LogLevelTable(int h)
{
    std::vector<int> t(256);
    // The 0.01 keeps byte 255 in row h - 1 instead of one above the picture.
    const double scale = (h - 0.01) / (std::log(285.0) - std::log(30.0));
    for (int i = 0; i < 256; ++i)
        t[size_t(i)] = int((std::log(30.0 + i) - std::log(30.0)) * scale);
    return t;
}

std::vector<int> LinearLevelTable(int h)
{
    std::vector<int> t(256);
    for (int i = 0; i < 256; ++i)
        t[size_t(i)] = int((h - 0.01) / 255 * i);
    return t;
}

double DensityExponent(int w)
{
    // A row holding 1/w of the slots gets weight one half; the minimum of 2 avoids dividing by ln
    // 1 = 0.
    return std::log(2.0) / std::log(double(std::max(w, 2)));
}

uint32_t DensityColour(int count, int n, double e)
{
    const double w = std::pow(double(count) / n, e);
    // When count equals n this is exactly 65536, which gives the pure signal colour.
    const uint64_t d = uint64_t(w * 65535 + 1.99);
    const uint32_t c0 = Clr(ClrBack), c3 = Clr(ClrSignal);
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const uint64_t a = (c0 >> shift) & 0xFF, b = (c3 >> shift) & 0xFF;
        out |= uint32_t((a * (65536 - d) + b * d) / 65536) << shift;
    }
    return out;
}

void DrawBookMark(CBitmapFromPoints& pic, int x, int rows)
{
    for (int r = 0; r < rows; ++r)
        if (r % 10 <= 6)
            pic.SetPixel(x, r, Clr(ClrBook));
}

void FillColumn(CBitmapFromPoints& pic, int x, int row0, int row1, uint32_t colour)
{
    for (int r = std::max(row0, 0); r <= std::min(row1, pic.Height() - 1); ++r)
        pic.SetPixel(x, r, colour);
}

} // namespace SndImgDraw
