/*
 * Decodes video frames with FFmpeg into pictures of one fixed size and layout. Open sets up the
 * codec; after that each Send gives it a frame and Receive takes out finished pictures until it
 * answers None, as one frame need not yield one picture. An empty Send starts draining the
 * pictures still inside, and from then on further frames are ignored until Flush. Pictures that
 * had to leave the codec early wait in m_held, which Send fills and Receive empties first, so
 * their order is kept. Convert and Scale turn each picture into the layout chosen in Open.
 */
#include "AvVideoDecoder.h"

#include "AvResult.h"
#include "ErrDescr.h"
#include "STLHelper.h"
#include "StdClasses2.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/hwcontext.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace {

std::atomic<int> g_threadCount {0};

// Each frame thread holds one picture back, and a decoder's worker runs only as far ahead of the
// audio as the consumer's buffer of pictures covers: with one thread a processor (libavcodec's
// own choice) a machine with a dozen processors gets its pictures after their time, or none in
// backward play's short runs. A few threads keep up with any recorded stream.
constexpr unsigned kMostAutoThreads = 4;

int DecoderThreads()
{
    // A count set through SetThreadCount wins over the automatic choice.
    if (const int chosen = g_threadCount; chosen > 0)
        return chosen;
    // hardware_concurrency may return 0 when it does not know; the clamp makes that 1, while 12
    // processors give 4.
    return int(std::clamp(std::thread::hardware_concurrency(), 1u, kMostAutoThreads));
}

[[maybe_unused]] const bool g_quiet = AvQuietLog();

// FFmpeg calls this with the formats it can deliver, ended by AV_PIX_FMT_NONE. VAAPI is taken only
// when Open attached a device; if it is not offered for this stream, decoding goes on in software.
AVPixelFormat PickFormat(AVCodecContext* ctx, const AVPixelFormat* offered)
{
    const bool hw = ctx->hw_device_ctx != nullptr;
    for (const AVPixelFormat* p = offered; *p != AV_PIX_FMT_NONE; ++p)
        if (hw && *p == AV_PIX_FMT_VAAPI)
            return *p;
    // Software: the first format that is not a hardware surface.
    for (const AVPixelFormat* p = offered; *p != AV_PIX_FMT_NONE; ++p) {
        const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(*p);
        if (desc && !(desc->flags & AV_PIX_FMT_FLAG_HWACCEL))
            return *p;
    }
    return offered[0];
}

bool StartsWithStartCode(const uint8_t* p, size_t n)
{
    return (n >= 3 && p[0] == 0 && p[1] == 0 && p[2] == 1)
        || (n >= 4 && p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 1);
}

} // namespace

CAvVideoDecoder::~CAvVideoDecoder()
{
    Close();
}

int CAvVideoDecoder::CodecIdForFourCC(uint32_t fourcc)
{
    uint32_t upper = 0;
    // Upper-cases the code byte by byte, the first character being the lowest byte: 0x34363268
    // (h264) becomes 0x34363248 (H264).
    for (int i = 0; i < 4; ++i)
        upper |= uint32_t(std::toupper(int((fourcc >> (8 * i)) & 0xFF))) << (8 * i);
    if (upper == MakeFourCC('H', '2', '6', '4') || upper == MakeFourCC('A', 'V', 'C', '1'))
        return AV_CODEC_ID_H264;
    const AVCodecTag* const tags[] = {avformat_get_riff_video_tags(), nullptr};
    // Codes the RIFF table does not know give AV_CODEC_ID_NONE.
    return int(av_codec_get_id(tags, fourcc));
}

bool CAvVideoDecoder::IsDamagedData(const ErPr_ERR_DESCR& d)
{
    return d.kind == ERPR_KIND_FFMPEG && int32_t(d.code) == AVERROR_INVALIDDATA;
}

void CAvVideoDecoder::SetThreadCount(int count)
{
    // Zero or a negative count brings back the automatic choice. Decoders already open keep their
    // threads, as the count is read in Open.
    g_threadCount = std::max(0, count);
}

bool CAvVideoDecoder::Open(
    int codecId, const CVidFormat& in, VidPicture out, bool hardware, bool lowDelay, ErPr_ERR_DESCR* d)
{
    // Lets an open decoder be opened again; the failures below leave it closed.
    Close();
    // I420 halves the colour planes in both directions, so an odd size such as 321x240 is refused.
    if (out == VidPicture::I420 && (in.hdr.biWidth % 2 || in.hdr.biHeight % 2))
        return AvFail(
            d, AVERROR(EINVAL), "CAvVideoDecoder::Open", FormatStr("I420 of %dx%d", in.hdr.biWidth, in.hdr.biHeight));
    const AVCodec* codec = avcodec_find_decoder(AVCodecID(codecId));
    if (!codec)
        return AvFail(d, AVERROR_DECODER_NOT_FOUND, "avcodec_find_decoder", FourCCToText(in.hdr.biCompression));
    m_ctx = avcodec_alloc_context3(codec);
    m_frame = av_frame_alloc();
    m_swFrame = av_frame_alloc();
    m_pkt = av_packet_alloc();
    if (!m_ctx || !m_frame || !m_swFrame || !m_pkt) {
        Close();
        return AvFail(d, AVERROR(ENOMEM), "avcodec_alloc_context3");
    }
    const int32_t width = in.hdr.biWidth, height = std::abs(in.hdr.biHeight);
    m_ctx->width = width;
    m_ctx->height = height;
    m_ctx->codec_tag = in.hdr.biCompression;
    m_ctx->bits_per_coded_sample = in.hdr.biBitCount;
    // Decoders allocate pictures with padded edges, so the limit leaves room around the
    // declared size, but not much more: that bounds what a damaged or hostile stream can
    // make us allocate.
    m_ctx->max_pixels = 4 * int64_t(width + 128) * int64_t(height + 128);
    // The decoder's own count goes first, then the process-wide one.
    m_ctx->thread_count = m_threads > 0 ? m_threads : DecoderThreads();
    if (lowDelay)
        m_ctx->thread_type = FF_THREAD_SLICE; // frame threads would hold pictures back
    m_h264 = codecId == AV_CODEC_ID_H264;
    // H.264 extradata whose first byte is 1 is an avcC record: its frames carry unit lengths.
    // Extradata with start codes begins with a zero.
    m_lengthPrefixed = m_h264 && !in.tail.empty() && in.tail[0] == 1;
    if (!in.tail.empty() && in.hdr.biCompression != 0) {
        // FFmpeg's bit readers may read past the end, so the copy needs zeroed padding behind it.
        // The context owns the buffer and frees it.
        m_ctx->extradata = static_cast<uint8_t*>(av_mallocz(in.tail.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!m_ctx->extradata) {
            Close();
            return AvFail(d, AVERROR(ENOMEM), "av_mallocz");
        }
        std::memcpy(m_ctx->extradata, in.tail.data(), in.tail.size());
        m_ctx->extradata_size = int(in.tail.size());
    }
    // A missing VAAPI device is no error: hw_device_ctx stays null and PickFormat takes a software
    // format. The context gets a reference of its own, apart from the one Close releases.
    if (hardware && av_hwdevice_ctx_create(&m_hwDevice, AV_HWDEVICE_TYPE_VAAPI, nullptr, nullptr, 0) >= 0)
        m_ctx->hw_device_ctx = av_buffer_ref(m_hwDevice);
    m_ctx->get_format = PickFormat;
    if (const int r = avcodec_open2(m_ctx, codec, nullptr); r < 0) {
        Close();
        return AvFail(d, r, "avcodec_open2", codec->name);
    }
    m_out = out;
    m_outFmt = CVidFormat::Picture(width, height, out);
    m_draining = false;
    return true;
}

void CAvVideoDecoder::Close()
{
    // Close also serves a half-finished Open: FFmpeg's free calls accept null pointers.
    for (AVFrame* f : m_held)
        av_frame_free(&f);
    m_held.clear();
    avcodec_free_context(&m_ctx);
    av_buffer_unref(&m_hwDevice);
    av_frame_free(&m_frame);
    av_frame_free(&m_swFrame);
    av_packet_free(&m_pkt);
    sws_freeContext(m_sws);
    // sws_freeContext takes the pointer by value and cannot clear it; a stale one would be reused
    // by the next sws_getCachedContext.
    m_sws = nullptr;
}

int CAvVideoDecoder::Threads() const
{
    return m_ctx ? m_ctx->thread_count : 0;
}

std::string CAvVideoDecoder::CodecName() const
{
    return m_ctx && m_ctx->codec ? m_ctx->codec->name : "";
}

bool CAvVideoDecoder::UnitsAddUp(const uint8_t* data, size_t size) const
{
    // A frame cut short (a damaged recording) is refused here at once: a decoder with frame
    // threads would report it only some frames later, against another frame.
    const size_t lengthSize = m_lengthPrefixed && m_ctx->extradata_size > 4 ? (m_ctx->extradata[4] & 3) + 1 : 4;
    // Walks from length to length and accepts the frame only if the last unit ends exactly at its
    // end. With four-byte lengths, 9 bytes that begin with 00 00 00 05 pass.
    size_t pos = 0;
    while (pos + lengthSize <= size) {
        size_t len = 0;
        for (size_t i = 0; i < lengthSize; ++i)
            len = len << 8 | data[pos + i];
        pos += lengthSize;
        // After the length, size - pos is what remains, and pos never exceeds size. In a frame of
        // 9 bytes a length of 6 fails, as only 5 are left.
        if (len == 0 || len > size - pos)
            return false;
        pos += len;
    }
    // One to three bytes left over, too few for another length, also make the frame fail.
    return pos == size;
}

void CAvVideoDecoder::ToAnnexB(const uint8_t* data, size_t size)
{
    // Four-byte lengths before each unit; anything that does not add up stays as it came, for
    // the decoder to refuse.
    m_annexB.clear();
    size_t pos = 0;
    while (pos + 4 <= size) {
        // Big-endian: 00 00 01 02 is a length of 258.
        const uint32_t len
            = uint32_t(data[pos]) << 24 | uint32_t(data[pos + 1]) << 16 | uint32_t(data[pos + 2]) << 8 | data[pos + 3];
        pos += 4;
        if (len == 0 || len > size - pos) {
            m_annexB.assign(data, data + size);
            return;
        }
        static const uint8_t kStart[] = {0, 0, 0, 1};
        m_annexB.insert(m_annexB.end(), kStart, kStart + 4);
        m_annexB.insert(m_annexB.end(), data + pos, data + pos + len);
        pos += len;
    }
    if (pos != size)
        m_annexB.assign(data, data + size);
}

bool CAvVideoDecoder::Send(const uint8_t* data, size_t size, int64_t stamp, bool key, ErPr_ERR_DESCR* d)
{
    if (!m_ctx)
        return AvFail(d, AVERROR(EINVAL), "avcodec_send_packet", "not open");
    if (!data || size == 0) {
        // FFmpeg answers a second empty packet with an error, so a repeated request to drain is
        // simply accepted.
        if (m_draining)
            return true;
        m_draining = true;
        return SendPacket(nullptr, d);
    }
    if (m_draining)
        return true; // nothing more until Flush
    // Packet sizes are ints, and the padding has to fit as well.
    if (size > uint32_t(INT32_MAX) - AV_INPUT_BUFFER_PADDING_SIZE)
        return AvFail(d, AVERROR_INVALIDDATA, "avcodec_send_packet", "frame too large");
    // Streams with an avcC record are checked whatever their first bytes are, because a four-byte
    // length of 1 looks just like a start code.
    if (m_h264 && (m_lengthPrefixed || !StartsWithStartCode(data, size)) && !UnitsAddUp(data, size))
        return AvFail(d, AVERROR_INVALIDDATA, "avcodec_send_packet", "unit lengths do not add up");
    // Without an avcC record the codec expects start codes, so the lengths are replaced. With one,
    // the codec reads the lengths itself.
    if (m_h264 && !m_lengthPrefixed && !StartsWithStartCode(data, size)) {
        ToAnnexB(data, size);
        data = m_annexB.data(), size = m_annexB.size();
    }
    // Allocates the padding FFmpeg requires behind the data, which the caller's buffer need not
    // have.
    if (av_new_packet(m_pkt, int(size)) < 0)
        return AvFail(d, AVERROR(ENOMEM), "av_new_packet");
    std::memcpy(m_pkt->data, data, size);
    // The stamp travels through the codec as pts, and Receive reads it back from the picture.
    m_pkt->pts = m_pkt->dts = stamp;
    if (key)
        m_pkt->flags |= AV_PKT_FLAG_KEY;
    const bool ok = SendPacket(m_pkt, d);
    av_packet_unref(m_pkt);
    return ok;
}

bool CAvVideoDecoder::SendPacket(AVPacket* pkt, ErPr_ERR_DESCR* d)
{
    // Repeats until the codec takes the packet. Each turn removes one picture, which makes room.
    for (;;) {
        const int r = avcodec_send_packet(m_ctx, pkt);
        if (r >= 0)
            return true;
        if (r != AVERROR(EAGAIN))
            return AvFail(d, r, "avcodec_send_packet", CodecName());
        // Full: take a picture out and keep it for Receive.
        AVFrame* f = av_frame_alloc();
        if (!f)
            return AvFail(d, AVERROR(ENOMEM), "av_frame_alloc");
        const int g = avcodec_receive_frame(m_ctx, f);
        // This includes EAGAIN: a codec that neither takes a packet nor gives a picture would keep
        // the loop going for ever.
        if (g < 0) {
            av_frame_free(&f);
            return AvFail(d, g, "avcodec_receive_frame", CodecName());
        }
        m_held.push_back(f);
    }
}

CAvVideoDecoder::Got CAvVideoDecoder::Receive(std::vector<uint8_t>& out, int64_t& stamp, ErPr_ERR_DESCR* d)
{
    if (!m_ctx)
        return AvFail(d, AVERROR(EINVAL), "avcodec_receive_frame", "not open"), Got::Failed;
    // Held pictures left the codec before those still in it, so they are handed out first.
    if (!m_held.empty()) {
        av_frame_unref(m_frame);
        av_frame_move_ref(m_frame, m_held.front());
        av_frame_free(&m_held.front());
        m_held.pop_front();
    } else {
        const int r = avcodec_receive_frame(m_ctx, m_frame);
        // EAGAIN means the codec needs more input, EOF that draining is finished; neither is a
        // failure.
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return Got::None;
        if (r < 0)
            return AvFail(d, r, "avcodec_receive_frame", CodecName()), Got::Failed;
    }
    // The stamp of the frame the picture came from (with B-frames pictures leave in another
    // order than their frames went in).
    stamp = m_frame->pts != AV_NOPTS_VALUE ? m_frame->pts : m_frame->best_effort_timestamp;
    const bool ok = Convert(m_frame, out, d);
    // Released even if the conversion failed, so that picture is dropped and the next call goes on
    // with the following one.
    av_frame_unref(m_frame);
    return ok ? Got::Picture : Got::Failed;
}

bool CAvVideoDecoder::Convert(AVFrame* frame, std::vector<uint8_t>& out, ErPr_ERR_DESCR* d)
{
    AVFrame* src = frame;
    if (frame->format == AV_PIX_FMT_VAAPI) {
        // The transfer allocates new buffers for the frame, so the last picture's must be released
        // first. The stamp need not be copied, as Receive has already read it.
        av_frame_unref(m_swFrame);
        if (const int r = av_hwframe_transfer_data(m_swFrame, frame, 0); r < 0)
            return AvFail(d, r, "av_hwframe_transfer_data");
        src = m_swFrame;
    }
    const int w = m_outFmt.hdr.biWidth, h = std::abs(m_outFmt.hdr.biHeight);
    out.resize(PictureSize());
    if (m_out == VidPicture::I420 && src->format == AV_PIX_FMT_YUV420P && src->width == w && src->height == h) {
        // The decoder's own planes are the encoder's input: copied out as they are.
        const int r = av_image_copy_to_buffer(
            out.data(), int(out.size()), src->data, src->linesize, AV_PIX_FMT_YUV420P, w, h, 1);
        return r >= 0 || AvFail(d, r, "av_image_copy_to_buffer");
    }
    return Scale(src, out, d);
}

bool CAvVideoDecoder::Scale(const AVFrame* src, std::vector<uint8_t>& out, ErPr_ERR_DESCR* d)
{
    const int w = m_outFmt.hdr.biWidth, h = std::abs(m_outFmt.hdr.biHeight);
    const AVPixelFormat dstFmt = m_out == VidPicture::Yuy2 ? AV_PIX_FMT_YUYV422
        : m_out == VidPicture::I420                        ? AV_PIX_FMT_YUV420P
                                                           : AV_PIX_FMT_BGR24;
    // The context is reused while size and format stay the same. If the stream changes its size
    // midway, a new one scales the pictures to the size given in Open.
    m_sws = sws_getCachedContext(m_sws, src->width, src->height, AVPixelFormat(src->format), w, h, dstFmt, SWS_BILINEAR,
        nullptr, nullptr, nullptr);
    if (!m_sws)
        return AvFail(d, AVERROR(EINVAL), "sws_getCachedContext",
            FormatStr("%dx%d fmt=%d", src->width, src->height, src->format));
    uint8_t* dst[4] = {out.data(), nullptr, nullptr, nullptr};
    // Bytes per row, including any padding the picture size contains: 230400 bytes at 240 rows
    // give 960.
    int lines[4] = {int(PictureSize() / uint32_t(h)), 0, 0, 0};
    if (m_out == VidPicture::I420) {
        av_image_fill_arrays(dst, lines, out.data(), AV_PIX_FMT_YUV420P, w, h, 1);
    } else if (m_out == VidPicture::Rgb24) {
        // Bitmap rows run from the bottom: write the picture upside down.
        dst[0] = out.data() + size_t(h - 1) * size_t(lines[0]);
        // A negative step walks upwards from the last row: with 240 rows of 960 bytes, writing
        // starts at byte 229440 and ends with the row at 0.
        lines[0] = -lines[0];
    }
    sws_scale(m_sws, src->data, src->linesize, 0, src->height, dst, lines);
    return true;
}

void CAvVideoDecoder::Flush()
{
    // Held pictures come from frames sent before the flush and must not appear among the later
    // ones.
    for (AVFrame* f : m_held)
        av_frame_free(&f);
    m_held.clear();
    if (m_ctx)
        avcodec_flush_buffers(m_ctx);
    // The codec stays open, and Send takes frames again.
    m_draining = false;
}
