/*
 * Converts blocks of audio by decoding samples from bytes and encoding them for the destination,
 * with no state between calls. ConvSmpl maps the channels of each frame and goes through Put or
 * PutMean, which send float sources to PutFloat and integer ones to PutInt, so integer to integer
 * never passes through float. ConvSmplStereoToMono takes the float path for every source type.
 */
#include "StdSmplClasses.h"

#include "SmplMinMax.h"

#include <algorithm>
#include <cstring>

namespace {

// The raw value of a sample: the byte for 8 bits, the sign-extended integer for PCM.
int32_t RdInt(int t, const uint8_t* p)
{
    switch (t) {
    case SMPL_U8: return p[0];
    case SMPL_S16: return int16_t(uint16_t(p[0] | p[1] << 8));
    case SMPL_S24: return int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8;
    default: return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
    }
}

float RdFloat(const uint8_t* p)
{
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

void WrInt(int t, uint8_t* p, int32_t v)
{
    const uint32_t u = uint32_t(v);
    p[0] = uint8_t(u);
    // The >= tests need the type constants to rise with sample width from SMPL_U8 to SMPL_S32, so
    // that each wider type adds its next byte.
    if (t >= SMPL_S16)
        p[1] = uint8_t(u >> 8);
    if (t >= SMPL_S24)
        p[2] = uint8_t(u >> 16);
    if (t >= SMPL_S32)
        p[3] = uint8_t(u >> 24);
}

// x * 2^31 in single precision, clamped to -2^31 and the limit, cut toward zero.
int32_t FloatToInt(float x, float limit)
{
    const float y = x * 2147483648.0f;
    if (y < -2147483648.0f)
        return INT32_MIN;
    // Callers pick a limit low enough that adding their rounding bias afterwards cannot overflow
    // 32 bits. 2^31 itself does not fit int32_t, so this comes before the cast.
    if (y > limit)
        return int32_t(limit);
    return int32_t(y);
}

// Full scale is 2^(bits-1): 8-bit 0 gives -1.0 and 255 gives 0.9921875. A 32-bit value is rounded
// to float first, so INT32_MAX becomes exactly 1.0.
float ToFloat(int s, int32_t v)
{
    switch (s) {
    case SMPL_U8: return float(v - 128) * (1.0f / 128.0f);
    case SMPL_S16: return float(v) * (1.0f / 32768.0f);
    case SMPL_S24: return float(v) * (1.0f / 8388608.0f);
    default: return float(v) * (1.0f / 2147483648.0f);
    }
}

// A float sample encoded as the destination type.
void PutFloat(int d, uint8_t* out, float x)
{
    // The bias is one below half a target step and the shift rounds down, so an exact half goes to
    // the lower value. For 16 bits, 0x8000 + 0x7FFF = 0xFFFF gives 0, while 0x8001 gives 1. Float
    // output is copied unclamped.
    switch (d) {
    case SMPL_U8: out[0] = uint8_t(((FloatToInt(x, float(0x7F000000)) + 0x7FFFFF) >> 24) + 128); break;
    case SMPL_S16: WrInt(d, out, (FloatToInt(x, float(0x7FFF0000)) + 0x7FFF) >> 16); break;
    case SMPL_S24: WrInt(d, out, (FloatToInt(x, float(0x7FFFFF00)) + 127) >> 8); break;
    case SMPL_S32: WrInt(d, out, FloatToInt(x, 2147483520.0f)); break;
    default: std::memcpy(out, &x, 4); break;
    }
}

// An integer sample of type s (raw value v) as type d.
void PutInt(int d, int s, uint8_t* out, int32_t v)
{
    if (d == SMPL_F32) {
        const float f = ToFloat(s, v);
        std::memcpy(out, &f, 4);
        return;
    }
    int32_t r = 0;
    // The value in 32-bit scale, so each target needs one rounding rule per source width.
    switch (d) {
    case SMPL_U8:
        switch (s) {
        case SMPL_U8: r = v - 128; break;
        // Near the top, rounding could reach 128, which would wrap to byte 0 once the offset is
        // added, hence the ceiling of 127. Lower down, 128 gives 255 >> 8 = 0 and 129 gives 1.
        case SMPL_S16: r = v < 0x7F00 ? (v + 127) >> 8 : 127; break;
        case SMPL_S24: r = (std::min(v, 0x7F0000) + 0x7FFF) >> 16; break;
        default: r = v < 0x7F000000 ? (v + 0x7FFFFF) >> 24 : 127; break;
        }
        out[0] = uint8_t(r + 128);
        return;
    case SMPL_S16:
        switch (s) {
        case SMPL_U8: r = v * 256 - 32768; break;
        case SMPL_S16: r = v; break;
        case SMPL_S24: r = (std::min(v, 0x7FFF00) + 127) >> 8; break;
        default: r = v < 0x7FFF0000 ? (v + 0x7FFF) >> 16 : 0x7FFF; break;
        }
        break;
    case SMPL_S24:
        switch (s) {
        case SMPL_U8: r = (v - 128) * 65536; break;
        case SMPL_S16: r = v * 256; break;
        case SMPL_S24: r = v; break;
        default: r = v < 0x7FFFFF00 ? (v + 127) >> 8 : 0x7FFFFF; break;
        }
        break;
    default:
        switch (s) {
        case SMPL_U8: r = int32_t(uint32_t(v - 128) << 24); break;
        case SMPL_S16: r = int32_t(uint32_t(v) << 16); break;
        case SMPL_S24: r = int32_t(uint32_t(v) << 8); break;
        default: r = v; break;
        }
        break;
    }
    WrInt(d, out, r);
}

void Put(int d, int s, uint8_t* out, const uint8_t* in)
{
    if (s == SMPL_F32)
        PutFloat(d, out, RdFloat(in));
    else
        PutInt(d, s, out, RdInt(s, in));
}

// The mean of a stereo frame in the source's own representation, written as one sample.
void PutMean(int d, int s, uint8_t* out, const uint8_t* in, size_t sb)
{
    if (s == SMPL_F32) {
        PutFloat(d, out, (RdFloat(in) + RdFloat(in + sb)) * 0.5f);
        return;
    }
    // With the offset removed, the division cuts toward silence: bytes 127 and 126 are -1 and -2,
    // -3 / 2 is -1, and the result is 127. The 64-bit sum keeps two 32-bit samples from
    // overflowing.
    const int64_t bias = s == SMPL_U8 ? 128 : 0;
    const int64_t a = RdInt(s, in) - bias, b = RdInt(s, in + sb) - bias;
    PutInt(d, s, out, int32_t((a + b) / 2 + bias));
}

bool Known(int t)
{
    return t >= SMPL_U8 && t <= SMPL_F32;
}

} // namespace

void ConvSmpl(int dstType, int srcType, void* dst, int dstChannels, const void* src, int srcChannels, size_t dstBytes)
{
    if (!dstBytes || !Known(dstType) || !Known(srcType) || dstChannels <= 0 || srcChannels <= 0)
        return;
    const size_t db = SmplBytes(dstType), sb = SmplBytes(srcType);
    const size_t dc = size_t(dstChannels), sc = size_t(srcChannels);
    const size_t frames = dstBytes / (db * dc);
    auto* out = static_cast<uint8_t*>(dst);
    const auto* in = static_cast<const uint8_t*>(src);
    if (dstType == srcType && dc == sc) {
        if (out != in)
            std::memmove(out, in, frames * db * dc);
        return;
    }
    // Frames run front to back, so src and dst must not share a buffer when the destination frame
    // is the larger one: input still to be read would be overwritten.
    for (size_t f = 0; f < frames; ++f, out += db * dc, in += sb * sc) {
        if (dc == sc) {
            for (size_t c = 0; c < dc; ++c)
                Put(dstType, srcType, out + c * db, in + c * sb);
        } else if (sc == 1) {
            for (size_t c = 0; c < dc; ++c)
                Put(dstType, srcType, out + c * db, in);
        } else if (sc == 2) {
            PutMean(dstType, srcType, out, in, sb);
            for (size_t c = 1; c < dc; ++c)
                std::memcpy(out + c * db, out, db);
        } else {
            // Extra destination channels repeat the last source channel: 3 into 4 takes channels
            // 0, 1, 2, 2, while 6 into 2 takes 0, 1.
            for (size_t c = 0; c < dc; ++c)
                Put(dstType, srcType, out + c * db, in + std::min(c, sc - 1) * sb);
        }
    }
}

void ConvSmplStereoToMono(int dstType, int srcType, void* dst, const void* src, double wl, double wr, size_t dstBytes)
{
    if (!dstBytes || !Known(dstType) || !Known(srcType))
        return;
    const size_t db = SmplBytes(dstType), sb = SmplBytes(srcType);
    auto* out = static_cast<uint8_t*>(dst);
    const auto* in = static_cast<const uint8_t*>(src);
    auto decode = [srcType](const uint8_t* p) {
        return srcType == SMPL_F32 ? RdFloat(p) : ToFloat(srcType, RdInt(srcType, p));
    };
    // The weights are not normalised; a sum beyond full scale is clamped for integer targets and
    // kept for float.
    for (size_t f = 0, n = dstBytes / db; f < n; ++f, out += db, in += 2 * sb)
        PutFloat(dstType, out, float(wl * decode(in) + wr * decode(in + sb)));
}

void ClipFloatSmpl(float* p, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        p[i] = std::clamp(p[i], -1.0f, 1.0f);
}
