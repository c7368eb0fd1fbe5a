/*
 * Computes base-10 logarithms of an array, four values at a time with AVX2. FastLog10 returns
 * false when the processor or platform lacks AVX2 or when an input is negative, subnormal,
 * infinite or NaN; out may then be partly written, and the caller needs another way. An input of
 * zero is accepted and gives 0, not minus infinity.
 */
#include "FastLog10.h"

#include "CpuVector.h"
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

namespace {

// ln(x) = e ln 2 + ln m with m in [sqrt(1/2), sqrt(2)), and ln m = 2 atanh(s) with
// s = (m - 1) / (m + 1), |s| < 0.172: the odd series to s^17 leaves less than 1e-15. No fused
// multiply-add, so every machine with AVX2 gives the same values.
__attribute__((target("avx2"))) bool Log10Avx2(const double* x, double* out, int n)
{
    const __m256d zero = _mm256_setzero_pd();
    const __m256d minNormal = _mm256_set1_pd(2.2250738585072014e-308);
    const __m256d maxFinite = _mm256_set1_pd(1.7976931348623157e308);
    const __m256i mantMask = _mm256_set1_epi64x(0x000FFFFFFFFFFFFFll);
    const __m256i one = _mm256_set1_epi64x(0x3FF0000000000000ll);
    const __m256i expMagic = _mm256_set1_epi64x(0x4330000000000000ll);
    const __m256d expBias = _mm256_set1_pd(4503599627370496.0 + 1023.0);
    const __m256d sqrt2 = _mm256_set1_pd(1.4142135623730951);
    const __m256d half = _mm256_set1_pd(0.5), oneD = _mm256_set1_pd(1.0), two = _mm256_set1_pd(2.0);
    const __m256d ln2 = _mm256_set1_pd(0.69314718055994530942);
    const __m256d toLog10 = _mm256_set1_pd(0.43429448190325182765);
    static const double kSeries[] = {1.0 / 17, 1.0 / 15, 1.0 / 13, 1.0 / 11, 1.0 / 9, 1.0 / 7, 1.0 / 5, 1.0 / 3};
    __m256d good = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m256d v = _mm256_loadu_pd(x + i);
        const __m256d isZero = _mm256_cmp_pd(v, zero, _CMP_EQ_OQ);
        const __m256d normal
            = _mm256_and_pd(_mm256_cmp_pd(v, minNormal, _CMP_GE_OQ), _mm256_cmp_pd(v, maxFinite, _CMP_LE_OQ));
        // Collects the verdict over all rounds, so the loop needs no branch; it is tested once at
        // the end.
        good = _mm256_and_pd(good, _mm256_or_pd(isZero, normal));
        const __m256i bits = _mm256_castpd_si256(v);
        // Placed in the low bits of 2^52, the exponent field reads as 2^52 plus its value, and the
        // subtraction removes 2^52 and the bias. For 8 the field is 1026, so e is 3.
        __m256d e = _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(_mm256_srli_epi64(bits, 52), expMagic)), expBias);
        __m256d m = _mm256_castsi256_pd(_mm256_or_si256(_mm256_and_si256(bits, mantMask), one));
        const __m256d big = _mm256_cmp_pd(m, sqrt2, _CMP_GT_OQ);
        // Halving m and adding 1 to e keeps the value but brings m near 1, where the series is
        // accurate. 12 is 1.5 * 2^3 and becomes 0.75 * 2^4, with s = -1/7.
        m = _mm256_blendv_pd(m, _mm256_mul_pd(m, half), big);
        e = _mm256_add_pd(e, _mm256_and_pd(big, oneD));
        const __m256d s = _mm256_div_pd(_mm256_sub_pd(m, oneD), _mm256_add_pd(m, oneD));
        const __m256d s2 = _mm256_mul_pd(s, s);
        __m256d p = _mm256_set1_pd(kSeries[0]);
        // Horner's scheme from the highest power down; the leading term 1 follows after the loop.
        for (int k = 1; k < 8; ++k)
            p = _mm256_add_pd(_mm256_mul_pd(p, s2), _mm256_set1_pd(kSeries[k]));
        p = _mm256_add_pd(_mm256_mul_pd(p, s2), oneD);
        const __m256d ln = _mm256_add_pd(_mm256_mul_pd(e, ln2), _mm256_mul_pd(_mm256_mul_pd(two, s), p));
        _mm256_storeu_pd(out + i, _mm256_andnot_pd(isZero, _mm256_mul_pd(ln, toLog10)));
    }
    if (_mm256_movemask_pd(good) != 0xF)
        return false;
    if (i < n) {
        // The last values through the same lanes, padded with ones.
        double in[4] = {1.0, 1.0, 1.0, 1.0}, res[4];
        for (int k = 0; i + k < n; ++k)
            in[k] = x[i + k];
        // Four values leave no remainder, so the call goes only one level deep. The ones used as
        // padding pass the range test and cannot cause a false.
        if (!Log10Avx2(in, res, 4))
            return false;
        for (int k = 0; i + k < n; ++k)
            out[i + k] = res[k];
    }
    return true;
}

} // namespace

bool FastLog10(const double* x, double* out, int n)
{
    return CpuHasAvx2() && Log10Avx2(x, out, n);
}

#else

bool FastLog10(const double*, double*, int)
{
    return false;
}

#endif
