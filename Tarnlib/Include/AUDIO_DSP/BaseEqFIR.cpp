/*
 * Filters audio blocks through a spectrum that Init first sets to a pure delay. Desired bin gains
 * go into m_filter; SetResponse turns them into windowed taps, and SetRunFilter transforms those
 * at the run length into m_run, the spectrum ProcessBlock multiplies by. m_work and m_spec are
 * scratch shared by design and filtering, so SetResponse and ProcessBlock must not run at the same
 * time. Until Init succeeds, both return at once and a block stays as it was.
 */
#include "BaseEqFIR.h"

#include <numbers>
#include <algorithm>
#include <cmath>

#include "Fft.h"

namespace {

// A lower bound on the design length, so that a coarse resolution cannot make the filter too
// short: 44100 Hz gives at least 4096 points, 48000 Hz 8192.
int MinLenForRate(int rate)
{
    if (rate <= 11025)
        return 1024;
    if (rate <= 22050)
        return 2048;
    if (rate <= 44100)
        return 4096;
    if (rate <= 96000)
        return 8192;
    return 16384;
}
} // namespace

void BaseEqFIR::Free()
{
    m_ready = 0;
    m_acc = {};
    m_work = {};
    m_twiddle = {};
    m_ip = {};
    m_spec = {};
    m_filter = {};
    m_run = {};
    m_delayOnly = {};
    m_window = {};
}

// Bins 0 and n/2 are real and packed as the first pair; with two channels each bin is stored
// for both.
void BaseEqFIR::UnpackToSpectrum(int n, const double* packed, double* spectrum) const
{
    const int ch = m_channels;
    const int half = n / 2;
    for (int k = 0; k <= half; ++k) {
        double re, im;
        if (k == 0) {
            re = packed[0];
            im = 0.0;
        } else if (k == half) {
            re = packed[1];
            im = 0.0;
        } else {
            re = packed[2 * k];
            im = packed[2 * k + 1];
        }
        for (int c = 0; c < ch; ++c) {
            spectrum[2 * (k * ch + c)] = re;
            spectrum[2 * (k * ch + c) + 1] = im;
        }
    }
}

// Extending the N taps with zeros to R points leaves the filter and its delay unchanged. The
// transform runs in m_work, so the taps must lie elsewhere.
void BaseEqFIR::SetRunFilter(double* taps)
{
    double* h = m_work.data();
    std::copy(taps, taps + m_N, h);
    std::fill(h + m_N, h + m_R, 0.0);
    FftReal(m_R, 1, h, m_ip.data(), m_twiddle.data());
    UnpackToSpectrum(m_R, h, m_run.data());
}

void BaseEqFIR::Init(const EqFirSetup& setup)
{
    m_channels = setup.channels;
    Free();
    if (m_resolution <= 0.0 || m_sizeFactor <= 0)
        return;
    if (setup.rate <= 0 || (m_channels != 1 && m_channels != 2))
        return;
    const double c = setup.rate / m_resolution * (setup.sizeFactor ? setup.sizeFactor : m_sizeFactor);
    int n = 8;
    if (c >= 8) {
        n = 16;
        // Stops at the first power of two strictly above c: 44100 Hz at a resolution of 10 and a
        // factor of 1 gives c = 4410 and n = 8192.
        while (n <= c)
            n *= 2;
    }
    m_N = std::max(n, MinLenForRate(setup.rate));
    int factor = 1;
    // Rounds up to a power of two: a run factor of 3 becomes 4, zero or less becomes 1.
    while (factor < setup.runFactor)
        factor *= 2;
    m_R = m_N * factor;
    // The design's block and overlap on N points; the run frame keeps the overlap.
    const int designH = m_N * m_channels;
    const int designB = setup.overlapMode == 1 ? designH / 2 : setup.overlapMode == 2 ? designH / 8 : designH / 4;
    // Mono with N = R = 4096 and mode 0 gives O = 3072, B = 1024 and D = 1536. The taps span 2D -
    // 1 = 3071 points, so a filtered block is 1024 + 3071 - 1 = 4094 points long and fits the
    // frame without wrapping round.
    m_O = designH - designB;
    m_H = m_R * m_channels;
    m_B = m_H - m_O;
    m_F = m_O / m_channels;
    m_D = m_F / 2;
    m_Z = m_B / m_channels;
    // Counted in interleaved values: D - 1 for each channel, the position of the centre tap.
    m_delay = m_O / 2 - m_channels;
    m_invScale = 2.0 / (double(m_R) * m_channels);
    m_binWidth = double(setup.rate) / m_N;

    const size_t specLen = size_t(m_channels) * (m_N + 2);
    const size_t runLen = size_t(m_channels) * (m_R + 2);
    m_acc.assign(m_H, 0.0);
    m_work.assign(std::max(m_H, m_R + 2), 0.0);
    m_twiddle.assign(m_R, 0.0);
    m_ip.assign(FftIpLen(m_R), 0);
    m_spec.assign(runLen, 0.0);
    m_filter.assign(specLen, 0.0);
    m_run.assign(runLen, 0.0);
    m_delayOnly.assign(specLen, 0.0);
    m_window.assign(m_D, 0.0);

    // Delay-only response: a unit impulse at D - 1.
    std::fill(m_work.begin(), m_work.end(), 0.0);
    m_work[m_D - 1] = 1.0;
    FftReal(m_N, 1, m_work.data(), m_ip.data(), m_twiddle.data());
    UnpackToSpectrum(m_N, m_work.data(), m_delayOnly.data());
    m_filter = m_delayOnly;
    double* t = m_spec.data(); // scratch until the first block
    std::fill(t, t + m_N, 0.0);
    t[m_D - 1] = 1.0;
    SetRunFilter(t);

    // Half window, falling from 2/N; the 1/N folds in the inverse transform's scale.
    for (int i = 0; i < m_D; ++i)
        m_window[i] = (1.0 - std::cos((i + m_D) * std::numbers::pi / m_D)) / m_N;
    m_ready = 1;
}

// Reads the first channel's bins only, then overwrites m_filter with the spectrum of the finished
// filter, so the gains must be set again before another call.
void BaseEqFIR::SetResponse()
{
    if (!m_ready)
        return;
    const int ch = m_channels;
    const int half = m_N / 2;
    double* h = m_work.data();
    h[0] = m_filter[0];
    h[1] = m_filter[2 * half * ch];
    for (int k = 1; k < half; ++k) {
        h[2 * k] = m_filter[2 * k * ch];
        h[2 * k + 1] = m_filter[2 * k * ch + 1];
    }
    FftReal(m_N, -1, h, m_ip.data(), m_twiddle.data());
    // Symmetric taps centred on D - 1, built in place from the zero-phase response.
    double* t = m_spec.data(); // free as scratch here: N doubles are enough
    std::fill(t, t + m_N, 0.0);
    // The zero-phase response is symmetric about 0, so its first D values are enough; mirroring
    // them about D - 1 gives the linear phase.
    for (int j = 0; j < m_D; ++j)
        t[m_D - 1 + j] = m_window[j] * h[j];
    for (int j = 1; j < m_D; ++j)
        t[m_D - 1 - j] = t[m_D - 1 + j];
    SetRunFilter(t);
    if (m_R == m_N) {
        m_filter = m_run;
        return;
    }
    FftReal(m_N, 1, t, m_ip.data(), m_twiddle.data());
    UnpackToSpectrum(m_N, t, m_filter.data());
}

void BaseEqFIR::ProcessBlock(float* block)
{
    if (!m_ready || !block)
        return;
    double* x = m_work.data();
    for (int i = 0; i < m_B; ++i)
        x[i] = block[i];
    // Bypass writes the input at the filter's delay, so switching keeps the timing. It replaces
    // the filter tail in that range instead of adding to it.
    if (!m_use) {
        std::copy(x, x + m_B, m_acc.begin() + m_delay);
    } else {
        std::fill(x + m_B, x + m_H, 0.0);
        const int half = m_R / 2;
        double* s = m_spec.data();
        const double* f = m_run.data();
        if (m_channels == 1) {
            FftReal(m_R, 1, x, m_ip.data(), m_twiddle.data());
            // Packed form: bins 0 and R/2 are real, so they multiply by the real filter values.
            x[0] *= f[0];
            x[1] *= f[2 * half];
            for (int k = 1; k < half; ++k) {
                const double re = x[2 * k], im = x[2 * k + 1];
                const double fr = f[2 * k], fi = f[2 * k + 1];
                x[2 * k] = re * fr - im * fi;
                x[2 * k + 1] = re * fi + im * fr;
            }
            FftReal(m_R, -1, x, m_ip.data(), m_twiddle.data());
        } else {
            // Left + i right as one complex transform of R points.
            FftComplex(2 * m_R, 1, x, m_ip.data(), m_twiddle.data());
            SplitPackedSpectra(m_R, x, s);
            for (int k = 0; k <= half; ++k) {
                double* b = s + 4 * k;
                const double* g = f + 4 * k;
                for (int c = 0; c < 2; ++c) {
                    const double re = b[2 * c], im = b[2 * c + 1];
                    b[2 * c] = re * g[2 * c] - im * g[2 * c + 1];
                    b[2 * c + 1] = re * g[2 * c + 1] + im * g[2 * c];
                }
            }
            // Rebuilds the spectrum of left + i right: bin R - k needs conj(L) + i conj(R), hence
            // the changed signs. Bins 0 and R/2 are their own mirrors and real.
            for (int k = 0; k <= half; ++k) {
                const double* b = s + 4 * k;
                const double lr = b[0], li = b[1], rr = b[2], ri = b[3];
                if (k == 0 || k == half) {
                    x[2 * k] = lr;
                    x[2 * k + 1] = rr;
                } else {
                    const int j = m_R - k;
                    x[2 * k] = lr - ri;
                    x[2 * k + 1] = li + rr;
                    x[2 * j] = lr + ri;
                    x[2 * j + 1] = rr - li;
                }
            }
            FftComplex(2 * m_R, -1, x, m_ip.data(), m_twiddle.data());
        }
        for (int i = 0; i < m_H; ++i)
            m_acc[i] += x[i] * m_invScale;
    }
    // No later block reaches the first B values, so they are final. The other O move to the front
    // to collect the next blocks' output, and B zeros make room behind them.
    for (int i = 0; i < m_B; ++i)
        block[i] = float(m_acc[i]);
    std::copy(m_acc.begin() + m_B, m_acc.end(), m_acc.begin());
    std::fill(m_acc.end() - m_B, m_acc.end(), 0.0);
}
