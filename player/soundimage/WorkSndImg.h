// The sound-image worker of the open recording: a second reader of the recording's file (its
// own file object, so its reads never move the work file's file position) whose thread
// computes the level data (SndImgData) from the first missing slot at or after the play
// position, so that the part the user listens to fills first. When a run ends the owner starts
// it again from the beginning one second later (RestartDue), which fills the slots before the
// play position; computed slots are never computed again.
//
// Only for a complete local recording: the owner does not open it for a recording still being
// recorded or read over the network.
//
// Threads: Open, Close, Start and Stop run on the UI thread; the worker thread (std::jthread,
// two nice steps below its starter) runs one CSndImgProc without pausing between its reads:
// its nice value already lets playback and the UI go first, and a pause would only spread a
// pass over more wall time. The stop flag, the start time and
// the finish tick are atomics. A nice value cannot be lowered again without privileges, so
// Stop does not raise the thread's priority: the flag is polled at every parse step instead.
#pragma once
#include "MPfFile.h"
#include "MessError.h"
#include "SndImgProc.h"
#include "WFmtUtil.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

class CWorkFile;
class SndImgData;

class CWorkSndImg {
public:
    CWorkSndImg();
    ~CWorkSndImg();
    CWorkSndImg(const CWorkSndImg&) = delete;
    CWorkSndImg& operator=(const CWorkSndImg&) = delete;

    // Opens the worker on the recording and its level data (neither owned) and starts the
    // first run; false with the error in g_MessErr.
    bool Open(CWorkFile* wf, SndImgData* data);
    void Close();
    bool IsOpen() const { return m_wf != nullptr; }
    // Stops a running thread, then starts a new run from the play position (or from the
    // start) unless the level data are complete.
    void Start(bool fromBeginning);
    void Stop();
    // Waits for the running thread to end by itself (tools and tests).
    void WaitFinished();

    double BytesToSec(uint64_t bytes) const;
    // The recording carries records beside the audio that are not audio ("cadr").
    bool HasChnlsActv() const;

    // Milliseconds of a monotonic clock when the last run ended (or a start found nothing to
    // do); -1 while a run goes and initially.
    int64_t FinishTick() const { return m_finishTick; }
    // Where the current or last run began; -1 when stopped or closed.
    double StartTime() const { return m_startTime; }
    // The last run ended with an error, recorded in the worker's own error object (the
    // application's belongs to the UI thread).
    bool Failed() const { return m_failed; }
    const CMessError& RunError() const { return m_err; }
    // The owner's timer: one second after a run ended, start again from the beginning while
    // slots are uncomputed; a failed run once only, so a fault that stays does not restart it
    // every second (when the restart fails too, the slots left are marked missing). True when
    // it started a run.
    bool RestartDue(int64_t nowMs);
    // CPU seconds of the worker thread in its last run.
    double LastRunCpuSec() const { return m_runCpu; }

    static int64_t TickMs();
    static constexpr int64_t kRestartMs = 1000;
    // How often the owner asks: a tenth of the wait, so a restart comes 1.0 to 1.1 s after the
    // run, not up to a whole period later.
    static constexpr int64_t kRestartPollMs = kRestartMs / 10;
    static constexpr int kFailRestarts = 1;

private:
    void InitData();
    void Body(double startSec, int nice, const SndImgSetup& setup);
    void Log(const char* text) const;

    CWorkFile* m_wf = nullptr;
    SndImgData* m_data = nullptr;
    CMPfFile m_file;
    std::unique_ptr<WAVEFORMATEX> m_rec;
    SndImgSetup m_setup;
    std::jthread m_thread;
    std::atomic<bool> m_stop {false};
    std::atomic<double> m_startTime {-1.0};
    std::atomic<int64_t> m_finishTick {-1};
    std::atomic<bool> m_failed {false};
    std::atomic<int> m_failRestarts {0};
    std::atomic<double> m_runCpu {0};
    CMessError m_err;
};
