/*
 * Makes a short H.264 stream in memory, one picture per frame number. A single frame buffer is
 * repainted for each number, sent to the encoder and followed by a drain of its finished packets;
 * a last drain after the loop fetches what the encoder still holds.
 */
#include "SampleVideo.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Segments of a seven-segment digit: a b c d e f g.
constexpr uint8_t kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

void FillRect(AVFrame* f, int x, int y, int w, int h, uint8_t luma)
{
    for (int r = std::max(y, 0); r < std::min(y + h, f->height); ++r)
        std::memset(
            f->data[0] + r * f->linesize[0] + std::max(x, 0), luma, size_t(std::max(0, std::min(w, f->width - x))));
}

void DrawDigit(AVFrame* f, int x, int y, int s, int digit)
{
    // The digit indexes the table, so it must be 0 to 9. It fills a box s wide and 2 * s high.
    const uint8_t m = kSegments[digit];
    const int t = s / 5, w = s, h = s;
    const struct {
        int bit, x, y, w, h;
    } seg[] = {{0, t, 0, w - 2 * t, t}, {1, w - t, t, t, h - t}, {2, w - t, h, t, h - t},
        {3, t, 2 * h - t, w - 2 * t, t}, {4, 0, h, t, h - t}, {5, 0, t, t, h - t}, {6, t, h - t / 2, w - 2 * t, t}};
    for (const auto& g : seg)
        if (m >> g.bit & 1)
            FillRect(f, x + g.x, y + g.y, g.w, g.h, 235);
}

void DrawPicture(AVFrame* f, int number)
{
    // Rows are stepped by linesize, which may be larger than the width because of padding.
    for (int r = 0; r < f->height; ++r)
        std::memset(f->data[0] + r * f->linesize[0], 40, size_t(f->width));
    // The two chroma planes have half the width and height in 4:2:0.
    for (int p = 1; p < 3; ++p)
        for (int r = 0; r < f->height / 2; ++r)
            std::memset(f->data[p] + r * f->linesize[p], p == 1 ? 150 : 110, size_t(f->width / 2));
    // Four digits a digit and a half apart, as high as a quarter of the picture where they
    // fit across it, else narrower: never cut by its edges.
    const int digits = 4;
    // At 320x240 this is min(60, 45) = 45, so the span is 3 * 67 + 45 = 246 and the first digit
    // starts at x 37, y 75.
    const int s = std::min(f->height / 4, f->width * 2 / (3 * digits + 2));
    const int span = (digits - 1) * (s + s / 2) + s;
    const int x0 = (f->width - span) / 2, y0 = (f->height - 2 * s) / 2;
    // Filled from the right, lowest digit first: 37 shows as 0037, and above 9999 only the last
    // four digits remain.
    for (int i = digits - 1, n = number; i >= 0; --i, n /= 10)
        DrawDigit(f, x0 + i * (s + s / 2), y0, s, n % 10);
    // A bar that runs along the bottom once a second.
    FillRect(f, (number % 10) * f->width / 10, f->height - 12, f->width / 10, 8, 200);
}

const AVCodec* FindEncoder(std::string* name)
{
    const AVCodec* c = avcodec_find_encoder_by_name("libx264");
    if (!c)
        c = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (c && name)
        *name = c->name;
    return c;
}

// Stops when the encoder wants more input or is fully drained. The bytes are copied because the
// unref releases the packet's data.
void Collect(AVCodecContext* ctx, AVPacket* pkt, std::vector<SampleFrame>& out)
{
    while (avcodec_receive_packet(ctx, pkt) == 0) {
        out.push_back({std::vector<uint8_t>(pkt->data, pkt->data + pkt->size), (pkt->flags & AV_PKT_FLAG_KEY) != 0});
        av_packet_unref(pkt);
    }
}

} // namespace

std::vector<SampleFrame> EncodeNumberedFrames(int width, int height, int fps, int count, std::string* encoder)
{
    std::vector<SampleFrame> out;
    const AVCodec* codec = FindEncoder(encoder);
    if (!codec)
        return out;
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> ctx(
        avcodec_alloc_context3(codec), [](AVCodecContext* c) { avcodec_free_context(&c); });
    ctx->width = width, ctx->height = height;
    // One tick is one frame, so the frame number serves as pts.
    ctx->time_base = {1, fps};
    ctx->framerate = {fps, 1};
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx->gop_size = fps; // a key frame every second
    // Without B-frames packets come out in picture order, so the result's index follows the frame
    // number.
    ctx->max_b_frames = 0;
    ctx->bit_rate = 300000;
    av_opt_set(ctx->priv_data, "preset", "veryfast", 0);
    av_opt_set(ctx->priv_data, "tune", "zerolatency", 0);
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0)
        return out;
    AVFrame* frame = av_frame_alloc();
    AVPacket* pkt = av_packet_alloc();
    frame->format = AV_PIX_FMT_YUV420P, frame->width = width, frame->height = height;
    if (av_frame_get_buffer(frame, 0) == 0) {
        for (int i = 0; i < count; ++i) {
            // The encoder may still hold a reference to the last picture; this gives the frame its
            // own buffer before it is painted over.
            av_frame_make_writable(frame);
            DrawPicture(frame, i);
            frame->pts = i;
            if (avcodec_send_frame(ctx.get(), frame) == 0)
                Collect(ctx.get(), pkt, out);
        }
        // A null frame starts the flush, without which delayed packets would be lost.
        avcodec_send_frame(ctx.get(), nullptr);
        Collect(ctx.get(), pkt, out);
    }
    av_packet_free(&pkt);
    av_frame_free(&frame);
    return out;
}
