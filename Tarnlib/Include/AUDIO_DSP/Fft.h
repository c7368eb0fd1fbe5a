// In-place discrete Fourier transforms of power-of-two length with caller-owned work areas.
//
// Work areas: `ip` (ints, at least (int)sqrt(N) + 2, ip[0] set to 0 once after allocation)
// and `w` (N doubles); they cache the twiddle table between calls, and one pair serves a
// complex transform of N points (2N doubles) and a real transform of N points alike.
#pragma once

// n doubles holding n/2 complex values (re, im). sign >= 0: X[k] = sum x[j] e^(+2 pi i jk/(n/2));
// sign < 0: the same with e^(-...). No scaling.
void FftComplex(int n, int sign, double* data, int* ip, double* w);

// sign >= 0: forward transform of n real samples, R[k] = sum a[j] cos(2 pi jk/n),
// I[k] = sum a[j] sin(2 pi jk/n), packed as data[0] = R[0], data[1] = R[n/2],
// data[2k] = R[k], data[2k+1] = I[k] (0 < k < n/2).
// sign < 0: from that packing, n/2 times the inverse transform (callers scale by 2/n).
void FftReal(int n, int sign, double* data, int* ip, double* w);

// Two real channels of n samples each transformed at once as left + i right (x as FftComplex
// of 2n doubles leaves it): their spectra for k = 0 .. n/2 into out, four doubles per k (left
// re, left im, right re, right im).
void SplitPackedSpectra(int n, const double* x, double* out);

// Size of the int work area for transforms up to n points.
int FftIpLen(int n);
