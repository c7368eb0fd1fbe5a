/*
 * Checks wave formats, derives PCM and extensible ones from them, and converts between bytes and
 * milliseconds. The conversions first pass CheckSized, which keeps zero divisors out, then compute
 * in 64 bits and saturate to 32.
 */
#include "WfxFuncs.h"

#include "MuError.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kWfxInvalidParameter = 87;

uint32_t Saturate(uint64_t v)
{
    return uint32_t(std::min<uint64_t>(v, UINT32_MAX));
}

bool CheckSized(const WAVEFORMATEX* f, ErPr_ERR_DESCR* d, const char* function)
{
    // WfxIsSet comes first because it also rejects null, which WfxBlockSize would dereference.
    if (WfxIsSet(f) && WfxBlockSize(f) > 0)
        return true;
    return MU_FAIL(d, kWfxInvalidParameter, function, nullptr);
}

} // namespace

bool WfxIsSet(const WAVEFORMATEX* f)
{
    return f && f->wFormatTag && f->nChannels && f->nSamplesPerSec && f->nAvgBytesPerSec && f->nBlockAlign;
}

bool WfxIsValidPcm(const WAVEFORMATEX* f)
{
    if (!WfxIsSet(f) || f->wFormatTag != WAVE_FORMAT_PCM)
        return false;
    const unsigned bits = f->wBitsPerSample;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return false;
    // The 64-bit product keeps an overflow from matching by chance. 16-bit stereo at 44100 Hz
    // needs block align 4 and byte rate 176400.
    return f->nBlockAlign == bits * f->nChannels / 8
        && uint64_t(f->nBlockAlign) * f->nSamplesPerSec == f->nAvgBytesPerSec && f->cbSize == 0;
}

void WfxUpdatePcm(WAVEFORMATEX* f)
{
    f->nBlockAlign = uint16_t(f->wBitsPerSample * f->nChannels / 8);
    // Uses the block align just set, so the order of these two lines matters.
    f->nAvgBytesPerSec = f->nSamplesPerSec * f->nBlockAlign;
    f->cbSize = 0;
    f->extra.clear();
}

void WfxPcmOf(WAVEFORMATEX* out, const WAVEFORMATEX* f)
{
    if (f->wFormatTag == WAVE_FORMAT_PCM) {
        *out = *f;
        out->extra.clear();
        return;
    }
    *out = WAVEFORMATEX();
    out->wFormatTag = WAVE_FORMAT_PCM;
    out->nChannels = f->nChannels;
    out->nSamplesPerSec = f->nSamplesPerSec;
    out->wBitsPerSample = 16;
    WfxUpdatePcm(out);
}

uint32_t WfxBlockSize(const WAVEFORMATEX* f)
{
    // The MPEG Layer-3 extra part: id (2), flags (4), block size (2) from byte 18 on.
    if (f->wFormatTag == WAVE_FORMAT_MPEGLAYER3 && f->cbSize >= 12 && f->extra.size() >= 8) {
        // extra starts at byte 18, so byte 24 of the format is extra[6], low byte first; a zero
        // falls back to the block align.
        const uint32_t block = f->extra[6] | uint32_t(f->extra[7]) << 8;
        if (block)
            return block;
    }
    return f->nBlockAlign;
}

uint32_t WfxMsForBytes(const WAVEFORMATEX* f, uint32_t bytes, ErPr_ERR_DESCR* d)
{
    if (!CheckSized(f, d, "WfxMsForBytes"))
        return 0;
    const uint64_t rate = f->nAvgBytesPerSec;
    // One byte at 176400 per second counts as 1 ms, and 0 bytes as 0.
    return Saturate((uint64_t(bytes) * 1000 + rate - 1) / rate);
}

uint32_t WfxBytesForMs(const WAVEFORMATEX* f, uint32_t ms, ErPr_ERR_DESCR* d)
{
    if (!CheckSized(f, d, "WfxBytesForMs"))
        return 0;
    const uint64_t b = WfxBlockSize(f);
    const uint64_t bytes = (uint64_t(ms) * f->nAvgBytesPerSec + 999) / 1000;
    // For 1 ms at 176400 bytes per second and block size 4, bytes is 177 and the result 180.
    return Saturate(b * ((b + bytes - 1) / b));
}

void WfxToExtensible(WAVEFORMATEX* out, const WAVEFORMATEX* f, uint32_t channelMask)
{
    // KSDATAFORMAT_SUBTYPE_PCM / _IEEE_FLOAT: the tag in the first two bytes of the base GUID.
    static const uint8_t kSubFormatTail[14]
        = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    *out = *f;
    // out must not be f itself: f's tag is read again below, after this line has replaced out's.
    out->wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    out->cbSize = 22;
    out->extra.assign(22, 0);
    uint8_t* e = out->extra.data();
    e[0] = uint8_t(f->wBitsPerSample);
    e[1] = uint8_t(f->wBitsPerSample >> 8);
    for (int i = 0; i < 4; ++i)
        e[2 + i] = uint8_t(channelMask >> (8 * i));
    e[6] = f->wFormatTag == WAVE_FORMAT_IEEE_FLOAT ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM;
    e[7] = 0;
    std::memcpy(e + 8, kSubFormatTail, sizeof kSubFormatTail);
}
