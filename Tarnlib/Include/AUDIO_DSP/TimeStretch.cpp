#include "TimeStretch.h"

#include <algorithm>
#include <cmath>

#include "Fft.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    m_fft = {};
    m_twiddle = {};
    m_ip = {};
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
    m_Nc = 64;
    while (m_Nc < m_L + m_2S - 1)
        m_Nc *= 2;
    m_buf.assign(m_B, 0.0);
    m_tail.assign(m_L, 0.0);
    m_window.assign(m_L, 0.0);
    m_ref.assign(m_2L, 0.0);
    m_fft.assign(4 * m_Nc, 0.0);
    m_twiddle.assign(m_Nc, 0.0);
    m_ip.assign(FftIpLen(m_Nc), 0);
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
    std::fill(m_fft.begin(), m_fft.end(), 0.0);
    m_bestLag = m_B - m_L;
    m_countdown = m_B - m_Sa;
    m_busy = 0;
}

// First lag 0..2S-1 with the largest linear cross-correlation of the reference with the
// buffer: every compared sample is a real, in-range buffer sample. The reference is split in
// halves A and B, each correlated with the buffer segment it meets (B with the buffer from L
// on), so the transforms need only L + 2S - 1 points; the two cross spectra add up before
// one inverse transform.
int CTimeStretch::FindBestLag()
{
    const int nc = m_Nc;
    const int L = m_L;
    double* z1 = m_fft.data();
    double* z2 = z1 + 2 * nc;
    // Packed by ranges rather than with a test per sample: L reference samples, then zeros;
    // the buffer segments as far as the buffer reaches.
    for (int n = 0; n < L; ++n) {
        z1[2 * n] = m_ref[n];
        z1[2 * n + 1] = m_ref[L + n];
    }
    std::fill(z1 + 2 * std::min(L, nc), z1 + 2 * nc, 0.0);
    const double* b = m_buf.data();
    const int nA = std::min(nc, m_B), nB = std::min(nc, std::max(m_B - L, 0));
    const int nAB = std::min(nA, nB);
    for (int n = 0; n < nAB; ++n) {
        z2[2 * n] = b[n];
        z2[2 * n + 1] = b[L + n];
    }
    for (int n = nAB; n < nc; ++n) {
        z2[2 * n] = n < nA ? b[n] : 0.0;
        z2[2 * n + 1] = n < nB ? b[L + n] : 0.0;
    }
    FftComplex(2 * nc, 1, z1, m_ip.data(), m_twiddle.data());
    FftComplex(2 * nc, 1, z2, m_ip.data(), m_twiddle.data());
    const int half = nc / 2;
    // Bins 0 and nc/2 are real for each of the four signals.
    const double dc = 2.0 * (z1[0] * z2[0] + z1[1] * z2[1]);
    const double ny = 2.0 * (z1[2 * half] * z2[2 * half] + z1[2 * half + 1] * z2[2 * half + 1]);
#if defined(__SSE2__)
    // One bin per register pair; lane by lane the expressions of the scalar form below, in the
    // same order, so the scores are the same to the bit.
    const __m128d hh = _mm_set1_pd(0.5), hm = _mm_set_pd(-0.5, 0.5);
    const __m128d negHi = _mm_set_pd(-0.0, 0.0), two = _mm_set1_pd(2.0);
    for (int k = 1; k < half; ++k) {
        const int j = nc - k;
        const __m128d P = _mm_loadu_pd(z1 + 2 * k), Q = _mm_loadu_pd(z1 + 2 * j);
        const __m128d U = _mm_loadu_pd(z2 + 2 * k), V = _mm_loadu_pd(z2 + 2 * j);
        const __m128d S = _mm_add_pd(P, Q), D = _mm_sub_pd(P, Q);
        const __m128d Su = _mm_add_pd(U, V), Du = _mm_sub_pd(U, V);
        const __m128d RA = _mm_mul_pd(hh, _mm_move_sd(D, S)), RB = _mm_mul_pd(hm, _mm_shuffle_pd(S, D, 1));
        const __m128d BA = _mm_mul_pd(hh, _mm_move_sd(Du, Su)), BB = _mm_mul_pd(hm, _mm_shuffle_pd(Su, Du, 1));
        const __m128d t1 = _mm_mul_pd(RA, BA), t2 = _mm_mul_pd(RB, BB);
        const __m128d t3 = _mm_mul_pd(RA, _mm_shuffle_pd(BA, BA, 1));
        const __m128d t4 = _mm_mul_pd(RB, _mm_shuffle_pd(BB, BB, 1));
        const __m128d X = _mm_unpacklo_pd(t1, t3), Y = _mm_unpackhi_pd(t1, t3);
        const __m128d Z = _mm_unpacklo_pd(t2, t4), W = _mm_unpackhi_pd(t2, t4);
        __m128d r = _mm_add_pd(X, _mm_xor_pd(Y, negHi));
        r = _mm_add_pd(_mm_add_pd(r, Z), _mm_xor_pd(W, negHi));
        _mm_storeu_pd(z1 + 2 * k, _mm_mul_pd(two, r));
    }
#else
    for (int k = 1; k < half; ++k) {
        const int j = nc - k;
        const double pr = z1[2 * k], pi = z1[2 * k + 1], qr = z1[2 * j], qi = z1[2 * j + 1];
        const double ur = z2[2 * k], ui = z2[2 * k + 1], vr = z2[2 * j], vi = z2[2 * j + 1];
        // Separated spectra of the halves (A: real parts, B: imaginary parts).
        const double rar = 0.5 * (pr + qr), rai = 0.5 * (pi - qi);
        const double rbr = 0.5 * (pi + qi), rbi = -0.5 * (pr - qr);
        const double bar = 0.5 * (ur + vr), bai = 0.5 * (ui - vi);
        const double bbr = 0.5 * (ui + vi), bbi = -0.5 * (ur - vr);
        // 2 (conj(RA) BA + conj(RB) BB), packed for the inverse real transform.
        z1[2 * k] = 2.0 * (rar * bar + rai * bai + rbr * bbr + rbi * bbi);
        z1[2 * k + 1] = 2.0 * (rar * bai - rai * bar + rbr * bbi - rbi * bbr);
    }
#endif
    z1[0] = dc;
    z1[1] = ny;
    FftReal(nc, -1, z1, m_ip.data(), m_twiddle.data());
    int best = 0;
    for (int l = 1; l < m_2S; ++l)
        if (z1[l] > z1[best])
            best = l;
    return best;
}

void CTimeStretch::ProcessHop(const float* in, float* out)
{
    if (!m_ready || !in || !out)
        return;
    const int ch = m_channels;
    std::copy(m_buf.begin() + m_Sa, m_buf.end(), m_buf.begin());
    double* dst = m_buf.data() + (m_B - m_Sa);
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
            for (int k = 0; k < m_L; ++k)
                put(k, m_tail[k] + m_window[k] * m_buf[a + k]);
        }
        if (m_countdown >= 0)
            a = 0;
        lag = a;
        for (int k = 0; k < m_L; ++k)
            m_tail[k] = m_buf[a + m_L + k] * m_window[m_L - 1 - k];
        std::copy(m_buf.begin() + a + m_L, m_buf.begin() + a + 3 * m_L, m_ref.begin());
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
