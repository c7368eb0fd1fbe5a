#include "WaveOutFmtQuery.h"

#include "WaveOut.h"

namespace pf = hvk::platform;

uint32_t CWaveOutFmtQuery::QueryFormat(WaveDevId device, bool input, const WAVEFORMATEX& fmt)
{
    // The player keeps no wave input devices, so a recording-direction question has no driver.
    if (input || device == WAVE_DEV_NONE)
        return WAVE_QUERY_NODRIVER;
    if (fmt.wFormatTag != 1)
        return WAVE_QUERY_BADFORMAT; // devices play PCM only; decoders come first
    const pf::WaveOutFormat out {fmt.nChannels, fmt.nSamplesPerSec, fmt.wBitsPerSample};
    if (!out.IsPlayable())
        return WAVE_QUERY_BADFORMAT; // the layer plays 8- and 16-bit interleaved PCM only
    if (pf::WaveOutQueryFormat(device, out))
        return WAVE_QUERY_OK;
    return pf::WaveOutPcmName(device).empty() ? WAVE_QUERY_NODRIVER : WAVE_QUERY_BADFORMAT;
}

void InstallWaveOutFmtQuery()
{
    static CWaveOutFmtQuery query;
    SetWaveFmtQuery(&query);
}
