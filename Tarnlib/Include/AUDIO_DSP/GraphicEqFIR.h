// Equaliser whose gain curve runs through a few band frequencies (raised-cosine transitions);
// the tone control of playback.
#pragma once

#include <vector>

#include "BaseEqFIR.h"

class CGraphicEqFIR : public BaseEqFIR {
public:
    // Needs setup.bandCount > 0 ascending frequencies in setup.bands.
    void Init(const EqFirSetup& setup);
    // One gain in dB per band; -48 dB and below mean -96 dB.
    void SetBandGains(const float* gains);
    int GetBandCount() const { return int(m_bands.size()); }

private:
    std::vector<double> m_bands;
    std::vector<double> m_gain;
    std::vector<double> m_mid;
    std::vector<double> m_half;
    std::vector<double> m_factor;
};
