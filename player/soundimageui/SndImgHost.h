// What the sound image asks of the player view that owns the recording, its level data and
// its worker: the play state, jumps and the selection (the view stores it in the work file
// and hands it back), the wall-clock time of a position, and the commands the sound image
// window passes on to the main frame or the bookmark window. UI thread only.
#pragma once
#include <cstdint>

class CMainOpt;
class SndImgData;

class ISndImgHost {
public:
    virtual ~ISndImgHost() = default;
    virtual CMainOpt& Options() = 0;
    virtual SndImgData& Data() = 0;
    // A recording is open (its name is not empty).
    virtual bool HasRecording() const = 0;
    // The recording's length and the play position in seconds (0 without a recording).
    virtual double LengthSec() const = 0;
    virtual double PlaySec() const = 0;
    // Playback runs and is not paused.
    virtual bool IsPlayingNotPaused() const = 0;
    virtual void GoToPoint(double sec) = 0;
    virtual void SetSel(double startSec, double endSec) = 0;
    virtual void ClearSel() = 0;
    // The clock time (100 ns units since 1601, as stored) of a position; false without one.
    virtual bool GetPosFileTime(double sec, uint64_t* fileTime) = 0;
    // The worker of the window: started when the window shows with a recording, stopped when
    // the window goes (the level data stay with the recording); and a restart at the play
    // position.
    virtual void StartWorker() = 0;
    virtual void StopWorker() = 0;
    virtual void RestartWorkerAtPos() = 0;
    // A main-menu command (Cmd::kMainRangeFirst .. kMainRangeLast and the bookmark commands the main frame handles)
    // and a command of the bookmark window (dropped when that window is hidden).
    virtual void MainCommand(int id) = 0;
    virtual void BookCommand(int id) = 0;
};
