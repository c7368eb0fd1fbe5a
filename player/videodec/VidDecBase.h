// The skeleton every video decoder runs: the input queue of compressed frames kept in an
// intermediate file, the worker thread with its decode loop (key-frame waits, pause flush,
// the decode delay), and the state operations the users call on whichever decoder the
// selector holds. Each decoder kind adds its own start, flush, decoding and end steps.
//
// Threads: the user's thread (PutFrame and the state operations), the worker, and for
// passed-through frames and the end record the caller of PutFrame or SignalEnd. The worker
// sleeps on the decoders' wake signal while its queue is empty, while paused and while the
// next frame is not yet in time; PutFrame, the state operations and the play time wake it.
#pragma once
#include "VidDecDelay.h"
#include "VidFrame.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <deque>
#include <vector>

struct ErPr_ERR_DESCR;

class CIntermReusFile;
class CMessError;

class CVidDecBase : public CVidDecDelay {
public:
    // What differs between the kinds in the common operations: site codes, log texts.
    struct Traits {
        const char* siteTmpFile;
        const char* siteUnexpected;
        const char* sitePutFile;
        const char* sitePassRefused; // a consumer refused a passed-through frame
        const char* siteLoop;        // an exception in the decode loop
        const char* firstKeyFmt;     // (time, dropped count)
        const char* secondKeyFmt;    // (time, frames since the first key frame)
        const char* lineEnd;         // ends the intermediate file's log lines
        bool appPrefix;              // temporary file named after the application
        int threadNumber;
    };

    CVidDecBase(CMessError* err, int streamId, const Traits& traits);
    // Derived destructors call StopDecode: the worker runs their steps.
    ~CVidDecBase() override;

    bool StartDecode(VidFrameCallback callback, void* user, const std::string& tmpFolder, uint32_t sizeMiB);
    bool PutFrame(const structVidFrame* frame);
    int GetQueuedCnt() const;
    void SetPause(bool on);
    // The worker has flushed after the pause; also true when no worker runs (it never
    // started or has ended), so that nobody waits for a flush that cannot come.
    bool IsPauseDone() const;
    void Break();
    void SignalEnd();
    // No more frames will come: the worker decodes every frame queued, lets the decoder give
    // out every picture it still holds, then hands the consumer the end record kEndDrained.
    // Frames put after it are not decoded.
    void RequestDrain();
    bool StopDecode();

    bool IsRunning() const { return m_running; }
    bool IsEnded() const { return m_end; }
    bool HasWorker() const { return m_workerAlive; }
    CMessError* ErrObj() const { return m_err; }
    // Where failures are recorded from now on (never while the worker runs).
    void SetErrObj(CMessError* err) { m_err = err; }
    int StreamId() const { return m_streamId; }

protected:
    struct DecodecBlk {
        uint64_t id = 0; // block in the intermediate file; unused when size is 0
        uint32_t size = 0;
        double time = 0.0;
        uint8_t key = 0;
        uint8_t deliver = 0;
        uint64_t filePos = 0;
    };

    // An uncompressed stream: frames pass straight to the consumer, no worker runs.
    virtual bool IsPassThrough() const { return false; }
    virtual void AdjustPassThrough(structVidFrame&) { }
    // Before the loop; false ends the worker as a failure (recorded).
    virtual bool BeginWork() { return true; }
    virtual bool SpecificStart() = 0;
    virtual void SpecificFlush() = 0;
    // Decodes one frame and delivers what it gives; false: failure (recorded), loop ends.
    virtual bool SpecificDecode(const structVidFrame& rec) = 0;
    // After the loop: failed tells whether it ended on a failure.
    virtual void SpecificEnd(bool failed) = 0;
    // After the last frame of a drain: gives out every picture the decoder still holds.
    virtual void SpecificDrain() { }
    virtual void OnFirstKeyFrame() { }
    // Frames held inside the decoder beside the queue and the pending one.
    virtual int ExtraQueued() const { return 0; }
    // The decoder's own queues, emptied by StopDecode once the worker has ended.
    virtual void ClearOwnQueues() { }
    // Worker-side wait for an empty queue; the default sleeps on the wake signal.
    virtual void WaitForInput();

    int CallConsumer(const structVidFrame& rec) const;
    bool HasConsumer() const { return m_callback != nullptr; }
    // One line into the debug log (CR LF added when missing), when the log is set up.
    static void DebugLog(const std::string& line, bool deferred);
    // Under the queue lock: every queued block and element dropped.
    void DropInput();
    bool StopRequested() const { return m_stopReq; }
    bool PauseSet() const { return m_pause; }
    bool EndSet() const { return m_end; }
    void SetPending(bool on) { m_pending = on; }
    // A frame the codec refused as damaged data (d): the frame is dropped and logged, and the
    // pictures resume at the next key frame; the stream (and with it the play) goes on. False
    // for any other failure.
    bool DropDamaged(const ErPr_ERR_DESCR& d, const structVidFrame& rec);

    CMessError* m_err;
    const int m_streamId;
    const Traits m_traits;
    mutable std::mutex m_queueLock;

private:
    void WorkerBody();
    bool DecodeLoop();
    // False: nothing taken this pass (waited or dropped); true: rec is the frame to decode.
    bool TakeFrame(structVidFrame& rec, bool& waitFirst, bool& secondPending, int& dropped, int& beforeSecond);
    bool StopOrEnd() const { return m_stopReq || m_end; }

    std::unique_ptr<CIntermReusFile> m_file;
    std::deque<DecodecBlk> m_queue;
    std::atomic<int> m_queued {0};
    std::vector<uint8_t> m_readBuf;
    std::thread m_worker;
    std::atomic<VidFrameCallback> m_callback {nullptr};
    std::atomic<void*> m_user {nullptr};
    std::atomic<bool> m_running {false}, m_stopReq {false}, m_pause {false}, m_pauseDone {false}, m_end {false},
        m_pending {false}, m_workerAlive {false};
    bool m_resync = false; // worker only: wait for a key frame before the next picture
    std::atomic<bool> m_drainReq {false};
    bool m_drainDone = false; // worker only
};
