// The device format question answered by the wave output layer: ALSA's hardware parameters
// of the device, or the null and file devices that HVK_WAVE_OUT picks.
#pragma once
#include "WaveFmtQuery.h"

class CWaveOutFmtQuery : public IWaveFmtQuery {
public:
    uint32_t QueryFormat(WaveDevId device, bool input, const WAVEFORMATEX& fmt) override;
};

// Installs the wave output layer's answer as the process's device format query.
void InstallWaveOutFmtQuery();
