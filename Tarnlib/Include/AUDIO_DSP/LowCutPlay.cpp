/*
 * Describes the playback format to the low-cut filter and passes on parameter changes.
 */
#include "LowCutPlay.h"

int CLowCutPlay::Init(const WAVEFORMATEX* fmt, int overlapMode)
{
    if (!fmt || overlapMode < 0 || overlapMode > 2)
        return 0;
    EqFirSetup setup;
    setup.rate = int(fmt->nSamplesPerSec);
    setup.channels = fmt->nChannels;
    setup.overlapMode = overlapMode;
    setup.runFactor = kRunFactor;
    m_lowCut.Init(setup);
    // Forgets the last design, so a non-zero cut-off or slope in the next SetParam designs the
    // curve again.
    m_cutOff = m_slope = 0;
    return InitStage(fmt);
}

void CLowCutPlay::SetParam(int use, int cutOff, int slope)
{
    // Leaves before the values are stored, so they still count as changed later.
    if (!m_lowCut.IsReady())
        return;
    m_use = use ? 1 : 0;
    m_lowCut.SetUse(m_use != 0);
    if (cutOff != m_cutOff || slope != m_slope) {
        m_lowCut.SetCutOff(float(cutOff), slope);
        m_cutOff = cutOff;
        m_slope = slope;
    }
}
