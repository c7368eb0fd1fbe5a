// CAudioCodec: a stream converter between two wave formats on the platform's codecs (decoding
// to PCM, or encoding PCM where the platform has an encoder for the tag), converting through
// one source buffer of about 100 ms that is sized once per Open. PCMConverter derives from it.
// One thread drives an object at a time.
#pragma once
#include "AudioCodec.h"
#include "WFmtUtil.h"

#include <cstdint>
#include <memory>
#include <vector>

struct ErPr_ERR_DESCR;

class CAudioCodec {
public:
    CAudioCodec();
    virtual ~CAudioCodec();
    CAudioCodec(const CAudioCodec&) = delete;
    CAudioCodec& operator=(const CAudioCodec&) = delete;

    virtual bool Close(ErPr_ERR_DESCR* d);
    // dst null: PCM of the source. driver is not used by the platform's codecs.
    virtual bool Open(const WAVEFORMATEX* src, const WAVEFORMATEX* dst, void* driver, ErPr_ERR_DESCR* d);
    // Destination bytes that srcBytes can produce (cached: never less than asked before); 0 on
    // failure.
    virtual uint32_t GetDstSize(uint32_t srcBytes, bool cached, ErPr_ERR_DESCR* d);
    // srcLen 0 ends the stream (flushes what the codec holds).
    virtual bool ConvertAudio(
        const uint8_t* src, uint32_t srcLen, uint8_t* dst, uint32_t dstCapacity, uint32_t& dstLen, ErPr_ERR_DESCR* d);

    const WAVEFORMATEX& SrcFormat() const { return m_srcFmt; }
    const WAVEFORMATEX& DstFormat() const { return m_dstFmt; }

protected:
    // Copies both formats (PCM keeps its 18 bytes only).
    void StoreFormats(const WAVEFORMATEX* src, const WAVEFORMATEX* dst);

    WAVEFORMATEX m_srcFmt;
    WAVEFORMATEX m_dstFmt;
    std::vector<uint8_t> m_srcBuf; // input not yet converted
    uint32_t m_srcBufSize = 0;     // size the buffers were prepared with
    uint32_t m_dstBufSize = 0;
    bool m_first = true;
    uint32_t m_cachedSrc = 0;
    uint32_t m_cachedDst = 0;

private:
    uint32_t UncachedDstSize(uint32_t srcBytes, ErPr_ERR_DESCR* d);
    bool ConvertPass(const uint8_t* in, size_t len, unsigned flags, uint8_t* dst, uint32_t dstCapacity,
        uint32_t& dstLen, size_t& consumed, ErPr_ERR_DESCR* d);
    bool IsOpen() const { return m_decoder || m_encoder; }

    std::unique_ptr<hvk::platform::AudioCodecStream> m_decoder;
    std::unique_ptr<hvk::platform::AudioCodecEncoder> m_encoder;
    std::vector<uint8_t> m_out;
};
