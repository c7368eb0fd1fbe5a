#include "BlockMix.h"

#include "CpuVector.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace {

// Frames of the limiter mix a part (see LimiterPass).
constexpr size_t kLimiterPart = 256;

// The samples a frame fill reads: the widened samples of a channel (Wide) or its 16-bit PCM
// bytes (Pcm16), one at a time or, with AVX, four as doubles.
struct Wide {
    using Ptr = const int32_t*;
    static double At(Ptr p, size_t i) { return p[i]; }
    static Ptr From(Ptr p, size_t i) { return p + i; }
#if defined(__x86_64__) && defined(__GNUC__)
    __attribute__((target("avx"))) static __m256d Four(Ptr p, size_t i)
    {
        return _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
    }
#endif
};

struct Pcm16 {
    using Ptr = const uint8_t*;
    static double At(Ptr p, size_t i)
    {
        int16_t v;
        std::memcpy(&v, p + 2 * i, 2);
        return v;
    }
    static Ptr From(Ptr p, size_t i) { return p + 2 * i; }
#if defined(__x86_64__) && defined(__GNUC__)
    __attribute__((target("avx"))) static __m256d Four(Ptr p, size_t i)
    {
        return _mm256_cvtepi32_pd(_mm_cvtepi16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 2 * i))));
    }
#endif
};

// Frame i of FillFrames one value at a time.
template<class Src> void FillFrame(const typename Src::Ptr* in, size_t count, size_t i, size_t stride, double* f)
{
    size_t c = 0;
    for (; c < count; ++c)
        f[c] = Src::At(in[c], i);
    for (; c < stride; ++c)
        f[c] = 0.0;
}

#if defined(__x86_64__) && defined(__GNUC__)
// Whole groups of four frames: four samples of each of four channels widened in one register
// per channel and turned into one register per frame. Returns the frames filled.
template<class Src>
__attribute__((target("avx"))) size_t FillFramesAvx(
    const typename Src::Ptr* in, size_t count, size_t n, size_t stride, double* frames)
{
    const size_t quads = count / 4 * 4;
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        double* f = frames + i * stride;
        for (size_t c = 0; c < quads; c += 4) {
            __m256d v[4];
            for (size_t k = 0; k < 4; ++k)
                v[k] = Src::Four(in[c + k], i);
            const __m256d t0 = _mm256_unpacklo_pd(v[0], v[1]), t1 = _mm256_unpackhi_pd(v[0], v[1]);
            const __m256d t2 = _mm256_unpacklo_pd(v[2], v[3]), t3 = _mm256_unpackhi_pd(v[2], v[3]);
            _mm256_storeu_pd(f + c, _mm256_permute2f128_pd(t0, t2, 0x20));
            _mm256_storeu_pd(f + stride + c, _mm256_permute2f128_pd(t1, t3, 0x20));
            _mm256_storeu_pd(f + 2 * stride + c, _mm256_permute2f128_pd(t0, t2, 0x31));
            _mm256_storeu_pd(f + 3 * stride + c, _mm256_permute2f128_pd(t1, t3, 0x31));
        }
        for (size_t j = 0; j < 4; ++j) {
            double* g = f + j * stride;
            size_t c = quads;
            for (; c < count; ++c)
                g[c] = Src::At(in[c], i + j);
            for (; c < stride; ++c)
                g[c] = 0.0;
        }
    }
    _mm256_zeroupper();
    return i;
}
#endif

// n frames of stride places: the count channels' samples, then zeros.
template<class Src> void FillFrames(const typename Src::Ptr* in, size_t count, size_t n, size_t stride, double* frames)
{
    size_t i = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    if (CpuHasAvx())
        i = FillFramesAvx<Src>(in, count, n, stride, frames);
#endif
    for (; i < n; ++i)
        FillFrame<Src>(in, count, i, stride, frames + i * stride);
}

} // namespace

CBlockMix::CBlockMix(const WAVEFORMATEX& chnlFmt, const MixLimiterSettings& lmtr) : m_fmt(chnlFmt), m_lmtrSet(lmtr) { }

void CBlockMix::Reset()
{
    if (m_lmtr)
        m_lmtr->Reset();
}

void CBlockMix::Select(const std::vector<MixSlot>& mixSlots, uint32_t mask)
{
    m_count = 0;
    m_bits.clear();
    for (const MixSlot& slot : mixSlots) {
        if (!(slot.chnlBit & mask))
            continue;
        if (m_samples.size() <= m_count)
            m_samples.emplace_back();
        std::vector<int32_t>& dst = m_samples[m_count++];
        const size_t n = slot.data ? slot.fill / SampleBytes() : 0;
        dst.resize(n);
        // Through pointers that do not alias, and with an index as wide as a pointer (a 32-bit
        // one may wrap, which keeps the compiler from vectorising), so that the widening is
        // vectorised.
        const uint8_t* __restrict in = slot.data;
        int32_t* __restrict out = dst.data();
        if (EightBit()) {
            for (size_t i = 0; i < n; ++i)
                out[i] = int32_t(in[i]) - 128;
        } else {
            for (size_t i = 0; i < n; ++i) {
                int16_t v;
                std::memcpy(&v, in + 2 * i, 2);
                out[i] = v;
            }
        }
        m_bits.push_back(slot.chnlBit);
    }
}

void CBlockMix::ApplyLevels(const MixChoice& choice)
{
    const bool gain = choice.gainOn && choice.gainFactor > 1.0;
    if (choice.levels.empty() && !gain)
        return;
    for (size_t c = 0; c < m_count; ++c) {
        const int bitNo = std::countr_zero(m_bits[c]);
        const int level = size_t(bitNo) < choice.levels.size() ? choice.levels[size_t(bitNo)] : 100;
        for (int32_t& s : m_samples[c]) {
            if (gain)
                s = int32_t(std::trunc(double(s) * choice.gainFactor));
            if (level != 100) {
                const int64_t ls = int64_t(level) * s;
                s = int32_t(ls >= 1 ? (ls + 49) / 100 : (ls - 49) / 100);
            }
        }
    }
}

CChnlsLmtr& CBlockMix::Limiter()
{
    if (!m_lmtr || size_t(m_lmtr->GetChnlCount()) != m_count) {
        const MixLimiterSettings& s = m_lmtrSet;
        m_lmtr = std::make_unique<CChnlsLmtr>(
            &m_fmt, int(m_count), s.limiterDb, s.gateDb, s.attackMs, s.releaseMs, s.gateType);
    }
    return *m_lmtr;
}

void CBlockMix::Store(size_t i, int64_t v, uint8_t* dst) const
{
    if (EightBit()) {
        dst[i] = uint8_t(std::clamp<int64_t>(v, -128, 127) + 128);
    } else {
        const int16_t s = int16_t(std::clamp<int64_t>(v, -32768, 32767));
        std::memcpy(dst + 2 * i, &s, 2);
    }
}

template<class Sum> void CBlockMix::StoreAverages(const Sum* sums, size_t n, int32_t used, uint8_t* dst) const
{
    // The sums are whole numbers far below 2^53, so the quotient in double precision truncates
    // to the integer quotient exactly (it lies at least 1/used from any other whole number,
    // more than its rounding error): one loop per sample width that the compiler vectorises,
    // where an integer division per sample cannot be.
    const double d = used;
    if (EightBit()) {
        for (size_t i = 0; i < n; ++i)
            dst[i] = uint8_t(std::clamp(int32_t(double(sums[i]) / d), -128, 127) + 128);
        return;
    }
    for (size_t i = 0; i < n; ++i) {
        const auto v = int16_t(std::clamp(int32_t(double(sums[i]) / d), -32768, 32767));
        std::memcpy(dst + 2 * i, &v, 2);
    }
}

void CBlockMix::StoreLimited(const double* mixed, size_t n, uint8_t* dst) const
{
    // Clamped to the sample range in double precision and converted, which truncates: for
    // finite values the integer clamp of the truncation that Store is given. One loop per
    // sample width, which the compiler vectorises.
    if (EightBit()) {
        for (size_t i = 0; i < n; ++i)
            dst[i] = uint8_t(int32_t(std::clamp(mixed[i] + 0.49, -128.0, 127.0)) + 128);
        return;
    }
    for (size_t i = 0; i < n; ++i) {
        const auto v = int16_t(int32_t(std::clamp(mixed[i] + 0.49, -32768.0, 32767.0)));
        std::memcpy(dst + 2 * i, &v, 2);
    }
}

size_t CBlockMix::AveragePass(uint32_t sideMask, uint8_t* dst)
{
    // The samples that every channel of the side holds: the average of them all, channel by
    // channel into one sum. What lies beyond (channels of unequal length) goes sample by
    // sample.
    m_sides.clear();
    size_t common = m_samples[0].size();
    for (size_t c = 0; c < m_count; ++c)
        if (m_bits[c] & sideMask) {
            m_sides.push_back(c);
            common = std::min(common, m_samples[c].size());
        }
    if (m_sides.empty())
        return 0;
    // Sums of 32-bit samples over at most 32 channels: exact in double precision.
    m_sum.assign(common, 0.0);
    for (size_t c : m_sides) {
        const int32_t* in = m_samples[c].data();
        double* sum = m_sum.data();
        for (size_t i = 0; i < common; ++i)
            sum[i] += double(in[i]);
    }
    StoreAverages(m_sum.data(), common, int32_t(m_sides.size()), dst);
    return common;
}

bool CBlockMix::LimiterPass(uint32_t sideMask, CChnlsLmtr& lmtr, uint8_t* dst, size_t& mixed)
{
    const size_t n = m_samples[0].size();
    if (sideMask != ~0u || std::any_of(m_samples.begin(), m_samples.begin() + long(m_count), [n](const auto& s) {
            return s.size() != n;
        }))
        return false;
    m_inputs.resize(m_count);
    for (size_t c = 0; c < m_count; ++c)
        m_inputs[c] = m_samples[c].data();
    LimitParts<Wide>(m_inputs.data(), n, lmtr, dst);
    mixed = n;
    return true;
}

template<class Src> void CBlockMix::LimitParts(const typename Src::Ptr* in, size_t n, CChnlsLmtr& lmtr, uint8_t* dst)
{
    const size_t stride = CChnlsLmtr::FrameStride(int(m_count));
    // Every place of a frame is written: the channels' samples, zeros past the last channel.
    // A part of the block at a time, small enough that its frames stay in the cache from
    // their filling through the limiters to the store (the limiter carries its state on).
    const size_t part = std::min(n, kLimiterPart);
    m_frames.resize(part * stride);
    m_mixed.resize(part);
    std::vector<typename Src::Ptr> from(in, in + m_count);
    for (size_t at = 0; at < n; at += part) {
        const size_t len = std::min(part, n - at);
        for (size_t c = 0; c < m_count; ++c)
            from[c] = Src::From(in[c], at);
        FillFrames<Src>(from.data(), m_count, len, stride, m_frames.data());
        lmtr.MixFrames(m_frames.data(), len, m_mixed.data());
        StoreLimited(m_mixed.data(), len, dst + at * SampleBytes());
    }
}

bool CBlockMix::LimiterDirect(
    const std::vector<MixSlot>& mixSlots, const MixChoice& choice, std::vector<uint8_t>& out, uint32_t& len)
{
    if (choice.method != 1 || choice.stereo || EightBit() || !choice.levels.empty()
        || (choice.gainOn && choice.gainFactor > 1.0))
        return false;
    m_pcm.clear();
    size_t n = SIZE_MAX;
    for (const MixSlot& slot : mixSlots) {
        if (!(slot.chnlBit & choice.mask))
            continue;
        const size_t count = slot.data ? slot.fill / 2 : 0;
        if (n != SIZE_MAX && count != n)
            return false;
        n = count;
        m_pcm.push_back(slot.data);
    }
    if (m_pcm.empty())
        return false;
    m_count = m_pcm.size();
    out.resize(std::max(out.size(), n * 2));
    LimitParts<Pcm16>(m_pcm.data(), n, Limiter(), out.data());
    len = uint32_t(n * 2);
    return true;
}

uint32_t CBlockMix::MixPass(uint32_t sideMask, int method, uint8_t* dst)
{
    if (m_count == 0)
        return 0;
    CChnlsLmtr* lmtr = method == 1 ? &Limiter() : nullptr;
    size_t mixed = 0;
    if (lmtr && LimiterPass(sideMask, *lmtr, dst, mixed))
        return uint32_t(mixed * SampleBytes());
    m_frame.assign(m_count, 0.0);
    const size_t n = m_samples[0].size();
    size_t i = lmtr ? 0 : AveragePass(sideMask, dst);
    for (; i < n; ++i) {
        int64_t sum = 0;
        int used = 0;
        std::fill(m_frame.begin(), m_frame.end(), 0.0);
        for (size_t c = 0; c < m_count; ++c) {
            if (!(m_bits[c] & sideMask))
                continue;
            if (i >= m_samples[c].size())
                break;
            sum += m_samples[c][i];
            m_frame[c] = m_samples[c][i];
            ++used;
        }
        if (used == 0)
            break;
        const int64_t v = lmtr ? int64_t(std::trunc(lmtr->MixSample(m_frame.data()) + 0.49)) : sum / used;
        Store(i, v, dst);
    }
    return uint32_t(i * SampleBytes());
}

bool CBlockMix::AverageDirect(
    const std::vector<MixSlot>& mixSlots, const MixChoice& choice, std::vector<uint8_t>& out, uint32_t& len)
{
    if (choice.method != 0 || choice.stereo || !choice.levels.empty() || (choice.gainOn && choice.gainFactor > 1.0))
        return false;
    // Every selected channel holds the same samples count: each contributes to every sample.
    size_t n = SIZE_MAX;
    int32_t used = 0;
    for (const MixSlot& slot : mixSlots) {
        if (!(slot.chnlBit & choice.mask))
            continue;
        const size_t count = slot.data ? slot.fill / SampleBytes() : 0;
        if (n != SIZE_MAX && count != n)
            return false;
        n = count, ++used;
    }
    if (used == 0)
        return false;
    // Sums of at most 32 channels of 16-bit samples fit in 32 bits.
    m_isum.assign(n, 0);
    int32_t* __restrict sum = m_isum.data();
    for (const MixSlot& slot : mixSlots) {
        if (!(slot.chnlBit & choice.mask))
            continue;
        const uint8_t* __restrict in = slot.data;
        if (EightBit()) {
            for (size_t i = 0; i < n; ++i)
                sum[i] += int32_t(in[i]) - 128;
        } else {
            for (size_t i = 0; i < n; ++i) {
                int16_t v;
                std::memcpy(&v, in + 2 * i, 2);
                sum[i] += v;
            }
        }
    }
    out.resize(std::max(out.size(), n * SampleBytes()));
    StoreAverages(sum, n, used, out.data());
    len = uint32_t(n * SampleBytes());
    return true;
}

uint32_t CBlockMix::Mix(const std::vector<MixSlot>& mixSlots, const MixChoice& choice, std::vector<uint8_t>& out)
{
    uint32_t direct = 0;
    if (AverageDirect(mixSlots, choice, out, direct) || LimiterDirect(mixSlots, choice, out, direct))
        return direct;
    Select(mixSlots, choice.mask);
    ApplyLevels(choice);
    const size_t n = m_count ? m_samples[0].size() * SampleBytes() : 0;
    if (!choice.stereo) {
        out.resize(std::max(out.size(), n));
        return MixPass(~0u, choice.method, out.data());
    }
    m_left.resize(std::max(m_left.size(), n));
    m_right.resize(std::max(m_right.size(), n));
    const uint32_t left = MixPass(choice.leftMask, choice.method, m_left.data());
    const uint32_t right = MixPass(choice.rightMask, choice.method, m_right.data());
    const uint32_t len = 2 * std::max(left, right);
    out.resize(std::max<size_t>(out.size(), len));
    PcmJoinStereo(m_left.data(), m_right.data(), left, right, m_fmt.wBitsPerSample, out.data(), len);
    return len;
}
