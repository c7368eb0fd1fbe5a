/*
 * Picks toolbar resources, strip ids and sizes from constant tables, each with one row per DPI
 * level. The getters index with GetLevel() and check nothing, so the level must stay within 0 to
 * 3, and a new level needs a row in every table.
 */
#include "ImgScheme.h"

namespace {
// Levels 0 and 1 share their pictures.
constexpr BarBitmaps kMain[4] = {{230, 231, 234}, {230, 231, 234}, {230, 232, 235}, {230, 233, 236}};
constexpr BarBitmaps kSecond[4] = {{237, 238, 241}, {237, 238, 241}, {237, 239, 242}, {237, 240, 243}};
constexpr BarBitmaps kMenuButton[4] = {{272, 273, 0}, {272, 273, 0}, {272, 274, 0}, {272, 275, 0}};
constexpr BarBitmaps kSelection[4] = {{256, 257, 258}, {256, 257, 258}, {256, 261, 259}, {256, 262, 260}};
constexpr BarBitmaps kSoundImage[4] = {{0, 263, 264}, {0, 263, 264}, {0, 265, 266}, {0, 267, 268}};
// Levels 0 and 1 differ here alone: the same 16 pixel image sits in a button of 22 or 26. At level
// 2 a 24 pixel image in a 34 pixel button leaves 5 on each side.
constexpr ButtonSizes kSizes[4] = {{16, 22}, {16, 26}, {24, 34}, {32, 42}};
constexpr IndicatorBitmap kIndicator[4]
    = {{276, 2, 5, 9, 1, 3, 1}, {276, 2, 5, 9, 1, 3, 1}, {277, 3, 7, 13, 1, 4, 2}, {278, 4, 10, 18, 2, 6, 2}};
} // namespace

BarBitmaps CImgScheme::GetMainBarBitmaps() const
{
    return kMain[GetLevel()];
}

BarBitmaps CImgScheme::GetSecondBarBitmaps() const
{
    return kSecond[GetLevel()];
}

BarBitmaps CImgScheme::GetMenuButtonBitmaps() const
{
    return kMenuButton[GetLevel()];
}

BarBitmaps CImgScheme::GetSelectionBarBitmaps() const
{
    return kSelection[GetLevel()];
}

BarBitmaps CImgScheme::GetSoundImageBarBitmaps() const
{
    return kSoundImage[GetLevel()];
}

ButtonSizes CImgScheme::GetButtonSizes() const
{
    return kSizes[GetLevel()];
}

IndicatorBitmap CImgScheme::GetIndicatorBitmap() const
{
    return kIndicator[GetLevel()];
}
