// The decode-ahead worker of one recorded channel: the play loop hands it the channel's
// blocks in the recording's format (PutBlock); its thread gathers 100 ms of input, converts
// it to the play format in one or two stages and hands the PCM to the decoded-block queue of
// its channel. A worker that failed stays failed for the rest of the play: one failure gives
// one error and one stop request (a new start clears it, ResetFailed).
#pragma once
#include "AudioCodec.h"
#include "ByteBuf.h"
#include "DescPlayFmt.h"
#include "IntermReusFile.h"
#include "WFmtUtil.h"
#include "WorkPlayState.h"
#include "WorkPlayback.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CWorkChnl : public IWorkChnl {
public:
    // Where converted blocks go: (channel bit, data, length, time) → 1 stored or dropped, 0
    // failed. By default the owner's engine (CWorkPlay::PutDecodedBlock).
    using DecodedSink = std::function<int(uint32_t chnlBit, const uint8_t* data, uint32_t len, double time)>;

    CWorkChnl();
    ~CWorkChnl() override;
    CWorkChnl(const CWorkChnl&) = delete;
    CWorkChnl& operator=(const CWorkChnl&) = delete;

    // IWorkChnl
    void Bind(CWorkFile* owner, uint32_t chnlBit) override;
    uint32_t GetChnlBit() const override { return m_nChnl; }
    void RequestStop() override
    {
        m_bStop = true;
        m_cvInput.notify_one();
    }
    void SetPause(bool pause) override;
    void Close() override;

    // Opens the conversion from the source to the output format (through the decoded PCM
    // when they differ) and starts the thread: 1 running, 0 failed (error recorded).
    int Init(const WAVEFORMATEX* src, const WAVEFORMATEX* dec, const WAVEFORMATEX* out);
    // The formats of the play conversion (not kept: the worker holds copies).
    int Init(const DescPlayFmt* conv);
    int Start();
    // wake false: the caller hands more blocks and wakes the thread itself (WakeIfReady).
    int PutBlock(const uint8_t* data, uint32_t len, const double* time, bool wake = true);
    // Wakes the thread when a conversion's worth of input waits and it has not been told.
    void WakeIfReady();
    void Stop();
    void Prot(const char* format, ...) const __attribute__((format(printf, 2, 3)));

    void SetSink(DecodedSink sink) { m_sink = std::move(sink); }
    void ResetFailed() { m_bFailed = false; }
    // Wakes the thread to look again (the end of the data has come).
    void Wake();
    bool IsRunning() const { return m_thread.joinable() && !m_bEnded; }
    bool IsEnded() const { return m_bEnded; }
    bool IsFailed() const { return m_bFailed; }
    // The pause has dropped the input and is acknowledged (or the worker does not run).
    bool IsPauseAcked() const;
    double GetFirstTime() const { return m_dFirstTime; }
    // At the end of the data: everything handed in is converted and delivered.
    bool IsDrained() const { return m_bDrained; }
    size_t GetQueuedBlocks() const;

private:
    struct Fail { };
    void ThreadBody();
    void DecodeLoop();
    bool OpenStage(hvk::platform::AudioCodecStream& s, const WAVEFORMATEX* in, const WAVEFORMATEX* out, bool one);
    void DropInput();
    // The idle wait of the thread while less than a conversion's worth of input is queued.
    // New input, the end of the data (Wake), a pause and a stop all signal it; the time
    // limit is only a safety net.
    void WaitForInput();
    static constexpr int kIdleWaitMs = 500;
    size_t ChunkBytes() const;
    // A conversion takes at most this many portions of 100 ms.
    static constexpr size_t kMostChunks = 10;
    void Gather(ByteBuf& buf, size_t chunk, double& chunkTime);
    bool ConvertStage(hvk::platform::AudioCodecStream& s, const WAVEFORMATEX* in, const WAVEFORMATEX* out,
        const uint8_t* src, size_t len, unsigned endFlag, std::vector<uint8_t>& dst, size_t& consumed, bool one);
    int Deliver(const uint8_t* data, uint32_t len, double time);

    CWorkFile* m_pOwner = nullptr;
    uint32_t m_nChnl = 0;
    std::thread m_thread;
    std::atomic<bool> m_bStop {false}, m_bEnded {false}, m_bFailed {false}, m_bDrained {false};
    // Pause request and its acknowledgement, written together.
    enum : int { kRun = 0, kPause = 1, kPauseAcked = 3 };
    std::atomic<int> m_pause {kRun};
    mutable std::mutex m_cs; // the input file and queue
    std::condition_variable m_cvInput;
    bool m_bInputNew = false;  // under m_cs
    size_t m_nQueuedBytes = 0; // under m_cs: input not yet gathered
    size_t m_nChunk = 0;       // under m_cs, set by the start: the conversion's worth
    std::unique_ptr<CIntermReusFile> m_pInput;
    std::vector<DescAudioBlk> m_queue;
    size_t m_curOfs = 0; // bytes of the oldest block already gathered
    std::atomic<double> m_dFirstTime {-1.0};
    hvk::platform::AudioCodecStream m_stage1, m_stage2;
    bool m_bStage1 = false, m_bStage2 = false;
    std::unique_ptr<WAVEFORMATEX> m_src, m_dec, m_out;
    DecodedSink m_sink;
};
