// Drawing export frames into a composed picture: a frame keeps its own size and is centred in
// a rectangle (y counted from the top of the picture), converted to the picture's pixel format
// and clipped to the picture; and filling a rectangle with one colour. Pictures and frames are
// bitmaps: RGB rows bottom-up unless the height is negative, YUY2 rows top-down.
#pragma once
#include "BmpInfo.h"

#include <cstdint>

struct ExpRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

// False when the frame's format cannot be drawn into the picture's (nothing is drawn then).
bool ExpDrawCentred(const CBitmapInfo::Header& pic, uint8_t* pixels, const CBitmapInfo::Header& frameFmt,
    const uint8_t* frame, const ExpRect& r);
// Fills the rectangle (clipped) with white.
void ExpFillWhite(const CBitmapInfo::Header& pic, uint8_t* pixels, const ExpRect& r);
// The output format of a composed picture: the reference format when it has more than 8 bits
// per pixel and the converter knows it, else 24-bit RGB; width and height as given (the height
// keeps the reference's sign).
BmiBytes ExpComposedFormat(const CBitmapInfo::Header& reference, int width, int height);
