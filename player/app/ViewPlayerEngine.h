// The view's playback through the work file's play engine (CWorkPlay). Without an engine
// (playback not installed) a start fails with an error and the settings change nothing.
#pragma once
#include "ViewPlayer.h"

class CViewPlayerEngine : public IViewPlayer {
public:
    int StartWPlay(CWorkFile& wf, const ViewPlayDev& dev, double speed, int reverse, int foot) override;
    void StopPlay(CWorkFile& wf) override;
    void PlayPause(CWorkFile& wf, int caller) override;
    bool SetWCurrPos(CWorkFile& wf, int kind, double sec) override;
    void SetChnlPlay(CWorkFile& wf, int32_t mask) override;
    void SetChLevPlaying(CWorkFile& wf, const int* levels32) override;
    void SetSpeed(CWorkFile& wf, double speed, bool temporary) override;
    void SetSpeechOpt(CWorkFile& wf, int use, int reduc, int agc, int vad) override;
    void SetPlayGain(CWorkFile& wf, bool on, int dB) override;
};
