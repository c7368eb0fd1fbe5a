/*
 * Encodes PCM to AAC with libavcodec and hands the result out as Media Foundation style samples.
 * EnumCodecs or InitAacEncoder chooses the codec, InitAudioEncoder opens it, SubmitToConversion
 * feeds it, Drain finishes the stream, and GetConvertedData fetches packets one by one. Input
 * passes through m_pcm if its format does not suit the encoder, becomes planar float, waits in
 * m_fifo until a full frame is there, and ends up as packets in m_ready. All sample counts are per
 * channel at the encoder's rate.
 */
#include "AudioConverterMF.h"

#include "AvFail.h"
#include "MFHelper.h"
#include "MuError.h"
#include "ReleaseModeDebug.h"
#include "RmdTexts.h"
#include "WfxFuncs.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
}

namespace {

// Samples per channel in one AAC frame. The encoder takes no larger frame in one call, which is
// why the input goes through a FIFO.
constexpr int kAacFrame = 1024;
constexpr int64_t kUnits = 10000000; // 100-ns units per second

std::string WaveText(const WAVEFORMATEX& f)
{
    const auto bytes = WFmtToBytes(f);
    return RmdWaveFmtText(bytes.data(), bytes.size());
}

} // namespace

AudioConverterMF::AudioConverterMF() : m_sink(&g_ReleaseModeDebProt) { }

AudioConverterMF::~AudioConverterMF()
{
    Close();
}

void AudioConverterMF::Close()
{
    ErPr_ERR_DESCR dropped;
    Free(&dropped);
}

// Keeps m_codec and m_mode, so InitAudioEncoder can open the same codec again. Packets not yet
// fetched from m_ready are lost. The fifo's free function takes its pointer by value, so m_fifo is
// cleared by hand, while the other three clear theirs.
void AudioConverterMF::ReleaseCodec()
{
    avcodec_free_context(&m_ctx);
    if (m_fifo)
        av_audio_fifo_free(m_fifo);
    m_fifo = nullptr;
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    m_ready.clear();
    m_pcm.reset();
    m_outType = CMFMediaType();
}

bool AudioConverterMF::Free(ErPr_ERR_DESCR*)
{
    ReleaseCodec();
    m_codec = nullptr;
    m_streaming = false;
    m_mode = 0;
    return true;
}

bool AudioConverterMF::EnumCodecs(CReleaseModeDebug* sink, bool encoder, uint16_t subtype, ErPr_ERR_DESCR* d)
{
    m_sink = sink ? sink : &g_ReleaseModeDebProt;
    // Free comes before the new choice, so a failed search leaves no codec from an earlier one.
    if (!MFHelperLoad(d, m_sink) || !Free(d))
        return false;
    m_subtype = subtype;
    // 1 encodes and 2 decodes; Free sets 0. InitAudioEncoder accepts only 1.
    m_mode = encoder ? 1 : 2;
    const AVCodec* codec = nullptr;
    if (subtype == kMFAudioFormat_AAC) // the native encoder is the one that ships everywhere
        codec = encoder ? avcodec_find_encoder_by_name("aac") : avcodec_find_decoder(AV_CODEC_ID_AAC);
    if (!codec)
        return MU_FAIL(d, kMF_E_TOPO_CODEC_NOT_FOUND, "MFTEnumEx", nullptr);
    m_codec = codec;
    m_sink->Print(0, "MFCodec %u: n=[%s]; g=[%s]; f=[%s]; fl=0x%x %s", 0u, codec->long_name ? codec->long_name : "",
        codec->name, ("libavcodec " + std::string(av_version_info())).c_str(), unsigned(codec->capabilities), "*");
    return true;
}

bool AudioConverterMF::InitAacEncoder(CReleaseModeDebug* sink, ErPr_ERR_DESCR* d)
{
    return EnumCodecs(sink, true, kMFAudioFormat_AAC, d);
}

bool AudioConverterMF::InitAudioEncoder(const WAVEFORMATEX* source, uint32_t bitRate, ErPr_ERR_DESCR* d)
{
    if (!m_codec || m_mode != 1)
        return MU_FAIL(d, kMF_E_TOPO_CODEC_NOT_FOUND, "InitAudioEncoder", nullptr);
    if (!WfxIsValidPcm(source))
        return MU_FAIL(d, 87, "InitAudioEncoder", nullptr);
    m_sink->Print(0, "InitAudioEncoder: [%s]->%u bit/s", WaveText(*source).c_str(), bitRate);
    ReleaseCodec();
    m_srcFmt = *source;
    m_encFmt = *source;
    m_encFmt.wBitsPerSample = 16;
    // The two-element plane arrays in SubmitToConversion and EncodeFifo rely on this limit.
    m_encFmt.nChannels = std::min<uint16_t>(m_encFmt.nChannels, 2);
    // A source rate that divides 44100 evenly, such as 11025, 22050 or 44100, is encoded at 44100.
    // Other rates go to 48000, among them 32000 and also 88200, since 44100 % 88200 is not 0.
    m_encFmt.nSamplesPerSec = 44100 % source->nSamplesPerSec == 0 ? 44100 : 48000;
    WfxUpdatePcm(&m_encFmt);
    if (!WFmtIsEqual(&m_encFmt, &m_srcFmt)) {
        m_pcm = std::make_unique<PCMConverter>();
        if (!m_pcm->Open(&m_srcFmt, &m_encFmt, nullptr, d))
            return false;
    }
    m_ctx = avcodec_alloc_context3(m_codec);
    m_frame = av_frame_alloc();
    m_packet = av_packet_alloc();
    if (!m_ctx || !m_frame || !m_packet)
        return MU_FAIL(d, MU_NO_MEMORY, "avcodec_alloc_context3", nullptr);
    m_ctx->sample_fmt = AV_SAMPLE_FMT_FLTP;
    m_ctx->sample_rate = int(m_encFmt.nSamplesPerSec);
    av_channel_layout_default(&m_ctx->ch_layout, m_encFmt.nChannels);
    m_ctx->bit_rate = bitRate;
    m_ctx->time_base = AVRational {1, m_ctx->sample_rate};
    m_ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER; // the set-up bytes go into the file's header
    if (const int r = avcodec_open2(m_ctx, m_codec, nullptr); r < 0)
        return AV_FAIL(d, r, "avcodec_open2", m_codec->name);
    // The size is only a start, as av_audio_fifo_write enlarges the FIFO when needed.
    m_fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, m_encFmt.nChannels, 4 * kAacFrame);
    if (!m_fifo)
        return MU_FAIL(d, MU_NO_MEMORY, "av_audio_fifo_alloc", nullptr);
    m_outType = CMFMediaType();
    m_outType.major = CMFMediaType::Major::Audio;
    m_outType.subtype = m_subtype;
    m_outType.bitsPerSample = 16;
    m_outType.samplesPerSec = m_encFmt.nSamplesPerSec;
    m_outType.channels = m_encFmt.nChannels;
    m_outType.avgBytesPerSec = bitRate / 8;
    // avcodec_open2 fills extradata, so this copy has to come after it.
    m_outType.blob.assign(m_ctx->extradata, m_ctx->extradata + m_ctx->extradata_size);
    m_streaming = true;
    m_submitted = m_encoded = 0;
    return true;
}

bool AudioConverterMF::SubmitToConversion(const uint8_t* data, uint32_t length, ErPr_ERR_DESCR* d)
{
    if (!m_ctx)
        return MU_FAIL(d, kMF_E_TOPO_CODEC_NOT_FOUND, "SubmitToConversion", nullptr);
    if (m_pcm) {
        m_convBuf.resize(m_pcm->GetDstSize(length, true, d));
        uint32_t out = 0;
        if (!m_pcm->ConvertAudio(data, length, m_convBuf.data(), uint32_t(m_convBuf.size()), out, d))
            return false;
        data = m_convBuf.data();
        length = out;
    }
    const uint32_t block = m_encFmt.nBlockAlign, rate = m_encFmt.nSamplesPerSec;
    // Without m_pcm the caller has to pass whole sample frames, since the division drops a
    // remainder.
    const int64_t frames = length / block;
    // The time comes from the running total, not from added durations, so rounding does not build
    // up. At 44100 Hz, 1024 samples last 232199 units; the third such block starts at 464399,
    // where two added durations would give 464398.
    m_lastTime = m_submitted * kUnits / rate;
    m_lastDuration = frames * kUnits / rate;
    m_submitted += frames;
    const int ch = m_encFmt.nChannels;
    m_planar.resize(size_t(frames) * ch);
    // Splits interleaved little-endian 16-bit samples into one run per channel: with 480 frames of
    // stereo the second channel starts at index 480. The cast to int16_t restores the sign, so
    // bytes 00 C0 become -16384 and then -0.5.
    for (int64_t i = 0; i < frames; ++i)
        for (int c = 0; c < ch; ++c) {
            const uint8_t* s = data + (i * ch + c) * 2;
            m_planar[size_t(c * frames + i)] = float(int16_t(s[0] | s[1] << 8)) / 32768.0f;
        }
    void* planes[2] = {m_planar.data(), m_planar.data() + (ch > 1 ? frames : 0)};
    if (frames && av_audio_fifo_write(m_fifo, planes, int(frames)) < frames)
        return MU_FAIL(d, MU_NO_MEMORY, "av_audio_fifo_write", nullptr);
    return EncodeFifo(false, d);
}

// Passes one frame from the FIFO to the encoder and collects every packet that is ready, which may
// be none. With frames 0 it sends a null frame, which tells the encoder that the stream ends; it
// accepts no input after that.
bool AudioConverterMF::SendFrame(int frames, ErPr_ERR_DESCR* d)
{
    if (frames > 0) {
        // Drops the buffer of the previous frame, which the encoder may still hold a reference to.
        // This also resets the fields, so format, rate and layout are set again each time.
        av_frame_unref(m_frame);
        m_frame->format = AV_SAMPLE_FMT_FLTP;
        m_frame->sample_rate = m_ctx->sample_rate;
        m_frame->nb_samples = frames;
        if (av_channel_layout_copy(&m_frame->ch_layout, &m_ctx->ch_layout) < 0 || av_frame_get_buffer(m_frame, 0) < 0)
            return MU_FAIL(d, MU_NO_MEMORY, "av_frame_get_buffer", nullptr);
        av_audio_fifo_read(m_fifo, reinterpret_cast<void**>(m_frame->data), frames);
        m_frame->pts = m_encoded;
        m_encoded += frames;
    }
    if (const int r = avcodec_send_frame(m_ctx, frames > 0 ? m_frame : nullptr); r < 0)
        return AV_FAIL(d, r, "avcodec_send_frame", m_codec->name);
    for (;;) {
        const int r = avcodec_receive_packet(m_ctx, m_packet);
        // Both are normal ends of the loop: EAGAIN means the encoder wants more input, EOF that it
        // is fully drained.
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return true;
        if (r < 0)
            return AV_FAIL(d, r, "avcodec_receive_packet", m_codec->name);
        auto sample = std::make_unique<CMFSample>();
        sample->buffer = std::make_unique<CMFBuffer>();
        sample->buffer->bytes.assign(m_packet->data, m_packet->data + m_packet->size);
        sample->buffer->currentLength = uint32_t(m_packet->size);
        // Packet times count samples, as time_base is one over the sample rate. At 48000 Hz a pts
        // of 1024 becomes 213333 units of 100 ns.
        sample->SetSampleTime(m_packet->pts * kUnits / m_ctx->sample_rate);
        sample->SetSampleDuration(m_packet->duration * kUnits / m_ctx->sample_rate);
        sample->cleanPoint = 1;
        m_ready.push_back(std::move(sample));
        av_packet_unref(m_packet);
    }
}

bool AudioConverterMF::EncodeFifo(bool all, ErPr_ERR_DESCR* d)
{
    // 2500 waiting samples give two frames and leave 452, which stay for the next call unless all
    // is set.
    while (av_audio_fifo_size(m_fifo) >= kAacFrame)
        if (!SendFrame(kAacFrame, d))
            return false;
    if (all && av_audio_fifo_size(m_fifo) > 0) {
        // A short last frame where the encoder takes one, else padded with silence.
        if (!(m_codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME)) {
            // 452 samples left over are filled up with 572 zeros. One zero buffer serves both
            // channels.
            const int pad = kAacFrame - av_audio_fifo_size(m_fifo);
            std::vector<float> zeros(size_t(pad), 0.0f);
            void* planes[2] = {zeros.data(), zeros.data()};
            av_audio_fifo_write(m_fifo, planes, pad);
        }
        if (!SendFrame(av_audio_fifo_size(m_fifo), d))
            return false;
    }
    return true;
}

bool AudioConverterMF::GetConvertedData(MFSamplePtr& out, ErPr_ERR_DESCR* d)
{
    out.reset();
    if (!m_ctx)
        return MU_FAIL(d, kMF_E_TOPO_CODEC_NOT_FOUND, "GetConvertedData", nullptr);
    // True with an empty out means that nothing is ready, so callers can fetch until they get a
    // null sample.
    if (m_ready.empty())
        return true;
    out = std::move(m_ready.front());
    m_ready.pop_front();
    return true;
}

bool AudioConverterMF::Drain(ErPr_ERR_DESCR* d)
{
    if (!m_ctx || !m_streaming)
        return true;
    // Cleared before the work, so that a second Drain does nothing instead of sending another end
    // to the encoder.
    m_streaming = false;
    if (m_pcm) { // the converter's look-ahead
        m_convBuf.resize(m_pcm->GetDstSize(0, true, d));
        uint32_t out = 0;
        if (!m_pcm->ConvertAudio(nullptr, 0, m_convBuf.data(), uint32_t(m_convBuf.size()), out, d))
            return false;
        // The flushed data is already in the encoder's format. With m_pcm set aside,
        // SubmitToConversion takes it as it is instead of converting it again; the converter is
        // put back even if that fails.
        auto pcm = std::move(m_pcm);
        const bool ok = SubmitToConversion(m_convBuf.data(), out, d);
        m_pcm = std::move(pcm);
        if (!ok)
            return false;
    }
    // The FIFO's rest has to go in before the null frame. The last packets then wait in m_ready
    // and still have to be fetched.
    return EncodeFifo(true, d) && SendFrame(0, d);
}
