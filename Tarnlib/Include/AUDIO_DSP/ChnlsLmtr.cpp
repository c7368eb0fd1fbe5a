/*
 * Limits and gates every channel of a block in place, then adds up the channels of each frame and
 * limits the sum. MixFrames drives this: groups of eight channels go to LimitLanes or, with AVX,
 * to LimitLanesAvx, and LimitSum then takes the sums from SumFrames. The constructor gives all
 * channel limiters the same settings, and the vector passes rely on that. The envelopes live in
 * the limiter objects, loaded before a block and stored after it, so successive blocks continue
 * one signal until Reset. A change to the formulas in LmtrGateProc has to be repeated in each
 * vector form, or block and single-frame mixing drift apart.
 */
#include "ChnlsLmtr.h"

#include "CpuVector.h"
#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <immintrin.h>

namespace {

// The lanes of one pass of the block mix: four pairs of doubles.
constexpr int kLanes = 8;
constexpr int kPairs = kLanes / 2;

// a where the mask is set, else b.
inline __m128d Pick(__m128d mask, __m128d a, __m128d b)
{
    // A compare leaves each lane's mask all ones or all zeros, so the value not chosen leaves no
    // trace, even if it is a NaN from a division by zero.
    return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b));
}

#if defined(__x86_64__) && defined(__GNUC__)
#define HVK_LMTR_AVX 1
// Only functions marked with this are compiled for AVX, while the rest of the file still runs on
// any x86-64 processor. Their callers therefore have to ask CpuHasAvx first.
#define HVK_AVX __attribute__((target("avx")))

// By the masks' bits: the compiler turns a blend of a compare's mask into branches per lane.
HVK_AVX inline __m256d Pick(__m256d mask, __m256d a, __m256d b)
{
    return _mm256_or_pd(_mm256_and_pd(mask, a), _mm256_andnot_pd(mask, b));
}
#endif

} // namespace
#endif

// Turns levels in dB and times in ms into per-sample constants and clears the envelope. Without a
// usable format it assumes 16 bits at 8000 Hz.
void LmtrGateProc::Setup(
    const WAVEFORMATEX* fmt, double limiterDb, double gateDb, double attackMs, double releaseMs, int gateType)
{
    const int bits = fmt && fmt->wBitsPerSample >= 8 && fmt->wBitsPerSample <= 32 ? fmt->wBitsPerSample : 16;
    const int rate = fmt && fmt->nSamplesPerSec ? int(fmt->nSamplesPerSec) : 8000;
    const double fullScale = std::ldexp(1.0, bits - 1);
    // Limiting starts at half the given level, because the curve of Process, for a steady level e,
    // comes to 2t - t*t/e: it leaves t unchanged and approaches 2t. With 16 bits and 0 dB, t is
    // 16384; a level of 32768 comes out as 24576, and no steady level reaches 32768.
    m_t = std::pow(10.0, limiterDb / 20.0) * fullScale / 2.0;
    // The gate's level is not halved: it is the envelope at which the gate is fully open.
    m_gate = std::pow(10.0, gateDb / 20.0) * fullScale;
    m_invT = 1.0 / m_t;
    m_env = 0.0;
    // The share of the old envelope kept per sample: after the given time, a factor of 1/e of the
    // old value is left. 10 ms at 8000 Hz are 80 samples, so exp(-1/80), about 0.988. A time of 0
    // gives 0, and the envelope then takes on the new magnitude at once.
    m_attack = attackMs > 0 ? std::exp(-1000.0 / (rate * attackMs)) : 0.0;
    m_release = releaseMs > 0 ? std::exp(-1000.0 / (rate * releaseMs)) : 0.0;
    // Type 0 switches the gate off, 1 fades by the square of the ratio, and higher values all take
    // the last branch of Process.
    m_gateType = gateType < 0 ? 0 : gateType;
    m_setup = 1;
}

// A negative channel count becomes 0. The vector's size is taken from m_channels, which must stay
// declared before m_procs to be set by then.
CChnlsLmtr::CChnlsLmtr(const WAVEFORMATEX* fmt, int channels, double limiterDb, double gateDb, double attackMs,
    double releaseMs, int gateType)
    : m_channels(channels > 0 ? channels : 0), m_procs(size_t(m_channels))
{
    for (auto& p : m_procs)
        p.Setup(fmt, limiterDb, gateDb, attackMs, releaseMs, gateType);
    // At 0 dB the sum's limiter starts at half of full scale and levels off towards full scale.
    // Gate type 0 leaves the gate level unused; LimitSum has no gate code and depends on this
    // type.
    m_sum.Setup(fmt, 0.0, 0.0, attackMs, releaseMs, 0);
}

#if defined(__SSE2__)
void CChnlsLmtr::LimitLanes(double* frames, size_t n, int first)
{
    // Process of LmtrGateProc, lane by lane: every lane computes each branch's value with the
    // scalar code's operations and keeps the one the scalar code would have returned. All the
    // channels' limiters share one set of settings; lanes past the last channel hold zeros.
    const LmtrGateProc& s = m_procs[size_t(first)];
    // The last group may be partly filled: with 10 channels and first = 8 there are 2 lanes in
    // use. The loads below still read eight values, which the stride of 16 leaves room for.
    const int lanes = std::min(kLanes, m_channels - first);
    const size_t stride = FrameStride(m_channels);
    alignas(16) double envs[kLanes] = {};
    for (int l = 0; l < lanes; ++l)
        envs[l] = m_procs[size_t(first + l)].m_env;
    __m128d env[kPairs];
    for (int q = 0; q < kPairs; ++q)
        env[q] = _mm_load_pd(envs + 2 * q);
    const __m128d zero = _mm_setzero_pd(), sign = _mm_set1_pd(-0.0), one = _mm_set1_pd(1.0), two = _mm_set1_pd(2.0);
    const __m128d attack = _mm_set1_pd(s.m_attack), release = _mm_set1_pd(s.m_release);
    const __m128d upIn = _mm_sub_pd(one, attack), downIn = _mm_sub_pd(one, release);
    const __m128d t = _mm_set1_pd(s.m_t), invT = _mm_set1_pd(s.m_invT);
    const __m128d gate = _mm_set1_pd(s.m_gate), halfGate = _mm_set1_pd(s.m_gate / 2);
    double* p = frames + first;
    for (size_t i = 0; i < n; ++i, p += stride) {
        for (int q = 0; q < kPairs; ++q) {
            const __m128d x = _mm_loadu_pd(p + 2 * q);
            // Flips the sign only where x is below zero, as the scalar code does.
            const __m128d a = Pick(_mm_cmplt_pd(x, zero), _mm_xor_pd(x, sign), x);
            // Both steps, then the one of each lane (see NextEnvelope).
            const __m128d up = _mm_add_pd(_mm_mul_pd(upIn, a), _mm_mul_pd(attack, env[q]));
            const __m128d down = _mm_add_pd(_mm_mul_pd(downIn, a), _mm_mul_pd(release, env[q]));
            env[q] = Pick(_mm_cmpgt_pd(a, env[q]), up, down);
            const __m128d e = env[q];
            __m128d y = x;
            if (s.m_gateType != 0) {
                // "Not greater or equal" is also true for a NaN envelope, just as the scalar test
                // e >= m_gate fails for it and goes on to the gate.
                const __m128d gated = _mm_cmpnge_pd(e, gate);
                // The divisions are skipped when neither lane of the pair is below the gate.
                if (_mm_movemask_pd(gated)) {
                    __m128d g;
                    if (s.m_gateType == 1) {
                        // The gain is the squared ratio: an envelope at half the gate leaves a
                        // quarter of the sample.
                        const __m128d r = _mm_div_pd(e, gate);
                        g = _mm_mul_pd(_mm_mul_pd(x, r), r);
                    } else {
                        // The gain (2e - gate) / e rises from 0 at half the gate to 1 at the gate;
                        // with a gate of 1000 and an envelope of 750 it is 500 / 750, two thirds.
                        // A silent lane divides 0 by 0 here, and the next line replaces that NaN
                        // with zero.
                        const __m128d open = _mm_div_pd(_mm_mul_pd(x, _mm_sub_pd(_mm_mul_pd(two, e), gate)), e);
                        g = Pick(_mm_cmple_pd(e, halfGate), zero, open);
                    }
                    y = Pick(gated, g, y);
                }
            }
            // Process tests the limit before the gate, so a lane above the limit must take the
            // limiter's value, computed from x and not from the gated y, even if it is below the
            // gate too.
            const __m128d over = _mm_cmpgt_pd(e, t);
            if (_mm_movemask_pd(over)) {
                const __m128d d = _mm_sub_pd(e, t);
                const __m128d num = _mm_mul_pd(x, _mm_add_pd(_mm_mul_pd(two, d), t));
                const __m128d den = _mm_mul_pd(_mm_add_pd(_mm_mul_pd(d, invT), one), e);
                y = Pick(over, _mm_div_pd(num, den), y);
            }
            _mm_storeu_pd(p + 2 * q, y);
        }
    }
    for (int q = 0; q < kPairs; ++q)
        _mm_store_pd(envs + 2 * q, env[q]);
    // Only lanes with a channel are written back; the places beyond have no limiter.
    for (int l = 0; l < lanes; ++l)
        m_procs[size_t(first + l)].m_env = envs[l];
}

#if defined(HVK_LMTR_AVX)
// May run only where CpuHasAvx is true, which MixFrames checks. Changes here and in LimitLanes
// belong together, since either may handle a block.
HVK_AVX void CChnlsLmtr::LimitLanesAvx(double* frames, size_t n, int first)
{
    // LimitLanes with four lanes a register: the same operations on each lane.
    constexpr int kQuads = kLanes / 4;
    const LmtrGateProc& s = m_procs[size_t(first)];
    const int lanes = std::min(kLanes, m_channels - first);
    const size_t stride = FrameStride(m_channels);
    alignas(32) double envs[kLanes] = {};
    for (int l = 0; l < lanes; ++l)
        envs[l] = m_procs[size_t(first + l)].m_env;
    __m256d env[kQuads];
    for (int q = 0; q < kQuads; ++q)
        env[q] = _mm256_load_pd(envs + 4 * q);
    const __m256d zero = _mm256_setzero_pd(), sign = _mm256_set1_pd(-0.0), one = _mm256_set1_pd(1.0);
    const __m256d two = _mm256_set1_pd(2.0);
    const __m256d attack = _mm256_set1_pd(s.m_attack), release = _mm256_set1_pd(s.m_release);
    const __m256d upIn = _mm256_sub_pd(one, attack), downIn = _mm256_sub_pd(one, release);
    const bool instantAttack = s.m_attack == 0.0;
    const __m256d t = _mm256_set1_pd(s.m_t), invT = _mm256_set1_pd(s.m_invT);
    const __m256d gate = _mm256_set1_pd(s.m_gate), halfGate = _mm256_set1_pd(s.m_gate / 2);
    double* p = frames + first;
    for (size_t i = 0; i < n; ++i, p += stride) {
        for (int q = 0; q < kQuads; ++q) {
            const __m256d x = _mm256_loadu_pd(p + 4 * q);
            // The magnitude with its sign bit cleared: only -0 comes out other than -x or x
            // would, as +0, which moves the envelope no differently.
            const __m256d a = _mm256_andnot_pd(sign, x);
            // Without an attack time its step is (1 - 0) a + 0 env = a + 0 = a (a is never -0).
            __m256d up = a;
            if (!instantAttack)
                up = _mm256_add_pd(_mm256_mul_pd(upIn, a), _mm256_mul_pd(attack, env[q]));
            const __m256d down = _mm256_add_pd(_mm256_mul_pd(downIn, a), _mm256_mul_pd(release, env[q]));
            env[q] = Pick(_mm256_cmp_pd(a, env[q], _CMP_GT_OQ), up, down);
            const __m256d e = env[q];
            __m256d y = x;
            if (s.m_gateType != 0) {
                // The unordered form of the compare keeps the NaN behaviour of LimitLanes.
                const __m256d gated = _mm256_cmp_pd(e, gate, _CMP_NGE_UQ);
                if (_mm256_movemask_pd(gated)) {
                    __m256d g;
                    if (s.m_gateType == 1) {
                        const __m256d r = _mm256_div_pd(e, gate);
                        g = _mm256_mul_pd(_mm256_mul_pd(x, r), r);
                    } else {
                        const __m256d open
                            = _mm256_div_pd(_mm256_mul_pd(x, _mm256_sub_pd(_mm256_mul_pd(two, e), gate)), e);
                        g = Pick(_mm256_cmp_pd(e, halfGate, _CMP_LE_OQ), zero, open);
                    }
                    y = Pick(gated, g, y);
                }
            }
            const __m256d over = _mm256_cmp_pd(e, t, _CMP_GT_OQ);
            if (_mm256_movemask_pd(over)) {
                const __m256d d = _mm256_sub_pd(e, t);
                const __m256d num = _mm256_mul_pd(x, _mm256_add_pd(_mm256_mul_pd(two, d), t));
                const __m256d den = _mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(d, invT), one), e);
                y = Pick(over, _mm256_div_pd(num, den), y);
            }
            _mm256_storeu_pd(p + 4 * q, y);
        }
    }
    for (int q = 0; q < kQuads; ++q)
        _mm256_store_pd(envs + 4 * q, env[q]);
    for (int l = 0; l < lanes; ++l)
        m_procs[size_t(first + l)].m_env = envs[l];
    // Clears the upper register halves, because SSE code that follows could otherwise run slower
    // on some processors.
    _mm256_zeroupper();
}
#endif

// The AVX form takes whole groups of four frames and the loop below the rest: of 10 frames, 8 and
// 2. This choice follows the processor alone, not m_wideLanes.
void CChnlsLmtr::SumFrames(const double* frames, size_t n, double* out) const
{
    const size_t stride = FrameStride(m_channels);
    size_t i = 0;
#if defined(HVK_LMTR_AVX)
    if (CpuHasAvx())
        i = SumFramesAvx(frames, n, out);
#endif
    for (; i < n; ++i) {
        const double* v = frames + i * stride;
        double sum = 0.0;
        for (int c = 0; c < m_channels; ++c)
            sum += v[c];
        out[i] = sum;
    }
}

#if defined(HVK_LMTR_AVX)
HVK_AVX size_t CChnlsLmtr::SumFramesAvx(const double* frames, size_t n, double* out) const
{
    // Four frames at a time: their values of four channels turned into one register per
    // channel, added channel after channel from zero as the scalar sum adds them.
    const size_t stride = FrameStride(m_channels);
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const double* f = frames + i * stride;
        __m256d sum = _mm256_setzero_pd();
        // Loading four values at c stays inside the frame even for the last channels, since the
        // stride is a multiple of eight.
        for (int c = 0; c < m_channels; c += 4) {
            const __m256d r0 = _mm256_loadu_pd(f + c), r1 = _mm256_loadu_pd(f + stride + c);
            const __m256d r2 = _mm256_loadu_pd(f + 2 * stride + c), r3 = _mm256_loadu_pd(f + 3 * stride + c);
            // The unpacks pair the same channel of two frames, and the permutes join the pairs: t0
            // and t2 hold channels c and c+2, t1 and t3 channels c+1 and c+3. Low halves (0x20)
            // give the first two, high halves (0x31) the last two.
            const __m256d t0 = _mm256_unpacklo_pd(r0, r1), t1 = _mm256_unpackhi_pd(r0, r1);
            const __m256d t2 = _mm256_unpacklo_pd(r2, r3), t3 = _mm256_unpackhi_pd(r2, r3);
            const __m256d col[4] = {_mm256_permute2f128_pd(t0, t2, 0x20), _mm256_permute2f128_pd(t1, t3, 0x20),
                _mm256_permute2f128_pd(t0, t2, 0x31), _mm256_permute2f128_pd(t1, t3, 0x31)};
            // Unused places of a frame are left out. Adding one channel after another matters, as
            // floating-point sums depend on their order.
            for (int k = 0; k < 4 && c + k < m_channels; ++k)
                sum = _mm256_add_pd(sum, col[k]);
        }
        _mm256_storeu_pd(out + i, sum);
    }
    _mm256_zeroupper();
    return i;
}
#endif

void CChnlsLmtr::LimitSum(const double* frames, size_t n, double* out)
{
    // Process of the sum's limiter (no gate) in three passes: the sums of the frames; the
    // envelope sample by sample, its value in a register and both of its steps computed and
    // one kept (as NextEnvelope does); then the gains of all samples, which depend on nothing
    // before them, two at a time.
    const LmtrGateProc& s = m_sum;
    const __m128d sign = _mm_set_sd(-0.0), zero = _mm_setzero_pd();
    const __m128d attack = _mm_set_sd(s.m_attack), release = _mm_set_sd(s.m_release);
    const __m128d upIn = _mm_set_sd(1.0 - s.m_attack), downIn = _mm_set_sd(1.0 - s.m_release);
    // From here out holds the raw sums, which the last pass reads and replaces with the limited
    // values.
    SumFrames(frames, n, out);
    m_sumEnv.resize(n);
    double* envs = m_sumEnv.data();
    __m128d env = _mm_set_sd(s.m_env);
    for (size_t i = 0; i < n; ++i) {
        const __m128d x = _mm_set_sd(out[i]);
        const __m128d a = Pick(_mm_cmplt_sd(x, zero), _mm_xor_pd(x, sign), x);
        const __m128d up = _mm_add_sd(_mm_mul_sd(upIn, a), _mm_mul_sd(attack, env));
        const __m128d down = _mm_add_sd(_mm_mul_sd(downIn, a), _mm_mul_sd(release, env));
        env = Pick(_mm_cmpgt_sd(a, env), up, down);
        envs[i] = _mm_cvtsd_f64(env);
    }
    // Kept for the next block; with n = 0 it is the old value again.
    m_sum.m_env = _mm_cvtsd_f64(env);
    const double t = s.m_t, invT = s.m_invT;
    const __m128d tt = _mm_set1_pd(t), it = _mm_set1_pd(invT), one = _mm_set1_pd(1.0), two = _mm_set1_pd(2.0);
    size_t i = 0;
    for (; i + 2 <= n; i += 2) {
        const __m128d e = _mm_loadu_pd(envs + i), x = _mm_loadu_pd(out + i);
        const __m128d d = _mm_sub_pd(e, tt);
        const __m128d num = _mm_mul_pd(x, _mm_add_pd(_mm_mul_pd(two, d), tt));
        const __m128d den = _mm_mul_pd(_mm_add_pd(_mm_mul_pd(d, it), one), e);
        // Every lane is divided, needed or not. In silence this is 0 / 0, but an envelope of 0 is
        // not above the threshold, so x is kept.
        _mm_storeu_pd(out + i, Pick(_mm_cmpgt_pd(e, tt), _mm_div_pd(num, den), x));
    }
    // Handles the last frame when n is odd, with the same formula.
    for (; i < n; ++i) {
        const double e = envs[i], x = out[i];
        out[i] = e > t ? x * (2.0 * (e - t) + t) / (((e - t) * invT + 1.0) * e) : x;
    }
}

#endif

void CChnlsLmtr::MixFrames(double* frames, size_t n, double* out)
{
#if defined(__SSE2__)
    // Each limiter has its own envelope, so a group may run through the whole block before the
    // next one starts. All groups must be done before LimitSum reads the frames.
    for (int c = 0; c < m_channels; c += kLanes) {
#if defined(HVK_LMTR_AVX)
        if (m_wideLanes && CpuHasAvx()) {
            LimitLanesAvx(frames, n, c);
            continue;
        }
#endif
        LimitLanes(frames, n, c);
    }
    LimitSum(frames, n, out);
#else
    const size_t stride = FrameStride(m_channels);
    for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < m_channels; ++c)
            frames[i * stride + size_t(c)] = m_procs[size_t(c)].Process(frames[i * stride + size_t(c)]);
    for (size_t i = 0; i < n; ++i) {
        const double* v = frames + i * stride;
        double sum = 0.0;
        for (int c = 0; c < m_channels; ++c)
            sum += v[c];
        out[i] = m_sum.Process(sum);
    }
#endif
}

// Clears the envelopes and keeps the settings, so that a new signal does not start under the old
// one's gain.
void CChnlsLmtr::Reset()
{
    for (auto& p : m_procs)
        p.Reset();
    m_sum.Reset();
}
