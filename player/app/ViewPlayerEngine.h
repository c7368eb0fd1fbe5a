// The view's playback through the work file's play engine. The play loop is not part of the
// engine yet: a start reports that nothing plays, and the settings go to the engine so they
// hold for the plays to come.
#pragma once
#include "ViewPlayer.h"

class CViewPlayerEngine : public IViewPlayer {
public:
    bool StartPlay(CWorkFile& wf, double speed, bool reverse, bool foot) override;
    void StopPlay(CWorkFile& wf) override;
    void Pause(CWorkFile& wf) override;
    void GoTo(CWorkFile& wf, bool relative, double sec) override;
    void SetChnlPlay(CWorkFile& wf, int32_t mask) override;
    void SetChLevPlaying(CWorkFile& wf, const int* levels32) override;
    void SetSpeed(CWorkFile& wf, double speed) override;
};
