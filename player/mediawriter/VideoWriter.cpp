/*
 * Writes video and audio into a media file through FFmpeg, either storing the data as it comes or
 * encoding it first. The order is OpenMuxer, the Add methods and options, StartGraph for the
 * header, the Put methods, and StopGraph, which flushes the encoders and writes the trailer. Each
 * track has a Stream with its own time base, and its packets reach the muxer through WritePacket.
 * Failures are recorded in m_err. ReleaseFilters drops everything and removes a file whose header
 * was written but which StopGraph did not complete.
 */
#include "VideoWriter.h"

#include "AvResult.h"
#include "FileException.h"
#include "MessError.h"
#include "ReleaseModeDebug.h"
#include "STLHelper.h"
#include "ScalerSource.h"
#include "Win32Error.h"

#include <cerrno>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace {

constexpr uint32_t kErrPointer = 0x80004003;
constexpr uint32_t kErrInvalid = 13;
constexpr uint16_t kTagPcm = 1, kTagFloat = 3;

std::string AvText(int code)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return buf;
}

// Maps a wave format to the FFmpeg codec that stores it unchanged. 8-bit PCM is unsigned and the
// wider depths are signed; float is accepted at 32 bits only.
AVCodecID PcmCodec(const WAVEFORMATEX& w)
{
    if (w.wFormatTag == kTagFloat && w.wBitsPerSample == 32)
        return AV_CODEC_ID_PCM_F32LE;
    if (w.wFormatTag != kTagPcm)
        return AV_CODEC_ID_NONE;
    switch (w.wBitsPerSample) {
    case 8: return AV_CODEC_ID_PCM_U8;
    case 16: return AV_CODEC_ID_PCM_S16LE;
    case 24: return AV_CODEC_ID_PCM_S24LE;
    case 32: return AV_CODEC_ID_PCM_S32LE;
    default: return AV_CODEC_ID_NONE;
    }
}

AVPixelFormat RgbFormat(int bits)
{
    // Windows bitmaps store blue first, hence the BGR orders.
    return bits == 24 ? AV_PIX_FMT_BGR24 : bits == 32 ? AV_PIX_FMT_BGRA : AV_PIX_FMT_NONE;
}

} // namespace

// One track of the file. It owns the encoder, the frame and the scaler, while st belongs to the
// muxer context and is freed with it, so the destructor leaves it alone.
struct CVideoWriter::Stream {
    ~Stream()
    {
        // These calls accept null, so a stream given up half-way through its setup is released the
        // same way.
        avcodec_free_context(&enc);
        av_frame_free(&frame);
        sws_freeContext(sws);
    }
    AVStream* st = nullptr;
    AVCodecContext* enc = nullptr; // none: what comes is stored
    AVRational tb {1, 1};          // of the packets made here
    AVFrame* frame = nullptr;
    // Audio.
    WAVEFORMATEX wfx;
    std::vector<uint8_t> pending; // 16-bit samples not yet a whole encoder frame
    // Samples per channel handed on so far, which is also the time stamp of the next audio frame
    // or packet.
    int64_t samples = 0;
    // Video.
    SwsContext* sws = nullptr;
    CScalerSource source;
    int width = 0, height = 0;
    bool bottomUp = true;
    int srcBits = 24;
    // Taken from the unrounded source width, so it can be wider than the encoded picture.
    int srcStride = 0; // bytes of one source row
    uint32_t fps = 0;
};

CVideoWriter::CVideoWriter(CMessError* err, int graphId) : m_err(err), m_id(graphId) { }

CVideoWriter::~CVideoWriter()
{
    ReleaseFilters();
}

void CVideoWriter::Prot(const std::string& text) const
{
    if (m_log)
        m_log->Print(0, "GRAPH[%d]: %s\r\n", m_id, text.c_str());
}

// Records the error with FFmpeg's own text as detail and returns false, so that a caller can
// return the call itself.
bool CVideoWriter::Fail(const char* site, int avCode, const char* what)
{
    const std::string& name = m_shownName.empty() ? m_file : m_shownName;
    const std::string detail = FormatStr("%s: %s", what, AvText(avCode).c_str());
    // A full disk is told as every file export tells it.
    if (const int e = AVUNERROR(avCode); avCode < 0 && (e == ENOSPC || e == EDQUOT || e == EFBIG)) {
        // FFmpeg passes system errors on as negated errno values: on Linux a full disk is 28 and
        // arrives as -28.
        const uint32_t code = hvk::platform::Win32FromErrno(e);
        const CFileException fe(CFileException::OsErrorToCause(code), int32_t(code), name);
        m_err->SetFileError(site, &fe, {}, detail);
        return false;
    }
    m_err->SetError(site, kErrInvalid, FormatStr("The media file \"%s\" cannot be written.", name.c_str()), detail);
    return false;
}

// Ignores its arguments and sets up neither muxer nor streams.
bool CVideoWriter::BuildGraph(const std::string&, const WAVEFORMATEX*, const BmiBytes*, uint32_t)
{
    return true;
}

void CVideoWriter::ReleaseFilters()
{
    if (m_fmt) {
        // The output must be closed while the context that points to it still exists.
        if (m_fmt->pb)
            avio_closep(&m_fmt->pb);
        avformat_free_context(m_fmt);
        m_fmt = nullptr;
        // A file that was never completed is no export.
        if (m_headerWritten && !m_file.empty())
            std::remove(m_file.c_str());
    }
    // The streams' st pointers are already invalid here, which does no harm because their
    // destructor does not use them.
    m_audio.reset(), m_video.reset();
    m_muxOptions.clear();
    m_built = m_running = m_headerWritten = false;
    m_videoFrames = m_audioBlocks = 0;
    // With -1 as the last slot, the first frame may take slot 0.
    m_lastVideoPts = -1;
}

bool CVideoWriter::OpenMuxer(const char* format, const std::string& file, const char* site)
{
    // Set before the muxer is created, so that Fail can name the file.
    m_file = file;
    const int r = avformat_alloc_output_context2(&m_fmt, nullptr, format, file.c_str());
    return r >= 0 && m_fmt ? true : Fail(site, r, "avformat_alloc_output_context2");
}

bool CVideoWriter::AddPcmAudio(const WAVEFORMATEX& wfx, const char* site)
{
    const AVCodecID id = PcmCodec(wfx);
    // A block size of 0 is refused because PutAudioData divides by it.
    if (id == AV_CODEC_ID_NONE || !wfx.nBlockAlign) {
        m_err->SetError(site, kErrInvalid, "The audio format cannot be stored in the file.");
        return false;
    }
    auto s = std::make_unique<Stream>();
    s->st = avformat_new_stream(m_fmt, nullptr);
    if (!s->st)
        return Fail(site, AVERROR(ENOMEM), "avformat_new_stream");
    AVCodecParameters* p = s->st->codecpar;
    p->codec_type = AVMEDIA_TYPE_AUDIO;
    p->codec_id = id;
    p->sample_rate = int(wfx.nSamplesPerSec);
    av_channel_layout_default(&p->ch_layout, wfx.nChannels);
    p->block_align = wfx.nBlockAlign;
    p->bits_per_coded_sample = wfx.wBitsPerSample;
    // Bytes become bits: 176400 bytes per second give 1411200.
    p->bit_rate = int64_t(wfx.nAvgBytesPerSec) * 8;
    // One tick per sample, so time stamps are plain sample counts. The muxer may change the
    // stream's time base when it writes the header; tb keeps the unit the packets are made in.
    s->tb = {1, int(wfx.nSamplesPerSec)};
    s->st->time_base = s->tb;
    s->wfx = wfx;
    // Assigned last, so an earlier failure leaves m_audio as it was.
    m_audio = std::move(s);
    return true;
}

bool CVideoWriter::AddEncodedAudio(uint32_t waveTag, const WAVEFORMATEX& wfx, uint32_t bitRate, const char* site)
{
    const AVCodecTag* const tags[] = {avformat_get_riff_audio_tags(), nullptr};
    const AVCodec* codec = avcodec_find_encoder(av_codec_get_id(tags, waveTag));
    // EncodeAudio reads its input as 16-bit samples, so other input has to be turned away here.
    if (!codec || wfx.wFormatTag != kTagPcm || wfx.wBitsPerSample != 16) {
        m_err->SetError(site, kErrInvalid,
            FormatStr("The audio encoder 0x%04X cannot encode this audio.", unsigned(waveTag)),
            FormatStr("tag=%u, bits=%u", wfx.wFormatTag, wfx.wBitsPerSample));
        return false;
    }
    auto s = std::make_unique<Stream>();
    s->enc = avcodec_alloc_context3(codec);
    s->st = avformat_new_stream(m_fmt, nullptr);
    if (!s->enc || !s->st)
        return Fail(site, AVERROR(ENOMEM), "avcodec_alloc_context3");
    // EncodeAudio fills one float plane per channel to match this; an encoder that does not
    // support the layout is refused by avcodec_open2.
    s->enc->sample_fmt = AV_SAMPLE_FMT_FLTP;
    s->enc->sample_rate = int(wfx.nSamplesPerSec);
    av_channel_layout_default(&s->enc->ch_layout, wfx.nChannels);
    s->enc->bit_rate = bitRate;
    s->enc->time_base = {1, int(wfx.nSamplesPerSec)};
    // Such containers keep the codec's setup data in the file header instead of the packets. The
    // flag has to be set before the encoder is opened, when that data is made.
    if (m_fmt->oformat->flags & AVFMT_GLOBALHEADER)
        s->enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int r = avcodec_open2(s->enc, codec, nullptr);
    if (r < 0)
        return Fail(site, r, "avcodec_open2 (audio)");
    // Done after opening, since the setup data and the final parameters exist only then.
    if ((r = avcodec_parameters_from_context(s->st->codecpar, s->enc)) < 0)
        return Fail(site, r, "avcodec_parameters_from_context");
    s->frame = av_frame_alloc();
    if (!s->frame)
        return Fail(site, AVERROR(ENOMEM), "av_frame_alloc");
    s->tb = s->enc->time_base;
    s->st->time_base = s->tb;
    s->wfx = wfx;
    m_audio = std::move(s);
    return true;
}

bool CVideoWriter::AddStoredVideo(const BmiBytes& bmi, uint32_t fps, const char* site)
{
    const CBitmapInfo::Header h = CBitmapInfo::Read(bmi);
    // A negative height is accepted as a top-down picture. A rate of 0 would make the time base
    // below invalid.
    if (bmi.size() < 40 || h.biWidth <= 0 || h.biHeight == 0 || !fps) {
        m_err->SetError(site, kErrInvalid, "The video format cannot be stored in the file.",
            FormatStr("bmi=%zu, fps=%u", bmi.size(), fps));
        return false;
    }
    auto s = std::make_unique<Stream>();
    s->st = avformat_new_stream(m_fmt, nullptr);
    if (!s->st)
        return Fail(site, AVERROR(ENOMEM), "avformat_new_stream");
    AVCodecParameters* p = s->st->codecpar;
    p->codec_type = AVMEDIA_TYPE_VIDEO;
    if (h.biCompression == 0) {
        p->codec_id = AV_CODEC_ID_RAWVIDEO;
        p->bits_per_coded_sample = h.biBitCount;
        p->format = RgbFormat(h.biBitCount);
    } else {
        const AVCodecTag* const tags[] = {avformat_get_riff_video_tags(), nullptr};
        p->codec_id = av_codec_get_id(tags, h.biCompression);
        // Several codes can map to one codec id, so the source's own code is kept as the tag.
        p->codec_tag = h.biCompression;
    }
    p->width = h.biWidth;
    p->height = std::abs(h.biHeight);
    // One tick per frame, so a time stamp is the number of the frame's slot.
    s->tb = {1, int(fps)};
    s->st->time_base = s->tb;
    s->st->avg_frame_rate = {int(fps), 1};
    s->fps = fps;
    m_video = std::move(s);
    return true;
}

bool CVideoWriter::AddEncodedVideo(
    uint32_t fourcc, const BmiBytes& bmi, uint32_t fps, uint32_t bitRate, int gopFrames, const char* site)
{
    const CBitmapInfo::Header h = CBitmapInfo::Read(bmi);
    const AVCodecTag* const tags[] = {avformat_get_riff_video_tags(), nullptr};
    const AVCodec* codec = avcodec_find_encoder(av_codec_get_id(tags, fourcc));
    const AVPixelFormat src = RgbFormat(h.biBitCount);
    if (!codec || h.biCompression != 0 || src == AV_PIX_FMT_NONE || h.biWidth <= 0 || h.biHeight == 0 || !fps) {
        m_err->SetError(site, kErrInvalid, "The video encoder cannot encode this video.",
            FormatStr(
                "fourcc=0x%08X, compression=0x%08X, bits=%u, fps=%u", fourcc, h.biCompression, h.biBitCount, fps));
        return false;
    }
    auto s = std::make_unique<Stream>();
    s->enc = avcodec_alloc_context3(codec);
    s->st = avformat_new_stream(m_fmt, nullptr);
    s->frame = av_frame_alloc();
    if (!s->enc || !s->st || !s->frame)
        return Fail(site, AVERROR(ENOMEM), "avcodec_alloc_context3");
    // In 4:2:0 the chroma planes have half the width and height, so both sides are rounded down to
    // even: 641 x 481 is encoded as 640 x 480.
    s->width = h.biWidth & ~1, s->height = std::abs(h.biHeight) & ~1;
    s->bottomUp = h.biHeight > 0;
    s->srcBits = h.biBitCount;
    // Rows lie in memory at the full source width. At 24 bits, 641 pixels take 1923 bytes, which
    // bitmap padding to a multiple of four makes 1924.
    s->srcStride = int(CBitmapInfo::Stride(h.biWidth, h.biBitCount));
    s->enc->width = s->width, s->enc->height = s->height;
    s->enc->pix_fmt = AV_PIX_FMT_YUV420P;
    s->enc->time_base = {1, int(fps)};
    s->enc->framerate = {int(fps), 1};
    s->enc->bit_rate = bitRate ? bitRate : 500000;
    s->enc->gop_size = std::max(gopFrames, 1);
    if (m_fmt->oformat->flags & AVFMT_GLOBALHEADER)
        s->enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int r = avcodec_open2(s->enc, codec, nullptr);
    if (r < 0)
        return Fail(site, r, "avcodec_open2 (video)");
    if ((r = avcodec_parameters_from_context(s->st->codecpar, s->enc)) < 0)
        return Fail(site, r, "avcodec_parameters_from_context");
    // Format and size must be set before av_frame_get_buffer, which works out the planes from
    // them.
    s->frame->format = AV_PIX_FMT_YUV420P;
    s->frame->width = s->width, s->frame->height = s->height;
    if ((r = av_frame_get_buffer(s->frame, 0)) < 0)
        return Fail(site, r, "av_frame_get_buffer");
    // Both sides have the same size, so this converts the pixel format without resizing the
    // picture.
    s->sws = sws_getContext(
        s->width, s->height, src, s->width, s->height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!s->sws)
        return Fail(site, AVERROR(EINVAL), "sws_getContext");
    s->tb = s->enc->time_base;
    s->st->time_base = s->tb;
    s->st->avg_frame_rate = {int(fps), 1};
    s->fps = fps;
    m_video = std::move(s);
    return true;
}

void CVideoWriter::SetAudioLanguage(const std::string& iso639)
{
    // Has an effect only after the audio stream was added and before StartGraph, which writes the
    // metadata with the header.
    if (m_audio && !iso639.empty())
        av_dict_set(&m_audio->st->metadata, "language", iso639.c_str(), 0);
}

void CVideoWriter::SetMuxOption(const char* key, const std::string& value)
{
    // Collected only; the muxer sees the options in StartGraph, so later ones come too late.
    m_muxOptions.emplace_back(key, value);
}

bool CVideoWriter::StartGraph()
{
    if (!m_built || !m_fmt) {
        m_err->SetError("F5QK9XW2ZT1NB7D", kErrPointer, "The media writer is not built.");
        return false;
    }
    int r = avio_open(&m_fmt->pb, m_file.c_str(), AVIO_FLAG_WRITE);
    if (r < 0)
        return Fail("J0WB4NZ7QK3XT8M", r, "avio_open");
    AVDictionary* opts = nullptr;
    for (const auto& [k, v] : m_muxOptions)
        av_dict_set(&opts, k.c_str(), v.c_str(), 0);
    // The call takes the options it knows out of the dictionary and leaves the others, which the
    // loop below reports.
    r = avformat_write_header(m_fmt, &opts);
    // An option this muxer does not know is a warning, not a failure.
    for (const AVDictionaryEntry* e = nullptr; (e = av_dict_get(opts, "", e, AV_DICT_IGNORE_SUFFIX));)
        Prot(FormatStr("warning: the muxer ignores the option %s=%s", e->key, e->value));
    // Freed before r is tested, so that the failure path releases it as well.
    av_dict_free(&opts);
    if (r < 0)
        return Fail("M8TD1KQ5XW0ZB3N", r, "avformat_write_header");
    // From here on the file counts as incomplete until StopGraph clears m_headerWritten.
    m_headerWritten = m_running = true;
    return true;
}

bool CVideoWriter::WritePacket(Stream& s, AVPacket* pkt)
{
    pkt->stream_index = s.st->index;
    // Converts from the unit the packet was made in: with tb 1/25 and a stream base of 1/1000,
    // time stamp 3 becomes 120.
    av_packet_rescale_ts(pkt, s.tb, s.st->time_base);
    // The muxer takes over the packet's data whatever the result, so callers have only the emptied
    // packet to free.
    const int r = av_interleaved_write_frame(m_fmt, pkt);
    return r >= 0 ? true : Fail("X6NQ3ZB9KW1TD4M", r, "av_interleaved_write_frame");
}

bool CVideoWriter::Drain(Stream& s, bool flush)
{
    // A null frame tells the encoder that no more input follows. If it refuses, nothing is drained
    // and that still counts as success.
    if (flush && avcodec_send_frame(s.enc, nullptr) < 0)
        return true;
    AVPacket* pkt = av_packet_alloc();
    bool ok = pkt != nullptr;
    while (ok) {
        const int r = avcodec_receive_packet(s.enc, pkt);
        // Both are normal ends: the encoder wants more input, or it has given out its last packet.
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            break;
        ok = r >= 0 ? WritePacket(s, pkt) : Fail("P2KX7WD0QZ5NB9T", r, "avcodec_receive_packet");
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    return ok;
}

bool CVideoWriter::EncodeAudio(const uint8_t* data, uint32_t n)
{
    Stream& s = *m_audio;
    // Incoming blocks need not match the encoder's frame size, so the bytes are gathered here and
    // cut into whole frames.
    s.pending.insert(s.pending.end(), data, data + n);
    const int ch = s.wfx.nChannels;
    // Size of one encoder frame in input bytes: 1024 stereo samples take 1024 * 2 * 2 = 4096. An
    // encoder that reports no frame size is fed 1024 samples at a time.
    const size_t frameBytes = size_t(s.enc->frame_size ? s.enc->frame_size : 1024) * size_t(ch) * 2;
    size_t at = 0;
    bool ok = true;
    for (; ok && s.pending.size() - at >= frameBytes; at += frameBytes) {
        AVFrame* f = s.frame;
        // The encoder may still hold the last buffer, so each round gets a new one. Unreferencing
        // also resets the fields, which is why they are all set again.
        av_frame_unref(f);
        f->format = AV_SAMPLE_FMT_FLTP;
        f->nb_samples = int(frameBytes / (size_t(ch) * 2));
        f->sample_rate = s.enc->sample_rate;
        av_channel_layout_copy(&f->ch_layout, &s.enc->ch_layout);
        if (const int r = av_frame_get_buffer(f, 0); r < 0)
            return Fail("Y1QB8XK4ZN7WD2T", r, "av_frame_get_buffer");
        const uint8_t* src = s.pending.data() + at;
        for (int i = 0; i < f->nb_samples; ++i)
            for (int c = 0; c < ch; ++c) {
                int16_t v;
                // Interleaved input goes to one plane per channel: sample i of channel c is value
                // i * ch + c. Dividing by 32768 maps -32768 to -1.0 and 16384 to 0.5.
                std::memcpy(&v, src + (size_t(i) * size_t(ch) + size_t(c)) * 2, 2);
                reinterpret_cast<float*>(f->data[c])[i] = float(v) / 32768.0f;
            }
        f->pts = s.samples;
        s.samples += f->nb_samples;
        const int r = avcodec_send_frame(s.enc, f);
        ok = r >= 0 ? Drain(s, false) : Fail("T9ZW3KD6QX0NB5M", r, "avcodec_send_frame (audio)");
    }
    // The used bytes are removed in one step after the loop. When all went well, less than one
    // frame remains for the next call or for StopGraph.
    s.pending.erase(s.pending.begin(), s.pending.begin() + std::ptrdiff_t(at));
    return ok;
}

bool CVideoWriter::EncodeVideo(const uint8_t* data, uint32_t n, int64_t pts)
{
    Stream& s = *m_video;
    const int fullStride = s.srcStride;
    // Computed in 64 bits so the product cannot overflow, and with the rounded height: 641 x 481
    // at 24 bits needs 1924 * 480 = 923520 bytes.
    if (uint64_t(n) < uint64_t(fullStride) * uint64_t(s.height)) {
        m_err->SetError(
            "G4WN0QZ8KT2XB6D", kErrInvalid, "A video frame is shorter than its picture.", FormatStr("%u bytes", n));
        return false;
    }
    // The encoder may still refer to the previous picture; in that case the frame gets its own
    // copy and Scale does not overwrite what is queued.
    if (const int r = av_frame_make_writable(s.frame); r < 0)
        return Fail("L7XK2ZD5QN9WB0T", r, "av_frame_make_writable");
    s.source.Scale(s.sws, data, fullStride, s.height, s.bottomUp, s.frame);
    s.frame->pts = pts;
    const int r = avcodec_send_frame(s.enc, s.frame);
    return r >= 0 ? Drain(s, false) : Fail("S3QN8WK1ZX6TD4B", r, "avcodec_send_frame (video)");
}

// Returns 1 when the data was taken, 0 without an audio stream and -1 on failure. The times passed
// in are not used: time stamps come from the running sample count, so consecutive blocks follow
// one another without a gap.
int CVideoWriter::PutAudioData(const uint8_t* data, uint32_t n, double start, double)
{
    if (!m_audio)
        return 0;
    if (!m_running) {
        m_err->SetError("A2XW9KQ4ZN0TB7D", kErrPointer, "The media writer is not running.");
        return -1;
    }
    (void)start;
    ++m_audioBlocks;
    if (!n)
        return 1;
    if (m_audio->enc)
        return EncodeAudio(data, n) ? 1 : -1;
    AVPacket* pkt = av_packet_alloc();
    if (!pkt || av_new_packet(pkt, int(n)) < 0) {
        av_packet_free(&pkt);
        return Fail("W5ZK1QX8NB3TD6M", AVERROR(ENOMEM), "av_new_packet") ? 1 : -1;
    }
    std::memcpy(pkt->data, data, n);
    // Samples per channel: 17640 bytes with a block size of 4 are 4410, a tenth of a second at
    // 44100 Hz.
    const int64_t samples = n / m_audio->wfx.nBlockAlign;
    pkt->pts = pkt->dts = m_audio->samples;
    pkt->duration = samples;
    pkt->flags |= AV_PKT_FLAG_KEY;
    m_audio->samples += samples;
    const bool ok = WritePacket(*m_audio, pkt);
    av_packet_free(&pkt);
    return ok ? 1 : -1;
}

// Returns the same values as PutAudioData. The key flag matters only for stored video, as an
// encoder chooses its own key frames.
int CVideoWriter::PutVideoFrame(const uint8_t* data, uint32_t n, double start, double, bool key)
{
    if (!m_video)
        return 0;
    if (!m_running) {
        m_err->SetError("E8TQ2ZW5KX1NB9D", kErrPointer, "The media writer is not running.");
        return -1;
    }
    // A constant frame rate: the frame's slot by its start, after the slot of the last one.
    int64_t pts = std::llround(start * m_video->fps);
    // Slots must keep rising. At 25 fps, starts of 0.00, 0.01 and 0.08 s round to 0, 0 and 2 and
    // are written as 0, 1 and 2.
    if (pts <= m_lastVideoPts)
        pts = m_lastVideoPts + 1;
    m_lastVideoPts = pts;
    ++m_videoFrames;
    if (m_video->enc)
        return EncodeVideo(data, n, pts) ? 1 : -1;
    AVPacket* pkt = av_packet_alloc();
    if (!pkt || av_new_packet(pkt, int(n)) < 0) {
        av_packet_free(&pkt);
        return Fail("K0ZN6WQ3XT8DB1M", AVERROR(ENOMEM), "av_new_packet") ? 1 : -1;
    }
    // An empty frame still goes to the muxer as a packet without data for its slot.
    if (n)
        std::memcpy(pkt->data, data, n);
    pkt->pts = pkt->dts = pts;
    pkt->duration = 1;
    if (key)
        pkt->flags |= AV_PKT_FLAG_KEY;
    const bool ok = WritePacket(*m_video, pkt);
    av_packet_free(&pkt);
    return ok ? 1 : -1;
}

bool CVideoWriter::StopGraph()
{
    // Nothing is left to finish, so a repeated call just reports whether the writer is built.
    if (!m_running)
        return m_built;
    // Cleared before the work starts, so a stop that fails is not run a second time on a closed
    // file.
    m_running = false;
    bool ok = true;
    if (m_audio && m_audio->enc) {
        // The last partial frame of audio, padded with silence.
        const size_t frameBytes
            = size_t(m_audio->enc->frame_size ? m_audio->enc->frame_size : 1024) * m_audio->wfx.nChannels * 2;
        if (!m_audio->pending.empty()) {
            // Brings the pending bytes up to exactly one frame: with 4096-byte frames and 1000
            // bytes waiting, 3096 zero bytes are added.
            const std::vector<uint8_t> pad(frameBytes - m_audio->pending.size() % frameBytes, 0);
            ok = EncodeAudio(pad.data(), uint32_t(pad.size()));
        }
        // Encoders hold packets back, and these have to be written before the trailer.
        ok = ok && Drain(*m_audio, true);
    }
    if (ok && m_video && m_video->enc)
        ok = Drain(*m_video, true);
    if (ok) {
        const int r = av_write_trailer(m_fmt);
        ok = r >= 0 ? true : Fail("B9XQ4KZ7WN2TD5M", r, "av_write_trailer");
    }
    // The file is closed after a failure too, but a close error is reported only if nothing failed
    // before, so the first error stands.
    if (const int r = avio_closep(&m_fmt->pb); ok && r < 0)
        ok = Fail("H6WD1ZQ9KX4NB8T", r, "avio_closep");
    if (ok)
        m_headerWritten = false; // complete: the file stays
    Prot(FormatStr("stopped: %d video frames, %d audio blocks%s", m_videoFrames, m_audioBlocks, ok ? "" : ", FAILED"));
    return ok;
}
