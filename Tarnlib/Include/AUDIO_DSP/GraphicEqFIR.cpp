/*
 * Turns one gain per band into a gain for each frequency bin of the base equaliser. Init stores
 * the bands and the slope of each interval; SetBandGains then interpolates in dB and hands the
 * finished curve to SetResponse.
 */
#include "GraphicEqFIR.h"

#include <numbers>
#include <algorithm>
#include <cmath>

namespace { }

void CGraphicEqFIR::Init(const EqFirSetup& setup)
{
    m_bands.clear();
    if (setup.bandCount <= 0 || !setup.bands) {
        m_resolution = 0.0;
        BaseEqFIR::Init(setup);
        return;
    }
    m_bands.assign(setup.bands, setup.bands + setup.bandCount);
    const int n = int(m_bands.size());
    double r = std::min(m_bands[0], 20000.0 - m_bands[n - 1]);
    for (int i = 1; i < n; ++i)
        r = std::min(r, m_bands[i] - m_bands[i - 1]);
    m_resolution = r;
    m_sizeFactor = 2;
    BaseEqFIR::Init(setup);
    m_gain.assign(n, 0.0);
    m_mid.assign(n, 0.0);
    m_half.assign(n, 0.0);
    m_factor.assign(n, 0.0);
    // Entry i belongs to the interval from band i - 1 to band i, so entry 0 stays unused.
    for (int i = 1; i < n; ++i)
        m_factor[i] = std::numbers::pi / (m_bands[i] - m_bands[i - 1]);
}

void CGraphicEqFIR::SetBandGains(const float* gains)
{
    if (!IsReady() || !gains || m_bands.empty())
        return;
    const int n = int(m_bands.size());
    // A NaN fails the comparison and also becomes -96.
    for (int i = 0; i < n; ++i)
        m_gain[i] = gains[i] > -48.0f ? double(gains[i]) : -96.0;
    for (int i = 1; i < n; ++i) {
        m_mid[i] = (m_gain[i - 1] + m_gain[i]) / 2;
        m_half[i] = (m_gain[i - 1] - m_gain[i]) / 2;
    }
    const int half = GetN() / 2;
    int band = 0;
    for (int k = 0; k <= half; ++k) {
        const double f = k * GetBinWidth();
        // One step per bin suffices only while bins lie no further apart than neighbouring bands.
        if (band < n && f > m_bands[band])
            ++band;
        double db;
        if (band == 0) {
            db = m_gain[0];
        } else if (band >= n) {
            db = m_gain[n - 1];
        } else {
            // For neighbours at 0 and 6 dB, mid is 3 and half -3: the cosine runs from 1 to -1,
            // giving 0, 3 halfway, then 6.
            db = m_mid[band] + m_half[band] * std::cos((f - m_bands[band - 1]) * m_factor[band]);
        }
        SetDesiredGain(k, std::pow(10.0, db / 20.0));
    }
    SetResponse();
}
