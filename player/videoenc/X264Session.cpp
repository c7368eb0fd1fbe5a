/*
 * Turns pictures into H.264 packets through libavcodec's libx264 encoder. Open builds the codec
 * context, one reused frame, one reused packet and, for packed input, a scaler. Encode fills the
 * frame, by conversion or by lending it the caller's planes, then Send gives it to the encoder and
 * Receive appends the ready packets to the caller's vector. Drain sends a null frame instead,
 * after which Encode refuses pictures until the next Open. For lent planes, m_lent is set when the
 * frame takes them and cleared by the buffer's free callback, which is how Encode knows that the
 * encoder has let go.
 */
#include "X264Session.h"

#include "AvResult.h"
#include "ErrDescr.h"

#include <atomic>
#include <climits>
#include <cmath>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace {

// Initialised for the call's side effect at program start; nothing reads the value.
[[maybe_unused]] const bool g_quiet = AvQuietLog();

AVPixelFormat SourceFormat(X264Session::Input input)
{
    switch (input) {
    case X264Session::Input::Yuy2: return AV_PIX_FMT_YUYV422;
    // Bitmap rows store blue first, hence BGR24. The format says nothing of the row order, so Fill
    // passes that separately.
    case X264Session::Input::Rgb24BottomUp: return AV_PIX_FMT_BGR24;
    case X264Session::Input::Yuv420p: break;
    }
    return AV_PIX_FMT_YUV420P;
}

size_t RowBytes(X264Session::Input input, int width)
{
    // Rounds up to a multiple of four: width 322 gives 966 bytes, padded to 968. Planar input must
    // not come here; PictureSize and Fill handle it before calling.
    if (input == X264Session::Input::Rgb24BottomUp)
        return (size_t(width) * 3 + 3) & ~size_t(3);
    return size_t(width) * 2; // YUY2; even widths keep it a multiple of four
}

bool ParamsValid(const X264Session::Params& p)
{
    // Sizes must be even because 4:2:0 chroma has half the width and height. The time scale is
    // bounded by INT_MAX because it becomes an int denominator in Open, and isfinite keeps out NaN
    // and infinity.
    return p.width > 0 && p.height > 0 && p.width % 2 == 0 && p.height % 2 == 0 && p.width <= 8192 && p.height <= 8192
        && std::isfinite(p.fps) && p.fps > 0 && p.fps <= 1000 && p.bitRate > 0 && p.keyInterval >= 0 && p.timeScale > 0
        && p.timeScale <= INT_MAX;
}

bool SetOption(AVCodecContext* ctx, const char* name, const char* value, ErPr_ERR_DESCR* d)
{
    // The options belong to the encoder's private data, not to the generic context.
    if (const int r = av_opt_set(ctx->priv_data, name, value, 0); r < 0)
        return AvFail(d, r, "av_opt_set", std::string(name) + "=" + value);
    return true;
}

// The free step of a picture lent to the encoder: the caller keeps its memory.
void Returned(void* lent, uint8_t*)
{
    // Runs when the last reference to the buffer goes, on whichever thread drops it, so the flag
    // is atomic.
    static_cast<std::atomic<bool>*>(lent)->store(false);
}

} // namespace

X264Session::~X264Session()
{
    Close();
}

bool X264Session::Available()
{
    return avcodec_find_encoder_by_name("libx264") != nullptr;
}

size_t X264Session::PictureSize(Input input, int width, int height)
{
    if (width <= 0 || height <= 0)
        return 0;
    // One full plane and two quarter planes: 320x240 takes 76800 + 2 * 19200 = 115200 bytes.
    if (input == Input::Yuv420p)
        return size_t(width) * size_t(height) + 2 * (size_t(width / 2) * size_t(height / 2));
    return RowBytes(input, width) * size_t(height);
}

bool X264Session::Open(const Params& params, ErPr_ERR_DESCR* d)
{
    // Closing comes before the check, so rejected parameters also end a session that was open.
    Close();
    if (!ParamsValid(params))
        return AvFail(d, AVERROR(EINVAL), "X264Session::Open",
            std::to_string(params.width) + "x" + std::to_string(params.height));
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec)
        return AvFail(d, AVERROR_ENCODER_NOT_FOUND, "avcodec_find_encoder_by_name", "libx264");
    m_ctx = avcodec_alloc_context3(codec);
    m_frame = av_frame_alloc();
    m_pkt = av_packet_alloc();
    if (!m_ctx || !m_frame || !m_pkt) {
        Close();
        return AvFail(d, AVERROR(ENOMEM), "avcodec_alloc_context3");
    }
    m_ctx->width = params.width;
    m_ctx->height = params.height;
    m_ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick is one caller's unit, so stamps serve as pts without conversion.
    m_ctx->time_base = AVRational {1, int(params.timeScale)};
    // The nearest fraction with terms up to 100000: 29.97 becomes 2997/100.
    m_ctx->framerate = av_d2q(params.fps, 100000);
    m_ctx->bit_rate = params.bitRate;
    m_ctx->max_b_frames = 0;
    if (params.keyInterval > 0)
        m_ctx->gop_size = params.keyInterval;
    // Zero lets the library choose the number of threads.
    m_ctx->thread_count = params.lowLatency ? 1 : 0;
    const bool optionsSet = SetOption(m_ctx, "preset", "veryfast", d) && SetOption(m_ctx, "profile", "baseline", d)
        && (!params.lowLatency || SetOption(m_ctx, "tune", "zerolatency", d)) && SetOption(m_ctx, "forced-idr", "1", d)
        && SetOption(m_ctx, "x264-params", "repeat-headers=1:scenecut=0", d);
    if (!optionsSet) {
        Close();
        return false;
    }
    if (const int r = avcodec_open2(m_ctx, codec, nullptr); r < 0) {
        Close();
        return AvFail(d, r, "avcodec_open2", codec->name);
    }
    // Only converted input needs a frame buffer of its own and a scaler; planar input gets its
    // buffer picture by picture in Lend.
    if (params.input != Input::Yuv420p) {
        m_frame->format = AV_PIX_FMT_YUV420P;
        m_frame->width = params.width;
        m_frame->height = params.height;
        if (const int r = av_frame_get_buffer(m_frame, 0); r < 0) {
            Close();
            return AvFail(d, r, "av_frame_get_buffer");
        }
        m_sws = sws_getContext(params.width, params.height, SourceFormat(params.input), params.width, params.height,
            AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!m_sws) {
            Close();
            return AvFail(d, AVERROR(EINVAL), "sws_getContext");
        }
    }
    // Stored only on success, so after a failed Open GetParams still returns the earlier set.
    m_params = params;
    m_drained = false;
    return true;
}

void X264Session::Close()
{
    // The libav free functions accept null and reset the pointer, so Close can run on a half-built
    // or closed session; sws_freeContext does not reset it, hence the assignment below.
    avcodec_free_context(&m_ctx);
    av_frame_free(&m_frame);
    av_packet_free(&m_pkt);
    sws_freeContext(m_sws);
    m_sws = nullptr;
    m_drained = false;
}

bool X264Session::Lend(const uint8_t* picture, ErPr_ERR_DESCR* d)
{
    const int w = m_params.width, h = m_params.height;
    // Drops any earlier loan first, so that its callback cannot clear the flag set for the new
    // one.
    av_frame_unref(m_frame);
    // Wraps the caller's memory without copying. The read-only flag makes libav copy the data
    // before any write to it.
    m_frame->buf[0] = av_buffer_create(
        const_cast<uint8_t*>(picture), PictureSize(Input::Yuv420p, w, h), &Returned, &m_lent, AV_BUFFER_FLAG_READONLY);
    if (!m_frame->buf[0])
        return AvFail(d, AVERROR(ENOMEM), "av_buffer_create");
    m_lent = true;
    m_frame->format = AV_PIX_FMT_YUV420P;
    m_frame->width = w;
    m_frame->height = h;
    // Alignment 1 means planes without row padding, matching PictureSize: at 320x240 U starts at
    // byte 76800 and V at 96000.
    if (const int r = av_image_fill_arrays(m_frame->data, m_frame->linesize, picture, AV_PIX_FMT_YUV420P, w, h, 1);
        r < 0)
        return AvFail(d, r, "av_image_fill_arrays");
    return true;
}

bool X264Session::Fill(const uint8_t* picture, ErPr_ERR_DESCR* d)
{
    if (m_params.input == Input::Yuv420p)
        return Lend(picture, d);
    // The encoder may still hold the previous picture's buffer.
    if (const int r = av_frame_make_writable(m_frame); r < 0)
        return AvFail(d, r, "av_frame_make_writable");
    const int w = m_params.width, h = m_params.height;
    const int row = int(RowBytes(m_params.input, w));
    const bool bottomUp = m_params.input == Input::Rgb24BottomUp;
    // All h rows must come out; a short count is no libav error code, so it is reported as
    // AVERROR_EXTERNAL.
    if (const int r = m_source.Scale(m_sws, picture, row, h, bottomUp, m_frame); r != h)
        return AvFail(d, r < 0 ? r : AVERROR_EXTERNAL, "sws_scale");
    return true;
}

bool X264Session::Encode(
    const uint8_t* picture, size_t size, int64_t stamp, bool forceKey, std::vector<Packet>& out, ErPr_ERR_DESCR* d)
{
    if (!m_ctx)
        return AvFail(d, AVERROR(EINVAL), "X264Session::Encode", "not open");
    if (m_drained)
        return AvFail(d, AVERROR_EOF, "X264Session::Encode", "drained");
    if (!picture || size < PictureSize(m_params.input, m_params.width, m_params.height))
        return AvFail(d, AVERROR(EINVAL), "X264Session::Encode", "picture too small: " + std::to_string(size));
    if (!Fill(picture, d))
        return false;
    m_frame->pts = stamp;
    // The frame is reused, so the type is set each time; otherwise one forced key frame would
    // force all later ones.
    m_frame->pict_type = forceKey ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    const bool sent = Send(m_frame, out, d);
    if (m_params.input != Input::Yuv420p)
        return sent;
    // A lent picture must be back once its packets are out: the caller reuses its memory. A
    // session that still holds it closes, so that it never reads it later.
    av_frame_unref(m_frame);
    // Still set after our own reference is gone: the encoder holds another one.
    if (!m_lent)
        return sent;
    Close();
    // If sending failed, Send has already described the error, so that description stands.
    return sent ? AvFail(d, AVERROR_BUG, "X264Session::Encode", "the encoder kept the picture") : false;
}

bool X264Session::Drain(std::vector<Packet>& out, ErPr_ERR_DESCR* d)
{
    if (!m_ctx)
        return AvFail(d, AVERROR(EINVAL), "X264Session::Drain", "not open");
    if (m_drained)
        return true;
    // Set before sending, so even a failed drain ends the stream; a repeated call returns true
    // without adding packets.
    m_drained = true;
    return Send(nullptr, out, d);
}

bool X264Session::Send(AVFrame* frame, std::vector<Packet>& out, ErPr_ERR_DESCR* d)
{
    for (;;) {
        const int r = avcodec_send_frame(m_ctx, frame);
        if (r >= 0)
            return Receive(out, d);
        if (r != AVERROR(EAGAIN))
            return AvFail(d, r, "avcodec_send_frame", "libx264");
        // Full: take out what is ready, then give the picture again.
        const size_t before = out.size();
        if (!Receive(out, d))
            return false;
        // No packet came out, so a retry would meet the same full encoder and loop for ever.
        if (out.size() == before)
            return AvFail(d, r, "avcodec_send_frame", "libx264 neither takes nor gives");
    }
}

bool X264Session::Receive(std::vector<Packet>& out, ErPr_ERR_DESCR* d)
{
    for (;;) {
        const int r = avcodec_receive_packet(m_ctx, m_pkt);
        // Both are normal ends: the encoder wants more input, or it is drained after the null
        // frame.
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return true;
        if (r < 0)
            return AvFail(d, r, "avcodec_receive_packet", "libx264");
        Packet p;
        // Copied, because the unref below releases the packet's data.
        p.data.assign(m_pkt->data, m_pkt->data + m_pkt->size);
        p.stamp = m_pkt->pts;
        p.key = (m_pkt->flags & AV_PKT_FLAG_KEY) != 0;
        av_packet_unref(m_pkt);
        out.push_back(std::move(p));
    }
}
