// The channel buffers of one sound-image run: for each used channel the source blocks taken
// from the frame groups, a converter to 16-bit mono PCM at the recording's rate (none when
// the recording is stored so), and the PCM waiting to be mixed. Mixing takes equal lengths of
// every channel present, so the channels stay in step.
//
// Belongs to the worker's thread.
#pragma once
#include "AudioCodec.h"
#include "WFmtUtil.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class CMessError;
class SndImgData;

class CSndImgChnls {
public:
    enum class MixEnd { More, NoSlot, Cancel };

    // count channel buffers; srcBlock bytes of one channel per conversion (whole blocks of
    // the recording), mixBlock bytes of PCM per mixing step; the run's failures are recorded
    // in err (kept for the run). False with the error recorded (a converter that cannot be
    // opened).
    bool SetUp(const WAVEFORMATEX& rec, const WAVEFORMATEX& img, int count, uint32_t srcBlock, uint32_t mixBlock,
        CMessError& err);
    bool Converts() const { return m_convert; }
    uint32_t MixBlock() const { return m_mixBlock; }
    int Count() const { return int(m_chnls.size()); }

    // The buffers present in the frames from here on (bit i: buffer i). A buffer that leaves
    // starts afresh when it comes back.
    void SetActive(uint32_t active);
    uint32_t Active() const { return m_active; }
    // One block of the channel's audio (B bytes of the recording's format).
    void Append(int i, const uint8_t* p, size_t n)
    {
        Chnl& c = *m_chnls[size_t(i)];
        auto& dst = m_convert ? c.src : c.pcm;
        dst.insert(dst.end(), p, p + n);
    }
    // The channel's block of each of frames frame groups of stride bytes, from p on.
    void AppendFrames(int i, const uint8_t* p, size_t frames, size_t stride, size_t n);
    // Converts the buffers whose source holds a whole conversion (all of them at the end of
    // the data, draining the converters). False with the error recorded.
    bool ConvertReady(bool atEnd);
    // Mixes while every present channel holds a mixing block (at the end: while none is
    // empty), feeding the level data.
    MixEnd Mix(SndImgData& data, bool atEnd, const std::atomic<bool>& stop);
    // Forgets what waits in the buffers and converters (a gap in the audio).
    void Reset();
    // PCM waiting in a buffer (tests).
    const std::vector<uint8_t>& Pending(int i) const { return m_chnls[size_t(i)]->pcm; }

private:
    struct Chnl {
        hvk::platform::AudioCodecStream acm;
        std::vector<uint8_t> src; // whole blocks to convert; what a conversion leaves stays
        size_t srcBlock = 0, dstBlock = 0;
        std::vector<uint8_t> pcm; // PCM to mix
        std::vector<uint8_t> out;
    };
    bool Open(Chnl& c);
    bool Convert(Chnl& c, bool atEnd);
    void Clear(Chnl& c);

    CMessError* m_err = nullptr;
    std::unique_ptr<WAVEFORMATEX> m_rec;
    WAVEFORMATEX m_img;
    bool m_convert = false;
    uint32_t m_mixBlock = 0;
    uint32_t m_active = 0;
    std::vector<std::unique_ptr<Chnl>> m_chnls;
    std::vector<const uint8_t*> m_bufs;
    std::vector<uint32_t> m_lens;
};
