// Speech enhancement as a byte-stream stage of the playback chain, time-aligned with its
// input. The most recent enhanced output is kept, so that a jump back into it continues at
// once without restarting the enhancer; after a restart the AGC releases fast for a while.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AGC_SpeechEnh.h"
#include "DualAreaBuf.h"
#include "WFmtUtil.h"

// Receives the stage's debug-log lines (each ends with CR LF); the owner forwards them to
// the application's debug log.
using SpeechLogFn = void (*)(void* context, const std::string& line);

class CSpeechPlay : public CAGC_SpeechEnh {
public:
    CSpeechPlay();
    ~CSpeechPlay();

    void SetLogSink(SpeechLogFn fn, void* context)
    {
        m_logFn = fn;
        m_logCtx = context;
    }

    void Speech_Init(const WAVEFORMATEX* fmt, int playLen, int keepLenMs, int keepSkipMs, int lowReleaseMs);
    void Speech_SetParam(int use, int amount, int agc, int vad);
    void Speech_SetPos(double seconds);
    void Speech_SetRelease1();
    void Speech_Convert(const uint8_t* data, uint32_t len, bool end);
    void Speech_GetData(uint8_t* dst, uint32_t* outLen, bool flush);
    bool Speech_KeepFound(double position, double duration) const;
    double Speech_GetDelaySec() const;
    void Speech_Free();

    uint32_t GetInHeld() const { return m_inHeld; }
    uint32_t GetOutHeld() const { return m_outHeld; }
    int GetKeepLen() const { return m_keepLen; }
    uint32_t GetKeptBytes() const { return m_keep.GetHeld(); }
    double GetKeepStart() const { return m_keepStart; }

private:
    void Speech_SetRelease2(bool flushing);
    void Speech_KeepAdd(const uint8_t* data, uint32_t len);
    void Log(const char* fmt, ...);
    void AppendOut(const uint8_t* p, uint32_t n);
    double BytesToSec(int64_t bytes) const { return WFmtBytesToSec(m_fmt.get(), bytes, -1); }
    bool EightBit() const { return m_fmt && m_fmt->wBitsPerSample == 8; }
    uint32_t Bps() const { return m_fmt && m_fmt->wBitsPerSample == 8 ? 1 : 2; }
    bool Processing() const { return (m_use || m_agc) && IsReady() && !m_ended; }

    std::unique_ptr<WAVEFORMATEX> m_fmt;
    std::vector<uint8_t> m_in;
    uint32_t m_inHeld = 0;
    std::vector<uint8_t> m_out;
    uint32_t m_outHeld = 0;
    std::vector<float> m_block;
    std::vector<uint8_t> m_pcm; // one converted block
    int m_blockLen = 0;
    int m_amount = 0, m_use = 0, m_agc = 0, m_vad = 0;
    int m_startDelay = 0;
    int m_pending = 0;
    int m_keepDrop = 0;
    int m_ended = 0;
    int m_playLen = 0, m_keepLen = 0, m_keepSkip = 0, m_lowReleaseLen = 0;
    int m_posPending = 0;
    double m_pos = 0.0;
    double m_keepStart = 0.0;
    uint32_t m_keepOfs = 0;
    double m_keepSkipLeft = 0.0;
    CDualAreaBuf m_keep;
    int m_lowReleaseLeft = 0;
    SpeechLogFn m_logFn = nullptr;
    void* m_logCtx = nullptr;
};
