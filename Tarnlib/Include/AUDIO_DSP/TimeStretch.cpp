#include "TimeStretch.h"

#include <algorithm>
#include <cmath>

#include "LagCorrelation.h"

namespace {
constexpr double kPi = 3.14159265358979323846;
}

double CTimeStretch::ClampSpeed(double x)
{
    if (!std::isfinite(x))
        return 1.0;
    return std::clamp(x, kMinSpeed, kMaxSpeed);
}

void CTimeStretch::Init(const TimeStretchSetup& setup)
{
    m_ready = 0;
    m_buf = {};
    m_tail = {};
    m_window = {};
    m_ref = {};
    m_refF = {};
    m_bufF = {};
    m_score = {};
    if (setup.rate <= 0 || setup.channels < 1)
        return;
    m_channels = setup.channels;
    if (setup.rate <= 11025) {
        m_2L = 200;
        m_2S = 112;
    } else if (setup.rate <= 22050) {
        m_2L = 400;
        m_2S = 224;
    } else {
        m_2L = 800;
        m_2S = 448;
    }
    m_L = m_2L / 2;
    m_B = m_2S + 3 * m_L;
    m_outLen = m_L * m_channels;
    m_buf.assign(m_B, 0.0);
    m_tail.assign(m_L, 0.0);
    m_window.assign(m_L, 0.0);
    m_ref.assign(m_2L, 0.0);
    m_refF.assign(m_2L, 0.0f);
    m_bufF.assign(m_B, 0.0f);
    m_score.assign(m_2S, 0.0f);
    for (int i = 0; i < m_L; ++i)
        m_window[i] = 0.5 - 0.5 * std::cos(2 * kPi * i / (m_2L - 1));
    m_ready = 1;
    m_busy = 0;
    SetSpeed(setup.speed);
    Reset();
}

bool CTimeStretch::SetSpeed(double x)
{
    if (!m_ready || m_busy)
        return false;
    x = ClampSpeed(x);
    // Round to nearest; an exact half rounds towards zero.
    const double v = m_L * x;
    int sa = int(std::floor(v));
    if (v - sa > 0.5)
        ++sa;
    // Before the first hop after a reset the priming countdown follows the new hop, so that
    // the delay skipped at the start is the one computed below.
    const bool fresh = m_countdown == m_B - m_Sa;
    m_Sa = std::max(sa, 1);
    if (fresh)
        m_countdown = m_B - m_Sa;
    m_speed = x;
    m_inLen = m_Sa * m_channels;
    m_delay = (m_B + ((m_B - m_Sa) / m_Sa) * (m_L - m_Sa) - m_Sa) * m_channels;
    return true;
}

void CTimeStretch::Reset()
{
    if (!m_ready)
        return;
    std::fill(m_buf.begin(), m_buf.end(), 0.0);
    std::fill(m_tail.begin(), m_tail.end(), 0.0);
    std::fill(m_ref.begin(), m_ref.end(), 0.0);
    std::fill(m_refF.begin(), m_refF.end(), 0.0f);
    std::fill(m_bufF.begin(), m_bufF.end(), 0.0f);
    m_refEnergy = 0.0;
    m_bestLag = m_B - m_L;
    m_countdown = m_B - m_Sa;
    m_busy = 0;
}

namespace {

// Double-precision dot product; four partial sums keep it from waiting on each addition.
double Dot(const double* r, const double* b, int n)
{
    double v[4] = {};
    int i = 0;
    for (; i + 4 <= n; i += 4)
        for (int j = 0; j < 4; ++j)
            v[j] += r[i + j] * b[i + j];
    for (; i < n; ++i)
        v[0] += r[i] * b[i];
    return (v[0] + v[1]) + (v[2] + v[3]);
}

} // namespace

// First lag 0..2S-1 with the largest linear cross-correlation of the reference with the
// buffer; every compared sample is a real, in-range buffer sample. All lags are scored in
// single precision first, which is cheap; the rounding error of every such score is below
// c x |r| x |b| (the norms of the reference and of the buffer part searched). Only lags whose
// score could still be the largest within that bound are scored again in double precision,
// so the result is the lag a double-precision correlation picks.
int CTimeStretch::FindBestLag()
{
    const int n = m_2L, lags = m_2S;
    const double* b = m_buf.data();
    if (m_refEnergy == 0.0)
        return 0; // every score is 0: the first lag
    const int used = lags - 1 + n;
    const double bufEnergy = Dot(b, b, used);
    CorrelateLags(m_refF.data(), n, m_bufF.data(), lags, m_score.data());
    // Float rounding of both inputs and any order of n float additions: (n + 3) units of the
    // last place, doubled for safety.
    const double bound = 2.0 * (n + 3) * 0x1p-24 * std::sqrt(m_refEnergy * bufEnergy);
    const float top = *std::max_element(m_score.begin(), m_score.begin() + lags);
    const double floor = double(top) - 2.0 * bound;
    int best = -1;
    double bestV = 0.0;
    for (int l = 0; l < lags; ++l) {
        if (double(m_score[l]) < floor)
            continue;
        const double v = Dot(m_ref.data(), b + l, n);
        if (best < 0 || v > bestV) {
            best = l;
            bestV = v;
        }
    }
    return best;
}

void CTimeStretch::ProcessHop(const float* in, float* out)
{
    if (!m_ready || !in || !out)
        return;
    const int ch = m_channels;
    std::copy(m_buf.begin() + m_Sa, m_buf.end(), m_buf.begin());
    std::copy(m_bufF.begin() + m_Sa, m_bufF.end(), m_bufF.begin());
    double* dst = m_buf.data() + (m_B - m_Sa);
    float* dstF = m_bufF.data() + (m_B - m_Sa);
    if (ch == 1) {
        for (int i = 0; i < m_Sa; ++i)
            dst[i] = in[i];
    } else {
        for (int i = 0; i < m_Sa; ++i) {
            double s = 0.0;
            for (int c = 0; c < ch; ++c)
                s += in[i * ch + c];
            dst[i] = s / ch;
        }
    }
    for (int i = 0; i < m_Sa; ++i)
        dstF[i] = float(dst[i]);
    m_busy = 1;
    auto put = [&](int k, double v) {
        for (int c = 0; c < ch; ++c)
            out[k * ch + c] = float(v);
    };
    int lag = 0;
    if (m_countdown >= m_Sa) {
        std::fill(out, out + m_L * ch, 0.0f);
    } else {
        int a = 0;
        if (m_countdown >= 0) {
            for (int k = 0; k < m_L; ++k)
                put(k, m_buf[k]);
        } else {
            m_busy = 0;
            a = FindBestLag();
            const double* b = m_buf.data() + a;
            if (ch == 1) {
                // Mono, the common case: one loop the compiler vectorises.
                for (int k = 0; k < m_L; ++k)
                    out[k] = float(m_tail[k] + m_window[k] * b[k]);
            } else {
                for (int k = 0; k < m_L; ++k)
                    put(k, m_tail[k] + m_window[k] * b[k]);
            }
        }
        if (m_countdown >= 0)
            a = 0;
        lag = a;
        for (int k = 0; k < m_L; ++k)
            m_tail[k] = m_buf[a + m_L + k] * m_window[m_L - 1 - k];
        std::copy(m_buf.begin() + a + m_L, m_buf.begin() + a + 3 * m_L, m_ref.begin());
        std::copy(m_bufF.begin() + a + m_L, m_bufF.begin() + a + 3 * m_L, m_refF.begin());
        m_refEnergy = Dot(m_ref.data(), m_ref.data(), m_2L);
    }
    // The output continues at buffer[lag + L], where the fading tail was taken from: the flush
    // starts there, so the stream runs on without a jump.
    m_bestLag = m_countdown < 0 ? lag : 0;
    if (m_countdown >= 0)
        m_countdown -= m_Sa;
}

void CTimeStretch::Flush(float* out) const
{
    if (!m_ready || !out)
        return;
    int o = 0;
    for (int i = m_bestLag + m_L; i < m_B; ++i)
        for (int c = 0; c < m_channels; ++c)
            out[o++] = float(m_buf[i]);
}

int CTimeStretch::GetFlushLen() const
{
    if (!m_ready)
        return 0;
    return std::max(m_B - m_bestLag - m_L, 0) * m_channels;
}
