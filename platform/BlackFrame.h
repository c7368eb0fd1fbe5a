// A black picture in the pixel format a bitmap header describes, for frames that must be
// shown while no picture data is at hand (a refresh during a pause).
#pragma once
#include "BitmapInfo.h"

#include <cstdint>

namespace hvk::platform {

constexpr uint32_t kFourCcYuy2 = 0x32595559; // 'Y' 'U' 'Y' '2'

// Writes length bytes of black: YUY2 at 16 bits per pixel at video levels (Y 16, U and V
// 128, from byte 0 on, an odd last byte gets 16); every other format all zeros. Nothing for
// a null header or buffer.
void FillBlackFrame(const BITMAPINFOHEADER* header, uint8_t* buffer, uint32_t length);

} // namespace hvk::platform
