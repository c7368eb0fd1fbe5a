/*
 * Packs and unpacks a wave-format record byte by byte, converts between seconds and bytes,
 * measures PCM levels, splits and joins stereo samples, and builds a WAV header. Sizing, packing,
 * copying and comparing take the codec-data length from ExtraSize, so a PCM record counts as
 * having none. WriteRecord is the shared writer behind WFmtToBytes and WFmtWavHeader, and
 * WFmtToBytes also serves the comparison of non-PCM formats. Nothing is kept between calls, so the
 * functions can be called in any order.
 */
#include "WFmtUtil.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Shifts put the low byte first whatever the byte order of the host; bits above the low 16 are
// dropped.
void Put16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v)
{
    Put16(p, v & 0xFFFF);
    Put16(p + 2, v >> 16);
}
uint16_t Get16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}
uint32_t Get32(const uint8_t* p)
{
    return Get16(p) | (uint32_t(Get16(p + 2)) << 16);
}

bool IsPcm(const WAVEFORMATEX& f)
{
    return f.wFormatTag == WAVE_FORMAT_PCM;
}
// The field is ignored for PCM, so a stray cbSize can neither lengthen a packed record nor make
// two PCM formats differ.
uint16_t ExtraSize(const WAVEFORMATEX& f)
{
    return IsPcm(f) ? 0 : f.cbSize;
}

// The caller must provide WFMT_HEAD_SIZE plus ExtraSize(f) bytes at p.
void WriteRecord(const WAVEFORMATEX& f, uint8_t* p)
{
    const uint16_t e = ExtraSize(f);
    Put16(p, f.wFormatTag);
    Put16(p + 2, f.nChannels);
    Put32(p + 4, f.nSamplesPerSec);
    Put32(p + 8, f.nAvgBytesPerSec);
    Put16(p + 12, f.nBlockAlign);
    Put16(p + 14, f.wBitsPerSample);
    Put16(p + 16, e);
    // With cbSize 4 and only two bytes in extra, the last two are written as 0; bytes held beyond
    // cbSize are left out.
    for (uint16_t i = 0; i < e; ++i)
        p[WFMT_HEAD_SIZE + i] = i < f.extra.size() ? f.extra[i] : 0;
}

// Magnitude of one sample on a 0..65536 scale.
inline uint32_t Magnitude16(int16_t x)
{
    // Widening to int comes first because the absolute value of -32768 does not fit in 16 bits.
    // That sample gives 65536, while 32767 gives 65534.
    return uint32_t(std::abs(int(x))) * 2;
}
// 8-bit samples are unsigned with silence at 128, so the distance from 128 counts: 255 gives 65024
// and 0 gives 65536.
inline uint32_t Magnitude8(uint8_t x)
{
    return x >= 128 ? (x - 128u) * 512u : (128u - x) * 512u;
}

// The largest sample magnitude of 16-bit samples: the largest and the smallest sample in one
// pass without a branch, which the compiler turns into vector maxima and minima of the
// samples' own width (eight or more a step in any x86-64 instruction set).
uint32_t PeakMagnitude16(const uint8_t* data, size_t count)
{
    // Starting at 0 keeps hi from going negative and lo from going positive, and makes an empty
    // run yield 0. Samples 100 and -300 end as max(100, 300) * 2 = 600.
    int16_t hi = 0, lo = 0;
    for (size_t i = 0; i < count; ++i) {
        int16_t x;
        // The copy works at an address that is not aligned for int16_t; a big-endian host has to
        // assemble the value from its bytes instead.
        if constexpr (std::endian::native == std::endian::little)
            std::memcpy(&x, data + 2 * i, 2);
        else
            x = int16_t(Get16(data + 2 * i));
        hi = std::max(hi, x);
        lo = std::min(lo, x);
    }
    return uint32_t(std::max(int(hi), -int(lo))) * 2;
}

uint32_t PeakMagnitude8(const uint8_t* data, size_t count)
{
    // Both limits start at the silent level. Samples 100 and 140 give max(12, 28) * 512 = 14336.
    uint8_t hi = 128, lo = 128;
    for (size_t i = 0; i < count; ++i) {
        hi = std::max(hi, data[i]);
        lo = std::min(lo, data[i]);
    }
    return uint32_t(std::max(hi - 128, 128 - lo)) * 512;
}

} // namespace

WAVEFORMATEX WFmtPcm(int channels, int rate, int bits)
{
    WAVEFORMATEX f;
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = uint16_t(channels);
    f.nSamplesPerSec = uint32_t(rate);
    f.wBitsPerSample = uint16_t(bits);
    // Two channels of 16 bits at 44100 Hz give a block of 16 / 8 * 2 = 4 bytes and a byte rate of
    // 4 * 44100 = 176400.
    f.nBlockAlign = uint16_t(bits / 8 * channels);
    f.nAvgBytesPerSec = uint32_t(f.nBlockAlign) * uint32_t(rate);
    return f;
}

uint64_t DspRoundUp(uint64_t value, uint64_t step)
{
    // Steps 0 and 1 leave the value alone, which also keeps the modulo below from dividing by
    // zero.
    if (step < 2)
        return value;
    const uint64_t rest = value % step;
    if (rest == 0)
        return value;
    // For value 10 and step 4 the rest is 2, so 2 is added to reach 12. The sum is tested before
    // adding because it could wrap; the maximum returned then need not be a multiple of the step.
    const uint64_t add = step - rest;
    if (value > std::numeric_limits<uint64_t>::max() - add)
        return std::numeric_limits<uint64_t>::max();
    return value + add;
}

uint64_t DspRoundDown(uint64_t value, uint64_t step)
{
    if (step < 2)
        return value;
    return value - value % step;
}

size_t WFmtSize(const WAVEFORMATEX* fmt)
{
    return fmt ? WFMT_HEAD_SIZE + ExtraSize(*fmt) : 0;
}

std::vector<uint8_t> WFmtToBytes(const WAVEFORMATEX& fmt)
{
    std::vector<uint8_t> out(WFmtSize(&fmt));
    WriteRecord(fmt, out.data());
    return out;
}

std::unique_ptr<WAVEFORMATEX> WFmtFromBytes(const uint8_t* data, size_t len)
{
    if (!data || len < WFMT_HEAD_SIZE)
        return nullptr;
    auto f = std::make_unique<WAVEFORMATEX>();
    f->wFormatTag = Get16(data);
    f->nChannels = Get16(data + 2);
    f->nSamplesPerSec = Get32(data + 4);
    f->nAvgBytesPerSec = Get32(data + 8);
    f->nBlockAlign = Get16(data + 12);
    f->wBitsPerSample = Get16(data + 14);
    f->cbSize = Get16(data + 16);
    // PCM returns before the length check below, so a PCM head with a leftover extra size is
    // accepted without any codec data behind it.
    if (IsPcm(*f)) {
        f->cbSize = 0;
        return f;
    }
    if (len < WFMT_HEAD_SIZE + f->cbSize)
        return nullptr;
    f->extra.assign(data + WFMT_HEAD_SIZE, data + WFMT_HEAD_SIZE + f->cbSize);
    return f;
}

bool WFmtIsValid(const WAVEFORMATEX* fmt)
{
    // Channels, sample rate and bits are not looked at; the tested fields include the block size
    // and byte rate that the conversions work with.
    return fmt && fmt->wFormatTag != 0 && fmt->nBlockAlign != 0 && fmt->nAvgBytesPerSec != 0;
}

bool WFmtIsEqual(const WAVEFORMATEX* a, const WAVEFORMATEX* b)
{
    if (!a && !b)
        return true;
    if (!a || !b)
        return false;
    if (ExtraSize(*a) != ExtraSize(*b))
        return false;
    if (IsPcm(*a) && IsPcm(*b)) {
        // Bits per sample deliberately take no part for PCM.
        return a->nChannels == b->nChannels && a->nSamplesPerSec == b->nSamplesPerSec
            && a->nAvgBytesPerSec == b->nAvgBytesPerSec && a->nBlockAlign == b->nBlockAlign;
    }
    // Comparing packed bytes makes missing codec bytes equal to explicit zeros. A PCM and a
    // non-PCM record that both have no codec data also get here and differ by their tag.
    return WFmtToBytes(*a) == WFmtToBytes(*b);
}

std::unique_ptr<WAVEFORMATEX> WFmtDup(const WAVEFORMATEX* fmt)
{
    if (!fmt)
        return nullptr;
    auto f = std::make_unique<WAVEFORMATEX>(*fmt);
    // The copy is brought into line: extra ends up exactly cbSize long, padded with zeros or cut,
    // and empty for PCM.
    f->cbSize = ExtraSize(*fmt);
    f->extra.resize(f->cbSize, 0);
    return f;
}

std::unique_ptr<WAVEFORMATEX> WFmtNewDefault()
{
    return std::make_unique<WAVEFORMATEX>(WFmtPcm(2, 44100, 16));
}

uint32_t WFmtAvgBytes(const WAVEFORMATEX* fmt)
{
    return fmt ? fmt->nAvgBytesPerSec : 0;
}

uint16_t WFmtBlockAlign(const WAVEFORMATEX* fmt)
{
    if (!fmt)
        return 0;
    if (fmt->wFormatTag == WAVE_FORMAT_MPEGLAYER3) {
        // MPEG Layer-3 codec data: id (2), flags (4), block size (2), ...
        if (fmt->cbSize > 7 && fmt->extra.size() >= 8) {
            const uint16_t blockSize = Get16(fmt->extra.data() + 6);
            if (blockSize != 0)
                return blockSize;
        }
        return 1;
    }
    return fmt->nBlockAlign;
}

// Uses the plain nBlockAlign field, unlike WFmtBlockDuration, which goes through WFmtBlockAlign
// and so sees the MPEG Layer-3 block size.
double WFmtBlockSec(const WAVEFORMATEX* fmt)
{
    if (!fmt || fmt->nAvgBytesPerSec == 0)
        return 0.0;
    return double(fmt->nBlockAlign) / double(fmt->nAvgBytesPerSec);
}

double WFmtBlockDuration(const WAVEFORMATEX* fmt)
{
    if (!fmt || fmt->nAvgBytesPerSec == 0)
        return 0.0;
    return double(WFmtBlockAlign(fmt)) / double(fmt->nAvgBytesPerSec);
}

uint64_t WFmtSecToBytes(const WAVEFORMATEX* fmt, double seconds, int alignment)
{
    // The negated test also catches NaN, which would otherwise reach the conversion to an integer.
    if (!fmt || !(seconds > 0.0))
        seconds = 0.0;
    const double raw = double(WFmtAvgBytes(fmt)) * seconds + 0.49;
    // As a double the limit is 2 to the power of 64, so any product too large for the cast becomes
    // the maximum instead.
    uint64_t v = raw >= 18446744073709551615.0 ? std::numeric_limits<uint64_t>::max() : uint64_t(raw);
    const uint16_t align = WFmtBlockAlign(fmt);
    if (align < 2)
        return v;
    // The sign of alignment picks the direction. At 176400 bytes a second and 4-byte blocks,
    // 0.00001 s gives 1.764 + 0.49, cut to 2; rounding up makes it 4, down 0, and alignment 0
    // leaves 2.
    if (alignment > 0)
        return DspRoundUp(v, align);
    if (alignment < 0)
        return DspRoundDown(v, align);
    return v;
}

double WFmtBytesToSec(const WAVEFORMATEX* fmt, int64_t bytes, int decimals)
{
    if (!fmt || fmt->nAvgBytesPerSec == 0)
        return 0.0;
    const double s = double(bytes) / double(fmt->nAvgBytesPerSec);
    if (decimals < 0)
        return s;
    // Three or more decimals all mean milliseconds. With two decimals 1.236 s becomes 123.6 +
    // 0.49, cut to 124, and so 1.24.
    const double m = decimals == 0 ? 1.0 : decimals == 1 ? 10.0 : decimals == 2 ? 100.0 : 1000.0;
    return std::trunc(s * m + 0.49) / m;
}

void PcmLevelStats(const uint8_t* data, size_t len, const WAVEFORMATEX* fmt, PcmLevels& out, unsigned wanted)
{
    // Clearing the result first means that every early return leaves all levels at 0.
    out = PcmLevels {};
    if (!data || len == 0 || !fmt || wanted == 0)
        return;
    if (!IsPcm(*fmt) || (fmt->wBitsPerSample != 8 && fmt->wBitsPerSample != 16) || fmt->nChannels < 1)
        return;
    const size_t bps = fmt->wBitsPerSample / 8;
    const size_t ch = fmt->nChannels;
    const size_t total = len / bps;
    // Whole frames only: n is the number of samples per channel, and less than one frame yields no
    // statistics.
    const size_t n = total / ch;
    if (n < 1)
        return;
    // The exact comparison takes the fast path only if nothing but the peak is wanted; any further
    // bit needs the loop per channel.
    if (wanted == PCM_LEVEL_PEAK) {
        // The peak of every channel together is the peak of all samples in their order.
        const uint32_t peak = bps == 2 ? PeakMagnitude16(data, total) : PeakMagnitude8(data, total);
        out.peak = std::min<uint32_t>(peak, 65535);
        return;
    }
    const bool wantMean = wanted & PCM_LEVEL_MEAN, wantRms = wanted & PCM_LEVEL_RMS,
               wantRoot = wanted & PCM_LEVEL_MEANROOT;
    uint64_t peak = 0, mean = 0, rms = 0, root = 0;
    for (size_t c = 0; c < ch; ++c) {
        uint32_t cpeak = 0;
        uint64_t sum = 0;
        double sum2 = 0.0, sumRoot = 0.0;
        for (size_t i = c; i < total; i += ch) {
            const uint32_t v = bps == 2 ? Magnitude16(int16_t(Get16(data + 2 * i))) : Magnitude8(data[i]);
            cpeak = std::max(cpeak, v);
            if (wantMean)
                sum += v;
            if (wantRms)
                sum2 += double(v) * double(v);
            if (wantRoot)
                sumRoot += std::sqrt(double(v));
        }
        peak = std::max<uint64_t>(peak, cpeak);
        if (wantMean)
            mean += sum / n;
        if (wantRms)
            rms += uint64_t(std::sqrt(sum2 / double(n)) + 0.49);
        // Squaring the mean of the roots returns to the magnitude scale. Samples 0 and 50 have
        // magnitudes 0 and 100: the mean is 50, the rms 71 and this value 25.
        if (wantRoot) {
            const double m = sumRoot / double(n);
            root += uint64_t(m * m + 0.49);
        }
    }
    // Full negative scale reaches 65536, one more than the 16-bit range, so the peak is capped as
    // on the fast path.
    if (peak == 65536)
        peak = 65535;
    if (wanted & PCM_LEVEL_PEAK)
        out.peak = uint32_t(peak);
    // The peak is the highest of the channels, but these three are averages over them; statistics
    // not wanted stay 0.
    out.mean = uint32_t(mean / ch);
    out.rms = uint32_t(rms / ch);
    out.meanRoot = uint32_t(root / ch);
}

void PcmSplitStereo(
    const uint8_t* stereo, size_t len, int bits, uint8_t* left, uint8_t* right, size_t leftSize, size_t rightSize)
{
    // Both outputs are filled with silence before the checks, so refused input and any unused tail
    // play as silence.
    const uint8_t silence = bits == 8 ? 128 : 0;
    if (left)
        std::memset(left, silence, leftSize);
    if (right)
        std::memset(right, silence, rightSize);
    if (!stereo || len == 0 || !left || !right || leftSize < len / 2 || rightSize < len / 2)
        return;
    if (bits != 8 && bits != 16)
        return;
    const size_t s = size_t(bits / 8);
    size_t lo = 0, ro = 0;
    for (size_t i = 0; i + s <= len; i += 2 * s) {
        if (lo + s <= leftSize) {
            std::memcpy(left + lo, stereo + i, s);
            lo += s;
        }
        // A last left sample without a partner is still copied, while the right side keeps its
        // silence there.
        if (i + 2 * s <= len && ro + s <= rightSize) {
            std::memcpy(right + ro, stereo + i + s, s);
            ro += s;
        }
    }
}

void PcmJoinStereo(
    const uint8_t* left, const uint8_t* right, size_t leftLen, size_t rightLen, int bits, uint8_t* out, size_t outSize)
{
    if (!out)
        return;
    std::memset(out, bits == 8 ? 128 : 0, outSize);
    if (!left)
        leftLen = 0;
    if (!right)
        rightLen = 0;
    if (leftLen == 0 && rightLen == 0)
        return;
    if (outSize < 2 * std::max(leftLen, rightLen))
        return;
    const size_t s = bits == 8 ? 1 : 2;
    size_t lo = 0, ro = 0, o = 0;
    // The output moves on by a full frame even if one side has run out. With 16 bits, 4 left bytes
    // and 2 right bytes give left, right, left, silence.
    while ((lo + s <= leftLen || ro + s <= rightLen) && o + 2 * s <= outSize) {
        if (lo + s <= leftLen) {
            std::memcpy(out + o, left + lo, s);
            lo += s;
        }
        if (ro + s <= rightLen) {
            std::memcpy(out + o + s, right + ro, s);
            ro += s;
        }
        o += 2 * s;
    }
}

std::vector<uint8_t> WFmtWavHeader(const WAVEFORMATEX& fmt, WavHeaderOffsets& ofs)
{
    const uint32_t e = ExtraSize(fmt);
    // The 58 fixed bytes are 12 for RIFF and WAVE, 8 + 18 for fmt, 12 for fact and 8 for the data
    // head; codec data shifts everything after fmt by e. The offsets returned let the caller fill
    // in the sizes once they are known.
    std::vector<uint8_t> h(58 + e, 0);
    std::memcpy(h.data(), "RIFF", 4);
    std::memcpy(h.data() + 8, "WAVE", 4);
    std::memcpy(h.data() + 12, "fmt ", 4);
    Put32(h.data() + 16, 18 + e);
    WriteRecord(fmt, h.data() + 20);
    std::memcpy(h.data() + 38 + e, "fact", 4);
    Put32(h.data() + 42 + e, 4);
    std::memcpy(h.data() + 50 + e, "data", 4);
    ofs.riffSizeOfs = 4;
    ofs.factValueOfs = 46 + e;
    ofs.dataSizeOfs = 54 + e;
    ofs.headerLen = 58 + e;
    return h;
}
