#include "ExpWmProfile.h"

#include "ExpSel.h"
#include "ExpSource.h"
#include "GuidText.h"
#include "MessError.h"
#include "STLHelper.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

constexpr uint32_t FourCC(const char (&c)[5])
{
    return uint32_t(uint8_t(c[0])) | uint32_t(uint8_t(c[1])) << 8 | uint32_t(uint8_t(c[2])) << 16
        | uint32_t(uint8_t(c[3])) << 24;
}

std::string FourCCText(uint32_t f)
{
    std::string s;
    for (int i = 0; i < 4; ++i)
        s += char((f >> (8 * i)) & 0xFF);
    return s;
}

// The constant bit rates offered for the WMA 2 encoder, the most used first.
CWmProfile::CWmaFrmt WmaFormat(uint32_t kbps, uint32_t rate, int channels)
{
    return {
        kbps * 1000, rate, FormatStr("%u kbps, %u kHz, %s CBR", kbps, rate / 1000, channels == 1 ? "mono" : "stereo")};
}

} // namespace

bool CExpWmProfile::FfmpegCodecs(ExpWmCodecLists* out, CMessError* err)
{
    *out = {};
    if (avcodec_find_encoder(AV_CODEC_ID_WMAV2)) {
        ExpWmaCodec c;
        c.name = "Windows Media Audio 9.2";
        c.codec.subtype = FourCCGuid(0x0161);
        c.codec.formats
            = {WmaFormat(128, 44100, 2), WmaFormat(96, 44100, 2), WmaFormat(64, 44100, 2), WmaFormat(48, 44100, 2),
                WmaFormat(32, 22050, 1), WmaFormat(20, 22050, 1), WmaFormat(16, 16000, 1), WmaFormat(12, 8000, 1)};
        out->wma.push_back(std::move(c));
    }
    const struct {
        AVCodecID id;
        const char* name;
        uint32_t fourcc;
    } video[] = {{AV_CODEC_ID_WMV2, "Windows Media Video 8", FourCC("WMV2")},
        {AV_CODEC_ID_WMV1, "Windows Media Video 7", FourCC("WMV1")}};
    for (const auto& v : video)
        if (avcodec_find_encoder(v.id))
            out->wmv.push_back({v.name, {v.fourcc}});
    if (out->wma.empty() && out->wmv.empty() && err) {
        err->SetError("QF3TXBMRJ0W7CEK", 50, "There are no Windows Media codecs on your computer.");
        return false;
    }
    return true;
}

CExpWmProfile::CExpWmProfile(CMessError* err, CodecSource source) : m_err(err), m_source(std::move(source)) { }

bool CExpWmProfile::InitCodecs(int, int, int)
{
    m_lists = {};
    if (m_source && m_source(&m_lists, m_err))
        return true;
    if (m_err)
        m_err->AddPoint("Y7C0H2KD5WFQ1RM");
    return false;
}

std::vector<const CWmProfile::CWmaCodec*> CExpWmProfile::WmaList() const
{
    std::vector<const CWmProfile::CWmaCodec*> l;
    for (const ExpWmaCodec& c : m_lists.wma)
        l.push_back(&c.codec);
    return l;
}

std::vector<const CWmProfile::CWmvCodec*> CExpWmProfile::WmvList() const
{
    std::vector<const CWmProfile::CWmvCodec*> l;
    for (const ExpWmvCodec& c : m_lists.wmv)
        l.push_back(&c.codec);
    return l;
}

int CExpWmProfile::FindDefWmaCodec() const
{
    return CWmProfile::FindDefWmaCodec(WmaList());
}

int CExpWmProfile::FindDefWmvCodec() const
{
    return CWmProfile::FindDefWmvCodec(WmvList());
}

int CExpWmProfile::FindWmvCodec(uint32_t fourcc) const
{
    for (size_t i = 0; i < m_lists.wmv.size(); ++i)
        if (fourcc != 0 && m_lists.wmv[i].codec.fourcc == fourcc)
            return int(i);
    return FindDefWmvCodec();
}

int CExpWmProfile::FindWmaCodec(const VidGuid& subtype) const
{
    for (size_t i = 0; i < m_lists.wma.size(); ++i)
        if (!subtype.IsZero() && m_lists.wma[i].codec.subtype == subtype)
            return int(i);
    return FindDefWmaCodec();
}

int CExpWmProfile::FindWmaFrmt(int codec, const std::string& description) const
{
    return CWmProfile::FindWmaFrmt(WmaList(), codec, description.c_str());
}

void CExpWmProfile::SetFrameSize(int cx, int cy, uint32_t rate)
{
    m_cx = cx, m_cy = cy, m_rate = rate;
}

uint32_t CExpWmProfile::FindFormat(uint32_t fourcc, uint32_t quality) const
{
    if (m_cx <= 0 || m_cy <= 0)
        return 0;
    const bool halved
        = fourcc == FourCC("WMV1") || fourcc == FourCC("WMV2") || fourcc == FourCC("MP43") || fourcc == FourCC("MP4S");
    const double bits = quality / 100.0 * m_cx * m_cy * m_rate / (halved ? 2 : 1);
    return uint32_t(bits);
}

bool CExpWmProfile::GetFormat(int wmaCodec, int wmaFrmt, int wmvCodec, uint32_t quality, int bufferWindow,
    int streamQuality, int keySpacing, std::string* profile) const
{
    const std::string frmt = WmaFrmtText(wmaCodec, wmaFrmt);
    if (frmt.empty()) {
        if (m_err)
            m_err->SetError("KC1PSO84MEL2VAX", 87, "The Windows Media audio format is not valid.");
        return false;
    }
    std::string p = FormatStr("wma=%s;wmafmt=%s;", ClsidToStr(WmaSubtype(wmaCodec)).c_str(), frmt.c_str());
    if (wmvCodec >= 0 && size_t(wmvCodec) < m_lists.wmv.size())
        p += FormatStr("wmv=%s;quality=%u;buffer=%d;streamq=%d;keyspacing=%d;size=%dx%d;rate=%u;",
            FourCCText(WmvFourCC(wmvCodec)).c_str(), quality, bufferWindow, streamQuality, keySpacing, m_cx, m_cy,
            m_rate);
    *profile = p;
    return true;
}

std::string CExpWmProfile::WmaName(int codec) const
{
    return codec >= 0 && size_t(codec) < m_lists.wma.size() ? m_lists.wma[size_t(codec)].name : std::string();
}

std::string CExpWmProfile::WmaFrmtText(int codec, int frmt) const
{
    if (codec < 0 || size_t(codec) >= m_lists.wma.size())
        return {};
    const auto& f = m_lists.wma[size_t(codec)].codec.formats;
    return frmt >= 0 && size_t(frmt) < f.size() ? f[size_t(frmt)].description : std::string();
}

std::string CExpWmProfile::WmvName(int codec) const
{
    return codec >= 0 && size_t(codec) < m_lists.wmv.size() ? m_lists.wmv[size_t(codec)].name : std::string();
}

uint32_t CExpWmProfile::WmvFourCC(int codec) const
{
    return codec >= 0 && size_t(codec) < m_lists.wmv.size() ? m_lists.wmv[size_t(codec)].codec.fourcc : 0;
}

VidGuid CExpWmProfile::WmaSubtype(int codec) const
{
    return codec >= 0 && size_t(codec) < m_lists.wma.size() ? m_lists.wma[size_t(codec)].codec.subtype : VidGuid {};
}

bool ExpCheckVideoStreams(
    IExpSource& src, const structExpSel& sel, int deltaMs, int32_t* mask, CExpWmProfile& profile, CMessError* err)
{
    int start = -1, stop = -1;
    ExpSelToSec(&src, sel, &start, &stop, nullptr);
    int found = *mask;
    if (!src.ExpVideoMask(start, stop, deltaMs, *mask, &found, err))
        return false;
    if (found != 0) {
        int cx = 0, cy = 0;
        uint32_t rate = 0;
        src.ExpVideoSize(found, &cx, &cy, &rate);
        profile.SetFrameSize(cx, cy, rate);
    }
    *mask = found;
    return true;
}
