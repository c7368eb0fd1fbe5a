// Settings that change a running play: channels heard, their levels, the volume gain, the
// speech options and the speed. Changes to output already queued go through the hold
// protocol, so the play loop never mixes a block with half a change.
#include "MessError.h"
#include "SpeechPlay.h"
#include "TempoConv.h"
#include "WorkFile.h"
#include "WorkPlay.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

namespace {

constexpr int kMaxGainDb = 40;

} // namespace

void CWorkPlay::ChangeOutput(const std::function<void()>& apply, bool release)
{
    const bool live = m_ps.bPlaying && !m_ps.bStopping && !m_ps.bPaused;
    if (live)
        PlayReset();
    apply();
    // Another mix: the speech stage's gain control lets go quickly.
    if (release && !m_ps.bBackwards && pSpeech)
        pSpeech->Speech_SetRelease1();
    if (live)
        PlayContinue(-1);
}

void CWorkPlay::SetChLevPlaying(const int* levels)
{
    {
        std::lock_guard lock(m_ps.csLevels);
        if (!levels && m_ps.chnlLevels.empty())
            return;
        if (levels && m_ps.chnlLevels.size() == 32 && std::equal(levels, levels + 32, m_ps.chnlLevels.begin()))
            return;
    }
    std::string text = "NULL";
    if (levels) {
        text.clear();
        const int top = 32 - std::countl_zero(m_wf.nChnlMask);
        for (int i = 0; i < top; ++i)
            text += (i ? "," : "") + std::to_string(levels[i]);
    }
    Log("SetChLevPlaying(%s)\r\n", text.c_str());
    ChangeOutput(
        [&] {
            std::lock_guard lock(m_ps.csLevels);
            if (levels)
                m_ps.chnlLevels.assign(levels, levels + 32);
            else
                m_ps.chnlLevels.clear();
        },
        true);
}

void CWorkPlay::SetChnlPlay(int32_t mask)
{
    const uint32_t m = uint32_t(mask);
    if (m == m_ps.nChnlPlayMask.load() || (mask != -1 && (m & ~m_wf.nChnlMask)))
        return;
    Log("WFILE: SetChnlPlay(0x%X)\r\n", m);
    ChangeOutput(
        [&] {
            std::lock_guard lock(m_ps.csChnlMask);
            m_ps.nChnlPlayMask = m;
        },
        true);
}

void CWorkPlay::SetPlayGain(bool on, int dB)
{
    // A negative value would arrive as a huge unsigned gain: it is ignored, as is anything
    // above what the level control offers.
    if (dB < 0 || dB > kMaxGainDb)
        return;
    std::lock_guard lock(m_ps.csLevels);
    m_ps.bGainOn = on;
    m_ps.dGainFactor = std::pow(10.0, dB / 20.0);
}

void CWorkPlay::SetSpeechOpt(int use, int reduc, int agc, int vad)
{
    // The speech settings come with the low-cut and tone options: the play loop takes them
    // again whatever changed.
    ++m_ps.nStageOptsGen;
    const CWorkPlayState& s = m_ps;
    if (!use == !s.nSpeechUse && !agc == !s.nSpeechAgc && !vad == !s.nSpeechVad && reduc == s.nSpeechReduc)
        return;
    Log("SetSpeechOpt(Use=%d, Reduc=%.2f, Agc=%d, Vad=%d)\r\n", use, reduc / 1000.0, agc, vad);
    ChangeOutput(
        [&] {
            m_ps.nSpeechUse = use, m_ps.nSpeechReduc = reduc, m_ps.nSpeechAgc = agc, m_ps.nSpeechVad = vad;
            if (m_ps.bPlaying && !m_ps.bStopping && pSpeech)
                pSpeech->Speech_SetParam(use, reduc, agc, vad);
        },
        false);
}

void CWorkPlay::SetPlaySpeed(double speed, int keep)
{
    if (!m_ps.bPlaying || m_ps.bStopping || !std::isfinite(speed))
        return;
    speed = SpeedRule(speed);
    if (keep == 0)
        m_ps.dSpeedKept = speed;
    if (speed == m_ps.dSpeed.load())
        return;
    const bool paused = m_ps.bPaused;
    if (!paused)
        PlayReset();
    m_ps.dSpeed = speed;
    for (CTempoConv* c : {m_speedLeft, m_speedRight})
        if (c)
            c->SetSpeed(speed, false);
    if (paused)
        return;
    RestartVideoRates();
    PlayContinue(-1);
}

void CWorkPlay::GetMixChoice(MixChoice& choice) const
{
    {
        std::lock_guard lock(m_ps.csChnlMask);
        choice.mask = m_ps.nChnlPlayMask;
    }
    std::lock_guard lock(m_ps.csLevels);
    choice.levels = m_ps.chnlLevels;
    choice.gainOn = m_ps.bGainOn;
    choice.gainFactor = m_ps.dGainFactor;
    choice.stereo = m_ps.bStereo;
    choice.leftMask = uint32_t(m_ps.nStereoLeft);
    choice.rightMask = uint32_t(m_ps.nStereoRight);
}
