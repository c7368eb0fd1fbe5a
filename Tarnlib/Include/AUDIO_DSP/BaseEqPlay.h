// Byte-stream stage around an equaliser: PCM of the play format in, filtered PCM of the same
// format out in chunks of the play length, time-aligned with the input (the filter's delay is
// skipped at the start and drained when the filter is switched off).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "BaseEqFIR.h"
#include "WFmtUtil.h"

class CBaseEqPlay {
public:
    virtual ~CBaseEqPlay() = default;
    CBaseEqPlay(const CBaseEqPlay&) = delete;
    CBaseEqPlay& operator=(const CBaseEqPlay&) = delete;

    // 0 without a ready filter, a format, or for anything but 8- or 16-bit PCM.
    int InitStage(const WAVEFORMATEX* fmt);
    void SetPlayLen(int bytes);
    void Convert(const uint8_t* data, uint32_t len, bool end);
    void GetData(uint8_t* dst, uint32_t* outLen, bool flush);
    // Latency: (delay + block length) samples, in seconds.
    double GetDelaySec() const;

    uint32_t GetInHeld() const { return m_inHeld; }
    uint32_t GetOutHeld() const { return m_outHeld; }
    bool IsUsed() const { return m_use != 0; }

protected:
    explicit CBaseEqPlay(BaseEqFIR* filter) : m_filter(filter) { }

    BaseEqFIR* m_filter;
    std::unique_ptr<WAVEFORMATEX> m_fmt;
    std::vector<uint8_t> m_in;
    uint32_t m_inHeld = 0;
    std::vector<uint8_t> m_out;
    uint32_t m_outHeld = 0;
    uint32_t m_blockLen = 0;
    uint32_t m_delay = 0;
    uint32_t m_skip = 0;
    uint32_t m_pending = 0;
    std::vector<float> m_block;
    int m_playLen = 0;
    int m_use = 0;

private:
    void Emit(const float* samples, uint32_t count);
    // Appends n bytes of data, or n bytes of `fill` without data.
    void Append(const uint8_t* data, uint32_t n, uint8_t fill);
    // Pushes the audio still inside the filter out with silence.
    void Drain();
    bool EightBit() const { return m_fmt->wBitsPerSample == 8; }
};
