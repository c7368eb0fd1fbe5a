// The video play block of one stream while a recording plays with video: it links the
// stream's output, its parameters and (from version 20.00) the part-time channels, so that
// the video side knows where and when the stream shows. The video code drives it; playback
// sets its requests and reads its answers, and moves the shared audio clock.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class CWorkPtc;
struct IWorkVideoOut;
class CVideoFilePrm;

// How the decoded-frame buffer of a stream is sized for a play.
struct VPlayBufPrm {
    uint32_t nAreaSize = 0;
    int nAreas = 0, nAreasInMem = 0;
    int nCheckFps = 0, nDelta = 0, nFramesAhead = 0, nDecDelayMs = 0;
    bool bBackwards = false;
    double dBlockSec = 0;
    void (*pRateCallback)(void* user, int stream, double fps) = nullptr;
    void* pUser = nullptr;
    // Called (on a video thread) when playing the stream must end: a decoder gave up or a
    // picture could not be read back.
    void (*pEndCallback)(void* ctx) = nullptr;
    void* pEndCtx = nullptr;
};

// One compressed video block as playback reads it from the recording.
struct VPlayFrame {
    const uint8_t* pData = nullptr;
    uint32_t nSize = 0;
    double dTime = 0;
    bool bKey = false;
    bool bDeliver = true; // the decoded picture is to be shown
    uint64_t nFilePos = 0;
};

// The video object of a play slot: its decoders and playback graph.
struct IVPlayVideo {
    virtual ~IVPlayVideo() = default;
    virtual int InitPlay(const VPlayBufPrm& prm) = 0; // creates the frame buffer, starts the thread
    virtual void StopPlay() = 0;                      // waits for the thread
    virtual void PauseDecoders(bool pause) = 0;
    virtual void PauseGraph(bool pause) = 0; // true: pause its graph; false: run it
    virtual void Stop() = 0;
    // A block for the stream's decoder (on the play thread); false: refused.
    virtual bool DecodeFrame(const VPlayFrame&) { return true; }
};

class CVPlayProc {
public:
    int nIndex = -1;
    const CVideoFilePrm* pPrm = nullptr; // the work file's stream entry (its state word)
    IWorkVideoOut* pOut = nullptr;       // the view's output, not owned
    const CWorkPtc* pPtc = nullptr;      // null below version 20.00
    IVPlayVideo* pVideo = nullptr;       // the video side's object; null: no decoder
    std::atomic<bool> bStop {false};
    // Playback's requests and the play process's answers.
    std::atomic<bool> bActive {false};
    std::atomic<bool> bPauseReq {false}, bPaused {false};
    std::atomic<bool> bIdle {false};     // the play thread has left its loop (or never ran)
    std::atomic<bool> bStillReq {false}; // cleared once the frame of the new position shows
    std::atomic<bool> bBreak {false};    // the work file's stop request
    // The object the installed factory made (pVideo points to it); last, so that it ends
    // before the flags its thread reads.
    std::unique_ptr<IVPlayVideo> pOwnVideo;

    // 1 started; the video object's result; 1 without one.
    int InitPlay(const VPlayBufPrm& prm);
    void StopPlay();

    // The audio clock that every stream's play process follows (one for the program).
    static void SetSyncPos(double audioSec, double videoSec, double blockSec);
    static void AddSyncPos(double sec, double blockSec);
    struct SyncPos {
        double dAudio = 0, dVideo = 0, dBlock = 0;
    };
    static SyncPos GetSyncPos();
};

// Makes the video side's object of a play slot; installed by the application (the work file
// knows no video library). Null, or a factory answering null: the stream plays no video.
using VPlayVideoFactory = std::unique_ptr<IVPlayVideo> (*)(CVPlayProc& slot);
void SetVPlayVideoFactory(VPlayVideoFactory f);
VPlayVideoFactory GetVPlayVideoFactory();
