/*
 * Processes one or two channels of audio a hop at a time, in place: it can subtract background
 * noise, flag speech, and level loudness along a gain curve. Init sizes the buffers and calls
 * DeriveWindows and Reset. ProcessBlock slides the hop into a half-overlapped frame, and Analyse
 * turns that into per-bin spectra with a running noise estimate. The result enters a delay line of
 * about three seconds, so the gain ramp can see the coming targets and speech flags before the
 * matching audio leaves. Targets and flags share one layout: interleaved by channel, one entry per
 * hop, oldest first.
 */
#include "AGC_SpeechEnh.h"

#include "CpuVector.h"
#include <numbers>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Fft.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#include <immintrin.h>
#endif

namespace {

// The noise floor is the minimum over this many consecutive stretches of m_K hops. Dropping one
// stretch at a time lets the floor rise again after old quiet passages expire.
constexpr int kMinArrays = 12;

// Fast 2^y: a quadratic for the fraction, the integer part added to the exponent field.
inline float FastPow2(float y)
{
    // Truncation goes toward zero, so f has the sign of y and lies between -1 and 1. The quadratic
    // is exact at -1, 0 and 1 (0.5, 1, 2), which keeps the curve continuous from one integer to
    // the next. For y = 2.5: i = 2, f = 0.5, v = 1.4375, result 5.75 against a true 5.657.
    int i = int(y);
    const float f = y - float(i);
    float v = 1.0f + 0.75f * f + 0.25f * f * f;
    i = std::clamp(i, -125, 127);
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    int e = int((bits >> 23) & 0xFF) + i;
    // An exponent field of 0 would mean a denormal and 255 an infinity or NaN, so the result goes
    // to zero at the bottom and stays finite at the top.
    if (e <= 0)
        return 0.0f;
    if (e >= 255)
        e = 254;
    bits = (bits & ~(0xFFu << 23)) | (uint32_t(e) << 23);
    std::memcpy(&v, &bits, 4);
    return v;
}

// Fast log10 from the float's exponent and a quadratic of its mantissa.
inline float FastLog10(float x)
{
    // Written as a negated comparison so that NaN takes this exit too. -45 is about the log of the
    // smallest positive float.
    if (!(x > 0.0f))
        return -45.0f;
    uint32_t bits;
    std::memcpy(&bits, &x, 4);
    const int e = int((bits >> 23) & 0xFF) - 127;
    bits = (bits & 0x007FFFFFu) | 0x3F800000u;
    float a;
    std::memcpy(&a, &bits, 4);
    // With the mantissa a in [1, 2), the quadratic less 5/3 runs from 0 at a = 1 to 1 at a = 2, so
    // it joins up from octave to octave. For x = 8, e = 3 and a = 1 give 3 * 0.30103 = 0.903.
    return 0.30103f * (float(e) + (2.0f - a / 3.0f) * a - 5.0f / 3.0f);
}

// Exponential integral E1.
inline float ExpIntApprox(float x)
{
    // Three pieces chosen to meet closely: at 0.1 the first two both give 1.71, and at 1 the last
    // two give 0.166 and about 0.163. The factor 3.321928 is log2(10), turning a power of ten into
    // one of two. A zero x yields a large finite value through FastLog10's floor.
    if (x < 0.1f)
        return -2.31f * FastLog10(x) - 0.6f;
    if (x <= 1.0f)
        return 0.166f - 1.544f * FastLog10(x);
    return 1.0f / FastPow2((0.52f * x + 0.26f) * 3.321928f);
}

#if defined(__SSE2__)
namespace sse {

// a where the mask is set, else b.
inline __m128d Pick(__m128d mask, __m128d a, __m128d b)
{
    // The mask must be all ones or all zeros in a lane, as the compare instructions produce; a
    // partial mask would mix bits of both values.
    return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b));
}

inline __m128 Pick(__m128 mask, __m128 a, __m128 b)
{
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

inline __m128i Pick(__m128i mask, __m128i a, __m128i b)
{
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// FastPow2 of four values, step by step.
inline __m128 FastPow2x4(__m128 y)
{
    // The truncating conversion matches the scalar int() cast; a rounding one would change f and
    // with it the result.
    __m128i i = _mm_cvttps_epi32(y);
    const __m128 f = _mm_sub_ps(y, _mm_cvtepi32_ps(i));
    const __m128 v = _mm_add_ps(_mm_add_ps(_mm_set1_ps(1.0f), _mm_mul_ps(_mm_set1_ps(0.75f), f)),
        _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.25f), f), f));
    const __m128i lo = _mm_set1_epi32(-125), hi = _mm_set1_epi32(127);
    // SSE2 has no signed 32-bit minimum or maximum, so the clamp is a compare and a Pick.
    i = Pick(_mm_cmplt_epi32(i, lo), lo, i);
    i = Pick(_mm_cmpgt_epi32(i, hi), hi, i);
    const __m128i bits = _mm_castps_si128(v);
    __m128i e = _mm_add_epi32(_mm_and_si128(_mm_srli_epi32(bits, 23), _mm_set1_epi32(0xFF)), i);
    // Taken before the upper clamp and applied as the last step: lanes whose exponent fell below 1
    // become zero, like the scalar early return.
    const __m128i none = _mm_cmplt_epi32(e, _mm_set1_epi32(1));
    const __m128i top = _mm_set1_epi32(254);
    e = Pick(_mm_cmpgt_epi32(e, top), top, e);
    const __m128i out = _mm_or_si128(_mm_and_si128(bits, _mm_set1_epi32(~(0xFF << 23))), _mm_slli_epi32(e, 23));
    return _mm_castsi128_ps(_mm_andnot_si128(none, out));
}

// FastLog10 of four values.
inline __m128 FastLog10x4(__m128 x)
{
    const __m128 positive = _mm_cmpgt_ps(x, _mm_setzero_ps());
    const __m128i bits = _mm_castps_si128(x);
    const __m128i e = _mm_sub_epi32(_mm_and_si128(_mm_srli_epi32(bits, 23), _mm_set1_epi32(0xFF)), _mm_set1_epi32(127));
    const __m128 a
        = _mm_castsi128_ps(_mm_or_si128(_mm_and_si128(bits, _mm_set1_epi32(0x007FFFFF)), _mm_set1_epi32(0x3F800000)));
    const __m128 poly = _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(2.0f), _mm_div_ps(a, _mm_set1_ps(3.0f))), a);
    const __m128 v
        = _mm_mul_ps(_mm_set1_ps(0.30103f), _mm_sub_ps(_mm_add_ps(_mm_cvtepi32_ps(e), poly), _mm_set1_ps(5.0f / 3.0f)));
    // The arithmetic above also ran on lanes holding zero, negative or NaN input; those values are
    // discarded here. The ordered compare is false for NaN, so it gets -45 as in the scalar form.
    return Pick(positive, v, _mm_set1_ps(-45.0f));
}

// ExpIntApprox of four values.
inline __m128 ExpIntApprox4(__m128 x)
{
    const __m128 l = FastLog10x4(x);
    const __m128 small = _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(-2.31f), l), _mm_set1_ps(0.6f));
    const __m128 mid = _mm_sub_ps(_mm_set1_ps(0.166f), _mm_mul_ps(_mm_set1_ps(1.544f), l));
    const __m128 big = _mm_div_ps(_mm_set1_ps(1.0f),
        FastPow2x4(
            _mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(0.52f), x), _mm_set1_ps(0.26f)), _mm_set1_ps(3.321928f))));
    // The nesting gives the same priority as the scalar tests: below 0.1 first, then up to and
    // including 1, then the rest.
    return Pick(_mm_cmplt_ps(x, _mm_set1_ps(0.1f)), small, Pick(_mm_cmple_ps(x, _mm_set1_ps(1.0f)), mid, big));
}

} // namespace sse
#endif

#if defined(__SSE2__) && defined(__x86_64__) && defined(__GNUC__)
#define HVK_ENH_AVX2 1
// Lets just the marked functions use AVX2 while the rest of the file keeps the build's baseline.
// Whoever calls one must first have checked the processor, as Analyse does with CpuHasAvx2.
#define HVK_AVX2 __attribute__((target("avx2")))

namespace avx {

// The sse helpers again, eight floats or four doubles a register; no fused multiply-add, so
// every lane computes what the four-lane forms do.
HVK_AVX2 inline __m256d Pick(__m256d mask, __m256d a, __m256d b)
{
    // The blend takes its second operand where the mask's top bit is set, hence b before a.
    // Compare results have the whole lane alike, so this agrees with the bitwise SSE form.
    return _mm256_blendv_pd(b, a, mask);
}

HVK_AVX2 inline __m256 Pick(__m256 mask, __m256 a, __m256 b)
{
    return _mm256_blendv_ps(b, a, mask);
}

HVK_AVX2 inline __m256i Pick(__m256i mask, __m256i a, __m256i b)
{
    // This blend decides byte by byte, which still moves whole integers because a compare fills
    // the four bytes of a lane alike.
    return _mm256_blendv_epi8(b, a, mask);
}

HVK_AVX2 inline __m256 FastPow2x8(__m256 y)
{
    __m256i i = _mm256_cvttps_epi32(y);
    const __m256 f = _mm256_sub_ps(y, _mm256_cvtepi32_ps(i));
    const __m256 v = _mm256_add_ps(_mm256_add_ps(_mm256_set1_ps(1.0f), _mm256_mul_ps(_mm256_set1_ps(0.75f), f)),
        _mm256_mul_ps(_mm256_mul_ps(_mm256_set1_ps(0.25f), f), f));
    const __m256i lo = _mm256_set1_epi32(-125), hi = _mm256_set1_epi32(127);
    // AVX2 offers greater-than for integers but no less-than intrinsic, so i < lo is written with
    // the operands swapped.
    i = Pick(_mm256_cmpgt_epi32(lo, i), lo, i);
    i = Pick(_mm256_cmpgt_epi32(i, hi), hi, i);
    const __m256i bits = _mm256_castps_si256(v);
    __m256i e = _mm256_add_epi32(_mm256_and_si256(_mm256_srli_epi32(bits, 23), _mm256_set1_epi32(0xFF)), i);
    const __m256i none = _mm256_cmpgt_epi32(_mm256_set1_epi32(1), e);
    const __m256i top = _mm256_set1_epi32(254);
    e = Pick(_mm256_cmpgt_epi32(e, top), top, e);
    const __m256i out
        = _mm256_or_si256(_mm256_and_si256(bits, _mm256_set1_epi32(~(0xFF << 23))), _mm256_slli_epi32(e, 23));
    return _mm256_castsi256_ps(_mm256_andnot_si256(none, out));
}

HVK_AVX2 inline __m256 FastLog10x8(__m256 x)
{
    const __m256 positive = _mm256_cmp_ps(x, _mm256_setzero_ps(), _CMP_GT_OQ);
    const __m256i bits = _mm256_castps_si256(x);
    const __m256i e = _mm256_sub_epi32(
        _mm256_and_si256(_mm256_srli_epi32(bits, 23), _mm256_set1_epi32(0xFF)), _mm256_set1_epi32(127));
    const __m256 a = _mm256_castsi256_ps(
        _mm256_or_si256(_mm256_and_si256(bits, _mm256_set1_epi32(0x007FFFFF)), _mm256_set1_epi32(0x3F800000)));
    const __m256 poly = _mm256_mul_ps(_mm256_sub_ps(_mm256_set1_ps(2.0f), _mm256_div_ps(a, _mm256_set1_ps(3.0f))), a);
    const __m256 v = _mm256_mul_ps(_mm256_set1_ps(0.30103f),
        _mm256_sub_ps(_mm256_add_ps(_mm256_cvtepi32_ps(e), poly), _mm256_set1_ps(5.0f / 3.0f)));
    return Pick(positive, v, _mm256_set1_ps(-45.0f));
}

HVK_AVX2 inline __m256 ExpIntApprox8(__m256 x)
{
    const __m256 l = FastLog10x8(x);
    const __m256 small = _mm256_sub_ps(_mm256_mul_ps(_mm256_set1_ps(-2.31f), l), _mm256_set1_ps(0.6f));
    const __m256 mid = _mm256_sub_ps(_mm256_set1_ps(0.166f), _mm256_mul_ps(_mm256_set1_ps(1.544f), l));
    const __m256 big = _mm256_div_ps(_mm256_set1_ps(1.0f),
        FastPow2x8(_mm256_mul_ps(
            _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(0.52f), x), _mm256_set1_ps(0.26f)), _mm256_set1_ps(3.321928f))));
    return Pick(_mm256_cmp_ps(x, _mm256_set1_ps(0.1f), _CMP_LT_OQ), small,
        Pick(_mm256_cmp_ps(x, _mm256_set1_ps(1.0f), _CMP_LE_OQ), mid, big));
}

} // namespace avx
#endif

// Each channel's peak magnitude over n interleaved samples of ch (1 or 2) channels, into
// peak (zeros before). A peak does not depend on the order the samples are taken in: four
// at a time where there are vector registers, a lane holding one channel's samples.
void ChannelPeaks(const float* x, int n, int ch, double* peak)
{
    // Shared by both loops: the vector loop leaves it at a multiple of four, which one and two
    // channels both divide, so i % ch still names the right channel in the tail.
    int i = 0;
#if defined(__SSE2__)
    // Clears the sign bit, which is the absolute value of a float.
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    __m128 most = _mm_setzero_ps();
    // The sample second: a sample that is not a number leaves the lane as it is.
    for (; i + 4 <= n; i += 4)
        most = _mm_max_ps(_mm_and_ps(_mm_loadu_ps(x + i), magnitude), most);
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, most);
    for (int l = 0; l < 4; ++l)
        peak[l % ch] = std::max(peak[l % ch], double(lanes[l]));
#endif
    for (; i < n; ++i)
        peak[i % ch] = std::max(peak[i % ch], double(std::fabs(x[i])));
}

} // namespace

// A single point at (0, 0) makes CurveGain return 0 dB at whatever level, so the audio keeps its
// loudness until SetCurve is called.
CAGC_SpeechEnh::CAGC_SpeechEnh()
{
    m_points = 1;
    m_x[0] = m_y[0] = 0;
}

// Clears the ready mark first, then empties the buffers. The curve, attack, release and switches
// are left alone, so they carry over to the next Init.
void CAGC_SpeechEnh::Free()
{
    m_ready = 0;
    m_delayLine = {};
    m_inFrame = {};
    m_outFrame = {};
    m_frame = {};
    m_twiddle = {};
    m_ip = {};
    m_spec = {};
    m_noise = {};
    m_invNoise = {};
    m_gamma = {};
    m_prevEnh = {};
    m_smooth = {};
    m_q = {};
    m_minima = {};
    m_window = {};
    m_flags = {};
    m_target = {};
}

// Rebuilds everything for a new rate and channel count. An unsupported setup leaves the object not
// ready, and ProcessBlock then returns without touching the caller's samples.
void CAGC_SpeechEnh::Init(const SpeechEnhSetup& setup)
{
    Free();
    if (setup.rate <= 0 || (setup.channels != 1 && setup.channels != 2))
        return;
    m_rate = setup.rate;
    m_channels = setup.channels;
    const int r = m_rate;
    // The frame grows with the rate so that a hop stays at some tens of milliseconds or less at
    // common rates. At 48000 Hz, m_N is 2048 and a hop is 1024 sample frames, or 21.3 ms.
    m_N = r <= 11025 ? 256 : r <= 22050 ? 512 : r <= 44100 ? 1024 : r <= 96000 ? 2048 : 4096;
    const int ch = m_channels;
    m_L = m_N * ch;
    m_hop = m_L / 2;
    m_overlap = m_L - m_hop;
    // Bins are interleaved by channel: in stereo, bin k of channel c sits at 2 * k + c. The
    // per-bin arrays below share this index.
    m_E = ch * (m_N / 2 + 1);
    m_u = m_N / 2;
    // About 0.19 s of hops per minimum array: at 48000 Hz, 1 + int(8.79) = 9.
    m_K = 1 + int(0.1875 * r / m_u);
    // Longer than the 12 * m_K hops the minimum arrays span, so no speech is reported until the
    // noise floor rests on a full history. At 48000 Hz that is 144 hops, about 3 s.
    m_warmLen = 12 * (m_K + 3);
    // Undoes the gain of a forward and inverse transform pair: 2 / N for the real mono transform,
    // 1 / N for the complex one that carries two channels.
    m_invScale = 2.0 / (double(m_N) * ch);
    m_hopSec = double(m_u) / r;
    const double binHz = double(r) / m_N;
    // The speech band, in interleaved bins. At 48000 Hz a bin is 23.4 Hz wide, so mono covers bins
    // 21 up to but not including 128. Multiplying after the truncation makes the stereo range
    // start on channel 0.
    m_bandLo = ch * int(500.0 / binHz);
    m_bandHi = ch * int(3000.0 / binHz);
    // At low rates 3000 Hz can lie above half the rate, and the loop over the band would otherwise
    // run past the bins.
    m_bandHi = std::min(m_bandHi, m_E);
    m_bandFactor = m_bandHi > m_bandLo ? double(ch) / (m_bandHi - m_bandLo) : 0.0;
    // Hops of look-ahead, about 3 s: 140 at 48000 Hz. At least two, so that a channel has a
    // previous target to fall back on.
    m_m = std::max(int(3.0 / m_hopSec), 2);
    m_hist = ch * m_m;

    m_delayLine.assign(size_t(m_m) * m_hop, 0.0f);
    m_inFrame.assign(m_L, 0.0f);
    m_outFrame.assign(m_L, 0.0f);
    m_frame.assign(std::max(m_L, m_N + 2), 0.0);
    m_twiddle.assign(m_N, 0.0);
    m_ip.assign(FftIpLen(m_N), 0);
    m_spec.assign(2 * size_t(m_E), 0.0);
    m_noise.assign(m_E, 0.0);
    m_invNoise.assign(m_E, 0.0);
    m_gamma.assign(m_E, 0.0);
    m_prevEnh.assign(m_E, 0.0);
    m_smooth.assign(m_E, 0.0);
    m_q.assign(m_E, 0.0);
    // Starts far above real signal power, so the first smoothed value replaces it.
    m_minima.assign(size_t(kMinArrays) * m_E, 1e100);
    m_window.assign(m_L, 0.0);
    for (int i = 0; i < m_L; ++i) {
        const int fr = i / ch;
        // The root of a Hann window, applied once before the transform and once after it. The two
        // together make a Hann, and Hann windows half a frame apart add up to 1, so unchanged
        // spectra give the input back.
        m_window[i] = std::sqrt(0.5 - 0.5 * std::cos(2 * std::numbers::pi * fr / m_N));
    }
    m_flags.assign(m_hist, 0);
    m_target.assign(m_hist, 0.0);
    // Has to come before the next two calls, which return at once while the object is not ready.
    m_ready = 1;
    DeriveWindows();
    Reset();
}

// Turns the attack and release times into counts of interleaved entries, directly comparable with
// the index p in ProcessBlock. With 0.5 s, 48000 Hz and stereo: int(23.4) * 2 = 46. The look-ahead
// is held to the stored history, so longer times gain no further view.
void CAGC_SpeechEnh::DeriveWindows()
{
    if (!m_ready)
        return;
    m_attackWin = int(m_attack / m_hopSec) * m_channels;
    m_releaseWin = int(m_release / m_hopSec) * m_channels;
    m_lookAhead = std::min(std::max(m_attackWin, m_releaseWin), m_hist);
}

// Forgets the audio and gain history but keeps the sizes and settings. The output is silence until
// new input has passed through the delay line.
void CAGC_SpeechEnh::Reset()
{
    if (!m_ready)
        return;
    m_gain[0] = m_gain[1] = 0.0;
    m_writePos = int(m_delayLine.size()) - m_hop;
    std::fill(m_inFrame.begin(), m_inFrame.end(), 0.0f);
    std::fill(m_outFrame.begin(), m_outFrame.end(), 0.0f);
    std::fill(m_delayLine.begin(), m_delayLine.end(), 0.0f);
    std::fill(m_target.begin(), m_target.end(), 0.0);
    ResetNoiseEst();
}

// Restarts noise tracking alone, leaving the delayed audio, targets and gain in place so the sound
// is not interrupted.
void CAGC_SpeechEnh::ResetNoiseEst()
{
    if (!m_ready)
        return;
    m_warm = 0;
    // Already at its limit, so the very first analysed hop replaces the placeholder noise with a
    // measured one.
    m_subCount = m_K;
    std::fill(m_prevEnh.begin(), m_prevEnh.end(), 0.0);
    std::fill(m_smooth.begin(), m_smooth.end(), 0.0);
    std::fill(m_flags.begin(), m_flags.end(), 0);
    std::fill(m_minima.begin(), m_minima.end(), 1e100);
    std::fill(m_q.begin(), m_q.end(), 0.5);
    // The noise and its stored inverse must change together; EnhanceBin reads only the inverse.
    std::fill(m_noise.begin(), m_noise.end(), 1e-100);
    std::fill(m_invNoise.begin(), m_invNoise.end(), 1.0 / 1e-100);
    m_minCur = kMinArrays - 1;
}

// Builds the curve sorted by rising x with no x repeated, which CurveGain needs for its segment
// search and its division. At most five points are kept; later new ones are dropped, though a
// repeated x is still merged.
void CAGC_SpeechEnh::SetCurve(const std::vector<std::pair<int, int>>& points)
{
    m_points = 0;
    for (const auto& [x, y] : points) {
        int i = 0;
        while (i < m_points && m_x[i] < x)
            ++i;
        if (i < m_points && m_x[i] == x) {
            // Integer average with the value held so far: 10 then 15 at one x gives 12. With three
            // or more repeats the later ones weigh more.
            m_y[i] = (m_y[i] + y) / 2;
            continue;
        }
        if (m_points == 5)
            continue;
        for (int j = m_points; j > i; --j) {
            m_x[j] = m_x[j - 1];
            m_y[j] = m_y[j - 1];
        }
        m_x[i] = x;
        m_y[i] = y;
        ++m_points;
    }
    if (m_points == 0) {
        // An empty curve keeps the audio as it is.
        m_points = 1;
        m_x[0] = m_y[0] = 0;
    }
}

// Negative times count as zero. Before Init, DeriveWindows does nothing and Init calls it again,
// so a time set early still takes effect.
void CAGC_SpeechEnh::SetAttack(double seconds)
{
    m_attack = std::max(seconds, 0.0);
    DeriveWindows();
}

void CAGC_SpeechEnh::SetRelease(double seconds)
{
    m_release = std::max(seconds, 0.0);
    DeriveWindows();
}

void CAGC_SpeechEnh::SetVadGate(bool on)
{
    const bool was = m_vadGate != 0;
    m_vadGate = on ? 1 : 0;
    // With both switches off Analyse does not run, so its noise estimate and flags are out of
    // date. They restart only when the first of the two comes on; if noise reduction was already
    // running, its estimate is current and kept.
    if (m_ready && on && !was && !m_use)
        ResetNoiseEst();
}

void CAGC_SpeechEnh::SetUse(bool on)
{
    const bool was = m_use != 0;
    m_use = on ? 1 : 0;
    if (m_ready && on && !was && !m_vadGate)
        ResetNoiseEst();
}

void CAGC_SpeechEnh::SetReduc(double amount)
{
    m_amount = std::clamp(amount, 0.0, 1.0);
}

// Reads the newest entry, from the last analysed frame. That audio is still at the input end of
// the delay line, so the flag runs ahead of what ProcessBlock hands out.
bool CAGC_SpeechEnh::LastSpeechFlag(int channel) const
{
    if (!m_ready || channel < 0 || channel >= m_channels)
        return false;
    return m_flags[m_hist - m_channels + channel] != 0;
}

// Returns the gain in dB for a linear peak, which must be above zero because of the logarithm.
// Points are stored as positive dB below full scale and negated here, so index 0 is the loudest.
// With points (0, 0) and (40, 20), a level of -20 maps to -10, a gain of +10 dB.
double CAGC_SpeechEnh::CurveGain(double peak) const
{
    const double L = 20.0 * std::log10(peak);
    const int n = m_points;
    auto X = [&](int i) { return -double(m_x[i]); };
    auto Y = [&](int i) { return -double(m_y[i]); };
    double out;
    // At or below the quietest point the gain stays fixed at that point's value, so faint sounds
    // are not boosted without limit. In the example above, -60 dB gets +20 dB, the same as -40 dB.
    if (n == 1 || L <= X(n - 1)) {
        out = L - X(n - 1) + Y(n - 1);
    } else {
        int i = n - 2;
        while (i > 0 && X(i) < L)
            --i;
        // Between points i and i + 1, or the line through points 0 and 1 above the first.
        out = Y(i + 1) + (L - X(i + 1)) * (Y(i) - Y(i + 1)) / (X(i) - X(i + 1));
    }
    const double g = out - L;
    // Removes rounding residue so that a neutral curve gives exactly zero.
    return std::fabs(g) < 1e-7 ? 0.0 : g;
}

// Updates one bin's noise statistics and scales the bin by a log-spectral amplitude gain weighted
// by the likelihood of speech. It uses the noise estimate of earlier hops; curMin is the minimum
// array being filled, which Analyse later folds into the next estimate.
void CAGC_SpeechEnh::EnhanceBin(int j, double* curMin)
{
    double* s = m_spec.data();
    const double re = s[2 * j], im = s[2 * j + 1];
    const double Y = re * re + im * im;
    double& S = m_smooth[j];
    S = 0.85 * S + 0.15 * Y;
    if (S < curMin[j])
        curMin[j] = S;
    // Divisions are the cost of this loop: the noise's inverse is kept with the noise.
    const double invNoise = m_invNoise[j];
    const double gamma = Y * invNoise;
    m_gamma[j] = gamma;
    // The estimated speech-to-noise ratio leans 99% on the previous hop's cleaned power and 1% on
    // the present excess over the noise. This slow blend and the floor of 0.1 keep isolated bins
    // from flickering.
    double xi = 0.99 * (m_prevEnh[j] * invNoise) + 0.01 * std::max(gamma - 1.0, 0.0);
    if (xi < 0.1)
        xi = 0.1;
    double& q = m_q[j];
    // A running share of hops in which the bin was below the noise estimate, used as the prior
    // chance that speech is absent. From a start of 0.5 it stays between 0 and 1.
    q = 0.95 * q + (gamma < 1.0 ? 0.05 : 0.0);
    // No power means nothing to scale; the bin is left as it is and the remembered power cleared.
    if (gamma <= 0.0) {
        m_prevEnh[j] = 0.0;
        return;
    }
    double G = 0.0;
    // At q = 1 speech is ruled out and the gain stays 0. Otherwise, with q = 0.5, xi = 0.5 and
    // gamma = 4: r = 0.5, nu = 2, G is about 0.51, lambda about 3.7, and the final G about 0.40.
    // The factor 1.442695 is log2(e), so FastPow2 computes e to the given power.
    if (q != 1.0) {
        // With xi' = xi / (1 - q): xi' / (1 + xi') = xi / d and 1 / (1 + xi') = (1 - q) / d.
        const double invD = 1.0 / (1.0 - q + xi);
        const double r = xi * invD;
        const double nu = std::min(r * gamma, 30.0);
        G = r * FastPow2(0.5f * ExpIntApprox(float(nu)) * 1.442695f);
        if (q > 0.0) {
            const double lambda = (1.0 - q) * (1.0 - q) * invD / q * FastPow2(float(nu) * 1.442695f);
            // For huge lambda the factor lambda / (1 + lambda) is 1 to double precision, so it is
            // skipped.
            if (lambda < 1e20)
                G = G * lambda / (1.0 + lambda);
        }
    }
    // Blends between the untouched bin (amount 0) and the full reduction (amount 1): G = 0.4 at
    // amount 0.5 gives 0.7.
    const double g = 1.0 - (1.0 - G) * m_amount;
    s[2 * j] = re * g;
    s[2 * j + 1] = im * g;
    // Uses the gain really applied, so the next hop's ratio reflects what was let through.
    m_prevEnh[j] = g * g * Y;
}

#if defined(__SSE2__)
// Does EnhanceBin's work for bins j to j + 3, which must lie inside m_E. Bins do not depend on
// each other, so it makes no difference that stereo bins alternate between channels.
void CAGC_SpeechEnh::EnhanceBins4(int j, double* curMin)
{
    // Two pairs of bins (lo: j, j + 1; hi: j + 2, j + 3) in doubles, all four in floats.
    // Where the scalar code branches, both sides are computed and the one it takes is kept.
    using namespace sse;
    double* s = m_spec.data() + 2 * j;
    const __m128d a0 = _mm_loadu_pd(s), a1 = _mm_loadu_pd(s + 2), a2 = _mm_loadu_pd(s + 4), a3 = _mm_loadu_pd(s + 6);
    // Regroups (re, im) pairs into one register of real parts and one of imaginary parts per pair
    // of bins.
    const __m128d re[2] = {_mm_unpacklo_pd(a0, a1), _mm_unpacklo_pd(a2, a3)};
    const __m128d im[2] = {_mm_unpackhi_pd(a0, a1), _mm_unpackhi_pd(a2, a3)};
    const __m128d one = _mm_set1_pd(1.0), zero = _mm_setzero_pd();
    __m128d Y[2], gamma[2], q[2], r[2], invD[2], nu[2];
    for (int h = 0; h < 2; ++h) {
        const int k = j + 2 * h;
        Y[h] = _mm_add_pd(_mm_mul_pd(re[h], re[h]), _mm_mul_pd(im[h], im[h]));
        const __m128d S = _mm_add_pd(
            _mm_mul_pd(_mm_set1_pd(0.85), _mm_loadu_pd(&m_smooth[k])), _mm_mul_pd(_mm_set1_pd(0.15), Y[h]));
        _mm_storeu_pd(&m_smooth[k], S);
        const __m128d mn = _mm_loadu_pd(curMin + k);
        _mm_storeu_pd(curMin + k, Pick(_mm_cmplt_pd(S, mn), S, mn));
        const __m128d invNoise = _mm_loadu_pd(&m_invNoise[k]);
        gamma[h] = _mm_mul_pd(Y[h], invNoise);
        _mm_storeu_pd(&m_gamma[k], gamma[h]);
        const __m128d gm1 = _mm_sub_pd(gamma[h], one);
        const __m128d rise = Pick(_mm_cmplt_pd(gm1, zero), zero, gm1); // std::max(gamma - 1, 0)
        __m128d xi = _mm_add_pd(_mm_mul_pd(_mm_set1_pd(0.99), _mm_mul_pd(_mm_loadu_pd(&m_prevEnh[k]), invNoise)),
            _mm_mul_pd(_mm_set1_pd(0.01), rise));
        const __m128d floor = _mm_set1_pd(0.1);
        xi = Pick(_mm_cmplt_pd(xi, floor), floor, xi);
        const __m128d below = _mm_and_pd(_mm_cmplt_pd(gamma[h], one), _mm_set1_pd(0.05));
        q[h] = _mm_add_pd(_mm_mul_pd(_mm_set1_pd(0.95), _mm_loadu_pd(&m_q[k])), below);
        _mm_storeu_pd(&m_q[k], q[h]);
        invD[h] = _mm_div_pd(one, _mm_add_pd(_mm_sub_pd(one, q[h]), xi));
        r[h] = _mm_mul_pd(xi, invD[h]);
        const __m128d rg = _mm_mul_pd(r[h], gamma[h]), most = _mm_set1_pd(30.0);
        nu[h] = Pick(_mm_cmplt_pd(most, rg), most, rg); // std::min(r * gamma, 30)
    }
    // Narrowed to floats because the approximations work on float bit patterns; the scalar code
    // narrows at the same point.
    const __m128 nuF = _mm_movelh_ps(_mm_cvtpd_ps(nu[0]), _mm_cvtpd_ps(nu[1]));
    const __m128 log2e = _mm_set1_ps(1.442695f);
    const __m128 p1 = FastPow2x4(_mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.5f), ExpIntApprox4(nuF)), log2e));
    const __m128 p2 = FastPow2x4(_mm_mul_ps(nuF, log2e));
    const __m128d p1d[2] = {_mm_cvtps_pd(p1), _mm_cvtps_pd(_mm_movehl_ps(p1, p1))};
    const __m128d p2d[2] = {_mm_cvtps_pd(p2), _mm_cvtps_pd(_mm_movehl_ps(p2, p2))};
    const __m128d amount = _mm_set1_pd(m_amount);
    __m128d out[4];
    for (int h = 0; h < 2; ++h) {
        const int k = j + 2 * h;
        __m128d G = _mm_mul_pd(r[h], p1d[h]);
        const __m128d u = _mm_sub_pd(one, q[h]);
        const __m128d lambda = _mm_mul_pd(_mm_div_pd(_mm_mul_pd(_mm_mul_pd(u, u), invD[h]), q[h]), p2d[h]);
        // Where q is 0 the division above gives an infinity or NaN. The compare on q is false
        // there, so that lane keeps the plain G.
        const __m128d useLambda = _mm_and_pd(_mm_cmpgt_pd(q[h], zero), _mm_cmplt_pd(lambda, _mm_set1_pd(1e20)));
        G = Pick(useLambda, _mm_div_pd(_mm_mul_pd(G, lambda), _mm_add_pd(one, lambda)), G);
        G = Pick(_mm_cmpneq_pd(q[h], one), G, zero);
        const __m128d g = _mm_sub_pd(one, _mm_mul_pd(_mm_sub_pd(one, G), amount));
        const __m128d silent = _mm_cmple_pd(gamma[h], zero);
        // Silent bins keep their input and store zero power, reproducing the scalar early return.
        // The statistics were already saved in the first loop, as they are there.
        const __m128d reG = Pick(silent, re[h], _mm_mul_pd(re[h], g));
        const __m128d imG = Pick(silent, im[h], _mm_mul_pd(im[h], g));
        _mm_storeu_pd(&m_prevEnh[k], Pick(silent, zero, _mm_mul_pd(_mm_mul_pd(g, g), Y[h])));
        out[2 * h] = _mm_unpacklo_pd(reG, imG);
        out[2 * h + 1] = _mm_unpackhi_pd(reG, imG);
    }
    for (int k = 0; k < 4; ++k)
        _mm_storeu_pd(s + 2 * k, out[k]);
}
#endif

#if defined(HVK_ENH_AVX2)
// The same steps as EnhanceBins4 for eight bins; a change to the formula has to be made in
// EnhanceBin and both vector forms alike, since Analyse mixes them within one spectrum.
HVK_AVX2 void CAGC_SpeechEnh::EnhanceBins8(int j, double* curMin)
{
    // Two halves of four bins (j..j+3, j+4..j+7) in doubles, all eight in floats.
    using namespace avx;
    double* s = m_spec.data() + 2 * j;
    __m256d re[2], im[2];
    for (int h = 0; h < 2; ++h) {
        const __m256d a = _mm256_loadu_pd(s + 8 * h), b = _mm256_loadu_pd(s + 8 * h + 4);
        // (re, im) of bins 0, 1 | 2, 3 into (bin 0, bin 2 | bin 1, bin 3), then split.
        const __m256d t0 = _mm256_permute2f128_pd(a, b, 0x20), t1 = _mm256_permute2f128_pd(a, b, 0x31);
        // AVX unpacking works within each 128-bit half, which is why the halves were exchanged
        // first; the lanes now hold bins 0, 1, 2, 3 in order, matching the per-bin arrays.
        re[h] = _mm256_unpacklo_pd(t0, t1);
        im[h] = _mm256_unpackhi_pd(t0, t1);
    }
    const __m256d one = _mm256_set1_pd(1.0), zero = _mm256_setzero_pd();
    __m256d Y[2], gamma[2], q[2], r[2], invD[2], nu[2];
    for (int h = 0; h < 2; ++h) {
        const int k = j + 4 * h;
        Y[h] = _mm256_add_pd(_mm256_mul_pd(re[h], re[h]), _mm256_mul_pd(im[h], im[h]));
        const __m256d S = _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(0.85), _mm256_loadu_pd(&m_smooth[k])),
            _mm256_mul_pd(_mm256_set1_pd(0.15), Y[h]));
        _mm256_storeu_pd(&m_smooth[k], S);
        const __m256d mn = _mm256_loadu_pd(curMin + k);
        _mm256_storeu_pd(curMin + k, Pick(_mm256_cmp_pd(S, mn, _CMP_LT_OQ), S, mn));
        const __m256d invNoise = _mm256_loadu_pd(&m_invNoise[k]);
        gamma[h] = _mm256_mul_pd(Y[h], invNoise);
        _mm256_storeu_pd(&m_gamma[k], gamma[h]);
        const __m256d gm1 = _mm256_sub_pd(gamma[h], one);
        const __m256d rise = Pick(_mm256_cmp_pd(gm1, zero, _CMP_LT_OQ), zero, gm1);
        __m256d xi = _mm256_add_pd(
            _mm256_mul_pd(_mm256_set1_pd(0.99), _mm256_mul_pd(_mm256_loadu_pd(&m_prevEnh[k]), invNoise)),
            _mm256_mul_pd(_mm256_set1_pd(0.01), rise));
        const __m256d floor = _mm256_set1_pd(0.1);
        xi = Pick(_mm256_cmp_pd(xi, floor, _CMP_LT_OQ), floor, xi);
        const __m256d below = _mm256_and_pd(_mm256_cmp_pd(gamma[h], one, _CMP_LT_OQ), _mm256_set1_pd(0.05));
        q[h] = _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(0.95), _mm256_loadu_pd(&m_q[k])), below);
        _mm256_storeu_pd(&m_q[k], q[h]);
        invD[h] = _mm256_div_pd(one, _mm256_add_pd(_mm256_sub_pd(one, q[h]), xi));
        r[h] = _mm256_mul_pd(xi, invD[h]);
        const __m256d rg = _mm256_mul_pd(r[h], gamma[h]), most = _mm256_set1_pd(30.0);
        nu[h] = Pick(_mm256_cmp_pd(most, rg, _CMP_LT_OQ), most, rg);
    }
    const __m256 nuF = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(nu[0])), _mm256_cvtpd_ps(nu[1]), 1);
    const __m256 log2e = _mm256_set1_ps(1.442695f);
    const __m256 p1 = FastPow2x8(_mm256_mul_ps(_mm256_mul_ps(_mm256_set1_ps(0.5f), ExpIntApprox8(nuF)), log2e));
    const __m256 p2 = FastPow2x8(_mm256_mul_ps(nuF, log2e));
    const __m256d p1d[2] = {_mm256_cvtps_pd(_mm256_castps256_ps128(p1)), _mm256_cvtps_pd(_mm256_extractf128_ps(p1, 1))};
    const __m256d p2d[2] = {_mm256_cvtps_pd(_mm256_castps256_ps128(p2)), _mm256_cvtps_pd(_mm256_extractf128_ps(p2, 1))};
    const __m256d amount = _mm256_set1_pd(m_amount);
    for (int h = 0; h < 2; ++h) {
        const int k = j + 4 * h;
        __m256d G = _mm256_mul_pd(r[h], p1d[h]);
        const __m256d u = _mm256_sub_pd(one, q[h]);
        const __m256d lambda = _mm256_mul_pd(_mm256_div_pd(_mm256_mul_pd(_mm256_mul_pd(u, u), invD[h]), q[h]), p2d[h]);
        const __m256d useLambda = _mm256_and_pd(
            _mm256_cmp_pd(q[h], zero, _CMP_GT_OQ), _mm256_cmp_pd(lambda, _mm256_set1_pd(1e20), _CMP_LT_OQ));
        G = Pick(useLambda, _mm256_div_pd(_mm256_mul_pd(G, lambda), _mm256_add_pd(one, lambda)), G);
        // The unordered not-equal is true for NaN, just like != in the scalar code.
        G = Pick(_mm256_cmp_pd(q[h], one, _CMP_NEQ_UQ), G, zero);
        const __m256d g = _mm256_sub_pd(one, _mm256_mul_pd(_mm256_sub_pd(one, G), amount));
        const __m256d silent = _mm256_cmp_pd(gamma[h], zero, _CMP_LE_OQ);
        const __m256d reG = Pick(silent, re[h], _mm256_mul_pd(re[h], g));
        const __m256d imG = Pick(silent, im[h], _mm256_mul_pd(im[h], g));
        _mm256_storeu_pd(&m_prevEnh[k], Pick(silent, zero, _mm256_mul_pd(_mm256_mul_pd(g, g), Y[h])));
        // Back to (re, im) pairs in bin order.
        const __m256d lo = _mm256_unpacklo_pd(reG, imG), hi = _mm256_unpackhi_pd(reG, imG);
        _mm256_storeu_pd(s + 8 * h, _mm256_permute2f128_pd(lo, hi, 0x20));
        _mm256_storeu_pd(s + 8 * h + 4, _mm256_permute2f128_pd(lo, hi, 0x31));
    }
}
#endif

// Transforms the windowed frame, cleans its bins, then updates the noise estimate and speech
// flags. The cleaned spectrum stays in m_spec for ProcessBlock to transform back when noise
// reduction is on.
void CAGC_SpeechEnh::Analyse()
{
    const int ch = m_channels;
    const int N = m_N;
    const int half = N / 2;
    double* x = m_frame.data();
    for (int i = 0; i < m_L; ++i)
        x[i] = m_inFrame[i] * m_window[i];
    double* s = m_spec.data();
    if (ch == 2) {
        // Two real channels go through one complex transform as its real and imaginary parts, then
        // are separated into interleaved bins.
        FftComplex(2 * N, -1, x, m_ip.data(), m_twiddle.data());
        SplitPackedSpectra(N, x, s);
    } else {
        FftReal(N, 1, x, m_ip.data(), m_twiddle.data());
        // The real transform packs the purely real top bin into the slot of bin 0's imaginary
        // part; here both get explicit zero imaginary parts.
        s[0] = x[0];
        s[1] = 0.0;
        s[2 * half] = x[1];
        s[2 * half + 1] = 0.0;
        for (int k = 1; k < half; ++k) {
            s[2 * k] = x[2 * k];
            s[2 * k + 1] = x[2 * k + 1];
        }
    }

    double* curMin = m_minima.data() + size_t(m_minCur) * m_E;
    int j = 0;
#if defined(HVK_ENH_AVX2)
    // Eights, then fours, then singles, with j carried along. A mono spectrum of 1025 bins takes
    // 128 groups of eight and one single bin.
    if (m_vectorBins && m_wideBins && CpuHasAvx2())
        for (; j + 8 <= m_E; j += 8)
            EnhanceBins8(j, curMin);
#endif
#if defined(__SSE2__)
    for (; m_vectorBins && j + 4 <= m_E; j += 4)
        EnhanceBins4(j, curMin);
#endif
    for (; j < m_E; ++j)
        EnhanceBin(j, curMin);
    m_bandSum[0] = m_bandSum[1] = 0.0;
    // Averages signal power over noise across the speech band per channel; the low bit of the
    // index is the stereo channel.
    for (int b = m_bandLo; b < m_bandHi; ++b)
        m_bandSum[ch == 2 ? b & 1 : 0] += m_gamma[b] * m_bandFactor;

    if (m_subCount == m_K) {
        for (int j = 0; j < m_E; ++j) {
            double mn = m_minima[j];
            for (int a = 1; a < kMinArrays; ++a)
                mn = std::min(mn, m_minima[size_t(a) * m_E + j]);
            // Doubled because a minimum lies below the average noise power. The lower limit keeps
            // the inverse finite during digital silence.
            m_noise[j] = std::max(2.0 * mn, 1e-15);
            m_invNoise[j] = 1.0 / m_noise[j];
        }
        m_minCur = (m_minCur + 1) % kMinArrays; // the oldest array becomes the current one
        std::fill_n(m_minima.begin() + size_t(m_minCur) * m_E, m_E, 1e100);
        m_subCount = 1;
    } else {
        ++m_subCount;
    }

    // Moves on by one hop, as ProcessBlock does with m_target, so one index refers to the same
    // audio in both while analysis runs.
    std::copy(m_flags.begin() + ch, m_flags.end(), m_flags.begin());
    unsigned char* newest = m_flags.data() + m_hist - ch;
    if (m_warm < m_warmLen) {
        ++m_warm;
        for (int c = 0; c < ch; ++c)
            newest[c] = 0;
    } else {
        // Speech is assumed when the band averages more than twice the noise estimate.
        for (int c = 0; c < ch; ++c)
            newest[c] = m_bandSum[c] > 2.0 ? 1 : 0;
    }
}

// Takes m_hop interleaved samples and overwrites them with output delayed by m_m hops: one from
// the frame overlap and m_m - 1 from the delay line. At 48000 Hz that is 140 * 1024 sample frames,
// almost 3 s.
void CAGC_SpeechEnh::ProcessBlock(float* hop)
{
    if (!m_ready || !hop)
        return;
    const int ch = m_channels;
    const int N = m_N;
    const int half = N / 2;
    std::copy(m_inFrame.begin() + m_hop, m_inFrame.end(), m_inFrame.begin());
    std::copy(hop, hop + m_hop, m_inFrame.begin() + m_overlap);

    const bool analyse = m_vadGate || m_use;
    if (analyse)
        Analyse();

    if (m_use) {
        double* x = m_frame.data();
        const double* s = m_spec.data();
        if (ch == 2) {
            for (int k = 0; k <= half; ++k) {
                // Reverses the channel split: b holds left re, left im, right re, right im, and
                // the sum is left + i * right. Bins k and N - k are filled together from conjugate
                // symmetry; the two end bins are real and have no partner.
                const double* b = s + 4 * k;
                if (k == 0 || k == half) {
                    x[2 * k] = b[0];
                    x[2 * k + 1] = b[2];
                } else {
                    const int j = N - k;
                    x[2 * k] = b[0] - b[3];
                    x[2 * k + 1] = b[1] + b[2];
                    x[2 * j] = b[0] + b[3];
                    x[2 * j + 1] = b[2] - b[1];
                }
            }
            FftComplex(2 * N, 1, x, m_ip.data(), m_twiddle.data());
        } else {
            x[0] = s[0];
            x[1] = s[2 * half];
            for (int k = 1; k < half; ++k) {
                x[2 * k] = s[2 * k];
                x[2 * k + 1] = s[2 * k + 1];
            }
            FftReal(N, -1, x, m_ip.data(), m_twiddle.data());
        }
        // Overlap-add with the second windowing. The first hop of m_outFrame is then complete, as
        // the next frame begins one hop later.
        for (int i = 0; i < m_L; ++i)
            m_outFrame[i] += float(m_window[i] * x[i] * m_invScale);
    } else {
        std::copy(m_inFrame.begin(), m_inFrame.end(), m_outFrame.begin());
    }

    // AGC input: the oldest hop of the frame enters the delay line.
    std::copy(m_target.begin() + ch, m_target.end(), m_target.begin());
    const float* src = m_use ? m_outFrame.data() : m_inFrame.data();
    float* dl = m_delayLine.data() + m_writePos;
    std::copy(src, src + m_hop, dl);
    double peak[2] = {0.0, 0.0};
    ChannelPeaks(dl, m_hop, ch, peak);
    double* newestTarget = m_target.data() + m_hist - ch;
    for (int c = 0; c < ch; ++c) {
        // A near-silent hop has no useful level, so it repeats the channel's previous target and
        // the gain does not jump in pauses.
        if (peak[c] > 1e-7)
            newestTarget[c] = CurveGain(peak[c]);
        else if (m_hist >= 2 * ch)
            newestTarget[c] = newestTarget[c - ch];
    }

    std::copy(m_outFrame.begin() + m_hop, m_outFrame.end(), m_outFrame.begin());
    std::fill(m_outFrame.end() - m_hop, m_outFrame.end(), 0.0f);
    // The ring runs downward. After the step m_writePos is the slot to be overwritten next, hence
    // the oldest audio, which is also the hop that m_target[c] describes.
    if (m_writePos == 0)
        m_writePos = int(m_delayLine.size());
    m_writePos -= m_hop;
    const float* outHop = m_delayLine.data() + m_writePos;

    const double u = m_u;
    for (int c = 0; c < ch; ++c) {
        const double gain = m_gain[c];
        const double oldest = m_target[c];
        // Slopes are in dB per sample frame. This one would reach the outgoing hop's own target by
        // the end of the hop.
        double slope = (oldest - gain) / u;
        for (int p = ch + c; p < m_lookAhead; p += ch) {
            const double diff = m_target[p] - gain;
            // A lower target counts within the attack window, a higher one within the release
            // window. With the gate on, a higher one also needs a speech flag, so noise does not
            // influence the rise.
            const bool counts = (p < m_attackWin || diff > 0) && (p < m_releaseWin || diff < 0)
                && (!m_vadGate || diff < 0 || m_flags[p]);
            if (counts) {
                const double dist = double(p / ch) * u;
                // The smallest slope wins, so the most urgent fall is met and a rise is held back
                // by later targets. A target 6 dB down three hops ahead at 1024 frames a hop needs
                // -6 / 3072 dB per frame, arriving just as that hop starts.
                slope = std::min(slope, diff / dist);
            }
        }
        if (!m_vadGate || m_flags[c]) {
            // Limits rises only: the remaining distance closes with the release time as time
            // constant, or within this hop when release is zero. Falls are negative and pass
            // unchanged.
            const double cap = m_release > 0 ? std::max((oldest - gain) / (m_rate * m_release), 0.0)
                                             : std::max((oldest - gain) / u, 0.0);
            slope = std::min(slope, cap);
        } else {
            // Without speech the gain may not rise, and a positive gain drifts back toward 0 dB
            // with a time constant of 20 s, so background noise is not lifted in pauses.
            slope = std::min(slope, gain > 0 ? gain / (-20.0 * m_rate) : 0.0);
        }
        // Recomputed from dB for every hop, so rounding in the repeated multiplication does not
        // build up. A constant dB slope is a constant factor per frame.
        double lin = std::pow(10.0, gain / 20.0);
        const double step = std::pow(10.0, slope / 20.0);
        double g = gain;
        for (int f = 0; f < m_u; ++f) {
            g += slope;
            lin *= step;
            hop[f * ch + c] = float(outHop[f * ch + c] * lin);
        }
        // The next hop's ramp starts where this one ended, which avoids a step in loudness at the
        // boundary.
        m_gain[c] = g;
    }
}
