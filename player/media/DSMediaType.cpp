/*
 * Translates the player's media types into GUID form and finds the bitmap header inside a format
 * block. AmMediaTypeFrom maps each enum to a GUID and passes the block on unchanged;
 * FindBitmapHeader then judges a block by its format type and size. CDSMediaType::Set relies on
 * that judgement for its fixed buffers, so the size limits in one protect the copies in the other.
 */
#include "DSMediaType.h"

#include "GuidText.h"

#include <array>
#include <cstring>

namespace {

constexpr VidGuid Guid(uint32_t d1, uint16_t d2, uint16_t d3, std::array<uint8_t, 8> d4)
{
    VidGuid g;
    g.data1 = d1;
    g.data2 = d2;
    g.data3 = d3;
    for (int i = 0; i < 8; ++i)
        g.data4[i] = d4[size_t(i)];
    return g;
}

// Last eight bytes shared by the RGB subtypes below, which differ only in their first field.
constexpr std::array<uint8_t, 8> kRgbTail = {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70};
constexpr std::array<uint8_t, 8> kFmtTail = {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A};

} // namespace

namespace MediaGuids {
// Constants at namespace scope are local to their source file by default; the extern declarations
// in the header are what make these visible elsewhere. The codes hold their letters low byte
// first: 0x73646976 is 76 69 64 73, "vids".
const VidGuid MT_Video = FourCCGuid(0x73646976); // "vids"
const VidGuid MT_Audio = FourCCGuid(0x73647561); // "auds"
const VidGuid MST_RGB24 = Guid(0xE436EB7D, 0x524F, 0x11CE, kRgbTail);
const VidGuid MST_RGB32 = Guid(0xE436EB7E, 0x524F, 0x11CE, kRgbTail);
const VidGuid MST_RGB555 = Guid(0xE436EB7C, 0x524F, 0x11CE, kRgbTail);
const VidGuid MST_RGB565 = Guid(0xE436EB7B, 0x524F, 0x11CE, kRgbTail);
const VidGuid MST_YUY2 = FourCCGuid(0x32595559);
const VidGuid MST_PCM = FourCCGuid(0x00000001);
const VidGuid F_VideoInfo = Guid(0x05589F80, 0xC356, 0x11CE, kFmtTail);
const VidGuid F_WaveFormatEx = Guid(0x05589F81, 0xC356, 0x11CE, kFmtTail);
const VidGuid F_MPEGVideo = Guid(0x05589F82, 0xC356, 0x11CE, kFmtTail);
const VidGuid F_VideoInfo2 = Guid(0xF72A76A0, 0xEB0A, 0x11D0, {0xAC, 0xE4, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA});
const VidGuid F_MPEG2_VIDEO = Guid(0xE06D80E3, 0xDB46, 0x11CF, {0xB4, 0xD1, 0x00, 0x80, 0x5F, 0x6C, 0xBB, 0xEA});
const VidGuid F_AnalogVideo = Guid(0x0482DDE0, 0x7817, 0x11CF, {0x8A, 0x03, 0x00, 0xAA, 0x00, 0x6E, 0xCB, 0x65});
} // namespace MediaGuids

AM_MEDIA_TYPE AmMediaTypeFrom(const CMediaType& mt)
{
    using namespace MediaGuids;
    AM_MEDIA_TYPE a;
    // A kind with no match here, or in the two switches below, leaves the zero GUID instead of
    // failing. FindBitmapHeader later answers -1 for a zero format type.
    a.majortype = mt.major == MediaMajor::Video ? MT_Video : mt.major == MediaMajor::Audio ? MT_Audio : VidGuid {};
    switch (mt.subtype) {
    case MediaSubtype::RGB24: a.subtype = MST_RGB24; break;
    case MediaSubtype::RGB32: a.subtype = MST_RGB32; break;
    case MediaSubtype::RGB555: a.subtype = MST_RGB555; break;
    case MediaSubtype::RGB565: a.subtype = MST_RGB565; break;
    case MediaSubtype::YUY2: a.subtype = MST_YUY2; break;
    case MediaSubtype::PCM: a.subtype = MST_PCM; break;
    // Compressed formats need no constant of their own, since the GUID is built from the stream's
    // code.
    case MediaSubtype::FourCC: a.subtype = FourCCGuid(mt.fourcc); break;
    default: break;
    }
    switch (mt.formatType) {
    case MediaFormat::VideoInfo: a.formattype = F_VideoInfo; break;
    case MediaFormat::VideoInfo2: a.formattype = F_VideoInfo2; break;
    case MediaFormat::MpegVideo: a.formattype = F_MPEGVideo; break;
    case MediaFormat::Mpeg2Video: a.formattype = F_MPEG2_VIDEO; break;
    case MediaFormat::WaveFormatEx: a.formattype = F_WaveFormatEx; break;
    default: break;
    }
    a.bFixedSizeSamples = mt.bFixedSizeSamples;
    a.bTemporalCompression = mt.bTemporalCompression;
    a.lSampleSize = mt.lSampleSize;
    a.format = mt.format;
    return a;
}

int FindBitmapHeader(const AM_MEDIA_TYPE* mt)
{
    if (!mt || mt->format.empty())
        return -1;
    const size_t n = mt->format.size();
    // The lower bound ensures that the 40-byte header fits behind its offset: 48 + 40 = 88 and 72
    // + 40 = 112. Each upper bound is 1040 bytes above the lower one, and the largest, 136 + 1040
    // = 1176, equals kMaxFormat. Raising a bound means raising kMaxFormat too.
    auto within = [n](size_t lo, size_t hi) { return n >= lo && n <= hi; };
    if (mt->formattype == MediaGuids::F_VideoInfo)
        return within(kVideoInfoSize, 1128) ? int(kVideoInfoBmiOffset) : -1;
    if (mt->formattype == MediaGuids::F_VideoInfo2)
        return within(kVideoInfo2Size, 1152) ? int(kVideoInfo2BmiOffset) : -1;
    if (mt->formattype == MediaGuids::F_MPEG2_VIDEO)
        return within(kMpeg2VideoInfoSize, CDSMediaType::kMaxFormat) ? int(kVideoInfo2BmiOffset) : -1;
    return -1;
}

bool CDSMediaType::Set(const AM_MEDIA_TYPE& mt)
{
    *this = CDSMediaType();
    // The record is already reset at this point, so a refused type leaves no fields of an earlier
    // one behind.
    const int at = FindBitmapHeader(&mt);
    if (at < 0)
        return false;
    majortype = mt.majortype;
    subtype = mt.subtype;
    formattype = mt.formattype;
    bFixedSizeSamples = mt.bFixedSizeSamples;
    bTemporalCompression = mt.bTemporalCompression;
    lSampleSize = mt.lSampleSize;
    cbFormat = uint32_t(mt.format.size());
    // Fits without a check here, because an accepted block has at most kMaxFormat bytes.
    std::memcpy(format, mt.format.data(), cbFormat);
    // An accepted block has at least 88 bytes, so 48 can be read. Both video information layouts
    // begin with the same 48 bytes, and the bitmap header follows at 48 or 72.
    std::memcpy(videoHead, format, sizeof videoHead);
    bmiHeader = hvk::platform::ReadBitmapInfoHeader(format + at);
    return true;
}
