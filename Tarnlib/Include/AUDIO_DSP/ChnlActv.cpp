/*
 * Turns mono PCM into a smoothed voice ratio and loudness, and separately keeps the time the
 * channel has been active. Process cuts the bytes into hops, carries a partial hop over to the
 * next call, and passes the measurements of completed hops to ApplyHops. Whether the channel is
 * active is decided by the caller, which reports it to UpdateActivity with the byte count of the
 * block.
 */
#include "ChnlActv.h"

#include <algorithm>
#include <cmath>

bool CChnlActv::Init(int index, const WAVEFORMATEX& fmt)
{
    if (fmt.nChannels != 1 || fmt.nSamplesPerSec == 0)
        return false;
    Free();
    VoiceActvSetup setup;
    setup.tag = index;
    setup.rate = int(fmt.nSamplesPerSec);
    m_vad.Init(setup);
    if (!m_vad.IsReady())
        return false;
    m_fmt = WFmtDup(&fmt);
    m_hop.assign(size_t(m_vad.GetHopLen()), 0.0f);
    const double rate = double(fmt.nSamplesPerSec);
    m_T = double(m_vad.GetHopLen()) / rate;
    const double bytesPerSample = std::max(fmt.wBitsPerSample / 8, 1);
    m_secPerByte = 1.0 / rate / bytesPerSample;
    // The weight the old value keeps per hop for time constant tc: a hop of 10 ms and tc = 0.2 s
    // give f = 0.951 and f1 = 0.049.
    auto factor = [this](double tc, double& f, double& f1) {
        f = std::exp(-m_T / tc);
        f1 = 1.0 - f;
    };
    factor(0.2, m_aR, m_aR1);
    factor(0.8, m_aF, m_aF1);
    factor(1.0, m_bR, m_bR1);
    factor(2.0, m_bF, m_bF1);
    return true;
}

// Threshold and hold time are kept, so they still apply after another Init.
void CChnlActv::Free()
{
    m_fmt.reset();
    m_hop.clear();
    m_fill = 0;
    m_sumSq = 0;
    m_vad.Free();
    m_duration = m_silence = m_rms = m_ratio = 0;
    m_aR = m_aR1 = m_aF = m_aF1 = m_bR = m_bR1 = m_bF = m_bF1 = 0;
    m_T = m_secPerByte = 0;
}

void CChnlActv::Reset()
{
    m_vad.Reset();
    m_fill = 0;
    m_sumSq = 0;
    m_hops.clear();
    m_duration = m_silence = m_rms = m_ratio = 0;
}

void CChnlActv::SetParams(int sensitivity, int holdMs)
{
    m_threshold = sensitivity <= -1 ? 16.0 : sensitivity >= 1 ? 4.0 : 8.0;
    m_hold = std::clamp(holdMs, 0, 10000) * 0.001;
}

bool CChnlActv::Process(const uint8_t* data, uint32_t len)
{
    if (!m_vad.IsReady())
        return false;
    if (len == 0) {
        Reset();
        return true;
    }
    if (!data)
        return false;
    m_hops.clear();
    const size_t hopLen = m_hop.size();
    const bool wide = m_fmt->wBitsPerSample / 8 == 2;
    const uint32_t step = wide ? 2 : 1;
    const size_t samples = len / step;
    for (size_t i = 0; i < samples;) {
        // As much as fills the hop, in one tight loop.
        const size_t n = std::min(samples - i, hopLen - m_fill);
        float* h = m_hop.data() + m_fill;
        // Each square is s^2 / 2^30 (s^2 / 2^14 for 8-bit samples) and every partial sum of a
        // hop is a whole number of those units below 2^53: summed as integers, in any order,
        // the sum is exactly the one of adding the squares one by one in doubles.
        int64_t units = 0;
        if (wide) {
            const uint8_t* p = data + 2 * i;
            for (size_t j = 0; j < n; ++j) {
                // The low byte comes first: bytes 00 80 (hex) give -32768, a sample of -1.0 and a
                // square of 2^30, which still fits an int.
                const int s = int16_t(uint16_t(p[2 * j] | p[2 * j + 1] << 8));
                h[j] = float(s) * (1.0f / 32768.0f);
                units += s * s;
            }
            m_sumSq += double(units) * (1.0 / 1073741824.0);
        } else {
            for (size_t j = 0; j < n; ++j) {
                const int s = int(data[i + j]) - 128;
                h[j] = float(s) * (1.0f / 128.0f);
                units += s * s;
            }
            m_sumSq += double(units) * (1.0 / 16384.0);
        }
        m_fill += n;
        i += n;
        if (m_fill == hopLen) {
            const double ratio = m_vad.ProcessFrame(m_hop.data());
            m_hops.push_back({ratio, std::sqrt(m_sumSq / double(hopLen))});
            m_fill = 0;
            m_sumSq = 0;
        }
    }
    return ApplyHops(m_hops.data(), m_hops.size());
}

bool CChnlActv::ApplyHops(const ChnlActvHop* hops, size_t n)
{
    if (n == 0)
        return false;
    for (size_t i = 0; i < n; ++i) {
        const double r = hops[i].ratio, v = hops[i].rms;
        // Both values rise with a shorter time constant than they fall, so speech shows quickly
        // and short pauses do not drop it.
        m_ratio = r > m_ratio ? m_ratio * m_aR + r * m_aR1 : m_ratio * m_aF + r * m_aF1;
        m_rms = v > m_rms ? v * m_bR1 + m_rms * m_bR : m_rms * m_bF + v * m_bF1;
    }
    return true;
}

// Silence up to the hold time still counts towards the duration. With a hold of 1 s and blocks of
// 0.4 s, one active and two silent blocks give 1.2 s; a third silent block brings the silence to
// 1.2 s and the duration to 0.
void CChnlActv::UpdateActivity(bool active, uint32_t len)
{
    if (!m_fmt || m_fmt->wBitsPerSample < 8)
        return;
    const double b = len * m_secPerByte;
    if (active) {
        m_duration += b;
        m_silence = 0;
        return;
    }
    m_silence += b;
    if (m_silence > m_hold)
        m_duration = 0;
    else if (m_duration > 0)
        m_duration += b;
}

void CChnlActv::EndActivity()
{
    m_silence = m_hold;
    m_duration = 0;
}
