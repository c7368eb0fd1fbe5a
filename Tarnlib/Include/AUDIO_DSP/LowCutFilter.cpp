/*
 * Turns a cut-off and a slope into one gain per frequency bin and has the base equaliser build its
 * filter from that curve.
 */
#include "LowCutFilter.h"

#include <algorithm>
#include <cmath>

void LowCutFilter::Init(const EqFirSetup& setup)
{
    m_resolution = 75.0;
    m_sizeFactor = 8;
    BaseEqFIR::Init(setup);
}

void LowCutFilter::SetCutOff(float fc, int slope)
{
    if (!IsReady())
        return;
    const double cut = fc > 0 ? double(fc) : 75.0;
    const double sl = slope > 0 ? double(slope) : 18.0;
    const int half = GetN() / 2;
    for (int k = 0; k <= half; ++k) {
        const double f = k * GetBinWidth();
        double db;
        // With the defaults, 25 Hz gets 18 - 18 * 3 = -36 dB; bin 0 takes the floor directly, as
        // cut / f would divide by zero.
        if (f >= cut)
            db = 0.0;
        else if (f > 0)
            db = std::max(sl - sl * cut / f, -96.0);
        else
            db = -96.0;
        SetDesiredGain(k, std::pow(10.0, db / 20.0));
    }
    SetResponse();
}
