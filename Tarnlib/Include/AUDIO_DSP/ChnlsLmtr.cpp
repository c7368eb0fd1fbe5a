#include "ChnlsLmtr.h"

#include <cmath>

void LmtrGateProc::Setup(
    const WAVEFORMATEX* fmt, double limiterDb, double gateDb, double attackMs, double releaseMs, int gateType)
{
    const int bits = fmt && fmt->wBitsPerSample >= 8 && fmt->wBitsPerSample <= 32 ? fmt->wBitsPerSample : 16;
    const int rate = fmt && fmt->nSamplesPerSec ? int(fmt->nSamplesPerSec) : 8000;
    const double fullScale = std::ldexp(1.0, bits - 1);
    m_t = std::pow(10.0, limiterDb / 20.0) * fullScale / 2.0;
    m_gate = std::pow(10.0, gateDb / 20.0) * fullScale;
    m_invT = 1.0 / m_t;
    m_env = 0.0;
    m_attack = attackMs > 0 ? std::exp(-1000.0 / (rate * attackMs)) : 0.0;
    m_release = releaseMs > 0 ? std::exp(-1000.0 / (rate * releaseMs)) : 0.0;
    m_gateType = gateType < 0 ? 0 : gateType;
    m_setup = 1;
}

CChnlsLmtr::CChnlsLmtr(const WAVEFORMATEX* fmt, int channels, double limiterDb, double gateDb, double attackMs,
    double releaseMs, int gateType)
    : m_channels(channels > 0 ? channels : 0), m_procs(size_t(m_channels))
{
    for (auto& p : m_procs)
        p.Setup(fmt, limiterDb, gateDb, attackMs, releaseMs, gateType);
    m_sum.Setup(fmt, 0.0, 0.0, attackMs, releaseMs, 0);
}

void CChnlsLmtr::Reset()
{
    for (auto& p : m_procs)
        p.Reset();
    m_sum.Reset();
}
