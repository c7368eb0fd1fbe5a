// The forward reader of a play: reads the data stream at the stream read position, steps
// through its frames and in-band records with the format's walker, deciphers sealed audio of
// an unlocked recording frame by frame, asks for the skip of a sealed area of a locked one,
// and hands each active channel's audio to the sink (the play loop feeds the decode-ahead
// workers with it), and each video frame record to its stream's play slot while video plays.
//
// A recording still being recorded is read as far as the file has got, and its audio waits
// in the online queue until the queue spans the online delay (again after every shortage of
// data); the play loop drains the queue before each read. A protected one tracks the seal
// marks as they come: the queue keeps audio of an area still open until the area closes, and
// audio of an area that may not play is dropped as playback reaches it.
//
// Runs on the play thread. The file-access lock is held for the read and the walk only; the
// sink is called after it is released, and the reader never sleeps holding it.
#pragma once
#include "PlayReadBase.h"

#include "WorkPlayState.h"

#include <array>
#include <bit>
#include <cstdint>
#include <deque>
#include <vector>

class CPlayReadFwd : public CPlayReadBase {
public:
    CPlayReadFwd(CWorkFile& wf, Sink sink);
    ~CPlayReadFwd() override;

    // Starts at a stream position whose audio position is apos; audio before aStart is read
    // over but not handed on.
    void Start(uint64_t xpos, uint64_t apos, uint64_t aStart);
    // Video frames of the audio before apos (a look-back that is processed, not heard) are
    // decoded but their pictures not shown; Start sets it to aStart.
    void ShowPicturesFrom(uint64_t apos) { m_showAPos = apos; }
    // One read: 1 data walked, 0 nothing to read (end of data, data not there yet, stop or
    // hold), -1 failed (error in g_MessErr with its site).
    int ReadForward();

    uint64_t GetXPos() const { return m_xpos; }
    uint64_t GetAPos() const { return m_apos; }
    bool IsEnd() const { return m_end; }
    // The data of a recording in progress or a network recording was not there yet.
    bool IsShort() const { return m_short; }

    // A recording in progress: hands the queued audio of up to 1 s once the queue spans the
    // online delay. 1 audio handed (or dropped as sealed), 0 nothing now, -1 failed.
    int DrainOnline();
    bool IsOnlineQueued() const { return !m_online.empty(); }
    // Video frame records of a recording in progress waiting for their audio.
    size_t OnlineVideoCount() const { return m_onlineVideo.size(); }

private:
    enum class Walked { Go, Stop, Failed };
    // Audio of one read kept for later: each active channel's bytes, as a block of that
    // channel's file of the online queue.
    struct OnlineBlk {
        uint64_t xpos = 0, xend = 0, apos = 0;
        double time = 0;
        uint32_t mask = 0;
        uint32_t stored = 0;                   // channels with a block
        std::array<DescAudioBlk, 32> chnls {}; // by channel bit number
        uint32_t Bytes() const { return mask ? chnls[size_t(std::countr_zero(mask))].nLen : 0; }
    };
    // A video frame record read while the audio around it waits in the online queue: handed
    // on when the drain reaches its audio, so that its picture does not run ahead.
    struct OnlineVideo {
        std::vector<uint8_t> rec;
        uint64_t xpos = 0, apos = 0;
        bool deliver = false;
    };
    // Hands on the queued frame records before stream position xend; false on failure.
    bool HandQueuedVideo(uint64_t xend);
    // The channel's file of the online queue, made on first use; null on failure (recorded).
    CIntermReusFile* OnlineFile(size_t bit);
    // Reads the head's audio back into the channels' buffers and releases it; false on failure.
    bool TakeQueued(OnlineBlk& b);
    void ReleaseQueued(const OnlineBlk& b);
    void ClearOnline();
    bool Tracking() const { return m_tracking; }
    // Kind of a stream position in the seal map: 0 no areas, 1 outside every area, else the
    // area's state (an area built from marks counts as sealed).
    int KindAt(uint64_t xpos);
    bool MustSkip(uint64_t xpos, int* dir);
    bool CheckGrowing(uint64_t xpos, uint64_t len);
    void FollowEnd();
    bool WillQueue(uint64_t xpos);
    bool QueueRead();
    double OnlineDelay() const;
    void DecipherQueued(uint32_t mask);
    int DropSealed(const OnlineBlk& head);
    uint32_t ReadSize() const;
    int UseRead(uint32_t n, uint32_t got, const COneErrInfo& err, size_t& walked);
    // A short read is data still to come, not a truncated stream, while the play waits for
    // data (its flag is cleared once the file holds the whole data).
    bool WaitsForData();
    void ReadFailed(uint32_t n, uint32_t got, const COneErrInfo& err);
    size_t WalkBuffer(size_t n, bool& failed);
    Walked WalkOne(uint8_t* p, size_t avail, bool more, size_t& used);
    // The audio frame at p and the audio frames right after it: the bytes walked.
    size_t AudioRun(uint8_t* p, size_t avail, bool more);
    // Deciphers and splits whole frames into the channels' buffers.
    void Frames(uint8_t* p, size_t frames);
    bool HandOff(size_t walked);
    void ReportRate(size_t walked);

    uint64_t m_xpos = 0, m_apos = 0, m_aStart = 0, m_walkBase = 0, m_dataEnd = 0;
    uint64_t m_showAPos = 0;
    uint64_t m_ptcMissing = 0;
    bool m_end = false, m_short = false;
    uint64_t m_handAPos = 0;
    // Network recordings: stream bytes and audio since the last rate report.
    uint64_t m_rateBytes = 0, m_rateAudio = 0;
    // Recording in progress.
    bool m_tracking = false;   // seal marks are entered as they come
    bool m_delayBuilt = false; // the queue has spanned the online delay since the last shortage
    bool m_skipRunning = false;
    bool m_queueing = false; // this read goes into the queue
    bool m_failed = false;   // a step failed with its error recorded
    int m_skipDir = -1;
    uint64_t m_topAPos = 0;
    std::deque<OnlineBlk> m_online;
    std::deque<OnlineVideo> m_onlineVideo;
};
