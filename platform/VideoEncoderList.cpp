/*
 * Walks libavcodec's codec registry and numbers the video encoders in it from 0, so that a caller
 * can step an index up until VideoEncoderAt answers false. Both public functions look the index up
 * through EncoderAt, which starts the walk afresh on each call. Capability bits and pixel formats
 * become blank-separated words.
 */
#include "VideoEncoderList.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

namespace hvk::platform {

namespace {

const AVCodec* EncoderAt(int index)
{
    if (index < 0)
        return nullptr;
    void* it = nullptr;
    int n = 0;
    while (const AVCodec* c = av_codec_iterate(&it)) {
        if (c->type != AVMEDIA_TYPE_VIDEO || !av_codec_is_encoder(c))
            continue;
        // Counts only codecs that passed the filter: with a decoder followed by two video
        // encoders, index 1 gives the second encoder.
        if (n++ == index)
            return c;
    }
    return nullptr;
}

std::string CapsText(int caps)
{
    static const struct {
        int bit;
        const char* name;
    } kCaps[] = {
        {AV_CODEC_CAP_DELAY, "delay"},
        {AV_CODEC_CAP_DR1, "dr1"},
        {AV_CODEC_CAP_FRAME_THREADS, "frame-threads"},
        {AV_CODEC_CAP_SLICE_THREADS, "slice-threads"},
        {AV_CODEC_CAP_OTHER_THREADS, "other-threads"},
        {AV_CODEC_CAP_EXPERIMENTAL, "experimental"},
        {AV_CODEC_CAP_HARDWARE, "hardware"},
        {AV_CODEC_CAP_HYBRID, "hybrid"},
        {AV_CODEC_CAP_ENCODER_REORDERED_OPAQUE, "reordered-opaque"},
        {AV_CODEC_CAP_ENCODER_FLUSH, "flush"},
    };
    std::string text;
    // A capability bit without a row in the table is left out of the text.
    for (const auto& c : kCaps)
        if (caps & c.bit)
            text += (text.empty() ? "" : " ") + std::string(c.name);
    return text;
}

std::string PixFmtsText(const AVCodec* c)
{
    std::string text;
    // The list ends at AV_PIX_FMT_NONE; a null list gives an empty text.
    for (const AVPixelFormat* p = c->pix_fmts; p && *p != AV_PIX_FMT_NONE; ++p)
        if (const char* n = av_get_pix_fmt_name(*p))
            text += (text.empty() ? "" : " ") + std::string(n);
    return text;
}

} // namespace

bool VideoEncoderAt(int index, VideoEncoderInfo* info)
{
    const AVCodec* c = EncoderAt(index);
    if (!c)
        return false;
    *info = VideoEncoderInfo();
    info->name = c->name ? c->name : "";
    info->longName = c->long_name ? c->long_name : "";
    // The array of tag tables must itself end in a null pointer. A codec id without a RIFF tag
    // gives 0.
    const AVCodecTag* const tags[] = {avformat_get_riff_video_tags(), nullptr};
    info->handler = av_codec_get_tag(tags, c->id);
    info->caps = CapsText(c->capabilities);
    info->pixFmts = PixFmtsText(c);
    return true;
}

bool VideoEncoderCanQuery(int index)
{
    const AVCodec* c = EncoderAt(index);
    // The context is only allocated, not opened.
    AVCodecContext* ctx = c ? avcodec_alloc_context3(c) : nullptr;
    if (!ctx)
        return false;
    avcodec_free_context(&ctx);
    return true;
}

} // namespace hvk::platform
