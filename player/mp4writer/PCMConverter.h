// PCMConverter: PCM to PCM (rate, channels, sample width) on the sample converter, which it
// feeds with the history before and the look-ahead after each block of output. Output of a
// stream cut into any pieces equals that of the stream in one piece.
#pragma once
#include "AudioCodecBase.h"
#include "SndConversion.h"

class PCMConverter : public CAudioCodec {
public:
    PCMConverter() = default;

    bool Close(ErPr_ERR_DESCR* d) override;
    // Both formats are required; the driver is ignored.
    bool Open(const WAVEFORMATEX* src, const WAVEFORMATEX* dst, void* driver, ErPr_ERR_DESCR* d) override;
    // A bound for the output of the next srcBytes (the cached flag is ignored).
    uint32_t GetDstSize(uint32_t srcBytes, bool cached, ErPr_ERR_DESCR* d) override;
    // Output larger than dstCapacity fails with 87 (the converter must be opened again).
    bool ConvertAudio(const uint8_t* src, uint32_t srcLen, uint8_t* dst, uint32_t dstCapacity, uint32_t& dstLen,
        ErPr_ERR_DESCR* d) override;

    uint32_t LookAhead() const { return m_lookAhead; }

private:
    uint8_t SilenceByte() const { return m_srcFmt.wBitsPerSample == 8 ? 0x80 : 0; }

    SndConversion m_conv;
    int64_t m_inTotal = 0;
    int64_t m_outTotal = 0;
    uint32_t m_margin = 0;
    uint32_t m_lookAhead = 0;
    bool m_historyDone = false; // the silence before the stream is in the buffer
};
