#include "LagCorrelation.h"

#include "CpuVector.h"
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

void CorrelateLagsPlain(const float* r, int n, const float* b, int lags, float* out)
{
    for (int l = 0; l < lags; ++l) {
        // Eight independent partial sums, which the compiler may keep in one vector register.
        float acc[8] = {};
        int i = 0;
        for (; i + 8 <= n; i += 8)
            for (int j = 0; j < 8; ++j)
                acc[j] += r[i + j] * b[l + i + j];
        float t = ((acc[0] + acc[1]) + (acc[2] + acc[3])) + ((acc[4] + acc[5]) + (acc[6] + acc[7]));
        for (; i < n; ++i)
            t += r[i] * b[l + i];
        out[l] = t;
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
#define HVK_CORR_AVX2 1
namespace {

// The sums of the eight lanes of each of eight vectors, as one vector: three rounds of pairwise
// additions and one across the halves, instead of eight separate reductions.
__attribute__((target("avx2,fma"))) inline __m256 HorizontalSums(const __m256* a)
{
    const __m256 s0123 = _mm256_hadd_ps(_mm256_hadd_ps(a[0], a[1]), _mm256_hadd_ps(a[2], a[3]));
    const __m256 s4567 = _mm256_hadd_ps(_mm256_hadd_ps(a[4], a[5]), _mm256_hadd_ps(a[6], a[7]));
    return _mm256_add_ps(_mm256_permute2f128_ps(s0123, s4567, 0x20), _mm256_permute2f128_ps(s0123, s4567, 0x31));
}

// Eight lags share each load of r, one accumulator each: eight independent sums keep both
// multiply-add units busy.
__attribute__((target("avx2,fma"))) void CorrelateAvx2(const float* r, int n, const float* b, int lags, float* out)
{
    const int n8 = n & ~7;
    int l = 0;
    for (; l + 8 <= lags; l += 8) {
        __m256 acc[8];
        for (int k = 0; k < 8; ++k)
            acc[k] = _mm256_setzero_ps();
        for (int i = 0; i < n8; i += 8) {
            const __m256 x = _mm256_loadu_ps(r + i);
            const float* p = b + l + i;
            for (int k = 0; k < 8; ++k)
                acc[k] = _mm256_fmadd_ps(x, _mm256_loadu_ps(p + k), acc[k]);
        }
        _mm256_storeu_ps(out + l, HorizontalSums(acc));
        for (int k = 0; k < 8; ++k)
            for (int i = n8; i < n; ++i)
                out[l + k] += r[i] * b[l + k + i];
    }
    _mm256_zeroupper();
    if (l < lags)
        CorrelateLagsPlain(r, n, b + l, lags - l, out + l);
}

} // namespace
#endif

void CorrelateLags(const float* r, int n, const float* b, int lags, float* out)
{
#if HVK_CORR_AVX2
    if (CpuHasAvx2Fma()) {
        CorrelateAvx2(r, n, b, lags, out);
        return;
    }
#endif
    CorrelateLagsPlain(r, n, b, lags, out);
}
