// High-pass equaliser that cuts the lowest frequencies of speech recordings.
#pragma once

#include "BaseEqFIR.h"

class LowCutFilter : public BaseEqFIR {
public:
    void Init(const EqFirSetup& setup);
    // fc <= 0 means 75 Hz, slope <= 0 means 18 dB: the attenuation is the slope at fc/2.
    void SetCutOff(float fc, int slope);
};
