// How the player view drives the playback of its open recording. The engine of the playback
// subsystem stands behind it (CViewPlayerEngine); tests hand in a recorder.
#pragma once
#include <cstdint>

class CWorkFile;

class IViewPlayer {
public:
    virtual ~IViewPlayer() = default;
    // speed 0: the current speed. False when the play did not start.
    virtual bool StartPlay(CWorkFile& wf, double speed, bool reverse, bool foot) = 0;
    virtual void StopPlay(CWorkFile& wf) = 0;
    virtual void Pause(CWorkFile& wf) = 0;
    // Moves the current time, held to 0..end.
    virtual void GoTo(CWorkFile& wf, bool relative, double sec) = 0;
    virtual void SetChnlPlay(CWorkFile& wf, int32_t mask) = 0;
    virtual void SetChLevPlaying(CWorkFile& wf, const int* levels32) = 0;
    virtual void SetSpeed(CWorkFile& wf, double speed) = 0;
};
