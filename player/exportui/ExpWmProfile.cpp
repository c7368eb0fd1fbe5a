/*
 * Keeps the Windows Media codec lists of an export and turns the user's choice of audio codec,
 * audio format, video codec and quality into one profile text. InitCodecs has to fill the lists
 * through the codec source first, because every lookup and every index refers to them. The choice
 * travels as list indices, and an index out of range gives an empty text, zero or an empty id
 * instead of an error. ExpCheckVideoStreams supplies the frame size and rate that both the bit
 * rate estimate and the video part of the profile use.
 */
#include "ExpWmProfile.h"

#include "ExpSel.h"
#include "ExpSource.h"
#include "GuidText.h"
#include "MessError.h"
#include "STLHelper.h"

namespace {

// Takes the lowest byte as the first character, so 0x32564D57 gives "WMV2".
std::string FourCCText(uint32_t f)
{
    std::string s;
    for (int i = 0; i < 4; ++i)
        s += char((f >> (8 * i)) & 0xFF);
    return s;
}

} // namespace

// The lists of the media library's Windows Media catalogue: its constant-bit-rate audio
// formats in both channel counts, and its video codecs.
bool CExpWmProfile::FfmpegCodecs(ExpWmCodecLists* out, CMessError* err)
{
    *out = {};
    CWmProfile wm(err);
    if (!wm.InitCodecs(0, 1, 0))
        return false;
    for (const auto& c : wm.WmaCodecs())
        out->wma.push_back({c->name, *c});
    for (const auto& c : wm.WmvCodecs())
        out->wmv.push_back({c->name, *c});
    // One kind of codec is enough to go on; the error is set only when the audio and the video
    // list are both empty.
    if (out->wma.empty() && out->wmv.empty() && err) {
        err->SetError("QF3TXBMRJ0W7CEK", 50, "There are no Windows Media codecs on your computer.");
        return false;
    }
    return true;
}

CExpWmProfile::CExpWmProfile(CMessError* err, CodecSource source) : m_err(err), m_source(std::move(source)) { }

bool CExpWmProfile::InitCodecs(int, int, int)
{
    // The old lists are dropped before the source runs, so indices and codec pointers taken before
    // this call must not be used after it.
    m_lists = {};
    if (m_source && m_source(&m_lists, m_err))
        return true;
    if (m_err)
        m_err->AddPoint("Y7C0H2KD5WFQ1RM");
    return false;
}

// The pointers lead into m_lists and hold only until the lists are filled again. The order is
// kept, so an index that CWmProfile finds in this list is also the index in m_lists.wma.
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
    // A FourCC of zero matches no entry, not even a codec whose own FourCC is zero, and so ends at
    // the default codec.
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
    return WmvBitRateFromQuality(fourcc, quality, uint32_t(m_cx), uint32_t(m_cy), m_rate);
}

// Audio is required and video is optional: a wmvCodec outside the list, such as -1, simply leaves
// the video part out. *profile is written only on success, so the caller's text survives a
// failure.
bool CExpWmProfile::GetFormat(int wmaCodec, int wmaFrmt, int wmvCodec, uint32_t quality, int bufferWindow,
    int streamQuality, int keySpacing, std::string* profile) const
{
    const std::string frmt = WmaFrmtText(wmaCodec, wmaFrmt);
    // The empty text stands for a bad codec index, a bad format index and a format without a
    // description alike.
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

// Narrows *mask to the streams found in the range. The result goes through a local variable, so a
// failing source cannot disturb the caller's mask. When no stream is found the call still succeeds
// with a mask of 0, and the profile keeps the frame size it had before.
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
