// One entry of the play-format cache: a device, a direction and a source format, resolved
// into the formats that play it there.
#pragma once
#include "DescPlayFmt.h"
#include "WaveFmtQuery.h"

class CMessError;
class CWaveFmts;

class PlayFmtEntry {
public:
    PlayFmtEntry(CMessError& err, CWaveFmts& owner) : m_err(err), m_owner(owner) { }

    bool Init(WaveDevId device, int direction, const WAVEFORMATEX* src);
    bool Resolve();
    bool Matches(WaveDevId device, int direction, const WAVEFORMATEX* src) const;

    const DescPlayFmt& Desc() const { return m_desc; }

private:
    bool ResolveDecoded();
    bool ResolveDevice();

    CMessError& m_err;
    CWaveFmts& m_owner;
    WaveDevId m_device = WAVE_DEV_NONE;
    int m_direction = 1;
    DescPlayFmt m_desc;
};
