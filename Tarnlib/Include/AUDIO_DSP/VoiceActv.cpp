/*
 * Decides for each hop of samples whether it holds voice, in two stages of rising cost.
 * ProcessFrame windows and transforms the frame, then compares the band's magnitudes with a noise
 * floor built from running minima. Only past the warm-up and from a ratio of 4 does it ask
 * CepstrumVoiced for a pitch peak. That test tries fast logarithms first and lets VoicedWithin
 * judge them with an error bound; if doubt remains, it repeats the work with exact logarithms and
 * Voiced. Init has to come first, and m_mag carries the spectrum from the first stage to the
 * second.
 */
#include "VoiceActv.h"

#include <numbers>
#include <algorithm>
#include <cmath>

#include "FastLog10.h"
#include "Fft.h"

namespace {
constexpr int kMinArrays = 12;
} // namespace

// Clearing m_ready turns Reset into a no-op and makes ProcessFrame answer 1.0; the size fields
// keep their last values.
void VoiceActv::Free()
{
    m_ready = 0;
    m_frame = {};
    m_windowed = {};
    m_twiddle = {};
    m_ip = {};
    m_spec = {};
    m_mag = {};
    m_logs = {};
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
    // A sub-window of m_K frames lasts roughly 0.2 s. At 44100 Hz the hop is 1536, so 0.1875 *
    // 44100 / 1536 = 5.38 and m_K is 6; the 12 sub-windows span 72 frames and the warm-up takes 12
    // * 9 = 108.
    m_K = 1 + int(0.1875 * r / m_hop);
    m_warmLen = 12 * (m_K + 3);
    const double binHz = double(r) / m_N;
    // At 44100 Hz a bin is 21.53 Hz wide, so the band runs from bin 4 up to, but without, bin 92.
    m_lo = int(100.0 / binHz);
    m_hi = std::min(int(2000.0 / binHz), m_bins);
    // A pitch of f Hz repeats every rate / f samples, so the highest pitch sets the shortest lag:
    // 126 to 630 at 44100 Hz.
    m_lagMin = std::min(m_N - 1, r / 350);
    m_lagMax = std::min(m_N, r / 70);
    m_frame.assign(m_N, 0.0f);
    m_windowed.assign(m_N + 2, 0.0);
    m_twiddle.assign(m_N, 0.0);
    m_ip.assign(FftIpLen(m_N), 0);
    m_spec.assign(m_N + 2, 0.0);
    m_mag.assign(m_bins, 0.0);
    m_logs.assign(m_bins, 0.0);
    m_noise.assign(m_bins, 1e-100);
    m_minima.assign(size_t(kMinArrays) * m_bins, 1e100);
    m_window.assign(m_N, 0.0);
    for (int i = 0; i < m_N; ++i)
        m_window[i] = std::sqrt(0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / m_N));
    m_ready = 1;
    m_resetPending = 0;
    Reset();
}

// A second call before the next frame returns at once, since the state is still fresh;
// ProcessFrame clears the mark when it has changed that state.
void VoiceActv::Reset()
{
    if (!m_ready || m_resetPending)
        return;
    m_resetPending = 1;
    std::fill(m_frame.begin(), m_frame.end(), 0.0f);
    m_warm = 0;
    // Starting with a full count makes the first frame close a sub-window, so the 1e-100 noise
    // values are replaced at once and m_minCur wraps from 11 to 0.
    m_subCount = m_K;
    std::fill(m_minima.begin(), m_minima.end(), 1e100);
    std::fill(m_noise.begin(), m_noise.end(), 1e-100);
    m_minCur = kMinArrays - 1;
}

// The caller passes GetHopLen() samples. A voiced frame returns at least 4, so 1.0 cannot be
// mistaken for a ratio.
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
    // The transform packs the real value of bin N / 2 into x[1], which is why bin 0 above takes no
    // imaginary part from there.
    mag[half] = std::sqrt(x[1] * x[1] + 0.0 * 0.0); // the bins are N / 2 + 1
    double* cur = m_minima.data() + size_t(m_minCur) * m_bins;
    const double* noise = m_noise.data();
    double S = 0.0, Q = 0.0;
    for (int k = m_lo; k < m_hi; ++k) {
        const double a = mag[k];
        if (a < cur[k])
            cur[k] = a;
        S += a;
        // The sum uses the floor left by earlier frames; this frame can change m_noise only
        // further down.
        Q += noise[k];
    }
    const double ratio = Q > 0 ? S / Q : 0.0;

    if (m_subCount == m_K) {
        for (int k = m_lo; k < m_hi; ++k) {
            // Rows not filled yet hold 1e100 and so drop out of the minimum.
            double mn = m_minima[k];
            for (int i = 1; i < kMinArrays; ++i)
                mn = std::min(mn, m_minima[size_t(i) * m_bins + k]);
            m_noise[k] = std::max(2.0 * mn, 1e-15);
        }
        // Moving on overwrites the oldest row, so a loud spell or an old quiet one is forgotten
        // after 12 sub-windows.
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
    // m_noise is twice the tracked minimum, so above its 1e-15 floor a ratio of 4 means eight
    // times the summed minima.
    if (ratio < 4.0)
        return 1.0;

    return CepstrumVoiced() ? ratio : 1.0;
}

bool VoiceActv::CepstrumVoiced()
{
    double* logs = m_logs.data();
    if (FastLog10(m_mag.data(), logs, m_bins)) {
        // Each fast logarithm is off by at most kFastLog10Err and the inverse transform sums
        // them with weights of at most 1; both transforms round, by far less than 1e-10 of
        // the sum of their inputs' magnitudes.
        // The bound needs the sum of magnitudes only roughly: four sums side by side.
        double part[4] = {0.0, 0.0, 0.0, 0.0};
        int k = 0;
        for (; k + 4 <= m_bins; k += 4)
            for (int j = 0; j < 4; ++j)
                part[j] += std::fabs(logs[k + j]);
        for (; k < m_bins; ++k)
            part[0] += std::fabs(logs[k]);
        const double inputs = (part[0] + part[1]) + (part[2] + part[3]);
        const double err = m_bins * kFastLog10Err + 2e-10 * (1.0 + inputs);
        const Verdict v = VoicedWithin(Cepstrum(logs), err);
        if (v != Verdict::Unsure)
            return v == Verdict::Yes;
    }
    // The logarithm of zero would be minus infinity and spoil the whole transform, so an empty bin
    // counts as 0.
    for (int k = 0; k < m_bins; ++k)
        logs[k] = m_mag[k] > 0 ? std::log10(m_mag[k]) : 0.0;
    return Voiced(Cepstrum(logs));
}

VoiceActv::CepstrumPeak VoiceActv::Cepstrum(const double* logs)
{
    // Real cepstrum (n/2 times): log magnitudes, inverse real transform.
    const int N = m_N;
    double* c = m_spec.data();
    c[0] = logs[0];
    c[1] = logs[N / 2];
    for (int k = 1; k < N / 2; ++k) {
        c[2 * k] = logs[k];
        c[2 * k + 1] = 0.0;
    }
    FftReal(N, -1, c, m_ip.data(), m_twiddle.data());

    CepstrumPeak p;
    p.second = -HUGE_VAL;
    // The search stays one lag inside the range so that c[a - 1] and c[a + 1] below belong to it
    // too; on equal values the shorter lag wins.
    for (int n = m_lagMin + 1; n < m_lagMax - 1; ++n) {
        if (p.at < 0 || c[n] > p.peak) {
            if (p.at >= 0)
                p.second = p.peak;
            p.peak = c[n];
            p.at = n;
        } else {
            p.second = std::max(p.second, c[n]);
        }
    }
    if (p.at < 0)
        return p;
    const int a = p.at;
    p.triple = c[a - 1] + c[a] + c[a + 1];
    // The neighbourhood reaches a quarter of the way to each end of the range. With lags 126 to
    // 630 and a peak at 326 it is 276 to 402, a width of 126.
    const int lo2 = std::max(m_lagMin, a - (a - m_lagMin) / 4);
    const int hi2 = std::min(m_lagMax, a + (m_lagMax - a) / 4);
    p.width = hi2 - lo2;
    if (hi2 > lo2) {
        for (int n = lo2; n < hi2 - 1; ++n) {
            if (n >= a - 1 && n <= a + 1)
                continue;
            p.sideSum += std::fabs(c[n]);
            ++p.sideCount;
        }
    }
    return p;
}

bool VoiceActv::Voiced(const CepstrumPeak& p) const
{
    if (p.at < 0)
        return false;
    const int N = m_N;
    const double M = p.width > 0 ? p.sideSum / (double(N) * p.width) : 0.0;
    // Cepstrum returns N / 2 times the real cepstrum, so dividing by N leaves half of it; the
    // limits below are on that scale.
    const double pn = p.peak / N;
    const double tn = p.triple / (3.0 * N);
    return pn > 0.05 || (M > 0 && ((tn / M > 4 && tn > 0.02) || pn / M > 8));
}

namespace {

// A value known to lie in [lo, hi], widened by far more than the roundings of the divisions
// that make it.
struct Range {
    double lo, hi;
};

Range Widened(double lo, double hi)
{
    constexpr double kRel = 1e-12;
    return {lo - std::fabs(lo) * kRel, hi + std::fabs(hi) * kRel};
}

// a / b for a positive b.
Range Quotient(Range a, Range b)
{
    // The numerator may be negative, so either end of b can give the extreme; trying all four
    // corners covers both signs.
    const double q[] = {a.lo / b.lo, a.lo / b.hi, a.hi / b.lo, a.hi / b.hi};
    return Widened(*std::min_element(q, q + 4), *std::max_element(q, q + 4));
}

} // namespace

VoiceActv::Verdict VoiceActv::VoicedWithin(const CepstrumPeak& p, double err) const
{
    if (p.at < 0)
        return Verdict::No; // no candidates whatever the values
    if (p.peak - p.second <= 2 * err)
        return Verdict::Unsure; // the exact peak may lie elsewhere
    const double N = m_N;
    // Gives a firm answer only when the whole range lies on one side of the limit. With N = 2048
    // and err = 1, a peak of 110 gives 0.0532 to 0.0542, which is above 0.05, while 102 gives
    // 0.0493 to 0.0503 and stays Unsure.
    const auto above = [](Range r, double limit) {
        return r.lo > limit ? Verdict::Yes : r.hi <= limit ? Verdict::No : Verdict::Unsure;
    };
    const auto any = [](Verdict a, Verdict b) {
        return a == Verdict::Yes || b == Verdict::Yes ? Verdict::Yes
            : a == Verdict::No && b == Verdict::No    ? Verdict::No
                                                      : Verdict::Unsure;
    };
    const auto both = [](Verdict a, Verdict b) {
        return a == Verdict::No || b == Verdict::No  ? Verdict::No
            : a == Verdict::Yes && b == Verdict::Yes ? Verdict::Yes
                                                     : Verdict::Unsure;
    };
    const Range pn = Widened((p.peak - err) / N, (p.peak + err) / N);
    const Verdict peakHigh = above(pn, 0.05);
    if (peakHigh == Verdict::Yes || p.width <= 0)
        return peakHigh; // without a neighbourhood M is 0 on both sides
    const double sideErr = p.sideCount * err + 1e-12 * p.sideSum;
    const Range M = Widened(std::max(0.0, p.sideSum - sideErr) / (N * p.width), (p.sideSum + sideErr) / (N * p.width));
    const Verdict mPositive = above(M, 0.0);
    // Leaving here unless M is surely positive also keeps the Quotient calls below within their
    // precondition.
    if (mPositive != Verdict::Yes)
        return any(peakHigh, both(mPositive, Verdict::Unsure));
    const Range tn = Widened((p.triple - 3 * err) / (3.0 * N), (p.triple + 3 * err) / (3.0 * N));
    const Verdict tripleHigh = both(above(Quotient(tn, M), 4.0), above(tn, 0.02));
    return any(peakHigh, any(tripleHigh, above(Quotient(pn, M), 8.0)));
}
