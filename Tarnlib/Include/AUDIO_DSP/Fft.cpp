#include "Fft.h"

#include <cmath>
#include <utility>

namespace {
constexpr double kPi = 3.14159265358979323846;
}

// Table layout: w holds (cos, sin) of 2 pi k / T for k < T/2, T doubles in all; ip[0] = T.
// A table built for T serves every transform that needs T or less: a complex transform of
// M points needs T >= M, a real transform of n points T >= n (its split step uses the
// n-th roots of unity).

namespace {

void EnsureTable(int need, int* ip, double* w) {
  if (ip[0] >= need) return;
  const double step = 2.0 * kPi / need;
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

// Iterative radix-2 decimation in time over m complex points; table of size t.
void Transform(double* a, int m, int sign, const double* w, int t) {
  if (m < 2) return;
  for (int i = 1, j = 0; i < m; ++i) {
    int bit = m >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) {
      std::swap(a[2 * i], a[2 * j]);
      std::swap(a[2 * i + 1], a[2 * j + 1]);
    }
  }
  for (int i = 0; i < 2 * m; i += 4) {
    const double xr = a[i + 2], xi = a[i + 3];
    a[i + 2] = a[i] - xr;
    a[i + 3] = a[i + 1] - xi;
    a[i] += xr;
    a[i + 1] += xi;
  }
  const double sg = sign >= 0 ? 1.0 : -1.0;
  if (m >= 4) {
    // Length-4 stage: twiddles 1 and +-i.
    for (int i = 0; i < 2 * m; i += 8) {
      double* p = a + i;
      double xr = p[4], xi = p[5];
      p[4] = p[0] - xr;
      p[5] = p[1] - xi;
      p[0] += xr;
      p[1] += xi;
      // (p[6], p[7]) times (0, sg)
      xr = -sg * p[7];
      xi = sg * p[6];
      p[6] = p[2] - xr;
      p[7] = p[3] - xi;
      p[2] += xr;
      p[3] += xi;
    }
  }
  for (int len = 8; len <= m; len <<= 1) {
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

}  // namespace

int FftIpLen(int n) { return int(std::sqrt(double(n > 0 ? n : 1))) + 2; }

void FftComplex(int n, int sign, double* data, int* ip, double* w) {
  const int m = n / 2;
  if (m < 2) return;
  EnsureTable(m, ip, w);
  Transform(data, m, sign, w, ip[0]);
}

void FftReal(int n, int sign, double* a, int* ip, double* w) {
  if (n < 2) return;
  const int m = n / 2;
  EnsureTable(n, ip, w);
  const int t = ip[0];
  const int stride = t / n;
  if (sign >= 0) {
    Transform(a, m, 1, w, t);
    const double r0 = a[0], i0 = a[1];
    a[0] = r0 + i0;
    a[1] = r0 - i0;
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
  } else {
    const double x0 = a[0], xm = a[1];
    a[0] = 0.5 * (x0 + xm);
    a[1] = 0.5 * (x0 - xm);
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
    Transform(a, m, -1, w, t);
  }
}
