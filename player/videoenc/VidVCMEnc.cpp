/*
 * Compresses frames one at a time with the codec a FOURCC names, through a libavcodec context
 * (m_ctx) or, for H.264, through the x264 session. OpenEncoder only selects the handler,
 * GetOutFormat derives the output header, and StartEncode opens the back end that EncodeFrame then
 * uses. KeyRequested decides from the frame times when a key frame is forced. Both back ends leave
 * their bytes in m_outBuf and the byte count in biSizeImage of m_outFmt, where EncodeFrame picks
 * it up.
 */
#include "VidVCMEnc.h"

#include "VidEncPrm.h"
#include "VideoEncLog.h"

#include "ErrDescr.h"
#include "ErrTexts.h"
#include "MessError.h"
#include "STLHelper.h"
#include "StdClasses2.h"
#include "StringTable.h"

#include <algorithm>
#include <cctype>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

using hvk::platform::BI_RGB;

namespace {

constexpr unsigned IDS_FRAME_COMPRESS_FAILED = 60230;
constexpr unsigned IDS_CODEC_NOT_INSTALLED = 60246;

const StrTableEntry kStrings[] = {
    {IDS_FRAME_COMPRESS_FAILED, "Compressing a data frame has failed.",
        "La compression d'une trame de données a échoué."},
    {IDS_CODEC_NOT_INSTALLED, "The \"%s\" video codec is not installed or it is disabled on your computer.",
        "Le codec vidéo \"%s\" n'est pas installé ou il est désactivé sur votre ordinateur."},
};
// The initialiser runs for its effect: it registers the texts that are later looked up by number.
const bool kRegistered = RegisterStringTable(kStrings, std::size(kStrings));

// Here the flag only goes into the hex details of a failed frame; the key request itself travels
// as a bool.
constexpr uint32_t kKeyFrameFlag = 0x10;
constexpr int64_t kTicksPerMs = 10'000;

// Folds each of the four bytes in place, so "xvid" and "XVID" compare equal. The mask keeps the
// argument of toupper within 0..255, the range it is defined for.
uint32_t Upper(uint32_t fourcc)
{
    uint32_t upper = 0;
    for (int i = 0; i < 4; ++i)
        upper |= uint32_t(std::toupper(int((fourcc >> (8 * i)) & 0xFF))) << (8 * i);
    return upper;
}

// The first character lands in the lowest byte. The casts to uint8_t keep a negative char from
// spreading into the higher bytes, and the array size admits four characters plus the terminator.
constexpr uint32_t Fcc(const char (&s)[5])
{
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16
        | uint32_t(uint8_t(s[3])) << 24;
}

// The FOURCCs that encode; the codec behind each comes from the RIFF tags.
constexpr uint32_t kEncodable[] = {Fcc("MJPG"), Fcc("XVID"), Fcc("DIVX"), Fcc("DX50"), Fcc("DIV3"), Fcc("MP43"),
    Fcc("WMV1"), Fcc("WMV2"), Fcc("H264")};

// The list is tested first, because the RIFF table knows many more tags than the ones meant to
// encode here. H264 is answered directly without the table.
AVCodecID CodecFor(uint32_t handler)
{
    const uint32_t upper = Upper(handler);
    if (std::find(std::begin(kEncodable), std::end(kEncodable), upper) == std::end(kEncodable))
        return AV_CODEC_ID_NONE;
    if (upper == Fcc("H264"))
        return AV_CODEC_ID_H264;
    // av_codec_get_id walks the tables until it meets the null entry.
    const AVCodecTag* const tags[] = {avformat_get_riff_video_tags(), nullptr};
    return av_codec_get_id(tags, upper);
}

std::string VcmBmiHex(const BmiBytes& b)
{
    return BinToHexText(b.data(), int64_t(b.size()));
}

template<typename T> std::string ValueHex(T v)
{
    return BinToHexText(&v, int64_t(sizeof v));
}

bool IsI420(const CBitmapInfo::Header& h)
{
    return CBitmapInfo::IsI420(&h);
}

// The IsNot... tests are true on a mismatch, so their negation means a match. A negative height
// passes, a height of 0 does not.
bool InputSupported(const CBitmapInfo::Header& h)
{
    return h.biWidth > 0 && h.biHeight != 0
        && (!CBitmapInfo::IsNotRgb24(&h) || !CBitmapInfo::IsNotYuy2(&h) || IsI420(h));
}

uint64_t InputBytes(const CBitmapInfo::Header& h)
{
    if (IsI420(h))
        return X264Session::PictureSize(X264Session::Input::Yuv420p, h.biWidth, std::abs(h.biHeight));
    return CBitmapInfo::GetImageSize(&h);
}

// The libavcodec encoder's own picture format (libx264's for H.264).
AVPixelFormat EncoderFormat(const AVCodec* codec)
{
    // The first listed format is taken; a codec without a list counts as YUV420P.
    return codec && codec->pix_fmts ? codec->pix_fmts[0] : AV_PIX_FMT_YUV420P;
}

} // namespace

CVidVCMEnc::CVidVCMEnc(CMessError* err, int instance)
    : m_ownErr(err ? nullptr : std::make_unique<CMessError>()), m_err(err ? err : m_ownErr.get()), m_instance(instance)
{
    (void)kRegistered;
}

CVidVCMEnc::~CVidVCMEnc()
{
    StopEncode();
    m_handler = 0;
}

bool CVidVCMEnc::IsSupported(uint32_t handler)
{
    const AVCodecID id = CodecFor(handler);
    if (id == AV_CODEC_ID_NONE)
        return false;
    // H.264 is encoded by the x264 session, so its availability counts and not that of
    // libavcodec's default encoder for the codec.
    return id == AV_CODEC_ID_H264 ? X264Session::Available() : avcodec_find_encoder(id) != nullptr;
}

bool CVidVCMEnc::TakesI420(uint32_t handler)
{
    const AVCodecID id = CodecFor(handler);
    if (id == AV_CODEC_ID_H264)
        return X264Session::Available();
    return id != AV_CODEC_ID_NONE && EncoderFormat(avcodec_find_encoder(id)) == AV_PIX_FMT_YUV420P;
}

void CVidVCMEnc::SetNotInstalledText(CMessError* err, uint32_t handler)
{
    if (err)
        err->SetText(LoadStr(IDS_CODEC_NOT_INSTALLED, FourCCToText(handler).c_str()));
}

void CVidVCMEnc::Prot(const std::string& text) const
{
    VideoEncProt("VENC", m_instance, text);
}

// Only selects the codec; its context is created in StartEncode. After an unsupported FOURCC
// m_handler stays 0, which makes GetOutFormat and StartEncode fail as well.
bool CVidVCMEnc::OpenEncoder(uint32_t handler)
{
    Prot(FormatStr("OpenEncoder VCM>> %s\r\n", FourCCToText(handler).c_str()));
    StopEncode();
    m_handler = 0;
    if (!IsSupported(handler)) {
        m_err->SetError("VENCOPENENCODE1", 15, {}, ValueHex(handler));
        return false;
    }
    m_handler = handler;
    const AVCodecID id = CodecFor(handler);
    // Stays null for H.264, which is why the log line below falls back to fixed names.
    const AVCodec* c = id == AV_CODEC_ID_H264 ? nullptr : avcodec_find_encoder(id);
    Prot(FormatStr("OpenEncoder VCM<< (name=[%s], hand=[%s], ver=0x%X, driver=[%s])\r\n",
        c ? c->long_name : "libx264 H.264", FourCCToText(handler).c_str(), unsigned(avcodec_version()),
        c ? c->name : "libx264"));
    return true;
}

bool CVidVCMEnc::GetOutFormat(const BmiBytes& in, BmiBytes& out)
{
    const CBitmapInfo::Header h = CBitmapInfo::Read(in);
    if (!m_handler || !InputSupported(h)) {
        m_err->SetError("VENCOUTFORMAT01", 13, {}, VcmBmiHex(in) + (out.empty() ? "" : " " + VcmBmiHex(out)));
        return false;
    }
    if (!out.empty())
        return true; // a held output format is only checked against the input
    // biSizeImage becomes an upper estimate that StartEncode uses to size its buffer: 640x480
    // gives 1920 x 480 + 65536 = 987,136 bytes. The height is stored positive whatever the input's
    // row order.
    hvk::platform::BITMAPINFOHEADER o {};
    o.biSize = 40;
    o.biWidth = h.biWidth;
    o.biHeight = std::abs(h.biHeight);
    o.biPlanes = 1;
    o.biBitCount = 24;
    o.biCompression = m_handler;
    // Generous for any of the codecs: a raw 24-bit image plus room for headers.
    o.biSizeImage = uint32_t(
        std::min<uint64_t>(CBitmapInfo::Stride(h.biWidth, 24) * uint64_t(o.biHeight) + 65536, uint64_t(INT32_MAX) / 2));
    out.assign(40, 0);
    hvk::platform::WriteBitmapInfoHeader(o, out.data());
    return true;
}

// The recorded file and line are those of this helper, so the site and function texts are what
// tell the failing calls apart. The false result lets callers return it directly.
bool CVidVCMEnc::FailAv(const char* site, int code, const char* function)
{
    ErPr_ERR_DESCR d;
    ErPr_SetErrDescr(&d, ERPR_KIND_FFMPEG, code, function, FourCCToText(m_handler).c_str(), __FILE__, __LINE__);
    m_err->SetFromDescr(site, &d);
    return false;
}

bool CVidVCMEnc::StartEncode(const BmiBytes& in, const BmiBytes& out, uint32_t keySec, int quality)
{
    if (in.size() < 40 || out.size() < 40)
        return false;
    CloseCodec();
    m_inFmt = in;
    m_outFmt = out;
    m_keySec = keySec;
    // Kept in hundredths: 70 becomes 7000, and values outside 0..100 are clamped first.
    m_quality = std::clamp(quality, 0, 100) * 100;
    Prot(FormatStr("StartEncode VCM>>  Key=%u, Quality=%d\r\n", keySec, m_quality));
    Prot("in:\r\n" + VcmBmiHex(m_inFmt) + "\r\n");
    Prot("out:\r\n" + VcmBmiHex(m_outFmt) + "\r\n");
    const CBitmapInfo::Header ih = CBitmapInfo::Read(m_inFmt);
    const CBitmapInfo::Header oh = CBitmapInfo::Read(m_outFmt);
    bool ok = m_handler != 0 && InputSupported(ih);
    if (!ok)
        m_err->SetError("VENCSTARTBEGIN1", 13, {}, VcmBmiHex(m_outFmt) + " " + VcmBmiHex(m_inFmt));
    const int w = ih.biWidth, hgt = std::abs(ih.biHeight);
    const AVCodecID id = CodecFor(m_handler);
    if (ok && id == AV_CODEC_ID_H264) {
        X264Session::Params p;
        p.width = w;
        p.height = hgt;
        p.fps = 25;
        // The division restores the 0..100 scale, and quality 0 is raised to 1. The 25 fps is a
        // nominal rate used for the bit-rate formula and the session alike.
        p.bitRate = BitRateFromQuality(std::max(1, m_quality / 100), w, hgt, 25);
        p.lowLatency = true; // one frame in, one out
        // InputSupported has already narrowed the input to three formats, so what is neither I420
        // nor YUY2 is RGB24.
        p.input = IsI420(ih)              ? X264Session::Input::Yuv420p
            : CBitmapInfo::IsNotYuy2(&ih) ? X264Session::Input::Rgb24BottomUp
                                          : X264Session::Input::Yuy2;
        ErPr_ERR_DESCR d;
        if (!m_x264.Open(p, &d)) {
            m_err->SetFromDescr("VENCSTARTX26401", &d);
            ok = false;
        }
    } else if (ok) {
        // The lambda lets each failing step leave early and still reach the CloseCodec below,
        // which frees whatever had been allocated by then.
        ok = [&] {
            const AVCodec* codec = avcodec_find_encoder(id);
            if (!codec)
                return FailAv("VENCSTARTFIND01", AVERROR_ENCODER_NOT_FOUND, "avcodec_find_encoder");
            m_ctx = avcodec_alloc_context3(codec);
            m_frame = av_frame_alloc();
            m_pkt = av_packet_alloc();
            if (!m_ctx || !m_frame || !m_pkt)
                return FailAv("VENCSTARTALLOC1", AVERROR(ENOMEM), "avcodec_alloc_context3");
            const AVPixelFormat fmt = EncoderFormat(codec);
            m_ctx->width = w;
            m_ctx->height = hgt;
            m_ctx->pix_fmt = fmt;
            m_ctx->time_base = AVRational {1, 25}; // frame numbers; the container keeps the times
            // For these two handlers the tag is left at 0; the others pass their own FOURCC on to
            // the codec.
            m_ctx->codec_tag = Upper(m_handler) == Fcc("DIV3") || Upper(m_handler) == Fcc("MP43") ? 0 : m_handler;
            // Without B-frames the codec has no reordering to wait for, which the one-in, one-out
            // call in EncodeAv relies on.
            m_ctx->max_b_frames = 0;
            m_ctx->gop_size = 600; // key frames come from the time grid, not from the codec
            m_ctx->flags |= AV_CODEC_FLAG_QSCALE;
            m_ctx->qmin = 1;
            m_ctx->qmax = 31;
            // Maps the quality linearly to a quantiser, where lower is finer: 10000 gives 31 - 30
            // = 1, 7000 gives 31 - 21 = 10 and 0 gives 31. The 5000 rounds to nearest, and
            // FF_QP2LAMBDA converts to the scale libavcodec expects together with the QSCALE flag.
            m_ctx->global_quality = FF_QP2LAMBDA * (31 - (m_quality * 30 + 5000) / 10000);
            // Frame threading would delay the packets by some frames; with one thread that delay
            // does not arise.
            m_ctx->thread_count = 1;
            if (const int r = avcodec_open2(m_ctx, codec, nullptr); r < 0)
                return FailAv("VENCSTARTBEGIN2", r, "avcodec_open2");
            m_frame->format = fmt;
            m_frame->width = w;
            m_frame->height = hgt;
            if (const int r = av_frame_get_buffer(m_frame, 0); r < 0)
                return FailAv("VENCSTARTALLOC2", r, "av_frame_get_buffer");
            // 4:2:0 planes go to an encoder of that format as they are.
            if (IsI420(ih) && fmt == AV_PIX_FMT_YUV420P)
                return true;
            // No scaler is set up for I420 input, so an encoder with another picture format
            // refuses it. Callers can ask TakesI420 beforehand.
            if (IsI420(ih))
                return FailAv("VENCSTARTSCALE1", AVERROR(EINVAL), "I420");
            // Source and target have the same size, so the scaler only converts the pixel format.
            const AVPixelFormat src = CBitmapInfo::IsNotYuy2(&ih) ? AV_PIX_FMT_BGR24 : AV_PIX_FMT_YUYV422;
            m_sws = sws_getContext(w, hgt, src, w, hgt, fmt, SWS_BILINEAR, nullptr, nullptr, nullptr);
            if (!m_sws)
                return FailAv("VENCSTARTSCALE1", AVERROR(EINVAL), "sws_getContext");
            return true;
        }();
    }
    if (ok) {
        // Twice the estimate, and at least 131,072 bytes. The encode calls enlarge the buffer if a
        // packet is bigger still.
        m_outBuf.assign(size_t(std::max<uint32_t>(oh.biSizeImage, 65536)) * 2, 0);
        m_sinceKey = 0;
        // With no key time known, the first frame of each start is requested as a key frame.
        m_haveKey = false;
        m_lastKey = 0;
        m_frameCount = 0;
    } else {
        CloseCodec();
    }
    Prot(FormatStr("StartEncode VCM<<(%s)\r\n", ok ? "OK" : "ERROR"));
    return ok;
}

// Moves the grid as it answers, so it must be called once per frame. With a 2 s interval and a key
// at 0, a frame at 2000 ms is not yet due; one at 2040 ms is, and the grid moves to 2000, so the
// next key is due after 4000 and no drift builds up. A frame at 5000 ms instead would set the grid
// to 5000. An interval of 0 requests a key for every frame at least 1 ms after the last one.
bool CVidVCMEnc::KeyRequested(int64_t time)
{
    if (!m_haveKey) {
        m_haveKey = true;
        m_lastKey = time;
        return true;
    }
    const int64_t dMs = (time - m_lastKey) / kTicksPerMs;
    const int64_t intervalMs = int64_t(m_keySec) * 1000;
    if (dMs <= intervalMs)
        return false;
    if (dMs <= 2 * intervalMs)
        m_lastKey += intervalMs * kTicksPerMs; // stays on the regular grid
    else
        m_lastKey = time; // a gap restarts the grid
    return true;
}

bool CVidVCMEnc::EncodeAv(const uint8_t* frame, bool wantKey, bool& gotKey)
{
    // The encoder may still hold a reference to the picture sent before; this gives the frame its
    // own buffer before new pixels are written.
    if (const int r = av_frame_make_writable(m_frame); r < 0)
        return FailAv("VENCFRAMEWRITE1", r, "av_frame_make_writable");
    const CBitmapInfo::Header ih = CBitmapInfo::Read(m_inFmt);
    const int h = std::abs(ih.biHeight);
    if (IsI420(ih)) {
        const uint8_t* planes[4] = {};
        int strides[4] = {};
        // Only computes plane pointers into the tightly packed input (alignment 1), so the
        // const_cast leads to no write. The copy below then allows for the wider rows the frame
        // may have.
        if (const int r
            = av_image_fill_arrays(const_cast<uint8_t**>(planes), strides, frame, AV_PIX_FMT_YUV420P, ih.biWidth, h, 1);
            r < 0)
            return FailAv("VENCFRAMESCALE1", r, "av_image_fill_arrays");
        av_image_copy(m_frame->data, m_frame->linesize, planes, strides, AV_PIX_FMT_YUV420P, ih.biWidth, h);
    } else {
        const int stride = int(CBitmapInfo::Stride(ih.biWidth, ih.biBitCount));
        // RGB with a positive height has its bottom line first in memory; YUY2 is taken top line
        // first whatever the sign.
        const bool bottomUp = CBitmapInfo::IsNotYuy2(&ih) && ih.biHeight > 0;
        // Anything but the full height counts as a failure. A short count carries no error code of
        // its own, so AVERROR_EXTERNAL stands in.
        if (const int r = m_source.Scale(m_sws, frame, stride, h, bottomUp, m_frame); r != h)
            return FailAv("VENCFRAMESCALE1", r < 0 ? r : AVERROR_EXTERNAL, "sws_scale");
    }
    // A frame counter in units of 1/25 s rises by one each time, however irregular the real frame
    // times are.
    m_frame->pts = m_frameCount;
    m_frame->pict_type = wantKey ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    m_frame->quality = m_ctx->global_quality;
    if (const int r = avcodec_send_frame(m_ctx, m_frame); r < 0)
        return FailAv("VENCFRAMESEND01", r, "avcodec_send_frame");
    const int r = avcodec_receive_packet(m_ctx, m_pkt);
    // No packet yet is not an error. The size must be set to 0 here, because m_outFmt still
    // carries that of the previous frame and EncodeFrame would report it again.
    if (r == AVERROR(EAGAIN)) {
        CBitmapInfo::Header oh = CBitmapInfo::Read(m_outFmt);
        oh.biSizeImage = 0;
        hvk::platform::WriteBitmapInfoHeader(oh, m_outFmt.data());
        return true;
    }
    if (r < 0)
        return FailAv("VENCFRAMERECV01", r, "avcodec_receive_packet");
    // Growing may move the buffer, which is one reason why a pointer handed out earlier ends with
    // the next frame.
    if (size_t(m_pkt->size) > m_outBuf.size())
        m_outBuf.resize(size_t(m_pkt->size));
    std::memcpy(m_outBuf.data(), m_pkt->data, size_t(m_pkt->size));
    gotKey = (m_pkt->flags & AV_PKT_FLAG_KEY) != 0;
    CBitmapInfo::Header oh = CBitmapInfo::Read(m_outFmt);
    oh.biSizeImage = uint32_t(m_pkt->size);
    hvk::platform::WriteBitmapInfoHeader(oh, m_outFmt.data());
    av_packet_unref(m_pkt);
    return true;
}

// Takes the front packet, since StartEncode opens the session for one packet per frame. Without a
// packet the length stays 0 and is recorded like that, as in EncodeAv.
bool CVidVCMEnc::EncodeX264(const uint8_t* frame, size_t size, int64_t time, bool wantKey, bool& gotKey)
{
    std::vector<X264Session::Packet> packets;
    ErPr_ERR_DESCR d;
    if (!m_x264.Encode(frame, size, time, wantKey, packets, &d)) {
        m_err->SetFromDescr("VENCFRAMEX26401", &d);
        return false;
    }
    uint32_t length = 0;
    if (!packets.empty()) {
        const auto& p = packets.front();
        if (p.data.size() > m_outBuf.size())
            m_outBuf.resize(p.data.size());
        std::memcpy(m_outBuf.data(), p.data.data(), p.data.size());
        length = uint32_t(p.data.size());
        gotKey = p.key;
    }
    CBitmapInfo::Header oh = CBitmapInfo::Read(m_outFmt);
    oh.biSizeImage = length;
    hvk::platform::WriteBitmapInfoHeader(oh, m_outFmt.data());
    return true;
}

bool CVidVCMEnc::EncodeFrame(
    const uint8_t* frame, size_t size, int64_t time, const uint8_t** data, uint32_t* length, bool* key)
{
    if ((!m_ctx && !m_x264.IsOpen()) || !frame)
        return false;
    const CBitmapInfo::Header ih = CBitmapInfo::Read(m_inFmt);
    // A larger buffer is accepted, a smaller one is refused before the key grid is touched.
    const uint64_t imageSize = InputBytes(ih);
    if (size < imageSize) {
        m_err->SetError("VENCFRAMESIZE01", 13, {}, ValueHex(uint64_t(size)));
        return false;
    }
    const bool wantKey = KeyRequested(time);
    if (wantKey)
        m_sinceKey = 0;
    bool gotKey = false;
    const bool ok = m_ctx ? EncodeAv(frame, wantKey, gotKey) : EncodeX264(frame, size, time, wantKey, gotKey);
    if (!ok) {
        // The cause recorded by the back end stays; the general text goes in front and the state
        // follows as hex: key flag, both headers, frames since the last request, frame number and
        // quality.
        m_err->PrefixText(IDS_FRAME_COMPRESS_FAILED, 1);
        m_err->AddTextExt(ValueHex(uint32_t(wantKey ? kKeyFrameFlag : 0)) + " " + VcmBmiHex(m_inFmt) + " "
            + VcmBmiHex(m_outFmt) + " " + ValueHex(m_sinceKey) + " " + ValueHex(m_frameCount) + " "
            + ValueHex(m_quality));
        return false;
    }
    ++m_sinceKey;
    // With a 2 s interval, a key frame the codec makes at 1500 ms puts off the next forced one
    // until after 3500 ms.
    if (!wantKey && gotKey)
        m_lastKey = time; // the codec's own key frame restarts the grid
    const uint32_t outSize = CBitmapInfo::Read(m_outFmt).biSizeImage;
    // An empty result is logged but still succeeds, so callers have to look at the length before
    // they write the data.
    if (outSize == 0)
        Prot(FormatStr("Zero length of frame %u\r\n", m_frameCount));
    ++m_frameCount;
    if (data)
        *data = m_outBuf.data();
    if (length)
        *length = outSize;
    if (key)
        *key = gotKey;
    return true;
}

// Can be called at any stage and repeatedly: the FFmpeg free functions accept null and reset the
// pointers they are given. sws_freeContext takes the pointer by value, hence the separate reset.
void CVidVCMEnc::CloseCodec()
{
    avcodec_free_context(&m_ctx);
    av_frame_free(&m_frame);
    av_packet_free(&m_pkt);
    sws_freeContext(m_sws);
    m_sws = nullptr;
    m_x264.Close();
}

// Nothing is drained, and the data pointer from the last EncodeFrame ends here. The handler is
// kept, so StartEncode can follow without another OpenEncoder, given both formats anew.
void CVidVCMEnc::StopEncode()
{
    Prot("StopEncode VCM\r\n");
    CloseCodec();
    m_inFmt.clear();
    m_outFmt.clear();
    m_outBuf.clear();
}
