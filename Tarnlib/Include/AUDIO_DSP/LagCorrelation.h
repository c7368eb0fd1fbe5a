// Cross-correlation of a short reference with a longer signal at every lag, in single
// precision: the cheap first pass of the time stretch's similarity search.
#pragma once

// out[l] = sum over i < n of r[i] x b[l + i] for 0 <= l < lags; b holds lags - 1 + n values.
// Uses AVX2 with fused multiply-add where the processor has them.
void CorrelateLags(const float* r, int n, const float* b, int lags, float* out);

// The same without vector instructions of its own (the fallback, and for tests).
void CorrelateLagsPlain(const float* r, int n, const float* b, int lags, float* out);
