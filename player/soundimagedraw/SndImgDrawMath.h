// The arithmetic of the sound image pictures: rounding, the level byte and peak of a slot, the
// level tables, the density colour and the colour table. All of it is exact so that the
// pictures are the same everywhere.
#pragma once
#include "BitmapFromPoints.h"
#include "SndImgData.h"

#include <array>
#include <cstdint>
#include <vector>

namespace SndImgDraw {

// The colours of the sound image, 0x00RRGGBB, by role.
enum Colour {
    ClrBack = 0,
    ClrUncomputed = 1,
    ClrPosition = 2,
    ClrSignal = 3,
    ClrTick = 4,
    ClrGuide = 5,
    ClrBook = 6,
    ClrPointer = 7,
    ClrSelection = 9,
    ClrDetailRange = 10,
    ClrKey = 11,
    ClrLabelBack = 12,
    ClrLabelText = 13,
    ClrMissing = 14, // columns whose audio could not be read
};
inline constexpr std::array<uint32_t, 15> SndImgColors = {0xFFFFFF, 0xF0FFF0, 0xFF0000, 0x008000, 0x000000, 0x50A0FF,
    0x0000FF, 0x0000FF, 0x000000, 0x000080, 0xFF0000, 0x0000FF, 0xFFFFFF, 0x000000, 0xFFB4B4};
inline uint32_t Clr(Colour c)
{
    return SndImgColors[size_t(c)];
}

// Rounding half away from zero (by 0.499999), kept as a double so that no value overflows.
double Rnd(double v);
// Rnd as an int, limited to a range every picture coordinate fits in (NaN gives 0).
int RndI(double v);
// Rnd(v / s) * s.
double Snap(double v, double s);
// The integer part of v as an int, limited the same way.
int TruncI(double v);

// Channels of the image format's levels: 1 for plain mono PCM (at most 2), 0 without a
// format or for anything but plain PCM.
int PlainPcmChannels(const WAVEFORMATEX* fmt);
// The slot's 16-bit level over its channels, top byte (0..255).
int LevelByte(const SndImgData::MSS_DESCR& slot, int channels);
// The largest magnitude over the channels, at most 1, times the zoom.
double Peak(const SndImgData::MSS_DESCR& slot, int channels, double levelZoom);

// 256 rows of the level bytes for a height (at most 1000).
std::vector<int> LogLevelTable(int h);
std::vector<int> LinearLevelTable(int h);

// Colour of a histogram row hit by count of n slots: white to the signal colour, rare levels
// still visible; e = ln 2 / ln W.
uint32_t DensityColour(int count, int n, double e);
double DensityExponent(int w);

// A bookmark column: colour 6 over rows 0..rows-1 where row mod 10 <= 6.
void DrawBookMark(CBitmapFromPoints& pic, int x, int rows);
void FillColumn(CBitmapFromPoints& pic, int x, int row0, int row1, uint32_t colour);

} // namespace SndImgDraw
