// The MPEG Layer-3 wave format: the 18-byte head and 12 bytes of layer-3 data (id, flags,
// block size, frames per block, codec delay).
#pragma once
#include "WFmtUtil.h"

constexpr uint16_t MPEGLAYER3_ID_MPEG = 1;
constexpr uint32_t MPEGLAYER3_FLAG_PADDING_OFF = 2;
constexpr uint16_t MPEGLAYER3_CODEC_DELAY = 1393;
constexpr uint16_t MPEGLAYER3_EXTRA_SIZE = 12;

// Bytes of one frame (padding off) at the rate and bit rate; 0 when the rate is not one of
// MPEG-1, 2 or 2.5 or the bit rate is 0.
uint16_t Mp3FrameSize(uint32_t rate, uint32_t kbps);

// Fills an MPEG Layer-3 format for the rate, bit rate (kbit/s) and channels. False, with the
// record zeroed (no extra bytes), when the rate has no frame size.
bool Mp3WaveFmtInit(WAVEFORMATEX& fmt, uint32_t rate, uint32_t kbps, uint16_t channels);
