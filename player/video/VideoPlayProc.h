// The play process of one shown video stream while the recording plays. The stream's decoder
// hands it every decoded picture (AddFrame); the picture data goes into an intermediate file,
// its descriptor into a queue. The play thread shows each queued picture through the stream's
// output when the audio output reaches the picture's time: audio is the master clock, read
// from the work file's synchronisation triple (A, B, M).
//
// Threads: the decoder's worker (AddFrame), the play thread (the loop), the thread that starts
// and stops playing (InitPlay, StopPlay), and playback's threads (the slot's flags). Locks:
// the decode lock (all of AddFrame, and Stop's freeing), then the queue lock (the queue and
// the intermediate file's blocks); the play thread never holds the queue lock while sleeping.
#pragma once
#include "VPlayClock.h"
#include "VPlayOwner.h"
#include "VPlayProc.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CIntermReusFile;
class CMessError;

class CVideoPlayProc : public IVPlayVideo {
public:
    struct DescPlayVideoBlk {
        uint64_t nId = 0;
        uint32_t nSize = 0; // 0: a picture without data (shown black)
        double dTime = 0;
        uint64_t nFilePos = 0;
    };
    // What the loop keeps from pass to pass.
    struct LoopState {
        double dLast = 0; // time of the last picture shown; -1 once cleared
        // Backwards: the time of the last picture shown (none: -1). A picture later than it
        // is never shown after it, however late it arrives.
        double dShownBack = -1;
        bool bFirstLogged = false;
        int nTextState = kNoText; // doubles as the idle threshold in seconds
    };
    static constexpr int kNoText = 5, kInactiveText = 1;
    static constexpr double kPauseWaitSec = 2.0;

    // ownThread false: InitPlay starts no thread and tests step the loop with PlayPass.
    CVideoPlayProc(CVPlayProc& slot, IVPlayOwner& owner, IVPlayClock& clock, bool ownThread = true);
    ~CVideoPlayProc() override;
    CVideoPlayProc(const CVideoPlayProc&) = delete;
    CVideoPlayProc& operator=(const CVideoPlayProc&) = delete;

    int InitPlay(const VPlayBufPrm& prm) override;
    void StopPlay() override;
    void PauseDecoders(bool pause) override { m_owner.SetPauseDec(pause); }
    void PauseGraph(bool pause) override { m_owner.SetPauseGraph(pause); }
    void Stop() override { }
    bool DecodeFrame(const VPlayFrame& f) override;

    // The decoder's frame sink (ctx is the process).
    static int AddFrameSink(const structVidFrame* frame, void* ctx, CMessError* err);
    bool AddFrame(const structVidFrame* frame, CMessError* err);

    // One pass of the play loop; false when the loop ends.
    bool PlayPass(LoopState& st);
    size_t QueueLength() const;
    std::vector<DescPlayVideoBlk> QueueCopy() const;

    void Prot(const std::string& text, bool deferred = false) const;

private:
    bool Interrupted() const;
    // Sleeps in short steps, ending at once on stop, break or pause; at most the audio
    // block's real duration (when known) and 1000 ms.
    void Nap(double ms);
    void PausePass(LoopState& st);
    void WaitDecoderPause();
    static double SpeedOf(const CVPlayProc::SyncPos& s);
    // Under the queue lock: pictures to show now, times floored and spread.
    int CountDue(double floor, double horizon);
    void SpreadRun(size_t i, size_t j);
    // Forwards: false when nothing (more) can be shown in this pass.
    bool ForwardStep(std::unique_lock<std::mutex>& lock, LoopState& st, const CVPlayProc::SyncPos& s, double speed);
    bool BackwardStep(std::unique_lock<std::mutex>& lock, LoopState& st, const CVPlayProc::SyncPos& s);
    // Takes the front (or back) picture out of the queue into the picture buffer.
    DescPlayVideoBlk TakePicture(bool back);
    void ShowPicture(const DescPlayVideoBlk& b);
    bool StepDone();
    void UpdateActivityText(LoopState& st, const CVPlayProc::SyncPos& s);
    void ClearWhenIdle(LoopState& st, const CVPlayProc::SyncPos& s);
    void ThreadBody();
    void CallEnd();
    void FreeQueue();

    CVPlayProc& m_slot;
    IVPlayOwner& m_owner;
    IVPlayClock& m_clock;
    const bool m_ownThread;
    void (*m_pEnd)(void*) = nullptr;
    void* m_pEndCtx = nullptr;
    bool m_bBackwards = false;
    double m_dBlockSec = 0;
    std::atomic<double> m_dNapLimitMs {1000};
    std::vector<uint8_t> m_buf; // the play thread's
    std::thread m_thread;
    std::atomic<bool> m_bStarted {false};
    mutable std::mutex m_decodeLock;
    mutable std::mutex m_queueLock;
    std::unique_ptr<CIntermReusFile> m_pFile;
    std::vector<DescPlayVideoBlk> m_queue;
    size_t m_nRevIndex = 0;
};
