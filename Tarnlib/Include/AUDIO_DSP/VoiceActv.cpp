#include "VoiceActv.h"

#include <algorithm>
#include <cmath>

#include "Fft.h"

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr int kMinArrays = 12;
} // namespace

void VoiceActv::Free()
{
    m_ready = 0;
    m_frame = {};
    m_windowed = {};
    m_twiddle = {};
    m_ip = {};
    m_spec = {};
    m_mag = {};
    m_noise = {};
    m_minima = {};
    m_window = {};
}

void VoiceActv::Init(const VoiceActvSetup& setup)
{
    Free();
    m_tag = setup.tag;
    m_rate = setup.rate;
    if (m_rate <= 0)
        return;
    const int r = m_rate;
    m_N = r <= 11025 ? 512 : r <= 22050 ? 1024 : r <= 44100 ? 2048 : r <= 96000 ? 4096 : 8192;
    m_hop = m_N / 4 * 3;
    m_kept = m_N - m_hop;
    m_bins = m_N / 2 + 1;
    m_K = 1 + int(0.1875 * r / m_hop);
    m_warmLen = 12 * (m_K + 3);
    const double binHz = double(r) / m_N;
    m_lo = int(100.0 / binHz);
    m_hi = std::min(int(2000.0 / binHz), m_bins);
    m_lagMin = std::min(m_N - 1, r / 350);
    m_lagMax = std::min(m_N, r / 70);
    m_frame.assign(m_N, 0.0f);
    m_windowed.assign(m_N + 2, 0.0);
    m_twiddle.assign(m_N, 0.0);
    m_ip.assign(FftIpLen(m_N), 0);
    m_spec.assign(m_N + 2, 0.0);
    m_mag.assign(m_bins, 0.0);
    m_noise.assign(m_bins, 1e-100);
    m_minima.assign(size_t(kMinArrays) * m_bins, 1e100);
    m_window.assign(m_N, 0.0);
    for (int i = 0; i < m_N; ++i)
        m_window[i] = std::sqrt(0.5 - 0.5 * std::cos(2 * kPi * i / m_N));
    m_ready = 1;
    m_resetPending = 0;
    Reset();
}

void VoiceActv::Reset()
{
    if (!m_ready || m_resetPending)
        return;
    m_resetPending = 1;
    std::fill(m_frame.begin(), m_frame.end(), 0.0f);
    m_warm = 0;
    m_subCount = m_K;
    std::fill(m_minima.begin(), m_minima.end(), 1e100);
    std::fill(m_noise.begin(), m_noise.end(), 1e-100);
    m_minCur = kMinArrays - 1;
}

double VoiceActv::ProcessFrame(const float* samples)
{
    if (!m_ready || !samples)
        return 1.0;
    const int N = m_N;
    std::copy(m_frame.begin() + m_hop, m_frame.end(), m_frame.begin());
    std::copy(samples, samples + m_hop, m_frame.begin() + m_kept);
    double* x = m_windowed.data();
    for (int i = 0; i < N; ++i)
        x[i] = m_frame[i] * m_window[i];
    FftReal(N, 1, x, m_ip.data(), m_twiddle.data());

    // The magnitudes first, in a loop of their own without a branch that the compiler
    // vectorises; then the band's minima and sums, in bin order.
    double* mag = m_mag.data();
    const int half = N / 2;
    mag[0] = std::sqrt(x[0] * x[0] + 0.0 * 0.0);
    for (int k = 1; k < half; ++k)
        mag[k] = std::sqrt(x[2 * k] * x[2 * k] + x[2 * k + 1] * x[2 * k + 1]);
    mag[half] = std::sqrt(x[1] * x[1] + 0.0 * 0.0); // the bins are N / 2 + 1
    double* cur = m_minima.data() + size_t(m_minCur) * m_bins;
    const double* noise = m_noise.data();
    double S = 0.0, Q = 0.0;
    for (int k = m_lo; k < m_hi; ++k) {
        const double a = mag[k];
        if (a < cur[k])
            cur[k] = a;
        S += a;
        Q += noise[k];
    }
    const double ratio = Q > 0 ? S / Q : 0.0;

    if (m_subCount == m_K) {
        for (int k = m_lo; k < m_hi; ++k) {
            double mn = m_minima[k];
            for (int i = 1; i < kMinArrays; ++i)
                mn = std::min(mn, m_minima[size_t(i) * m_bins + k]);
            m_noise[k] = std::max(2.0 * mn, 1e-15);
        }
        m_minCur = (m_minCur + 1) % kMinArrays;
        std::fill_n(m_minima.begin() + size_t(m_minCur) * m_bins, m_bins, 1e100);
        m_subCount = 1;
    } else {
        ++m_subCount;
    }
    m_resetPending = 0;

    if (m_warm < m_warmLen) {
        ++m_warm;
        return 1.0;
    }
    if (ratio < 4.0)
        return 1.0;

    // Real cepstrum (n/2 times): log magnitudes, inverse real transform.
    double* c = m_spec.data();
    auto lg = [&](int k) { return m_mag[k] > 0 ? std::log10(m_mag[k]) : 0.0; };
    c[0] = lg(0);
    c[1] = lg(N / 2);
    for (int k = 1; k < N / 2; ++k) {
        c[2 * k] = lg(k);
        c[2 * k + 1] = 0.0;
    }
    FftReal(N, -1, c, m_ip.data(), m_twiddle.data());

    int a = -1;
    double P = 0.0;
    for (int n = m_lagMin + 1; n < m_lagMax - 1; ++n) {
        if (a < 0 || c[n] > P) {
            P = c[n];
            a = n;
        }
    }
    if (a < 0)
        return 1.0;
    const double T = c[a - 1] + c[a] + c[a + 1];
    const int lo2 = std::max(m_lagMin, a - (a - m_lagMin) / 4);
    const int hi2 = std::min(m_lagMax, a + (m_lagMax - a) / 4);
    double M = 0.0;
    if (hi2 > lo2) {
        double sum = 0.0;
        for (int n = lo2; n < hi2 - 1; ++n) {
            if (n >= a - 1 && n <= a + 1)
                continue;
            sum += std::fabs(c[n]);
        }
        M = sum / (double(N) * (hi2 - lo2));
    }
    const double pn = P / N;
    const double tn = T / (3.0 * N);
    const bool voiced = pn > 0.05 || (M > 0 && ((tn / M > 4 && tn > 0.02) || pn / M > 8));
    return voiced ? ratio : 1.0;
}
