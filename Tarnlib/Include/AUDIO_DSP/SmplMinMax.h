// The sample type of a wave format and the per-channel minimum, maximum and mean of a block of
// interleaved samples, scaled to -1..1: what level pictures are drawn from.
#pragma once
#include <cstddef>
#include <cstdint>

#include "WFmtUtil.h"

// Sample type codes: PCM with 8, 16, 24 and 32 bits, IEEE float with 32 bits; 0 for others.
enum SmplType : int { SMPL_NONE = 0, SMPL_U8 = 1, SMPL_S16 = 2, SMPL_S24 = 3, SMPL_S32 = 4, SMPL_F32 = 5 };

struct SmplLevels {
    double min = 0.0;
    double max = 0.0;
    double mean = 0.0;
};

int SmplTypeOf(const WAVEFORMATEX* fmt);
// Bytes of one sample of the type; 0 for SMPL_NONE and unknown codes.
size_t SmplBytes(int type);

// Levels of each of the channels over the whole frames of the block (an empty block gives
// zeros); the mean only with withMean. 16-bit values are scaled by 2^-15, 8-bit ones are
// unsigned around 128, 24 and 32 bits by 2^-23 and 2^-31. False for an unknown type or no
// channel.
bool SmplMinMax(int type, int channels, SmplLevels* out, const uint8_t* data, size_t len, bool withMean);
