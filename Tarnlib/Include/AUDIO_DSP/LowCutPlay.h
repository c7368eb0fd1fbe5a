// Low-cut stage of the playback chain.
#pragma once

#include "BaseEqPlay.h"
#include "LowCutFilter.h"

class CLowCutPlay : public CBaseEqPlay {
public:
    CLowCutPlay() : CBaseEqPlay(&m_lowCut) { }
    // 1 on success; 0 for a missing or unusable format or an overlap mode above 2.
    int Init(const WAVEFORMATEX* fmt, int overlapMode);
    // Designs the curve only when cut-off or slope changed since the last design.
    void SetParam(int use, int cutOff, int slope);

    // The filter runs on transforms of twice its design length: the same filter on blocks five
    // times as long (at 16 kHz 2560 samples for 512), for less than half the work per sample;
    // the stage's latency grows by the longer block (at 16 kHz 0.21 s for 0.08 s).
    static constexpr int kRunFactor = 2;

private:
    LowCutFilter m_lowCut;
    int m_cutOff = 0;
    int m_slope = 0;
};
