#include "Fft.h"

#include "CpuVector.h"
#include <numbers>
#include <cmath>
#include <utility>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace { }

// Table layout: w holds (cos, sin) of 2 pi k / T for k < T/2, T doubles in all; ip[0] = T.
// A table built for T serves every transform that needs T or less: a complex transform of
// M points needs T >= M, a real transform of n points T >= n (its split step uses the
// n-th roots of unity).

namespace {

// Bit reversal of one byte, for the permutation of transforms up to 65536 points.
constexpr unsigned char kRev8[256] = {
#define R2(n) n, n + 2 * 64, n + 1 * 64, n + 3 * 64
#define R4(n) R2(n), R2(n + 2 * 16), R2(n + 1 * 16), R2(n + 3 * 16)
#define R6(n) R4(n), R4(n + 2 * 4), R4(n + 1 * 4), R4(n + 3 * 4)
    R6(0), R6(2), R6(1), R6(3)
#undef R6
#undef R4
#undef R2
};

void EnsureTable(int need, int* ip, double* w)
{
    if (ip[0] >= need)
        return;
    const double step = 2.0 * std::numbers::pi / need;
    for (int k = 0; k < need / 2; ++k) {
        w[2 * k] = std::cos(k * step);
        w[2 * k + 1] = std::sin(k * step);
    }
    // Exact values where rounding of cos/sin would break symmetries.
    w[0] = 1.0;
    w[1] = 0.0;
    if (need >= 4) {
        w[need / 2] = 0.0;
        w[need / 2 + 1] = 1.0;
    }
    ip[0] = need;
}

#if defined(__SSE2__) && defined(__x86_64__) && defined(__GNUC__)
#define HVK_FFT_AVX 1
// Stages from length 8 on with two complex values per AVX register (bins k and k + 1), where
// the processor has AVX. No fused multiply-add: the lanes compute what the SSE2 form does.
#define HVK_AVX __attribute__((target("avx")))

HVK_AVX inline __m256d AvxPair(const double* lo, const double* hi)
{
    return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(lo)), _mm_loadu_pd(hi), 1);
}

HVK_AVX inline __m256d AvxCmul(__m256d x, __m256d wrr, __m256d wii)
{
    return _mm256_add_pd(_mm256_mul_pd(x, wrr), _mm256_mul_pd(_mm256_permute_pd(x, 5), wii));
}

template<int kSign> HVK_AVX void StagesAvx(double* a, int m, const double* w, int t, int len)
{
    // Negates the real lanes for sign +1, the imaginary ones for -1: (wi, wi) -> (-sg wi, sg wi).
    const __m256d sg = kSign > 0 ? _mm256_set_pd(0.0, -0.0, 0.0, -0.0) : _mm256_set_pd(-0.0, 0.0, -0.0, 0.0);
    const __m256d neg = _mm256_set1_pd(-0.0);
    for (; 2 * len <= m; len <<= 2) {
        const int q = len >> 1;
        const int s1 = t / len, s2 = t / (2 * len);
        for (int k = 0; k < q; k += 2) {
            const __m256d r1 = AvxPair(w + 2 * k * s1, w + 2 * (k + 1) * s1);
            const __m256d r2 = AvxPair(w + 2 * k * s2, w + 2 * (k + 1) * s2);
            const __m256d w1rr = _mm256_movedup_pd(r1), w1ii = _mm256_xor_pd(_mm256_permute_pd(r1, 15), sg);
            const __m256d w2rr = _mm256_movedup_pd(r2), w2ii = _mm256_xor_pd(_mm256_permute_pd(r2, 15), sg);
            // w3 = w2 (sg i) = (-wi, sg wr) of the raw table value.
            const __m256d w3rr = _mm256_xor_pd(_mm256_permute_pd(r2, 15), neg);
            const __m256d w3ii = _mm256_xor_pd(_mm256_movedup_pd(r2), sg);
            for (int i = 0; i < m; i += 2 * len) {
                double* p0 = a + 2 * (i + k);
                double* p1 = p0 + 2 * q;
                double* p2 = p0 + 4 * q;
                double* p3 = p0 + 6 * q;
                const __m256d v0 = _mm256_loadu_pd(p0), v1 = _mm256_loadu_pd(p1);
                const __m256d v2 = _mm256_loadu_pd(p2), v3 = _mm256_loadu_pd(p3);
                __m256d x = AvxCmul(v1, w1rr, w1ii);
                const __m256d b0 = _mm256_add_pd(v0, x), b1 = _mm256_sub_pd(v0, x);
                x = AvxCmul(v3, w1rr, w1ii);
                const __m256d b2 = _mm256_add_pd(v2, x), b3 = _mm256_sub_pd(v2, x);
                x = AvxCmul(b2, w2rr, w2ii);
                _mm256_storeu_pd(p0, _mm256_add_pd(b0, x));
                _mm256_storeu_pd(p2, _mm256_sub_pd(b0, x));
                x = AvxCmul(b3, w3rr, w3ii);
                _mm256_storeu_pd(p1, _mm256_add_pd(b1, x));
                _mm256_storeu_pd(p3, _mm256_sub_pd(b1, x));
            }
        }
    }
    for (; len <= m; len <<= 1) {
        const int half = len >> 1;
        const int stride = t / len;
        for (int k = 0; k < half; k += 2) {
            const __m256d r = AvxPair(w + 2 * k * stride, w + 2 * (k + 1) * stride);
            const __m256d wrr = _mm256_movedup_pd(r), wii = _mm256_xor_pd(_mm256_permute_pd(r, 15), sg);
            for (int i = 0; i < m; i += len) {
                double* lo = a + 2 * (i + k);
                double* hi = lo + 2 * half;
                const __m256d x = AvxCmul(_mm256_loadu_pd(hi), wrr, wii);
                const __m256d l = _mm256_loadu_pd(lo);
                _mm256_storeu_pd(hi, _mm256_sub_pd(l, x));
                _mm256_storeu_pd(lo, _mm256_add_pd(l, x));
            }
        }
    }
    _mm256_zeroupper();
}

// The split steps of FftReal two bins a register (k and k + 1 with their partners m - k and
// m - k - 1, the partners' halves swapped), lane by lane the SSE2 steps in FftReal. Both
// return the first bin left for those.
HVK_AVX int SplitForwardAvx(double* a, int m, const double* w, int stride)
{
    const __m256d hh = _mm256_set1_pd(0.5), hm = _mm256_set_pd(-0.5, 0.5, -0.5, 0.5);
    const __m256d negLo = _mm256_set_pd(0.0, -0.0, 0.0, -0.0), negHi = _mm256_set_pd(-0.0, 0.0, -0.0, 0.0);
    int k = 1;
    for (; k + 1 <= m / 2; k += 2) {
        const int j = m - k;
        const __m256d Z = _mm256_loadu_pd(a + 2 * k), Yr = _mm256_loadu_pd(a + 2 * (j - 1));
        const __m256d Y = _mm256_permute2f128_pd(Yr, Yr, 1);
        const __m256d S = _mm256_add_pd(Z, Y), D = _mm256_sub_pd(Z, Y);
        const __m256d E = _mm256_mul_pd(hh, _mm256_blend_pd(S, D, 0xA));
        const __m256d O = _mm256_mul_pd(hm, _mm256_shuffle_pd(S, D, 5));
        const __m256d W = AvxPair(w + 2 * k * stride, w + 2 * (k + 1) * stride);
        const __m256d wii = _mm256_xor_pd(_mm256_permute_pd(W, 15), negLo);
        const __m256d T
            = _mm256_add_pd(_mm256_mul_pd(O, _mm256_movedup_pd(W)), _mm256_mul_pd(_mm256_permute_pd(O, 5), wii));
        const __m256d toJ = _mm256_xor_pd(_mm256_sub_pd(E, T), negHi);
        _mm256_storeu_pd(a + 2 * (j - 1), _mm256_permute2f128_pd(toJ, toJ, 1));
        _mm256_storeu_pd(a + 2 * k, _mm256_add_pd(E, T));
    }
    _mm256_zeroupper();
    return k;
}

HVK_AVX int SplitInverseAvx(double* a, int m, const double* w, int stride)
{
    const __m256d hh = _mm256_set1_pd(0.5);
    const __m256d negLo = _mm256_set_pd(0.0, -0.0, 0.0, -0.0), negHi = _mm256_set_pd(-0.0, 0.0, -0.0, 0.0);
    int k = 1;
    for (; k + 1 <= m / 2; k += 2) {
        const int j = m - k;
        const __m256d X = _mm256_loadu_pd(a + 2 * k), Yr = _mm256_loadu_pd(a + 2 * (j - 1));
        const __m256d Y = _mm256_permute2f128_pd(Yr, Yr, 1);
        const __m256d S = _mm256_add_pd(X, Y), D = _mm256_sub_pd(X, Y);
        const __m256d E = _mm256_mul_pd(hh, _mm256_blend_pd(S, D, 0xA));
        const __m256d Dd = _mm256_mul_pd(hh, _mm256_blend_pd(D, S, 0xA));
        const __m256d W = AvxPair(w + 2 * k * stride, w + 2 * (k + 1) * stride);
        const __m256d wii = _mm256_xor_pd(_mm256_permute_pd(W, 15), negHi);
        const __m256d O
            = _mm256_add_pd(_mm256_mul_pd(Dd, _mm256_movedup_pd(W)), _mm256_mul_pd(_mm256_permute_pd(Dd, 5), wii));
        const __m256d Os = _mm256_permute_pd(O, 5);
        _mm256_storeu_pd(a + 2 * k, _mm256_add_pd(E, _mm256_xor_pd(Os, negLo)));
        const __m256d toJ = _mm256_add_pd(Os, _mm256_xor_pd(E, negHi));
        _mm256_storeu_pd(a + 2 * (j - 1), _mm256_permute2f128_pd(toJ, toJ, 1));
    }
    _mm256_zeroupper();
    return k;
}

#endif

#if defined(__SSE2__)
// Multiplication by (0, sg): (re, im) -> (-sg im, sg re).
template<int kSign> inline __m128d RotSg(__m128d x)
{
    const __m128d mask = kSign > 0 ? _mm_set_pd(0.0, -0.0) : _mm_set_pd(-0.0, 0.0);
    return _mm_xor_pd(_mm_shuffle_pd(x, x, 1), mask);
}

// The first two stages (lengths 2 and 4, twiddles 1 and +-i only) of four values in place.
template<int kSign> inline void FirstStages(__m128d* q)
{
    const __m128d a0 = _mm_add_pd(q[0], q[1]), a1 = _mm_sub_pd(q[0], q[1]);
    const __m128d a2 = _mm_add_pd(q[2], q[3]), a3 = _mm_sub_pd(q[2], q[3]);
    const __m128d x3 = RotSg<kSign>(a3);
    q[0] = _mm_add_pd(a0, a2);
    q[2] = _mm_sub_pd(a0, a2);
    q[1] = _mm_add_pd(a1, x3);
    q[3] = _mm_sub_pd(a1, x3);
}

// The low `bits` bits of i reversed (bits <= 16).
inline int Reverse(int i, int bits)
{
    const unsigned r16 = (unsigned(kRev8[i & 255]) << 8) | kRev8[(i >> 8) & 255];
    return int(r16 >> (16 - bits));
}

// The bit-reversal permutation and the first two stages in one pass, for m >= 16 points. An
// index is (top two bits A, middle bits M, low two bits B); its reverse is (rev B, rev M,
// rev A). The sixteen values of middle bits M (four runs of four, one for each A) therefore
// come from the sixteen of rev M alone: both groups are read, permuted and transformed in
// registers and written back, with the butterflies of the separate passes.
template<int kSign> void ReverseFirstStages(double* a, int m, int bits)
{
    const int midBits = bits - 4;
    const int runStep = m / 4; // between the runs of a group (A apart)
    constexpr int kRev2[4] = {0, 2, 1, 3};
    auto load = [&](int mid, __m128d* v) {
        for (int A = 0; A < 4; ++A)
            for (int B = 0; B < 4; ++B)
                v[4 * A + B] = _mm_loadu_pd(a + 2 * (A * runStep + 4 * mid + B));
    };
    // Group mid's output from the values of its partner group: run A, place B holds the
    // partner's run rev B, place rev A.
    auto store = [&](int mid, const __m128d* from) {
        for (int A = 0; A < 4; ++A) {
            __m128d q[4];
            for (int B = 0; B < 4; ++B)
                q[B] = from[4 * kRev2[B] + kRev2[A]];
            FirstStages<kSign>(q);
            double* run = a + 2 * (A * runStep + 4 * mid);
            for (int B = 0; B < 4; ++B)
                _mm_storeu_pd(run + 2 * B, q[B]);
        }
    };
    for (int mid = 0; mid < (1 << midBits); ++mid) {
        const int partner = midBits ? Reverse(mid, midBits) : 0;
        if (partner < mid)
            continue;
        __m128d own[16], other[16];
        load(mid, own);
        if (partner == mid) {
            store(mid, own);
            continue;
        }
        load(partner, other);
        store(mid, other);
        store(partner, own);
    }
}

// The bit-reversal permutation and the first stages of fewer than 16 points, pass by pass.
template<int kSign> void ReverseSmall(double* a, int m, int bits)
{
    // Even i only: the reverse of i + 1 is the reverse of i plus m / 2.
    auto swapAt = [a](int i, int j) {
        const __m128d x = _mm_loadu_pd(a + 2 * i), y = _mm_loadu_pd(a + 2 * j);
        _mm_storeu_pd(a + 2 * i, y);
        _mm_storeu_pd(a + 2 * j, x);
    };
    for (int i = 0; i < m; i += 2) {
        const int j = Reverse(i, bits);
        if (i < j)
            swapAt(i, j);
        if (i + 1 < j + m / 2)
            swapAt(i + 1, j + m / 2);
    }
    if (m >= 4) {
        for (int i = 0; i < 2 * m; i += 8) {
            __m128d q[4];
            for (int k = 0; k < 4; ++k)
                q[k] = _mm_loadu_pd(a + i + 2 * k);
            FirstStages<kSign>(q);
            for (int k = 0; k < 4; ++k)
                _mm_storeu_pd(a + i + 2 * k, q[k]);
        }
    } else {
        const __m128d x0 = _mm_loadu_pd(a), x1 = _mm_loadu_pd(a + 2);
        _mm_storeu_pd(a + 2, _mm_sub_pd(x0, x1));
        _mm_storeu_pd(a, _mm_add_pd(x0, x1));
    }
}

// The same butterflies with one complex value per SSE2 register. Every lane computes the
// scalar expression with the same operands in the same order (a + (-b) is a - b, products
// commute exactly), so the results are bit for bit those of the scalar form.
template<int kSign> void TransformT(double* a, int m, const double* w, int t)
{
    if (m < 2)
        return;
    int bits = 0;
    while ((1 << bits) < m)
        ++bits;
    if (m >= 16)
        ReverseFirstStages<kSign>(a, m, bits);
    else
        ReverseSmall<kSign>(a, m, bits);
    const __m128d negLo = _mm_set_pd(0.0, -0.0), negHi = _mm_set_pd(-0.0, 0.0);
    // x times (wr, wi), given wrr = (wr, wr) and wii = (-wi, wi).
    auto cmul = [](__m128d x, __m128d wrr, __m128d wii) {
        return _mm_add_pd(_mm_mul_pd(x, wrr), _mm_mul_pd(_mm_shuffle_pd(x, x, 1), wii));
    };
    // Twiddle (wr, sg * wi) as the two registers cmul takes.
    auto twiddle = [&](const double* tw, __m128d& wrr, __m128d& wii) {
        const __m128d v = _mm_loadu_pd(tw);
        wrr = _mm_unpacklo_pd(v, v);
        const __m128d hi = _mm_unpackhi_pd(v, v);
        wii = _mm_xor_pd(hi, kSign > 0 ? negLo : negHi);
    };
    int len = 8;
#if defined(HVK_FFT_AVX)
    if (CpuHasAvx() && m >= 8) {
        StagesAvx<kSign>(a, m, w, t, len);
        return;
    }
#endif
    for (; 2 * len <= m; len <<= 2) {
        const int q = len >> 1;
        const int s1 = t / len, s2 = t / (2 * len);
        // Twiddles outer, blocks inner: each twiddle is set up once per stage pair.
        for (int k = 0; k < q; ++k) {
            __m128d w1rr, w1ii, w2rr, w2ii;
            twiddle(w + 2 * k * s1, w1rr, w1ii);
            twiddle(w + 2 * k * s2, w2rr, w2ii);
            // w3 = w2 (sg i) = (-sg w2i, sg w2r) with w2i = sg wi: (-wi, sg wr).
            const double w2r = w[2 * k * s2], w2iRaw = w[2 * k * s2 + 1];
            const double w3r = -w2iRaw, w3i = kSign * w2r;
            const __m128d w3rr = _mm_set1_pd(w3r), w3ii = _mm_set_pd(w3i, -w3i);
            for (int i = 0; i < m; i += 2 * len) {
                double* p0 = a + 2 * (i + k);
                double* p1 = p0 + 2 * q;
                double* p2 = p0 + 4 * q;
                double* p3 = p0 + 6 * q;
                const __m128d v0 = _mm_loadu_pd(p0), v1 = _mm_loadu_pd(p1);
                const __m128d v2 = _mm_loadu_pd(p2), v3 = _mm_loadu_pd(p3);
                __m128d x = cmul(v1, w1rr, w1ii);
                const __m128d b0 = _mm_add_pd(v0, x), b1 = _mm_sub_pd(v0, x);
                x = cmul(v3, w1rr, w1ii);
                const __m128d b2 = _mm_add_pd(v2, x), b3 = _mm_sub_pd(v2, x);
                x = cmul(b2, w2rr, w2ii);
                _mm_storeu_pd(p0, _mm_add_pd(b0, x));
                _mm_storeu_pd(p2, _mm_sub_pd(b0, x));
                x = cmul(b3, w3rr, w3ii);
                _mm_storeu_pd(p1, _mm_add_pd(b1, x));
                _mm_storeu_pd(p3, _mm_sub_pd(b1, x));
            }
        }
    }
    for (; len <= m; len <<= 1) {
        const int half = len >> 1;
        const int stride = t / len;
        for (int k = 0; k < half; ++k) {
            __m128d wrr, wii;
            twiddle(w + 2 * k * stride, wrr, wii);
            for (int i = 0; i < m; i += len) {
                double* lo = a + 2 * (i + k);
                double* hi = lo + 2 * half;
                const __m128d x = cmul(_mm_loadu_pd(hi), wrr, wii);
                const __m128d l = _mm_loadu_pd(lo);
                _mm_storeu_pd(hi, _mm_sub_pd(l, x));
                _mm_storeu_pd(lo, _mm_add_pd(l, x));
            }
        }
    }
}
#else
// Iterative radix-2 decimation in time over m complex points; table of size t. The sign is a
// template argument so that the butterflies carry no multiplications by it.
template<int kSign> void TransformT(double* a, int m, const double* w, int t)
{
    if (m < 2)
        return;
    int bits = 0;
    while ((1 << bits) < m)
        ++bits;
    for (int i = 1; i < m - 1; ++i) {
        const unsigned r16 = (unsigned(kRev8[i & 255]) << 8) | kRev8[(i >> 8) & 255];
        const int j = int(r16 >> (16 - bits));
        if (i < j) {
            std::swap(a[2 * i], a[2 * j]);
            std::swap(a[2 * i + 1], a[2 * j + 1]);
        }
    }
    constexpr double sg = kSign;
    if (m >= 4) {
        // Lengths 2 and 4 in one pass: twiddles 1 and +-i only.
        for (int i = 0; i < 2 * m; i += 8) {
            double* p = a + i;
            const double a0r = p[0] + p[2], a0i = p[1] + p[3];
            const double a1r = p[0] - p[2], a1i = p[1] - p[3];
            const double a2r = p[4] + p[6], a2i = p[5] + p[7];
            const double a3r = p[4] - p[6], a3i = p[5] - p[7];
            // a3 times (0, sg)
            const double x3r = -sg * a3i, x3i = sg * a3r;
            p[0] = a0r + a2r;
            p[1] = a0i + a2i;
            p[4] = a0r - a2r;
            p[5] = a0i - a2i;
            p[2] = a1r + x3r;
            p[3] = a1i + x3i;
            p[6] = a1r - x3r;
            p[7] = a1i - x3i;
        }
    } else {
        const double xr = a[2], xi = a[3];
        a[2] = a[0] - xr;
        a[3] = a[1] - xi;
        a[0] += xr;
        a[1] += xi;
    }
    // Remaining stages two at a time (radix 2^2): stage 2q then 4q in one pass over the data.
    int len = 8;
    for (; 2 * len <= m; len <<= 2) {
        const int q = len >> 1; // half of the first stage's length
        const int s1 = t / len, s2 = t / (2 * len);
        for (int i = 0; i < m; i += 2 * len) {
            double* p0 = a + 2 * i;
            double* p1 = p0 + 2 * q;
            double* p2 = p0 + 4 * q;
            double* p3 = p0 + 6 * q;
            for (int k = 0; k < q; ++k) {
                const double w1r = w[2 * k * s1], w1i = sg * w[2 * k * s1 + 1];
                const double w2r = w[2 * k * s2], w2i = sg * w[2 * k * s2 + 1];
                // w3 = w2 * (sg i)
                const double w3r = -sg * w2i, w3i = sg * w2r;
                const int r = 2 * k;
                // First stage: pairs (p0, p1) and (p2, p3) with w1.
                double xr = p1[r] * w1r - p1[r + 1] * w1i, xi = p1[r] * w1i + p1[r + 1] * w1r;
                const double b0r = p0[r] + xr, b0i = p0[r + 1] + xi;
                const double b1r = p0[r] - xr, b1i = p0[r + 1] - xi;
                xr = p3[r] * w1r - p3[r + 1] * w1i;
                xi = p3[r] * w1i + p3[r + 1] * w1r;
                const double b2r = p2[r] + xr, b2i = p2[r + 1] + xi;
                const double b3r = p2[r] - xr, b3i = p2[r + 1] - xi;
                // Second stage: (b0, b2) with w2, (b1, b3) with w3.
                xr = b2r * w2r - b2i * w2i;
                xi = b2r * w2i + b2i * w2r;
                p0[r] = b0r + xr;
                p0[r + 1] = b0i + xi;
                p2[r] = b0r - xr;
                p2[r + 1] = b0i - xi;
                xr = b3r * w3r - b3i * w3i;
                xi = b3r * w3i + b3i * w3r;
                p1[r] = b1r + xr;
                p1[r + 1] = b1i + xi;
                p3[r] = b1r - xr;
                p3[r + 1] = b1i - xi;
            }
        }
    }
    for (; len <= m; len <<= 1) {
        const int half = len >> 1;
        const int stride = t / len;
        for (int i = 0; i < m; i += len) {
            double* lo = a + 2 * i;
            double* hi = lo + 2 * half;
            const double* tw = w;
            for (int k = 0; k < half; ++k, tw += 2 * stride) {
                const double wr = tw[0], wi = sg * tw[1];
                const double xr = hi[2 * k] * wr - hi[2 * k + 1] * wi;
                const double xi = hi[2 * k] * wi + hi[2 * k + 1] * wr;
                hi[2 * k] = lo[2 * k] - xr;
                hi[2 * k + 1] = lo[2 * k + 1] - xi;
                lo[2 * k] += xr;
                lo[2 * k + 1] += xi;
            }
        }
    }
}

#endif

void Transform(double* a, int m, int sign, const double* w, int t)
{
    if (sign >= 0)
        TransformT<1>(a, m, w, t);
    else
        TransformT<-1>(a, m, w, t);
}

} // namespace

int FftIpLen(int n)
{
    return int(std::sqrt(double(n > 0 ? n : 1))) + 2;
}

void FftComplex(int n, int sign, double* data, int* ip, double* w)
{
    const int m = n / 2;
    if (m < 2)
        return;
    EnsureTable(m, ip, w);
    Transform(data, m, sign, w, ip[0]);
}

void FftReal(int n, int sign, double* a, int* ip, double* w)
{
    if (n < 2)
        return;
    const int m = n / 2;
    EnsureTable(n, ip, w);
    const int t = ip[0];
    const int stride = t / n;
    if (sign >= 0) {
        Transform(a, m, 1, w, t);
        const double r0 = a[0], i0 = a[1];
        a[0] = r0 + i0;
        a[1] = r0 - i0;
#if defined(__SSE2__)
        // The split step with one bin per register; lane by lane the scalar expressions below.
        const __m128d hh = _mm_set1_pd(0.5), hm = _mm_set_pd(-0.5, 0.5);
        const __m128d negLo = _mm_set_pd(0.0, -0.0), negHi = _mm_set_pd(-0.0, 0.0);
        int k = 1;
#if defined(HVK_FFT_AVX)
        if (CpuHasAvx())
            k = SplitForwardAvx(a, m, w, stride);
#endif
        for (; k <= m / 2; ++k) {
            const int j = m - k;
            const __m128d Z = _mm_loadu_pd(a + 2 * k), Y = _mm_loadu_pd(a + 2 * j);
            const __m128d S = _mm_add_pd(Z, Y), D = _mm_sub_pd(Z, Y);
            const __m128d E = _mm_mul_pd(hh, _mm_move_sd(D, S));
            const __m128d O = _mm_mul_pd(hm, _mm_shuffle_pd(S, D, 1));
            const __m128d W = _mm_loadu_pd(w + 2 * k * stride);
            const __m128d wii = _mm_xor_pd(_mm_unpackhi_pd(W, W), negLo);
            const __m128d T
                = _mm_add_pd(_mm_mul_pd(O, _mm_unpacklo_pd(W, W)), _mm_mul_pd(_mm_shuffle_pd(O, O, 1), wii));
            _mm_storeu_pd(a + 2 * j, _mm_xor_pd(_mm_sub_pd(E, T), negHi));
            _mm_storeu_pd(a + 2 * k, _mm_add_pd(E, T));
        }
#else
        for (int k = 1; k <= m / 2; ++k) {
            const int j = m - k;
            const double zr = a[2 * k], zi = a[2 * k + 1], yr = a[2 * j], yi = a[2 * j + 1];
            // E = (Z[k] + conj Z[j]) / 2, O = (Z[k] - conj Z[j]) / 2i
            const double er = 0.5 * (zr + yr), ei = 0.5 * (zi - yi);
            const double orr = 0.5 * (zi + yi), oi = -0.5 * (zr - yr);
            const double wr = w[2 * k * stride], wi = w[2 * k * stride + 1];
            const double tr = wr * orr - wi * oi, ti = wr * oi + wi * orr;
            a[2 * j] = er - tr;
            a[2 * j + 1] = -(ei - ti);
            a[2 * k] = er + tr;
            a[2 * k + 1] = ei + ti;
        }
#endif
    } else {
        const double x0 = a[0], xm = a[1];
        a[0] = 0.5 * (x0 + xm);
        a[1] = 0.5 * (x0 - xm);
#if defined(__SSE2__)
        const __m128d hh = _mm_set1_pd(0.5);
        const __m128d negLo = _mm_set_pd(0.0, -0.0), negHi = _mm_set_pd(-0.0, 0.0);
        int k = 1;
#if defined(HVK_FFT_AVX)
        if (CpuHasAvx())
            k = SplitInverseAvx(a, m, w, stride);
#endif
        for (; k <= m / 2; ++k) {
            const int j = m - k;
            const __m128d X = _mm_loadu_pd(a + 2 * k), Y = _mm_loadu_pd(a + 2 * j);
            const __m128d S = _mm_add_pd(X, Y), D = _mm_sub_pd(X, Y);
            const __m128d E = _mm_mul_pd(hh, _mm_move_sd(D, S));
            const __m128d Dd = _mm_mul_pd(hh, _mm_move_sd(S, D));
            const __m128d W = _mm_loadu_pd(w + 2 * k * stride);
            // conj(W): (wr, -wi) times Dd, as (-(-wi), -wi) = (wi, -wi) with the raw wi.
            const __m128d wii = _mm_xor_pd(_mm_unpackhi_pd(W, W), negHi);
            const __m128d O
                = _mm_add_pd(_mm_mul_pd(Dd, _mm_unpacklo_pd(W, W)), _mm_mul_pd(_mm_shuffle_pd(Dd, Dd, 1), wii));
            const __m128d Os = _mm_shuffle_pd(O, O, 1);
            _mm_storeu_pd(a + 2 * k, _mm_add_pd(E, _mm_xor_pd(Os, negLo)));
            _mm_storeu_pd(a + 2 * j, _mm_add_pd(Os, _mm_xor_pd(E, negHi)));
        }
#else
        for (int k = 1; k <= m / 2; ++k) {
            const int j = m - k;
            const double xr = a[2 * k], xi = a[2 * k + 1], yr = a[2 * j], yi = a[2 * j + 1];
            // E = (X[k] + conj X[j]) / 2, O = (X[k] - conj X[j]) conj(W^k) / 2
            const double er = 0.5 * (xr + yr), ei = 0.5 * (xi - yi);
            const double dr = 0.5 * (xr - yr), di = 0.5 * (xi + yi);
            const double wr = w[2 * k * stride], wi = -w[2 * k * stride + 1];
            const double orr = dr * wr - di * wi, oi = dr * wi + di * wr;
            // Z[k] = E + iO, Z[j] = conj E + i conj O
            a[2 * k] = er - oi;
            a[2 * k + 1] = ei + orr;
            a[2 * j] = er + oi;
            a[2 * j + 1] = -ei + orr;
        }
#endif
        Transform(a, m, -1, w, t);
    }
}

void SplitPackedSpectra(int n, const double* x, double* out)
{
    const int half = n / 2;
    for (int k = 0; k <= half; ++k) {
        const int j = (n - k) % n;
        const double zr = x[2 * k], zi = x[2 * k + 1], yr = x[2 * j], yi = x[2 * j + 1];
        double* b = out + 4 * k;
        if (k == 0 || k == half) {
            b[0] = zr;
            b[1] = 0.0;
            b[2] = zi;
            b[3] = 0.0;
        } else {
            b[0] = 0.5 * (zr + yr);
            b[1] = 0.5 * (zi - yi);
            b[2] = 0.5 * (zi + yi);
            b[3] = -0.5 * (zr - yr);
        }
    }
}
