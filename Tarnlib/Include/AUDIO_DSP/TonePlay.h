// Bass/treble tone stage of the playback chain: a graphic equaliser whose first band is cut
// and last band raised by the tone level.
#pragma once

#include <vector>

#include "BaseEqPlay.h"
#include "GraphicEqFIR.h"

class CTonePlay : public CBaseEqPlay {
public:
    CTonePlay() : CBaseEqPlay(&m_eq) { }
    int Init(const WAVEFORMATEX* fmt, int bandCount, const int* bands, int overlapMode);
    void SetParam(int use, int level);

private:
    CGraphicEqFIR m_eq;
    int m_bandCount = 0;
    int m_level = 0;
    std::vector<double> m_bands;
    std::vector<float> m_gains;
};
