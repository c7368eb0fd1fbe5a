/*
 * Passes one tone level to the equaliser as opposite gains on its outer bands; Init has to succeed
 * before SetParam has any effect.
 */
#include "TonePlay.h"

int CTonePlay::Init(const WAVEFORMATEX* fmt, int bandCount, const int* bands, int overlapMode)
{
    if (!fmt || bandCount <= 0 || !bands || overlapMode < 0 || overlapMode > 2)
        return 0;
    m_bandCount = bandCount;
    m_bands.assign(bands, bands + bandCount);
    m_gains.assign(bandCount, 0.0f);
    m_level = 0;
    EqFirSetup setup;
    setup.rate = int(fmt->nSamplesPerSec);
    setup.channels = fmt->nChannels;
    setup.overlapMode = overlapMode;
    setup.bandCount = bandCount;
    setup.bands = m_bands.data();
    m_eq.Init(setup);
    return InitStage(fmt);
}

void CTonePlay::SetParam(int use, int level)
{
    if (!m_eq.IsReady())
        return;
    m_use = use ? 1 : 0;
    m_eq.SetUse(m_use != 0);
    if (level != m_level) {
        m_level = level;
        for (int i = 0; i < m_bandCount; ++i)
            m_gains[i] = 0.0f;
        // Level 6 gives -6 on the first band and +6 on the last; with a single band both writes
        // hit the same gain and +6 stays.
        m_gains[0] = float(-level);
        m_gains[m_bandCount - 1] = float(level);
        m_eq.SetBandGains(m_gains.data());
    }
}
