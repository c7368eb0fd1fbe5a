#include "LagCorrelation.h"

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

__attribute__((target("avx2,fma"))) inline float HorizontalSum(__m256 v)
{
    const __m128 s = _mm_add_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
    const __m128 h = _mm_add_ps(s, _mm_movehl_ps(s, s));
    return _mm_cvtss_f32(_mm_add_ss(h, _mm_shuffle_ps(h, h, 1)));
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
        for (int k = 0; k < 8; ++k) {
            float t = HorizontalSum(acc[k]);
            for (int i = n8; i < n; ++i)
                t += r[i] * b[l + k + i];
            out[l + k] = t;
        }
    }
    _mm256_zeroupper();
    if (l < lags)
        CorrelateLagsPlain(r, n, b + l, lags - l, out + l);
}

bool DetectAvx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}
const bool kHasAvx2 = DetectAvx2();

} // namespace
#endif

void CorrelateLags(const float* r, int n, const float* b, int lags, float* out)
{
#if HVK_CORR_AVX2
    if (kHasAvx2) {
        CorrelateAvx2(r, n, b, lags, out);
        return;
    }
#endif
    CorrelateLagsPlain(r, n, b, lags, out);
}
