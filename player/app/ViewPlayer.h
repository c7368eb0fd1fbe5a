// How the player view drives the playback of its open recording. The engine of the playback
// subsystem stands behind it (CViewPlayerEngine); tests hand in a recorder.
#pragma once
#include <cstdint>
#include <string>

class CWorkFile;

// The output device the view chose for a play.
struct ViewPlayDev {
    int devId = 0;
    std::string name;
};

class IViewPlayer {
public:
    virtual ~IViewPlayer() = default;
    // speed 0: the current speed; reverse plays backwards; foot: the speed is temporary (a
    // pedal's or a restart's). 1 playing, 0 failed with the error in g_MessErr.
    virtual int StartWPlay(CWorkFile& wf, const ViewPlayDev& dev, double speed, int reverse, int foot) = 0;
    // Stops the play and waits for its threads.
    virtual void StopPlay(CWorkFile& wf) = 0;
    // Toggles pause. caller 0 the user (steps back by the option), 1 automatic pause, 2 a
    // pedal (no step back).
    virtual void PlayPause(CWorkFile& wf, int caller) = 0;
    // kind 0 absolute, 1 seconds before the end, 2 relative, else the current time; false with
    // the error in g_MessErr.
    virtual bool SetWCurrPos(CWorkFile& wf, int kind, double sec) = 0;
    virtual void SetChnlPlay(CWorkFile& wf, int32_t mask) = 0;
    virtual void SetChLevPlaying(CWorkFile& wf, const int* levels32) = 0;
    // While playing; temporary speeds leave the remembered normal speed as it is.
    virtual void SetSpeed(CWorkFile& wf, double speed, bool temporary) = 0;
    virtual void SetSpeechOpt(CWorkFile& wf, int use, int reduc, int agc, int vad) = 0;
    // The extra playback gain of the work file (off: factor 1).
    virtual void SetPlayGain(CWorkFile& wf, bool on, int dB) = 0;
};
