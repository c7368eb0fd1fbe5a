/*
 * Picks the list index of the codec or format to preselect. Each default picker searches the whole
 * list for its first preference before it tries the next, then falls back to index 0, and gives -1
 * for an empty list. FindWmaFrmt looks for a description first and uses the codec's default format
 * when there is no match.
 */
#include "WmProfile.h"

#include "GuidText.h"
#include "STLHelper.h"

namespace {

constexpr int32_t kTagWmAudio2 = 0x0161;
constexpr int32_t kTagWmAudioVoice9 = 0x000A;

constexpr uint32_t FourCC(const char (&c)[5])
{
    // The first character lands in the lowest byte: "WMV3" gives 0x33564D57. Going through uint8_t
    // keeps a negative char from setting the higher bits.
    return uint32_t(uint8_t(c[0])) | uint32_t(uint8_t(c[1])) << 8 | uint32_t(uint8_t(c[2])) << 16
        | uint32_t(uint8_t(c[3])) << 24;
}

// The index of the first non-null entry that passes, else -1.
template<class T, class F> int FirstWhere(const std::vector<const T*>& list, F pass)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] && pass(*list[i]))
            return int(i);
    return -1;
}

} // namespace

int CWmProfile::CWmaCodec::FindDefFrmt() const
{
    if (formats.empty())
        return -1;
    // The rate is the outer loop, so a better format wins even from further back: bit rates of
    // 12000 and 20000, both at 16000 Hz, give index 1.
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
    for (const int32_t tag : {kTagWmAudio2, kTagWmAudioVoice9}) {
        const int at = FirstWhere(list, [tag](const CWmaCodec& c) { return GuidFormatTag(c.subtype) == tag; });
        if (at >= 0)
            return at;
    }
    // The entry at 0 is not looked at and may be null; FindWmaFrmt answers -1 for such an index.
    return 0;
}

int CWmProfile::FindDefWmvCodec(const std::vector<const CWmvCodec*>& list)
{
    if (list.empty())
        return -1;
    for (const uint32_t code : {FourCC("WMV3"), FourCC("WMV2"), FourCC("WMV1")}) {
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
    return at >= 0 ? at : c.FindDefFrmt();
}
