// The play engine of one open recording: it fills the work file's play state, drives the
// wave output (a ring of output records, the played-block accounting that moves the current
// time, automatic pause, selection stop, notification tone, restart of a silent device), the
// hold protocol of pause, continue and reset, and the decoded-block queues the workers fill.
//
// Threads: the UI thread calls everything but the block writer (play thread), PlayBlockDone
// and AdvancePlayPos (the device's writer thread) and PutDecodedBlock (workers). Messages and
// timers of the work window reach it through CWorkWnd's handler; a 1088 of an ended play
// carries an older play number and is ignored.
#pragma once
#include "BlockMix.h"
#include "DescPlayBuf.h"
#include "DescPlayFmt.h"
#include "StageChain.h"
#include "WaveOut.h"
#include "WFmtUtil.h"
#include "WorkPlayState.h"
#include "WorkPlayback.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CMainOpt;
class CWorkFile;
class CLowCutPlay;
class CTonePlay;
class CSpeechPlay;
class CBaseEqPlay;
class CTempoConv;
class CPlayStageDelay;
struct IVPlayClock;

class CWorkPlay : public IWorkPlayEngine {
public:
    explicit CWorkPlay(CWorkFile& wf);
    ~CWorkPlay() override;
    CWorkPlay(const CWorkPlay&) = delete;
    CWorkPlay& operator=(const CWorkPlay&) = delete;

    // The engine of a work file; made on demand when playback is installed, else null.
    static CWorkPlay* Of(CWorkFile& wf);

    // IWorkPlayEngine
    void StopOnClose() override;
    int InitVPlayBuf(int index) override;

    // Tells the view when the network file's reader changes state.
    void CheckIFileState();

    // ---- set-up that the start of a play makes (tests make it themselves) ----
    // The format of the blocks sent to the device, and the output format of the conversion
    // (the unit of the records' source bytes).
    void SetPlayFormat(const WAVEFORMATEX& playFmt, const WAVEFORMATEX& convOutFmt);
    const WAVEFORMATEX* GetPlayFormat() const { return m_playFmt.get(); }
    const WAVEFORMATEX* GetConvOutFormat() const { return m_convOut.get(); }
    // A new play: raises the play number (older posted messages no longer count).
    uint32_t NewPlayNo();
    // A played block to the window: one message at a time, the blocks played while it waits
    // are added to it (TakePlayedPos, when it is handled).
    void PostPlayedPos(uint32_t srcBytes, uint32_t outBytes);
    // The device's batch of played blocks has ended: what waits of it is posted (device's
    // writer thread).
    void EndPlayedBatch();
    void TakePlayedPos(uint32_t& srcBytes, uint32_t& outBytes);
    // The notification tone's PCM in the play format.
    void SetNotifyTone(std::vector<uint8_t> pcm) { m_tone = std::move(pcm); }
    CSpeechPlay* pSpeech = nullptr; // the speech stage of a forward play, not owned
    // The processing stages of a play (any may be null; none owned): the speech stage is
    // also the one continue works with. The work file's delay estimate reads them.
    void SetStages(
        CSpeechPlay* speech, CBaseEqPlay* lowCut, CBaseEqPlay* tone, CTempoConv* speedLeft, CTempoConv* speedRight);
    void ClearStages() { SetStages(nullptr, nullptr, nullptr, nullptr, nullptr); }

    // ---- wave output ----
    using WaveOutOpener = std::function<std::unique_ptr<hvk::platform::CWaveOut>(unsigned devId,
        const hvk::platform::WaveOutFormat& fmt, hvk::platform::WaveOutDone done, hvk::platform::WaveOutError& err)>;
    // Tests hand in their own device; none restores the system's.
    static void SetWaveOutOpener(WaveOutOpener opener);
    int OpenWaveOut();
    void CloseWaveOut();
    bool IsWaveOutOpen() const { return m_dev != nullptr; }
    // The block-writing rule: 1 written, 0 given up (stop, play-thread stop or hold), -1 the
    // write failed (error recorded with the site).
    int WritePlayBlock(const uint8_t* data, uint32_t len, uint32_t srcBytes, const int* levels, const char* site);
    void PlayBlockDone(DescPlayBuf& buf, bool played);
    void AdvancePlayPos(uint32_t srcBytes, uint32_t outBytes);
    void OnPlayedPos(uint32_t srcBytes, uint32_t outBytes);
    // Posts the pending skip of an area once the played position cur has reached it.
    void SkipAreaCheck(double cur);
    // The notification tone when a bookmark was passed (force 1: at the end of the data): 1
    // written, 0 none due or given up (stop, hold), -1 the write failed (error recorded).
    int WriteNotifyBeep(int force);
    void PlayCheckPlayed();
    // Milliseconds since the first write to the open device, by the device's clock (0 before it).
    uint64_t FirstWriteWaitMs() const;
    // Records of the buffer table in use (tests, diagnostics).
    int GetBufsInUse() const;

    // ---- pause, continue and reset ----
    void PlayPause(int kind);
    void PlayReset();
    int PlayContinue(int64_t xpos);
    int PlayVideoStoped();
    // The clock the user-interface thread's waits for the video outputs read and sleep on
    // (the pause of the outputs, the still-frame step); null: the steady clock. Not owned.
    void SetVideoWaitClock(IVPlayClock* clock);
    int RestartVideoPlay(int index);
    // Moves the current time (kind 2: by value seconds, relative); false on failure.
    bool SetWCurrPos(int kind, double value, int chnl);
    // A network position look-up runs inside PlayContinue: the work file is busy and play
    // commands are refused until it ends.
    bool IsBusy() const { return m_nBusy.load() != 0; }
    // How the engine stops a play at once (the start and stop code installs it; without it a
    // stop request is posted).
    std::function<void()> stopPlay;
    // Skips a sealed area (message 1072, wParam the direction); SkipPlayArea unless a test
    // installs its own.
    std::function<void(int dir)> skipPlayArea;

    // ---- play settings (WorkPlaySet.cpp; UI thread) ----
    // 32 levels in percent by channel bit number, or none.
    void SetChLevPlaying(const int* levels);
    // Channels heard; -1 every channel. A bit the recording does not have changes nothing.
    void SetChnlPlay(int32_t mask);
    // Volume gain in whole dB, 0..40; other values are ignored.
    void SetPlayGain(bool on, int dB);
    // Also marks the stages' options (low cut, tone) changed: the play loop reads them again.
    void SetSpeechOpt(int use, int reduc, int agc, int vad);
    // A play speed, at the start and while playing: two decimals (cut, not rounded), held to
    // what the speed stage can do (0.5..3.0).
    static double SpeedRule(double speed);
    // How far the speech stage looks back before a start, in seconds: its back length while
    // speech processing or its level control is on, nothing otherwise.
    static double SpeechBackSec(CMainOpt& o);
    // While playing: speeds that are finite, by SpeedRule. keep 0: also the user's chosen speed.
    void SetPlaySpeed(double speed, int keep);
    // What the mixer of the next block uses (play thread), read under the settings' locks.
    void GetMixChoice(MixChoice& choice) const;

    // ---- seeking and area skipping (WorkPlaySeek.cpp; UI thread) ----
    // SetWCurrPos above: kind 0 absolute, 1 from the end, 2 relative; chnl >= 0 jumps to that
    // channel's next activity from the new position.
    // Moves past the sealed area a reader met (message 1072): +1 tracked kind, -1 forward,
    // 0 backward.
    void SkipPlayArea(int dir);
    // The activity search behind the jump: its result (< 0 failed, 0 cancelled, else done)
    // and the position found in seconds (< 0 none). The channel-activity search by default;
    // tests put another in.
    using ActivityJump = std::function<int(int chnl, double from, double* found)>;
    ActivityJump activityJump;
    // Every active video stream measures its frame rate anew.
    void RestartVideoRates();
    // ---- end of seeking and area skipping ----

    // ---- decoded-block queues ----
    bool InitDecodedQueues();
    void FreeDecodedQueues();
    int PutDecodedBlock(uint32_t chnlBit, const uint8_t* data, uint32_t len, double time);

    // ---- start and stop of a play, the play thread (WorkPlayStart.cpp, PlayLoop.cpp) ----
    // 1 playing (also when a play already runs: nothing changes then), 0 failed (error in
    // g_MessErr). videoOuts is only tested for presence.
    int StartWPlay(const DescPlayDev* dev, double speed, int backwards, int pedal, const void* videoOuts);
    void StopPlay(int unused = 0);
    int StartPlayThread();
    void StopPlayThreads();
    bool IsPlayThreadRunning() const { return m_playThread.joinable(); }
    // The body of the play thread; returns at the stop, the end of the data or a failure.
    void PlayLoop();
    // The conversion the workers play with; tests hand in their own (none: the play-format
    // cache answers for the device).
    const DescPlayFmt* GetPlayConv() const { return m_conv.get(); }
    static void SetPlayConvOverride(std::function<std::unique_ptr<DescPlayFmt>(const WAVEFORMATEX& src)> make);
    StageChainStages GetStageChain() const;
    // ---- end of start and stop ----

private:
    // ---- start and stop (WorkPlayStart.cpp) ----
    void ThreadPlay();
    bool StartPosition(bool network, bool* cancelled);
    // A recording in progress: the files of the online queue of its first channels.
    bool StartOnlineBufs();
    void StartSpeed(double speed, int pedal);
    bool StartConversion();
    void StartStages();
    bool StartSpeech(bool network, bool* cancelled);
    bool StartWorkers();
    bool StartFailed(const std::string& args, bool cancelled);
    void FreeStages();
    std::thread m_playThread;
    std::unique_ptr<DescPlayFmt> m_conv;
    std::unique_ptr<CLowCutPlay> m_lowCut;
    std::unique_ptr<CTonePlay> m_tonePlay;
    std::unique_ptr<CSpeechPlay> m_speech;
    std::unique_ptr<CTempoConv> m_speed1, m_speed2;
    bool m_bStopCancelAsked = false;
    // ---- end of start and stop ----

    void OnWndMessage(uint32_t msg, intptr_t w, intptr_t l, uint32_t playNo);
    void Log(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    int Sides() const { return m_ps.bStereo ? 2 : 1; }
    uint32_t WaitStopMs() const;
    bool AllocBufTable();
    void FreeBufData();
    void AbandonBufTable();
    DescPlayBuf* TakeFreeBuf();
    bool SelectionCrossed(double blockStart, double cur, double edge) const;
    void SelectionStop(double blockStart, double cur);
    bool StepBack(int kind);
    bool ContinueForward(int64_t xpos, bool network, bool* cancelled);
    bool ContinueBackward(int64_t xpos, bool network, bool* cancelled);
    void ContinueSpeech(int64_t xpos, bool network);
    bool LookUpXPos(double sec, bool network, uint64_t* dataPos, uint64_t* keyPos, const char* site,
        const char* netSite, bool* cancelled);
    void PauseVideoSlots();
    void ResumeVideoSlots();
    // Makes and starts the play slot of every shown stream that has an output.
    void StartVideoSlots();
    void HoldAndWait();
    // The reset-apply-continue protocol of a setter that changes queued output.
    void ChangeOutput(const std::function<void()>& apply, bool release);
    int ContinueFailed(bool cancelled);

    CWorkFile& m_wf;
    CWorkPlayState& m_ps;
    std::unique_ptr<WAVEFORMATEX> m_playFmt, m_convOut;
    std::unique_ptr<PlayBufTable> m_bufs; // under m_ps.csBufTable
    std::unique_ptr<hvk::platform::CWaveOut> m_dev;
    std::vector<uint8_t> m_tone;
    std::atomic<int> m_nBusy {0};
    IVPlayClock* m_videoWait = nullptr; // the steady clock unless a test sets one
    std::vector<std::unique_ptr<CPlayStageDelay>> m_stages;
    CTempoConv* m_speedLeft = nullptr; // not owned, like the other stages
    CTempoConv* m_speedRight = nullptr;

    // ---- seeking and area skipping, private (WorkPlaySeek.cpp) ----
    bool ReachEnd(double& pos);
    // Black pictures in the windows of a paused play that moved without video in pause.
    void RefreshPausedVideo();
    // Every stream's output shows black and waits for a key frame (an area was skipped).
    void BlankVideoOuts();
    bool ActivityJumpAt(int chnl, double& pos, bool* done);
    // ---- end of seeking and area skipping, private ----
};

// Installs the engine, its workers and the codec check for every work file (once at start-up).
void InstallWorkPlayback();
