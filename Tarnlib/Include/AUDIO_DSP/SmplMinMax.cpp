/*
 * Maps a wave format to a sample type code and measures the levels of interleaved blocks.
 * SmplMinMax checks its arguments, clears the results and then takes either the integer loop for
 * 16-bit mono or the general loop, which decodes each sample through ValueAt. No state is kept
 * between calls.
 */
#include "SmplMinMax.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint16_t kTagFloat = 3;

double ValueAt(int type, const uint8_t* p)
{
    switch (type) {
    case SMPL_U8: return (int(p[0]) - 128) / 128.0;
    case SMPL_S16: return int16_t(uint16_t(p[0] | p[1] << 8)) / 32768.0;
    // The three bytes are placed at the top of a 32-bit word, so shifting back by 8 copies the
    // sign down: FF FF FF becomes -1.
    case SMPL_S24: return (int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8) / 8388608.0;
    case SMPL_S32:
        return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24)
            / 2147483648.0;
    case SMPL_F32: {
        float f;
        // Copied because p may not be aligned for a float.
        std::memcpy(&f, p, 4);
        return f;
    }
    default: return 0.0;
    }
}

// The common case of the level pictures, one 16-bit channel, in integers.
void MinMaxMono16(SmplLevels& out, const uint8_t* data, size_t n, bool withMean)
{
    // The reversed start values make the first sample set both limits. n must be above 0, which
    // the caller ensures before the mean divides by it.
    int lo = 32767, hi = -32768;
    // A 32-bit sum could overflow after about 65536 full-scale samples.
    int64_t sum = 0;
    for (size_t i = 0; i < n; ++i) {
        const int v = int16_t(uint16_t(data[2 * i] | data[2 * i + 1] << 8));
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        sum += v;
    }
    out.min = lo / 32768.0;
    out.max = hi / 32768.0;
    if (withMean)
        out.mean = double(sum) / double(n) / 32768.0;
}

} // namespace

size_t SmplBytes(int type)
{
    switch (type) {
    case SMPL_U8: return 1;
    case SMPL_S16: return 2;
    case SMPL_S24: return 3;
    case SMPL_S32:
    case SMPL_F32: return 4;
    default: return 0;
    }
}

int SmplTypeOf(const WAVEFORMATEX* fmt)
{
    if (!fmt)
        return SMPL_NONE;
    if (fmt->wFormatTag == WAVE_FORMAT_PCM)
        switch (fmt->wBitsPerSample) {
        case 8: return SMPL_U8;
        case 16: return SMPL_S16;
        case 24: return SMPL_S24;
        case 32: return SMPL_S32;
        default: return SMPL_NONE;
        }
    if (fmt->wFormatTag == kTagFloat && fmt->wBitsPerSample == 32)
        return SMPL_F32;
    return SMPL_NONE;
}

bool SmplMinMax(int type, int channels, SmplLevels* out, const uint8_t* data, size_t len, bool withMean)
{
    const size_t bytes = SmplBytes(type);
    if (!bytes || channels < 1 || !out)
        return false;
    const size_t frame = bytes * size_t(channels);
    // A partial frame at the end is ignored: 10 bytes of 16-bit stereo make 2 frames. Null data
    // counts as an empty block.
    const size_t frames = data ? len / frame : 0;
    // Clearing first gives the zeros for an empty block and leaves the mean at 0 when it is not
    // asked for. out needs room for one entry per channel.
    for (int c = 0; c < channels; ++c)
        out[c] = SmplLevels {};
    if (frames == 0)
        return true;
    if (type == SMPL_S16 && channels == 1) {
        MinMaxMono16(out[0], data, frames, withMean);
        return true;
    }
    for (int c = 0; c < channels; ++c) {
        double lo = 1e300, hi = -1e300, sum = 0.0;
        for (size_t f = 0; f < frames; ++f) {
            // In 16-bit stereo, the right sample of frame 3 starts at byte 3 * 4 + 2 = 14.
            const double v = ValueAt(type, data + f * frame + size_t(c) * bytes);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
            sum += v;
        }
        out[c].min = lo;
        out[c].max = hi;
        if (withMean)
            out[c].mean = sum / double(frames);
    }
    return true;
}
