// The frames of one exported video stream, delivered to the export loop. The reader takes the
// stream's compressed frames in file order from the frame-data file the split pass wrote,
// keeps a fixed number of them queued at a decoder that works on its own thread, collects the
// decoded pictures in an intermediate file and hands them out either one after the other
// (sequential mode, for the stream that paces the export) or as the picture showing at a given
// time (time mode). Decoded pictures are converted to what the export needs (RGB32 for a mix,
// RGB24 for re-encoding), except that a picture that goes straight to the H.264 encoder
// comes as the decoder's own 4:2:0 planes (I420) where the decoder gives them; outside the active spans of a stream whose channel comes and goes a
// prepared text picture stands in.
//
// Threads: the export's thread calls every operation; the decoder's thread calls
// OnDecodedFrame. The queues, the last frame number received and the intermediate file are
// guarded by the reader's lock; waits for the decoder sleep on a condition the callback
// signals and end with error 8253 at their limits. Once every frame is sent the decoder is
// asked to drain, and its end record ends the wait for the pictures it held back.
#pragma once
#include "BmpInfo.h"
#include "ExpFrameDecoder.h"
#include "ExpPtcPos.h"
#include "SrcCadrInf.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CFile64;
class CIntermReusFile;
class CMessError;
class CPixConv;

class CExpFrameMixReader {
public:
    static constexpr int64_t kNone = -1;
    static constexpr int64_t kNoEnd = INT64_MAX;
    static constexpr int kDecoderHoldMax = 20;

    struct OpenPrm {
        int stream = 0;
        CMessError* err = nullptr; // null: the reader's own
        CFile64* data = nullptr;   // the stream's frame-data file
        const Exp::SrcCadrList* list = nullptr;
        BmiBytes bmi;             // the stream's format
        uint32_t fourcc = 0;      // 0: uncompressed, passed through
        int frameRate = 0;        // of the stream
        std::string codecText;    // for the decoder
        int decoderChoice = 1;    // "VideoDSDecoder"
        bool h264ToRgb = false;   // "VidDSDecH264toRgb"
        bool passThrough = false; // frames are not decoded
        int timeoutMs = 3000;     // "ExpCadrNoExistTime"
        bool mix = false;         // the picture is mixed or resized: plain RGB
        bool reencode = false;    // the picture is encoded again: RGB24
        bool planar = false;      // ... and goes to the H.264 encoder as it is: I420 where it can
        std::string tmpFolder;
        int queueLen = 40;        // "ExpReaderDecQueue"
        int callLimit = 300 * 25; // "ExpReaderFictCadrCnt" x the output frame rate
        uint32_t decFileMiB = 20; // "VidDecReusFileLen"
        const Exp::CPtcPos* activity = nullptr;
        // Makes the decoder (tests); empty: the selector's, opened with the stream's format.
        // It fills the decoded format.
        std::function<std::unique_ptr<IExpFrameDecoder>(const OpenPrm&, CVidFormat* decoded)> makeDecoder;
    };

    CExpFrameMixReader();
    ~CExpFrameMixReader();
    CExpFrameMixReader(const CExpFrameMixReader&) = delete;
    CExpFrameMixReader& operator=(const CExpFrameMixReader&) = delete;

    // delivered receives the format of the pictures the reader will deliver.
    bool Open(const OpenPrm& prm, BmiBytes* delivered);
    bool Prime();
    // The frame for time t (100 ns), or the next one in sequential mode; the result is in the
    // current-frame fields.
    bool GetFrame(int64_t t, bool sequential);
    bool HasMore();

    // The window of the interval being read: frames before the start are consumed without
    // being delivered, reading stops at the end.
    void SetWindow(int64_t start, int64_t end) { m_winStart = start, m_winEnd = end; }

    const uint8_t* CurFrame() const { return m_curFrame; }
    uint32_t CurSize() const { return m_curSize; }
    int64_t CurTime() const { return m_curTime; }
    bool CurKey() const { return m_curKey; }
    // The current frame is the text picture shown outside the active spans; its time is then
    // one frame period after the time it was asked for.
    bool CurIsText() const { return m_curIsText; }
    // Counts the frames made current (decoded pictures and text pictures alike): a frame
    // that keeps its predecessor's time is still told apart from it.
    uint64_t DeliveredCount() const { return m_delivered; }
    int64_t NextTime() const { return m_nextTime; }
    // Frame number (1-based) of the frame last taken: the planner's start index.
    int TakenNumber() const { return m_takenNumber; }

    // The decoder's thread hands a decoded picture over.
    static int OnDecodedFrame(const structVidFrame* frame, void* reader, CMessError* err);

private:
    struct DescExpVidRdBlk {
        uint64_t id = 0;
        uint32_t size = 0;
        uint32_t number = 0;
        int64_t time = kNone;
        uint8_t key = 0;
    };
    struct TimePosBlk {
        int number = 0;
        int64_t time = kNone;
    };

    bool Store(const structVidFrame& f, CMessError* err);
    void OnDrained();
    bool SendNextChunk();
    bool QueueChunk(int number, int64_t time, bool key);
    bool WaitQueueRoom();
    bool WaitDecoded();
    bool Advance();
    bool TakeDecoded(bool* taken);
    bool Convert();
    // Makes the converted picture the current frame.
    bool Deliver();
    bool SetupConversion(const CVidFormat& decoded, bool mix, bool reencode, BmiBytes* delivered);
    bool SetupTextFrame(const BmiBytes& format);
    void ShowText(int64_t t);
    int64_t Period() const { return 2 * m_halfPeriod; }
    void Prot(const std::string& text) const;

    int m_stream = 0;
    std::unique_ptr<CMessError> m_ownErr;
    CMessError* m_err = nullptr;
    std::unique_ptr<IExpFrameDecoder> m_dec;
    std::vector<uint8_t> m_readBuf;
    CFile64* m_data = nullptr;
    const Exp::SrcCadrList* m_list = nullptr;
    size_t m_nextIndex = 0;
    uint64_t m_dataLen = 0;
    int64_t m_winStart = 0, m_winEnd = kNoEnd;
    int64_t m_nextTime = kNone, m_prevNextTime = kNone;
    std::vector<uint8_t> m_decoded;
    uint32_t m_decSize = 0;
    int m_takenNumber = 0;
    int64_t m_takenTime = kNone;
    bool m_takenKey = false;
    const uint8_t* m_curFrame = nullptr;
    uint32_t m_curSize = 0;
    int64_t m_curTime = kNone;
    bool m_curKey = false;
    bool m_curIsText = false;
    uint64_t m_delivered = 0;
    std::vector<uint8_t> m_out; // the current picture (m_outSize bytes)
    uint32_t m_outSize = 0;
    bool m_decodedFresh = false; // m_decoded holds a picture taken and not yet delivered
    std::mutex m_lock;
    std::condition_variable m_signal;
    std::unique_ptr<CIntermReusFile> m_file;
    std::deque<DescExpVidRdBlk> m_decodedQueue;
    int m_timeout = 3000, m_timeout2 = 6000;
    bool m_finished = false, m_abandoned = false;
    bool m_drainAsked = false; // export thread only
    bool m_drained = false;    // the decoder's end record of the drain came (guarded)
    std::deque<TimePosBlk> m_inFlight;
    std::unique_ptr<CPixConv> m_toRgb32, m_toRgb24;
    std::vector<uint8_t> m_rgb32, m_rgb24;
    int m_lastReceived = 0, m_lastSent = 0;
    int m_queueLen = 40;
    int m_callLimit = 0, m_calls = 0;
    int64_t m_halfPeriod = 0;
    // Where the export's time went, logged when the reader ends: waits for room at the
    // decoder, waits for decoded pictures, and the deliveries as a whole (export thread only).
    struct WaitTotals {
        std::chrono::steady_clock::duration room {}, decoded {}, delivery {};
    } m_totals;
    std::unique_ptr<Exp::CPtcPos> m_activity;
    std::vector<uint8_t> m_textFrame;
    bool m_text = false;
};
