#include "ViewPlayerEngine.h"

#include "WorkFile.h"
#include "WorkPlay.h"

#include <algorithm>

bool CViewPlayerEngine::StartPlay(CWorkFile&, double, bool, bool)
{
    return false;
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
