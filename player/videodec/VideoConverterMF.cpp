#include "VideoConverterMF.h"

#include "ErrDescr.h"
#include "ReleaseModeDebug.h"

#include <atomic>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

std::atomic<bool> g_hardwareAllowed {true};

bool Fail(ErPr_ERR_DESCR* d, int code, const char* function, const char* arg = nullptr)
{
    if (!d)
        ErPr_ThrowErrDescr(ERPR_KIND_FFMPEG, code, function, arg, __FILE__, __LINE__);
    ErPr_SetErrDescr(d, ERPR_KIND_FFMPEG, code, function, arg, __FILE__, __LINE__);
    return false;
}

} // namespace

VideoConverterMF::VideoConverterMF() : m_sink(&g_ReleaseModeDebProt) { }

VideoConverterMF::~VideoConverterMF()
{
    Free();
}

void VideoConverterMF::SetHardwareAllowed(bool on)
{
    g_hardwareAllowed = on;
}

bool VideoConverterMF::Free()
{
    m_dec.Close();
    m_listed = false;
    m_streaming = false;
    return true;
}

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
    return true;
}

bool VideoConverterMF::InitMFDecoder(
    const CVidFormat& in, const hvk::platform::BITMAPINFOHEADER* out, ErPr_ERR_DESCR* d)
{
    if (!m_listed)
        return Fail(d, AVERROR_DECODER_NOT_FOUND, "PreInitInitMFDecoder");
    if (in.hdr.biCompression != kFourCC_H264)
        return Fail(d, AVERROR(EINVAL), "PreInitInitMFDecoder", "input not H264");
    CAvVideoDecoder::OutFmt fmt = CAvVideoDecoder::OutFmt::Yuy2;
    if (out && out->biCompression == 0 && out->biBitCount == 24)
        fmt = CAvVideoDecoder::OutFmt::Bgr24BottomUp;
    else if (out && out->biCompression != kFourCC_YUY2)
        return Fail(d, AVERROR(EINVAL), "PreInitInitMFDecoder", "output format");
    if (!m_dec.Open(AV_CODEC_ID_H264, in, fmt, g_hardwareAllowed, false, d))
        return false;
    m_counter = 0;
    m_streaming = false;
    return StartEncDec(d);
}

bool VideoConverterMF::StartEncDec(ErPr_ERR_DESCR* d)
{
    if (!m_dec.IsOpen())
        return Fail(d, AVERROR_DECODER_NOT_FOUND, "StartEncDec");
    if (!m_streaming) {
        m_dec.Flush(); // after a drain the decoder takes input again only once reset
        m_streaming = true;
    }
    return true;
}

bool VideoConverterMF::Drain(ErPr_ERR_DESCR* d)
{
    if (!m_dec.IsOpen() || !m_streaming)
        return true;
    m_streaming = false;
    return m_dec.Send(nullptr, 0, 0, false, d);
}

bool VideoConverterMF::SubmitToConversion(const uint8_t* data, uint32_t size, int64_t time, uint64_t, ErPr_ERR_DESCR* d)
{
    if (!m_dec.IsOpen())
        return Fail(d, AVERROR_DECODER_NOT_FOUND, "SubmitToConversion");
    if (!m_streaming)
        return Fail(d, AVERROR(EINVAL), "SubmitToConversion", "not streaming");
    return m_dec.Send(data, size, time, false, d);
}

bool VideoConverterMF::GetConvertedData(MediaSamplePtr& out, ErPr_ERR_DESCR* d)
{
    out.reset();
    if (!m_dec.IsOpen())
        return Fail(d, AVERROR_DECODER_NOT_FOUND, "GetConvertedData");
    int64_t stamp = 0;
    switch (m_dec.Receive(m_picture, stamp, d)) {
    case CAvVideoDecoder::Got::None: return true;
    case CAvVideoDecoder::Got::Failed: return false;
    case CAvVideoDecoder::Got::Picture: break;
    }
    out = std::make_unique<CMediaSampleData>();
    out->time = stamp;
    out->data.swap(m_picture);
    out->serial = m_counter;
    out->nextSerial = ++m_counter;
    return true;
}

void VideoConverterMF::DumpStreamInfo(CReleaseModeDebug* sink, const char* prefix)
{
    if (!sink)
        return;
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
    return m_dec.HasHardware();
}
