/*
 * Passes the view's playback requests on to the CWorkPlay engine of the work file. The engine is
 * looked up again on each call, so the class keeps no state and copes with a work file that has
 * none. In that case a start fails through g_MessErr, a seek changes the work file's own time, and
 * the other calls do nothing.
 */
#include "ViewPlayerEngine.h"

#include "MessError.h"
#include "WorkFile.h"
#include "WorkPlay.h"

#include <algorithm>

int CViewPlayerEngine::StartWPlay(CWorkFile& wf, const ViewPlayDev& dev, double speed, int reverse, int foot)
{
    CWorkPlay* p = CWorkPlay::Of(wf);
    if (!p) {
        g_MessErr.SetError("VPESTARTWPLAY01", 50, "Playback is not available.");
        return 0;
    }
    DescPlayDev d;
    d.nDevId = dev.devId;
    d.strName = dev.name;
    // Video plays along only when the recording has outputs (the outputs are reached through
    // the work file).
    const bool outs = std::any_of(wf.videoOut.begin(), wf.videoOut.end(), [](const auto* o) { return o != nullptr; });
    // The whole output array is passed, empty entries included, and any engine result other than 1
    // is reported as 0.
    return p->StartWPlay(&d, speed, reverse, foot, outs ? wf.videoOut.data() : nullptr) == 1 ? 1 : 0;
}

void CViewPlayerEngine::StopPlay(CWorkFile& wf)
{
    if (CWorkPlay* p = CWorkPlay::Of(wf))
        p->StopPlay();
}

void CViewPlayerEngine::PlayPause(CWorkFile& wf, int caller)
{
    if (CWorkPlay* p = CWorkPlay::Of(wf))
        p->PlayPause(caller);
}

bool CViewPlayerEngine::SetWCurrPos(CWorkFile& wf, int kind, double sec)
{
    if (CWorkPlay* p = CWorkPlay::Of(wf))
        return p->SetWCurrPos(kind, sec, -1);
    // Without an engine the time only moves within the recording.
    const double end = std::max(0.0, wf.GetEndSec(true)), cur = wf.play->dCurSec.load();
    // An unknown kind keeps the current time. With the end at 60 s and the time at 50 s, kind 1
    // with 10 gives 50, and kind 2 with 20 gives 70, which the clamp below cuts to 60.
    const double to = kind == 0 ? sec : kind == 1 ? end - sec : kind == 2 ? cur + sec : cur;
    wf.play->dCurSec = std::clamp(to, 0.0, end);
    return true;
}

void CViewPlayerEngine::SetChnlPlay(CWorkFile& wf, int32_t mask)
{
    if (CWorkPlay* p = CWorkPlay::Of(wf))
        p->SetChnlPlay(mask);
}

void CViewPlayerEngine::SetChLevPlaying(CWorkFile& wf, const int* levels32)
{
    if (CWorkPlay* p = CWorkPlay::Of(wf))
        p->SetChLevPlaying(levels32);
}

void CViewPlayerEngine::SetSpeed(CWorkFile& wf, double speed, bool temporary)
{
    if (CWorkPlay* p = CWorkPlay::Of(wf))
        p->SetPlaySpeed(speed, temporary ? 1 : 0);
}

void CViewPlayerEngine::SetSpeechOpt(CWorkFile& wf, int use, int reduc, int agc, int vad)
{
    if (CWorkPlay* p = CWorkPlay::Of(wf))
        p->SetSpeechOpt(use, reduc, agc, vad);
}

void CViewPlayerEngine::SetPlayGain(CWorkFile& wf, bool on, int dB)
{
    if (CWorkPlay* p = CWorkPlay::Of(wf))
        p->SetPlayGain(on, dB);
}
