// Block converters between the five sample types of SmplMinMax.h (8-, 16-, 24-, 32-bit PCM and
// 32-bit float), mapping channel counts on the way: equal counts convert every sample, a mono
// source is written to every destination channel, a stereo source into other counts is
// averaged (in its own representation, toward zero), more channels keep the first ones.
// Integer results round and clamp as the table of the tests shows; float input is scaled by
// 2^31 in single precision and clamped before it is cut to the narrower type.
#pragma once
#include <cstddef>
#include <cstdint>

// Converts until dstBytes (whole destination frames) are written. Nothing for 0 bytes or a
// type outside 1..5. With equal types and counts src and dst may be the same buffer.
void ConvSmpl(int dstType, int srcType, void* dst, int dstChannels, const void* src, int srcChannels, size_t dstBytes);

// Mono from stereo: float(wl * L + wr * R) of the samples decoded to float, encoded as a
// float sample of the destination type. Every integer type and float on both sides.
void ConvSmplStereoToMono(int dstType, int srcType, void* dst, const void* src, double wl, double wr, size_t dstBytes);

// Clamps every value to -1..1.
void ClipFloatSmpl(float* p, size_t count);
