// Speed-change stage of the playback chain: buffers PCM of the play format and hands out
// converted PCM in chunks, each with the number of source bytes it stands for. Pitch is kept
// by the time stretch, or frames are dropped and repeated evenly (plain method).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "TimeStretch.h"
#include "WFmtUtil.h"

class CTempoConv {
public:
    CTempoConv(const WAVEFORMATEX* fmt, bool pitchPreserving);
    CTempoConv(const CTempoConv&) = delete;
    CTempoConv& operator=(const CTempoConv&) = delete;

    void SetChunkLimits(uint32_t minSourceBytes, uint32_t maxOutputBytes);
    // Speeds are clamped to 0.5..3.0. Returns 0 only when the stretch is still skipping its
    // start delay and noInterrupt is set.
    int SetSpeed(double x, bool noInterrupt);
    void Convert(const uint8_t* data, uint32_t len, uint8_t* dst, uint32_t* outLen, uint32_t* srcLen, bool flush);
    void Reset();
    double GetDelaySec() const;
    void CalcBufLens(uint32_t& blockBytes, uint32_t& outputBytes, double x1, double x2) const;

    double GetSpeed() const { return m_speed; }
    bool IsPitchPreserving() const { return m_pitch != 0; }
    uint32_t GetInHeld() const { return m_inHeld; }
    uint32_t GetOutHeld() const { return m_outHeld; }

private:
    void AppendOut(const uint8_t* p, size_t n);
    void AppendSamples(const float* v, int count);
    void TakeStretchLens();
    bool EightBit() const { return m_fmt.wBitsPerSample == 8; }
    uint32_t BytesPerSample() const { return m_fmt.wBitsPerSample / 8 ? m_fmt.wBitsPerSample / 8 : 1; }
    uint32_t Align() const { return m_fmt.nBlockAlign ? m_fmt.nBlockAlign : 1; }

    WAVEFORMATEX m_fmt;
    std::vector<uint8_t> m_in;
    uint32_t m_inHeld = 0;
    std::vector<uint8_t> m_out;
    uint32_t m_outHeld = 0;
    uint64_t m_srcBytes = 0;
    uint32_t m_minChunk = 0;
    uint32_t m_maxChunk = 0;
    double m_speed = 1.0;
    int m_pitch = 0;
    CTimeStretch m_stretch;
    std::vector<float> m_inBlock;
    int m_inHop = 0;
    std::vector<float> m_outBlock;
    int m_outHop = 0;
    std::vector<float> m_flushBlock;
    int m_skipLeft = 0;
    int m_started = 0;
};
