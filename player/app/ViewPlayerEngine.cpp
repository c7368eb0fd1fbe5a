#include "ViewPlayerEngine.h"

#include "MessError.h"
#include "WorkFile.h"
#include "WorkPlay.h"

#include <algorithm>

bool CViewPlayerEngine::StartPlay(CWorkFile& wf, double speed, bool reverse, bool foot)
{
    CWorkPlay* p = CWorkPlay::Of(wf);
    if (!p)
        return false;
    // The system's default device: the wave output layer's first one (HVK_WAVE_OUT may stand
    // a test device in its place).
    DescPlayDev dev;
    dev.nDevId = 0;
    dev.strName = "default";
    g_MessErr.Clear();
    const bool outs = std::any_of(wf.videoOut.begin(), wf.videoOut.end(), [](const auto* o) { return o != nullptr; });
    return p->StartWPlay(&dev, speed > 0 ? speed : wf.play->dSpeed.load(), reverse ? 1 : 0, foot ? 1 : 0,
               outs ? wf.videoOut.data() : nullptr)
        == 1;
}

void CViewPlayerEngine::StopPlay(CWorkFile& wf)
{
    wf.PlayStopPost();
}

void CViewPlayerEngine::Pause(CWorkFile& wf)
{
    if (CWorkPlay* p = CWorkPlay::Of(wf))
        p->PlayPause(0);
}

void CViewPlayerEngine::GoTo(CWorkFile& wf, bool relative, double sec)
{
    const double cur = wf.play->dCurSec.load();
    const double target = relative ? cur + sec : sec;
    if (CWorkPlay* p = CWorkPlay::Of(wf); p && p->SetWCurrPos(2, target - cur, -1))
        return;
    wf.play->dCurSec = std::clamp(target, 0.0, std::max(0.0, wf.GetEndSec(true)));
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

void CViewPlayerEngine::SetSpeed(CWorkFile& wf, double speed)
{
    if (CWorkPlay* p = CWorkPlay::Of(wf))
        p->SetPlaySpeed(speed, 0);
}
