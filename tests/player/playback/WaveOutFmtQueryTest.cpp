/*
 * Checks which wave formats the query accepts while HVK_WAVE_OUT names the null device. The cases
 * go first to a CWaveOutFmtQuery object, then one goes through WaveFmtQuery after
 * InstallWaveOutFmtQuery has hooked it up. Hook and variable are process-wide, so both are cleared
 * at the end.
 */
#include "WaveOutFmtQuery.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

WAVEFORMATEX Pcm(uint16_t channels, uint32_t rate, uint16_t bits)
{
    WAVEFORMATEX f {};
    f.wFormatTag = 1;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = bits;
    // Bytes per frame: 2 channels of 16 bits give 4.
    f.nBlockAlign = uint16_t(channels * bits / 8);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    return f;
}

} // namespace

TEST(WaveOutFmtQuery, NullDeviceTakesPlayablePcmOnly)
{
    ::setenv("HVK_WAVE_OUT", "null", 1);
    CWaveOutFmtQuery q;
    struct Case {
        WAVEFORMATEX fmt;
        bool input;
        uint32_t want;
    } cases[] = {
        {Pcm(1, 8000, 16), false, WAVE_QUERY_OK},
        {Pcm(2, 44100, 8), false, WAVE_QUERY_OK},
        {Pcm(2, 44100, 24), false, WAVE_QUERY_BADFORMAT},
        {Pcm(1, 8000, 16), true, WAVE_QUERY_NODRIVER},
    };
    for (const auto& c : cases)
        EXPECT_EQ(q.QueryFormat(WAVE_DEV_DEFAULT, c.input, c.fmt), c.want) << c.fmt.wBitsPerSample;
    // The layout stays consistent, so the A-law tag is what must cause the refusal.
    WAVEFORMATEX alaw = Pcm(1, 8000, 8);
    alaw.wFormatTag = 6;
    EXPECT_EQ(q.QueryFormat(WAVE_DEV_DEFAULT, false, alaw), WAVE_QUERY_BADFORMAT);
    EXPECT_EQ(q.QueryFormat(WAVE_DEV_NONE, false, Pcm(1, 8000, 16)), WAVE_QUERY_NODRIVER);

    InstallWaveOutFmtQuery();
    EXPECT_EQ(WaveFmtQuery(nullptr, WAVE_DEV_DEFAULT, false, Pcm(1, 16000, 16)), WAVE_QUERY_OK);
    SetWaveFmtQuery(nullptr);
    ::unsetenv("HVK_WAVE_OUT");
}
