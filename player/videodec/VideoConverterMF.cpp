/*
 * Runs either an H.264 decoder or a libx264 encoder behind one sample interface, with m_mode
 * deciding which half a call reaches. ListDecoders or ListEncoders must come first: it frees what
 * was open and sets the mode, without which the Init calls refuse. Init opens the session and
 * starts streaming; then samples are submitted and results fetched until none is ready. Encoded
 * packets pass through m_packets into the m_ready queue, while decoded pictures are received into
 * m_picture, whose memory comes back through ReturnSample. Failures fill the caller's description,
 * or are thrown when there is none.
 */
#include "VideoConverterMF.h"

#include "ErrDescr.h"
#include "ReleaseModeDebug.h"
#include "VidEncPrm.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <new>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

// Shared by the whole process and atomic, so it can be switched from any thread. It is read when a
// decoder is opened; one already open keeps its path.
std::atomic<bool> g_hardwareAllowed {true};

// Returns false so that callers can fail in one statement; with no description it throws instead.
// The file and line recorded are those of this helper, so function and arg have to tell the place.
bool Fail(ErPr_ERR_DESCR* d, int code, const char* function, const char* arg = nullptr)
{
    if (!d)
        ErPr_ThrowErrDescr(ERPR_KIND_FFMPEG, code, function, arg, __FILE__, __LINE__);
    ErPr_SetErrDescr(d, ERPR_KIND_FFMPEG, code, function, arg, __FILE__, __LINE__);
    return false;
}

// A failure in the platform's codes (kind 1).
bool MfFail(ErPr_ERR_DESCR* d, uint32_t code, const char* function, const char* arg = nullptr)
{
    if (!d)
        ErPr_ThrowErrDescr(ERPR_KIND_SYSTEM, int(code), function, arg, __FILE__, __LINE__);
    ErPr_SetErrDescr(d, ERPR_KIND_SYSTEM, int(code), function, arg, __FILE__, __LINE__);
    return false;
}

// Marks a frame rate or quality the caller leaves open; 0 is a separate value.
constexpr uint32_t kNotGiven = 0xFFFFFFFFu;
constexpr uint32_t kInvalidParameter = 87;
constexpr uint32_t kFrameTooSmall = 1359;
constexpr int64_t kUnits = 10000000; // 100-ns units per second
constexpr uint32_t kFourCC_IYUV = MakeFourCC('I', 'Y', 'U', 'V');
constexpr uint32_t kFourCC_NV12 = MakeFourCC('N', 'V', '1', '2');
constexpr uint32_t kFourCC_YV12 = MakeFourCC('Y', 'V', '1', '2');

std::string HeaderText(const hvk::platform::BITMAPINFOHEADER* h)
{
    if (!h)
        return "NULL";
    char text[96];
    std::snprintf(text, sizeof text, "%dx%d b=%u c=0x%08X sz=%u", h->biWidth, h->biHeight, unsigned(h->biBitCount),
        h->biCompression, h->biSizeImage);
    return text;
}

// The libx264 session's input for a subtype and bit count; false for none it takes.
bool SessionInput(uint32_t subtype, const hvk::platform::BITMAPINFOHEADER& in, X264Session::Input& out)
{
    // RGB has to be tested before the subtype: SubtypeForBitmap answers YUY2 for it, and RGB rows
    // would otherwise be read as YUY2.
    if (in.biCompression == hvk::platform::BI_RGB)
        out = X264Session::Input::Rgb24BottomUp;
    else if (subtype == kFourCC_YUY2)
        out = X264Session::Input::Yuy2;
    else if (subtype == kFourCC_I420 || subtype == kFourCC_IYUV)
        out = X264Session::Input::Yuv420p;
    else
        return false;
    // 32-bit RGB has a subtype but no session input, so it is refused here, after out has been
    // written; out counts only when the result is true.
    return in.biCompression != hvk::platform::BI_RGB || in.biBitCount == 24;
}

} // namespace

uint32_t SubtypeForBitmap(uint32_t compression, uint32_t bitCount)
{
    // RGB maps to YUY2 as the subtype; other bit depths give 0, meaning not encodable.
    if (compression == hvk::platform::BI_RGB)
        return bitCount == 24 || bitCount == 32 ? kFourCC_YUY2 : 0;
    for (uint32_t known : {kFourCC_I420, kFourCC_NV12, kFourCC_YV12, kFourCC_YUY2, kFourCC_IYUV})
        if (compression == known)
            return known;
    return 0;
}

bool MakeH264WriterType(
    const hvk::platform::BITMAPINFOHEADER& hdr, uint32_t fps, uint32_t quality, CMFMediaType& out, ErPr_ERR_DESCR* d)
{
    if (hdr.biWidth <= 0 || hdr.biHeight == 0)
        return MfFail(d, kInvalidParameter, "MFSetAttributeSize", "MF_MT_FRAME_SIZE");
    out = CMFMediaType();
    out.major = CMFMediaType::Major::Video;
    out.subtype = kFourCC_H264;
    out.width = uint32_t(hdr.biWidth);
    out.height = uint32_t(std::abs(hdr.biHeight));
    // Without a usable rate the type keeps its default frame rate fields.
    if (fps != kNotGiven && fps != 0) {
        out.fpsNum = fps;
        out.fpsDen = 1;
    }
    // Capped before the cast, so a huge quality cannot turn negative. A quality not given leaves
    // the bit rate at its default.
    if (quality != kNotGiven)
        out.avgBitRate = BitRateFromQuality(int(std::min<uint32_t>(quality, INT32_MAX)), int(out.width),
            int(out.height), fps == kNotGiven ? 0 : double(fps));
    out.interlaceMode = 2; // progressive
    out.parNum = out.parDen = 1;
    return true;
}

// With data the buffer holds a copy and its length is set. Without data it holds size zero bytes
// and currentLength keeps its default, for the caller to fill and set.
std::unique_ptr<CMFBuffer> CreateMemoryBuffer(const uint8_t* data, uint32_t size, ErPr_ERR_DESCR* d)
{
    try {
        auto buffer = std::make_unique<CMFBuffer>();
        if (data) { // copied in one pass, not zeroed first
            buffer->bytes.assign(data, data + size);
            buffer->currentLength = size;
        } else
            buffer->bytes.resize(size);
        return buffer;
    } catch (const std::bad_alloc&) {
        MfFail(d, 14, "MFCreateMemoryBuffer");
        return nullptr;
    }
}

// Takes ownership of the buffer; time, duration and clean point are left for the caller to set.
MFSamplePtr CreateSampleWithBuffer(std::unique_ptr<CMFBuffer> buffer, ErPr_ERR_DESCR* d)
{
    if (!buffer) {
        MfFail(d, kInvalidParameter, "IMFSample::AddBuffer");
        return nullptr;
    }
    auto sample = std::make_unique<CMFSample>();
    sample->buffer = std::move(buffer);
    return sample;
}

VideoConverterMF::VideoConverterMF() : m_sink(&g_ReleaseModeDebProt) { }

VideoConverterMF::~VideoConverterMF()
{
    Free();
}

void VideoConverterMF::SetHardwareAllowed(bool on)
{
    g_hardwareAllowed = on;
}

// Can be called repeatedly. Packets not yet fetched are lost and the mode goes back to None, so a
// List call is needed before the next Init. The sink and the last encoder settings stay.
bool VideoConverterMF::Free()
{
    m_dec.Close();
    m_enc.Close();
    m_ready.clear();
    m_listed = false;
    m_streaming = false;
    m_mode = Mode::None;
    return true;
}

// The fourcc is ignored, as the decoder is H.264 in any case. The mode is set last, so a failed
// search leaves None.
bool VideoConverterMF::ListDecoders(uint32_t, CReleaseModeDebug* sink, ErPr_ERR_DESCR* d)
{
    m_sink = sink ? sink : &g_ReleaseModeDebProt;
    Free();
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    if (!codec)
        return Fail(d, AVERROR_DECODER_NOT_FOUND, "avcodec_find_decoder", "h264");
    m_sink->Print(0, "MFCodec 0: n=[%s]; f=[libavcodec %s] *", codec->long_name ? codec->long_name : codec->name,
        av_version_info());
    m_listed = true;
    m_mode = Mode::Decoder;
    return true;
}

bool VideoConverterMF::ListEncoders(uint32_t, CReleaseModeDebug* sink, ErPr_ERR_DESCR* d)
{
    m_sink = sink ? sink : &g_ReleaseModeDebProt;
    Free();
    // Set before the search, unlike in ListDecoders; after a failure m_listed is still false, and
    // that is what stops the Init calls.
    m_mode = Mode::Encoder;
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec || !X264Session::Available())
        return MfFail(d, kMF_E_TOPO_CODEC_NOT_FOUND, "MFTEnumEx", "libx264");
    m_sink->Print(0, "MFCodec 0: n=[%s]; g=[%s]; f=[libavcodec %s]; fl=0x%x *",
        codec->long_name ? codec->long_name : codec->name, codec->name, av_version_info(),
        unsigned(codec->capabilities));
    m_listed = true;
    return true;
}

// Works out the session parameters and the compressed type without opening anything, so
// IsEncodingPossible can use it as a dry run with null outputs. Both outputs are written only once
// every check has passed.
bool VideoConverterMF::PreInitInitMFEncoder(const hvk::platform::BITMAPINFOHEADER* in,
    const hvk::platform::BITMAPINFOHEADER* out, uint32_t fps, uint32_t quality, X264Session::Params* params,
    CMFMediaType* compressed, ErPr_ERR_DESCR* d)
{
    if (!m_listed || m_mode != Mode::Encoder)
        return MfFail(d, kMF_E_TOPO_CODEC_NOT_FOUND, "PreInitInitMFEncoder");
    if (!in)
        return MfFail(d, kInvalidParameter, "PreInitInitMFEncoder");
    const uint32_t subtype = SubtypeForBitmap(in->biCompression, in->biBitCount);
    X264Session::Input input;
    if (!subtype || !SessionInput(subtype, *in, input))
        return MfFail(d, kMF_E_TRANSFORM_NOT_POSSIBLE_FOR_CURRENT_INPUT_MEDIATYPE, "PreInitInitMFEncoder");
    // When given, out sets the size of the compressed type and thereby the bit rate; the session
    // itself runs at the input's size.
    const hvk::platform::BITMAPINFOHEADER& size = out ? *out : *in;
    CMFMediaType type;
    if (!MakeH264WriterType(size, fps, quality, type, d))
        return false;
    type.profile = m_profile;
    // Takes back the 1:1 pixel aspect that MakeH264WriterType has just filled in.
    type.parNum = type.parDen = 0;
    // A set bit rate wins; otherwise the quality's (50 outside 1..100, also when not given).
    const uint32_t q = quality >= 1 && quality <= 100 ? quality : 50;
    const double rate = fps == kNotGiven ? 0.0 : double(fps);
    type.avgBitRate = m_bitRate ? m_bitRate : BitRateFromQuality(int(q), int(type.width), int(type.height), rate);
    X264Session::Params p;
    p.width = in->biWidth;
    p.height = std::abs(in->biHeight);
    // A rate of 0 or one not given counts as 0 for the bit rate but as 25 for the session, which
    // needs a real rate.
    p.fps = rate > 0 ? rate : 25.0;
    p.bitRate = type.avgBitRate;
    p.lowLatency = true;
    p.input = input;
    p.timeScale = kUnits;
    // The chroma planes of 4:2:0 have half the width and height, so both sides must be even:
    // 720x576 passes, 721x576 does not.
    if (p.width % 2 || p.height % 2 || p.width <= 0 || p.height <= 0)
        return MfFail(d, kMF_E_TRANSFORM_NOT_POSSIBLE_FOR_CURRENT_INPUT_MEDIATYPE, "PreInitInitMFEncoder", "size");
    if (params)
        *params = p;
    if (compressed)
        *compressed = type;
    return true;
}

bool VideoConverterMF::IsEncodingPossible(uint32_t, const hvk::platform::BITMAPINFOHEADER* in,
    const hvk::platform::BITMAPINFOHEADER* out, uint32_t fps, uint32_t quality, ErPr_ERR_DESCR* d)
{
    // A local description makes the check fill it instead of throwing. A refusal is an ordinary
    // answer here, so even a caller without a description gets false, with the reason in the log.
    ErPr_ERR_DESCR e;
    bool ok = false;
    try {
        ok = PreInitInitMFEncoder(in, out, fps, quality, nullptr, nullptr, &e);
    } catch (ErPr_ERR_DESCR* thrown) {
        e = *thrown;
        // The thrown description belongs to whoever catches it, so it is freed once copied.
        ErPr_FreeErrDescr(thrown);
    } catch (const ErPr_RARE_ERR_EXC& rare) {
        ErPr_SetErrDescr(&e, ERPR_KIND_SYSTEM, int(rare.code), "?", nullptr, rare.sourceFile, int(rare.line));
    } catch (const std::exception& x) {
        ErPr_SetErrDescr(&e, ERPR_KIND_SYSTEM, int(0x80040205u), x.what(), nullptr, __FILE__, __LINE__);
    }
    if (ok)
        return true;
    m_sink->Print(0, "VideoConverterMF::IsEncodingPossible Ex: Err. %i-%s, %s(%s), %s-%u, %s", int(e.kind), e.codeText,
        e.function, e.argument, e.fileName ? e.fileName : "", unsigned(e.line), e.sysText);
    m_sink->Print(0, "IsEncodingPossible [%s]->[%s], fps=%u, q=%u", HeaderText(in).c_str(), HeaderText(out).c_str(),
        fps, quality);
    if (d)
        *d = e;
    return false;
}

bool VideoConverterMF::InitMFEncoder(uint32_t, const hvk::platform::BITMAPINFOHEADER* in,
    const hvk::platform::BITMAPINFOHEADER* out, uint32_t fps, uint32_t quality, uint32_t keyFrameMs, ErPr_ERR_DESCR* d)
{
    m_sink->Print(0, "InitMFEncoder [%s]->[%s], fps=%u, q=%u; kf=%u", HeaderText(in).c_str(), HeaderText(out).c_str(),
        fps, quality, keyFrameMs);
    // These settings are kept for ReinitEncoder, which repeats this call with them.
    m_fps = fps;
    m_quality = quality;
    // Milliseconds to 100-ns units: 2000 ms is 20000000.
    m_keyFrameInterval = int64_t(keyFrameMs) * 10000;
    // Packets of the previous session must not come out as if they belonged to the new one.
    m_ready.clear();
    m_streaming = false;
    X264Session::Params params;
    if (!PreInitInitMFEncoder(in, out, fps, quality, &params, &m_compressedType, d))
        return false;
    // 2000 ms at 25 fps gives 50 frames; 10 ms would round to 0 and is raised to 1. With 0 ms the
    // session's default interval stays.
    if (keyFrameMs) // the interval in frames, at least every frame
        params.keyInterval = std::max(1, int(std::lround(double(keyFrameMs) * params.fps / 1000.0)));
    if (m_profile != 66)
        m_sink->Print(0, "InitMFEncoder: profile %u encoded as constrained baseline", m_profile);
    if (!m_enc.Open(params, d))
        return false;
    m_encoderBitRate = uint32_t(params.bitRate);
    // A null input was already refused by PreInitInitMFEncoder, so this is a valid pointer.
    m_inFormat = *in;
    m_outFormat = out ? *out : *in;
    m_outFormat.biCompression = kFourCC_H264;
    m_outFormat.biBitCount = 24;
    m_outFormat.biSizeImage = 0;
    m_counter = 0;
    if (!StartEncDec(d))
        return false;
    m_sink->Print(0, "MFEncoder in: [%s] fps=%u", HeaderText(&m_inFormat).c_str(), fps);
    m_sink->Print(
        0, "MFEncoder out: [%s] br=%u kf=%d", HeaderText(&m_outFormat).c_str(), m_encoderBitRate, params.keyInterval);
    return true;
}

bool VideoConverterMF::ReinitEncoder(ErPr_ERR_DESCR* d)
{
    // The counter moves when GetConvertedData hands out a packet. Until the first one, and outside
    // encoder mode, the call succeeds without reopening anything.
    if (m_counter == 0 || m_mode != Mode::Encoder)
        return true;
    // Copies, because InitMFEncoder writes both members while reading its input through the
    // pointers it was given.
    const auto in = m_inFormat, out = m_outFormat;
    return InitMFEncoder(0, &in, &out, m_fps, m_quality, uint32_t(m_keyFrameInterval / 10000), d);
}

// Moves the packets of the last call to the end of the queue, keeping their order, and empties
// m_packets for the next call.
void VideoConverterMF::TakePackets()
{
    for (auto& p : m_packets)
        m_ready.push_back(std::move(p));
    m_packets.clear();
}

bool VideoConverterMF::EncodeSubmit(const uint8_t* data, uint32_t size, int64_t time, ErPr_ERR_DESCR* d)
{
    const auto& p = m_enc.GetParams();
    const size_t need = X264Session::PictureSize(p.input, p.width, p.height);
    // Checked before encoding, because the session would read a whole picture from the caller's
    // memory. A larger buffer is accepted.
    if (size < need) {
        char text[64];
        std::snprintf(text, sizeof text, "SubmitToConversion (%u-%zu)", size, need);
        return MfFail(d, kFrameTooSmall, text);
    }
    const bool ok = m_enc.Encode(data, size, time, false, m_packets, d);
    // Taken over even when encoding failed, so packets already produced can still be fetched.
    TakePackets();
    return ok;
}

bool VideoConverterMF::FetchOutputSample(MFSamplePtr& out, ErPr_ERR_DESCR* d)
{
    out.reset();
    if (!m_enc.IsOpen())
        return MfFail(d, kMF_E_TOPO_CODEC_NOT_FOUND, "GetConvertedData");
    // An empty queue is no failure: the encoder may need more input before it gives a packet, so
    // the answer is true with a null sample.
    if (m_ready.empty())
        return true;
    X264Session::Packet packet = std::move(m_ready.front());
    m_ready.pop_front();
    out = CreateSampleWithBuffer(CreateMemoryBuffer(packet.data.data(), uint32_t(packet.data.size()), d), d);
    if (!out)
        return false;
    out->SetSampleTime(packet.stamp);
    const double fps = m_enc.GetParams().fps;
    // One frame in 100-ns units, rounded: 25 fps gives 400000 and 30 fps gives 333333.
    out->SetSampleDuration(fps > 0 ? int64_t(double(kUnits) / fps + 0.5) : 0);
    out->cleanPoint = packet.key ? 1 : 0;
    return true;
}

bool VideoConverterMF::InitMFDecoder(
    const CVidFormat& in, const hvk::platform::BITMAPINFOHEADER* out, ErPr_ERR_DESCR* d)
{
    if (!m_listed || m_mode != Mode::Decoder)
        return Fail(d, AVERROR_DECODER_NOT_FOUND, "PreInitInitMFDecoder");
    // AVC1 is refused too; CVidDecSel renames it to H264 before it gets this far.
    if (in.hdr.biCompression != kFourCC_H264)
        return Fail(d, AVERROR(EINVAL), "PreInitInitMFDecoder", "input not H264");
    // YUY2 is what a caller without an output header gets. RGB passes at 24 bits only; 32-bit RGB
    // drops through to the error, since its compression is neither I420 nor YUY2.
    VidPicture fmt = VidPicture::Yuy2;
    if (out && out->biCompression == 0 && out->biBitCount == 24)
        fmt = VidPicture::Rgb24;
    else if (out && out->biCompression == kFourCC_I420)
        fmt = VidPicture::I420;
    else if (out && out->biCompression != kFourCC_YUY2)
        return Fail(d, AVERROR(EINVAL), "PreInitInitMFDecoder", "output format");
    if (!m_dec.Open(AV_CODEC_ID_H264, in, fmt, g_hardwareAllowed, false, d))
        return false;
    m_counter = 0;
    // Cleared so that StartEncDec takes its reset path for the newly opened decoder.
    m_streaming = false;
    return StartEncDec(d);
}

bool VideoConverterMF::StartEncDec(ErPr_ERR_DESCR* d)
{
    if (m_mode == Mode::Encoder) {
        if (!m_enc.IsOpen())
            return MfFail(d, kMF_E_TOPO_CODEC_NOT_FOUND, "StartEncDec");
        m_streaming = true;
        return true;
    }
    if (!m_dec.IsOpen())
        return Fail(d, AVERROR_DECODER_NOT_FOUND, "StartEncDec");
    // Calling this while streaming changes nothing, so pictures the decoder still holds are not
    // thrown away by a repeated start.
    if (!m_streaming) {
        m_dec.Flush(); // after a drain the decoder takes input again only once reset
        m_streaming = true;
    }
    return true;
}

bool VideoConverterMF::Drain(ErPr_ERR_DESCR* d)
{
    if (m_mode == Mode::Encoder) {
        if (!m_enc.IsOpen() || !m_streaming)
            return true;
        m_streaming = false;
        const bool ok = m_enc.Drain(m_packets, d);
        TakePackets();
        return ok;
    }
    // A second drain, or one with nothing open, succeeds without doing anything.
    if (!m_dec.IsOpen() || !m_streaming)
        return true;
    // Cleared before the end mark is sent, so input is refused until StartEncDec has run, even if
    // the sending fails.
    m_streaming = false;
    // Sending no data is the end mark; the held pictures are then fetched with GetConvertedData
    // until it gives none.
    return m_dec.Send(nullptr, 0, 0, false, d);
}

bool VideoConverterMF::SubmitToConversion(const uint8_t* data, uint32_t size, int64_t time, uint64_t, ErPr_ERR_DESCR* d)
{
    if (m_mode == Mode::Encoder) {
        if (!m_enc.IsOpen())
            return MfFail(d, kMF_E_TOPO_CODEC_NOT_FOUND, "SubmitToConversion");
        return EncodeSubmit(data, size, time, d);
    }
    if (!m_dec.IsOpen())
        return Fail(d, AVERROR_DECODER_NOT_FOUND, "SubmitToConversion");
    if (!m_streaming)
        return Fail(d, AVERROR(EINVAL), "SubmitToConversion", "not streaming");
    // The time is passed along as the stamp and returns in the picture's time field, which is how
    // a picture is matched to its frame even when the output order differs.
    return m_dec.Send(data, size, time, false, d);
}

bool VideoConverterMF::GetConvertedData(MediaSamplePtr& out, ErPr_ERR_DESCR* d)
{
    out.reset();
    if (m_mode == Mode::Encoder) {
        MFSamplePtr sample;
        if (!FetchOutputSample(sample, d))
            return false;
        if (!sample)
            return true;
        out = std::make_unique<CConverterSample>();
        out->flags = sample->cleanPoint == 1 ? 0x31 : 0x30;
        out->time = sample->time;
        // The sample is local, so its bytes can be moved out instead of copied.
        out->data = std::move(sample->buffer->bytes);
        out->serial = m_counter;
        // Serials count outputs from 0 after Init: the first sample has serial 0 and nextSerial 1.
        out->nextSerial = ++m_counter;
        return true;
    }
    if (!m_dec.IsOpen())
        return Fail(d, AVERROR_DECODER_NOT_FOUND, "GetConvertedData");
    int64_t stamp = 0;
    switch (m_dec.Receive(m_picture, stamp, d)) {
    case CAvVideoDecoder::Got::None: return true;
    case CAvVideoDecoder::Got::Failed: return false;
    case CAvVideoDecoder::Got::Picture: break;
    }
    out = std::make_unique<CConverterSample>();
    out->time = stamp;
    // The new record's vector is empty, so the swap hands over the picture without copying and
    // leaves m_picture without memory until ReturnSample brings some back.
    out->data.swap(m_picture);
    out->serial = m_counter;
    out->nextSerial = ++m_counter;
    return true;
}

// Keeps the larger of the two buffers for the next picture; the other is freed with the sample.
// m_picture has no lock, so this must not run at the same time as GetConvertedData.
void VideoConverterMF::ReturnSample(MediaSamplePtr sample)
{
    if (sample && m_mode == Mode::Decoder && sample->data.capacity() > m_picture.capacity())
        m_picture.swap(sample->data);
}

void VideoConverterMF::DumpStreamInfo(CReleaseModeDebug* sink, const char* prefix)
{
    if (!sink)
        return;
    if (m_mode == Mode::Encoder) {
        // The prefix with ==NULL in the log means that the session of the current mode is not
        // open.
        if (!m_enc.IsOpen()) {
            sink->Print(0, "%s==NULL", prefix ? prefix : "");
            return;
        }
        const auto& p = m_enc.GetParams();
        sink->Print(0, "%s codec=[libx264] enc=%dx%d fps=%.3f br=%lld gop=%d prfl=%u streaming=%d",
            prefix ? prefix : "", p.width, p.height, p.fps, static_cast<long long>(p.bitRate), p.keyInterval, m_profile,
            m_streaming ? 1 : 0);
        return;
    }
    if (!m_dec.IsOpen()) {
        sink->Print(0, "%s==NULL", prefix ? prefix : "");
        return;
    }
    const auto& h = m_dec.OutFormat().hdr;
    sink->Print(0, "%s codec=[%s] hw=%d out=%dx%d bits=%u sz=%u", prefix ? prefix : "", m_dec.CodecName().c_str(),
        m_dec.HasHardware() ? 1 : 0, h.biWidth, h.biHeight, unsigned(h.biBitCount), h.biSizeImage);
}

bool VideoConverterMF::HasCodecAPI() const
{
    // Asks the decoder in either mode, so the answer is of use after InitMFDecoder has succeeded.
    // The selector's choices 1 and 3 depend on this kind of answer to keep the decoder or move on
    // to DS.
    return m_dec.HasHardware();
}
