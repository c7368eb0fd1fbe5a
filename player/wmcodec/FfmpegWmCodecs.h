// FFmpeg's Windows Media encoders as the codec runtime: audio "wmav2" (wave tag 0x161) and
// "wmav1" (0x160); video "wmv2" (WMV2), "wmv1" (WMV1) and "msmpeg4" (MP43). An audio
// encoder's formats are every constant bit rate, sample rate (8 to 44.1 kHz) and channel
// count (1 or 2) that the encoder accepts, found once per program run by opening it; the
// encoders have no variable-bit-rate mode. Encoders this FFmpeg lacks are not listed.
#pragma once
#include "WmCodecInfo.h"

std::unique_ptr<IWmCodecInfo> LoadFfmpegWmCodecs(CMessError* err);
