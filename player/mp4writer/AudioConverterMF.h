// AudioConverterMF: the AAC encoder of the MP4 writer, over libavcodec's "aac" encoder. PCM
// that is not 16-bit mono or stereo at 44100 or 48000 Hz is adapted by a PCMConverter first;
// the encoder takes 1024-frame blocks from a FIFO and hands out one sample per AAC packet.
// Sample times are 100-ns units counted from the frames submitted.
#pragma once
#include "MFMediaType.h"
#include "MFSample.h"
#include "PCMConverter.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

class CReleaseModeDebug;
struct ErPr_ERR_DESCR;
struct AVCodecContext;
struct AVAudioFifo;
struct AVFrame;
struct AVPacket;

class AudioConverterMF {
public:
    AudioConverterMF();
    virtual ~AudioConverterMF();
    AudioConverterMF(const AudioConverterMF&) = delete;
    AudioConverterMF& operator=(const AudioConverterMF&) = delete;

    // Finds the encoder (or decoder) for the subtype (a wave-format tag) and logs it.
    bool EnumCodecs(CReleaseModeDebug* sink, bool encoder, uint16_t subtype, ErPr_ERR_DESCR* d);
    bool InitAacEncoder(CReleaseModeDebug* sink, ErPr_ERR_DESCR* d);
    // source: valid PCM (else 87).
    bool InitAudioEncoder(const WAVEFORMATEX* source, uint32_t bitRate, ErPr_ERR_DESCR* d);
    bool SubmitToConversion(const uint8_t* data, uint32_t length, ErPr_ERR_DESCR* d);
    // True with no sample while the encoder needs more input.
    bool GetConvertedData(MFSamplePtr& out, ErPr_ERR_DESCR* d);
    bool Drain(ErPr_ERR_DESCR* d);
    bool Free(ErPr_ERR_DESCR* d);
    void Close();

    // What the writer gives its muxer for the audio stream.
    const CMFMediaType& OutputType() const { return m_outType; }
    const WAVEFORMATEX& EncoderInputFormat() const { return m_encFmt; }
    bool HasPcmConverter() const { return bool(m_pcm); }
    // The time and duration the last submitted block was given.
    int64_t LastInputTime() const { return m_lastTime; }
    int64_t LastInputDuration() const { return m_lastDuration; }

private:
    bool EncodeFifo(bool all, ErPr_ERR_DESCR* d);
    bool SendFrame(int frames, ErPr_ERR_DESCR* d);
    void ReleaseCodec();

    const struct AVCodec* m_codec = nullptr; // the transform
    CReleaseModeDebug* m_sink;
    uint16_t m_subtype = 0;
    bool m_streaming = false;
    int64_t m_submitted = 0; // frames handed to the encoder since InitAudioEncoder
    int64_t m_encoded = 0;   // frames sent on from the FIFO
    CMFMediaType m_outType;
    WAVEFORMATEX m_srcFmt;
    WAVEFORMATEX m_encFmt;
    std::unique_ptr<PCMConverter> m_pcm;
    std::vector<uint8_t> m_convBuf;
    int m_mode = 0; // 0 none, 1 encoder, 2 decoder
    int64_t m_lastTime = 0;
    int64_t m_lastDuration = 0;
    AVCodecContext* m_ctx = nullptr;
    AVAudioFifo* m_fifo = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    std::vector<float> m_planar;
    std::deque<MFSamplePtr> m_ready; // packets the encoder gave out
};
