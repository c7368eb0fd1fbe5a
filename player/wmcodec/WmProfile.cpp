/*
 * Turns the codec runtime's catalogue into an audio and a video list, then picks entries from such
 * lists and estimates video bit rates. InitCodecs drops the old state, gets a runtime from the
 * loader and walks the audio codecs, then the video codecs. The runtime stays in m_codecInfo
 * beside the lists, because the ids and format indexes stored there are positions in its
 * enumerations. Enumeration settings are state inside the runtime, so the audio path sets them
 * before it counts or reads formats. The pickers and the estimate work without a runtime.
 */
#include "WmProfile.h"

#include "FfmpegWmCodecs.h"
#include "GuidText.h"
#include "MessError.h"
#include "STLHelper.h"
#include "StdClasses2.h"

#include <cmath>

namespace {

constexpr int32_t kTagWmAudio2 = 0x0161;
constexpr int32_t kTagWmAudioVoice9 = 0x000A;

// The index of the first non-null entry that passes, else -1.
template<class T, class F> int FirstWhere(const std::vector<const T*>& list, F pass)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] && pass(*list[i]))
            return int(i);
    return -1;
}

// The description names a multichannel layout (looked for after its first character).
bool IsMultichannel(const std::string& description)
{
    // The search starts at offset 1, so a layout at the very start of the text does not count. An
    // empty description is no match either, since find past the end returns npos.
    for (const char* layout : {"2.1", "5.1", "7.1"})
        if (description.find(layout, 1) != std::string::npos)
            return true;
    return false;
}

} // namespace

// m_ownErr is declared before m_err and therefore built first, so m_err can point into it.
// Reordering those members would break this.
CWmProfile::CWmProfile(CMessError* err, WmRuntimeLoader loader)
    : m_ownErr(err ? nullptr : std::make_unique<CMessError>()),
      m_err(err ? err : m_ownErr.get()),
      m_loader(loader ? std::move(loader) : WmRuntimeLoader(LoadFfmpegWmCodecs))
{ }

CWmProfile::~CWmProfile()
{
    FreeCodecs();
}

// Pointers taken earlier from WmaCodecs, WmvCodecs or CodecInfo dangle after this call. The kept
// video size, the log function and the error object stay.
void CWmProfile::FreeCodecs()
{
    m_codecInfo.reset();
    m_wma.clear();
    m_wmv.clear();
}

bool CWmProfile::InitCodecs(int vbr, int stereo, int log)
{
    FreeCodecs();
    bool ok = false;
    std::unique_ptr<IWmCodecInfo> runtime = m_loader(m_err);
    if (!runtime)
        m_err->AddPoint("WQ4FHZ2N7CKD1XA");
    else {
        m_codecInfo = std::move(runtime);
        ok = ReadAudioCodecs(uint32_t(vbr), uint32_t(stereo)) && ReadVideoCodecs();
    }
    // Logged after a failure too; the text then shows whatever was read up to that point.
    if (log && m_prot)
        m_prot(FormatStr("Init WMA/V codecs (VBR=%d Stereo=%d):\r\n", vbr, stereo) + GetCodecsText(false));
    return ok;
}

bool CWmProfile::CodecName(WmMajor major, uint32_t codec, std::string* name)
{
    return m_codecInfo->GetCodecName(major, codec, name) == 0;
}

bool CWmProfile::ReadAudioCodecs(uint32_t vbr, uint32_t stereo)
{
    uint32_t count = 0;
    if (const uint32_t hr = m_codecInfo->GetCodecInfoCount(WmMajor::Audio, &count); hr != 0) {
        m_err->SetError("N5R2YKJ8TQ0WB3E", hr, FormatStr("The audio codecs cannot be counted (0x%08X).", hr));
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        std::string name;
        // Skipped codecs leave gaps between list position and id: if codec 1 of 0, 1, 2 is
        // dropped, positions 0 and 1 hold ids 0 and 2. Runtime calls need the id, the pickers
        // return positions.
        if (!CodecName(WmMajor::Audio, i, &name) || StrCompareNoCase(name, "ACELP.net") == 0)
            continue;
        auto codec = std::make_unique<CWmaCodec>();
        InitWmaFrmts(i, *codec, &codec->subtype, vbr, stereo);
        if (codec->formats.empty())
            continue;
        codec->name = name;
        codec->id = i;
        m_wma.push_back(std::move(codec));
    }
    return true;
}

bool CWmProfile::ReadVideoCodecs()
{
    uint32_t count = 0;
    if (const uint32_t hr = m_codecInfo->GetCodecInfoCount(WmMajor::Video, &count); hr != 0) {
        m_err->SetError("H7VX3DQ1MZ5PK0S", hr, FormatStr("The video codecs cannot be counted (0x%08X).", hr));
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        std::string name;
        WmFormatDesc first;
        // Format 0 stands for the whole codec, so a codec whose first format cannot be read is
        // left out without an error.
        if (!CodecName(WmMajor::Video, i, &name) || m_codecInfo->GetCodecFormat(WmMajor::Video, i, 0, &first) != 0)
            continue;
        if (!first.hasFormatBlock || first.fourcc == WmFourCC("WMVP") || first.fourcc == WmFourCC("WVP2"))
            continue;
        auto codec = std::make_unique<CWmvCodec>();
        codec->fourcc = first.fourcc;
        codec->id = i;
        codec->name = name;
        m_wmv.push_back(std::move(codec));
    }
    return true;
}

void CWmProfile::InitWmaFrmts(uint32_t codec, CWmaCodec& into, VidGuid* subtype, uint32_t vbr, uint32_t stereo)
{
    if (!m_codecInfo)
        return;
    AddWmaFrmts(codec, into, 0, 1, stereo, subtype);
    // Sorting must come before the variable-bit-rate pass, because it reorders the whole list and
    // would otherwise mix the two groups.
    SortWmaFrmts(into);
    if (vbr)
        AddWmaFrmts(codec, into, 1, 1, stereo, subtype);
}

void CWmProfile::AddWmaFrmts(
    uint32_t codec, CWmaCodec& into, uint32_t vbr, uint32_t passes, uint32_t stereo, VidGuid* subtype)
{
    uint32_t count = 0;
    // A codec that refuses the variable-bit-rate setting fails here and simply gains no formats
    // from that pass.
    if (SetCodecEnumSettings(WmMajor::Audio, codec, vbr, passes) != 0
        || m_codecInfo->GetCodecFormatCount(WmMajor::Audio, codec, &count) != 0)
        return;
    for (uint32_t j = 0; j < count; ++j) {
        WmFormatDesc d;
        if (m_codecInfo->GetCodecFormat(WmMajor::Audio, codec, j, &d) != 0 || IsMultichannel(d.description)
            || !d.hasConfig)
            continue;
        // Taken ahead of the next filter, so the subtype can come from a format that is itself
        // dropped, such as a stereo one when mono is wanted. Once set, later formats and the
        // second pass leave it alone.
        if (subtype && subtype->IsZero())
            *subtype = d.subtype;
        if (!d.hasFormatBlock || (!stereo && d.channels >= 2) || d.bitRate <= 1000)
            continue;
        // The index is j, the runtime's own count including skipped formats. It is valid only
        // together with the vbr and passes values stored beside it.
        into.formats.push_back({d.bitRate, d.sampleRate, TrimSpaceRight(d.description), vbr, passes, j});
    }
}

uint32_t CWmProfile::SetCodecEnumSettings(WmMajor major, uint32_t codec, uint32_t vbr, uint32_t passes)
{
    if (!m_codecInfo)
        return kWmErrInvalidArg;
    const uint32_t hr = m_codecInfo->SetCodecEnumerationSetting(major, codec, kWmVbrEnabled, vbr);
    // A codec without the property can only be constant bit rate, so asking for 0 already holds
    // and counts as success. Asking for 1 returns the error.
    if (hr == kWmErrUnsupportedProperty && vbr == 0)
        return 0;
    // The pass count is set just for variable bit rate; with vbr 0 the passes argument has no
    // effect.
    if (hr != 0 || !vbr)
        return hr;
    return m_codecInfo->SetCodecEnumerationSetting(major, codec, kWmPassesUsed, passes);
}

void CWmProfile::SortWmaFrmts(CWmaCodec& codec)
{
    auto& f = codec.formats;
    const auto less = [](const CWmaFrmt& a, const CWmaFrmt& b) {
        return a.bitRate < b.bitRate || (a.bitRate == b.bitRate && a.sampleRate < b.sampleRate);
    };
    // Writing i + 1 < size keeps an empty list from wrapping the unsigned size below zero.
    for (size_t i = 0; i + 1 < f.size(); ++i) {
        size_t best = i;
        for (size_t k = i + 1; k < f.size(); ++k)
            if (less(f[k], f[best]))
                best = k;
        if (best != i) {
            // The smallest entry is moved to the front and the others shift, which keeps ties in
            // order. With A and B equal and C smaller, A B C becomes C A B; a swap would give C B
            // A.
            CWmaFrmt moved = std::move(f[best]);
            f.erase(f.begin() + std::ptrdiff_t(best));
            f.insert(f.begin() + std::ptrdiff_t(i), std::move(moved));
        }
    }
}

std::string CWmProfile::GetCodecsText(bool withFormats) const
{
    std::string t = FormatStr("Count AUDIO codecs = %d\r\n", int(m_wma.size()));
    for (size_t i = 0; i < m_wma.size(); ++i) {
        const CWmaCodec& c = *m_wma[i];
        t += FormatStr("%d, id=%d, %s, [%s], Cntfmt=%d\r\n", int(i), int(c.id), ClsidToStr(c.subtype).c_str(),
            c.name.c_str(), int(c.formats.size()));
        if (withFormats)
            for (size_t j = 0; j < c.formats.size(); ++j)
                t += FormatStr("  %d, id=%d, VBR=%d, [%s]\r\n", int(j), int(c.formats[j].index), int(c.formats[j].vbr),
                    c.formats[j].description.c_str());
    }
    t += FormatStr("Count VIDEO codecs = %d\r\n", int(m_wmv.size()));
    for (size_t i = 0; i < m_wmv.size(); ++i) {
        const CWmvCodec& c = *m_wmv[i];
        t += FormatStr("%d, id=%d, [%s (0x%08X)], [%s]\r\n", int(i), int(c.id), FourCCToText(c.fourcc).c_str(),
            c.fourcc, c.name.c_str());
    }
    return t;
}

void CWmProfile::SetVideoSize(uint32_t width, uint32_t height, uint32_t fps)
{
    m_width = width, m_height = height, m_fps = fps;
}

uint32_t CWmProfile::FindFormat(uint32_t fourcc, uint32_t quality) const
{
    return WmvBitRateFromQuality(fourcc, quality, m_width, m_height, m_fps);
}

// The 0 means no halving and must not be used as a divisor; the estimate compares the result with
// 2.
uint32_t WmvRateDivisor(uint32_t fourcc)
{
    for (const uint32_t code : {WmFourCC("WMV1"), WmFourCC("WMV2"), WmFourCC("MP43"), WmFourCC("MP4S")})
        if (fourcc == code)
            return 2;
    return 0;
}

uint32_t WmvBitRateFromQuality(uint32_t fourcc, uint32_t quality, uint32_t width, uint32_t height, uint32_t fps)
{
    if (!width || !height || !fps)
        return 0;
    // The product runs in double from the left, so it does not wrap at 32 bits on the way. Quality
    // 50 at 320x240 and 25 fps gives 960000, or 480000 for "WMV2".
    const auto x = uint32_t(std::floor(quality * 0.01 * width * height * fps));
    return WmvRateDivisor(fourcc) == 2 ? x / 2 : x;
}

int CWmProfile::CWmaCodec::FindDefFrmt() const
{
    if (formats.empty())
        return -1;
    // The whole list is tried at 16000 bit/s before 12000 is considered: with 12800 and 16000
    // bit/s, both at 16000 Hz, the result is index 1.
    for (const uint32_t minRate : {16000u, 12000u})
        for (size_t i = 0; i < formats.size(); ++i)
            if (formats[i].bitRate >= minRate && formats[i].sampleRate == 16000)
                return int(i);
    return 0;
}

int CWmProfile::CWmaCodec::FindFrmt(const char* description) const
{
    if (!description)
        return -1;
    for (size_t i = 0; i < formats.size(); ++i)
        if (StrCompareNoCase(formats[i].description, description) == 0)
            return int(i);
    return -1;
}

int CWmProfile::FindDefWmaCodec(const std::vector<const CWmaCodec*>& list)
{
    if (list.empty())
        return -1;
    // The tag order outranks the list order: a voice codec at 0 loses to a standard codec at 3.
    for (const int32_t tag : {kTagWmAudio2, kTagWmAudioVoice9}) {
        const int at = FirstWhere(list, [tag](const CWmaCodec& c) { return GuidFormatTag(c.subtype) == tag; });
        if (at >= 0)
            return at;
    }
    return 0;
}

int CWmProfile::FindDefWmvCodec(const std::vector<const CWmvCodec*>& list)
{
    if (list.empty())
        return -1;
    for (const uint32_t code : {WmFourCC("WMV3"), WmFourCC("WMV2"), WmFourCC("WMV1")}) {
        const int at = FirstWhere(list, [code](const CWmvCodec& c) { return c.fourcc == code; });
        if (at >= 0)
            return at;
    }
    return 0;
}

int CWmProfile::FindWmaFrmt(const std::vector<const CWmaCodec*>& list, int codec, const char* description)
{
    if (codec < 0 || size_t(codec) >= list.size() || !list[size_t(codec)])
        return -1;
    const CWmaCodec& c = *list[size_t(codec)];
    const int at = c.FindFrmt(description);
    // An unknown or null description falls back to the default format, which is still -1 for a
    // codec without formats.
    return at >= 0 ? at : c.FindDefFrmt();
}
