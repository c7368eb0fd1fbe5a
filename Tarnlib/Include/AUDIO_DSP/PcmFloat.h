// Sample conversion of the byte-stream stages: unsigned 8-bit and signed 16-bit little-endian
// PCM to floats in -1..+1 and back (integer part, clamped).
#pragma once

#include <cstddef>
#include <cstdint>

// Dividing by the size of the lowest value maps -32768 to exactly -1, while 32767 ends just below
// +1.
inline void PcmToFloat(const uint8_t* src, float* dst, size_t samples, bool eightBit)
{
    if (eightBit) {
        for (size_t i = 0; i < samples; ++i)
            dst[i] = float(int(src[i]) - 128) * (1.0f / 128.0f);
    } else {
        // Joining single bytes works at odd addresses and in either processor byte order.
        for (size_t i = 0; i < samples; ++i)
            dst[i] = float(int16_t(uint16_t(src[2 * i] | (src[2 * i + 1] << 8)))) * (1.0f / 32768.0f);
    }
}

// Uses the factors of PcmToFloat, so an unchanged sample returns exactly. Clamping comes before
// the cast because an out-of-range float has no defined int value: 1.0 becomes 32767, not 32768.
inline void FloatToPcm(const float* src, uint8_t* dst, size_t samples, bool eightBit)
{
    if (eightBit) {
        for (size_t i = 0; i < samples; ++i) {
            float v = src[i] * 128.0f;
            int s = v >= 127.0f ? 127 : v <= -128.0f ? -128 : int(v);
            dst[i] = uint8_t(s + 128);
        }
    } else {
        for (size_t i = 0; i < samples; ++i) {
            float v = src[i] * 32768.0f;
            int s = v >= 32767.0f ? 32767 : v <= -32768.0f ? -32768 : int(v);
            dst[2 * i] = uint8_t(s);
            dst[2 * i + 1] = uint8_t(unsigned(s) >> 8);
        }
    }
}
