/*
 * Turns media format structures into short texts for a log line. RmdMediaTypeText is the centre:
 * it looks the format GUID up in a table of rows, compares the block with the row's smallest size
 * and only then calls the row's reader. The video, analog-video and small-block readers therefore
 * rely on that check and make none of their own. Readers build on one another, the video text
 * being made of rectangles, a frame time and a bitmap header. Apart from this, RmdModuleOfObject
 * finds the module behind an object's virtual table and has its path collected in a list without
 * repeats.
 */
#include "RmdTexts.h"

#include "LeBytes.h"
#include "GuidText.h"
#include "ModuleMapEx.h"
#include "ReleaseModeDebug.h"
#include "STLHelper.h"

#include <cstring>
#include <strings.h>

namespace {

// "%s" of the format when the value is not 0, else nothing.
std::string NonZero(const char* format, long long v)
{
    // The value is passed as a long long whatever its type was, so the format must use %lli.
    return v ? FormatStr(format, v) : std::string();
}

// Seconds per frame and frames per second of a time per frame in 100-ns units.
std::string FrameTimes(int64_t perFrame)
{
    // At 1e7 units to the second, 400000 gives "SpF=0.0400000=1/25.0". A time of 0 prints 0.0 for
    // the rate, which avoids the division.
    return FormatStr("SpF=%9.7f=1/%3.1f", double(perFrame) / 1e7, perFrame ? 1e7 / double(perFrame) : 0.0);
}

// The extensible form is these 18 bytes plus 22 more, so 40 bytes in all.
constexpr size_t kWaveFormatExSize = 18;
constexpr size_t kExtensibleExtra = 22;
constexpr uint16_t kTagExtensible = 0xFFFE;

} // namespace

std::string RmdWaveFmtText(const uint8_t* w, size_t size)
{
    if (!w || size < kWaveFormatExSize)
        return "TooSmallSize";
    const uint16_t tag = LeU16(w, 0), extra = LeU16(w, 16);
    // Samples per second come before channels and bits: 16-bit stereo PCM at 44100 Hz reads "F=1
    // 44100*2*16,4,176400", ending in block size and bytes per second.
    std::string out = FormatStr("F=%i %i*%i*%i,%i,%i", int(tag), int(LeU32(w, 4)), int(LeU16(w, 2)), int(LeU16(w, 14)),
        int(LeU16(w, 12)), int(LeU32(w, 8)));
    out += NonZero(" Sz=%lli", extra);
    // The extra size is only what the data claims, so the real size is tested too before the bytes
    // from 18 to 39 are read.
    if (tag == kTagExtensible && extra >= kExtensibleExtra && size >= kWaveFormatExSize + kExtensibleExtra) {
        out += NonZero(" b=%lli", LeU16(w, 18));
        if (const uint32_t mask = LeU32(w, 20))
            out += FormatStr(" CM=%X", mask);
        // A result of 0 is taken to mean that the sub-format GUID carries no wave tag.
        const int32_t sub = GuidFormatTag(GuidFromBytes(w + 24));
        out += sub ? FormatStr(" Fmt=%i", sub) : std::string(" InvFmtGuid");
    }
    return out;
}

std::string RmdBmpHeaderText(const hvk::platform::BITMAPINFOHEADER& h)
{
    static const char* const kNames[] = {"BI_RGB", "BI_RLE8", "BI_RLE4", "BI_BITFIELDS", "BI_JPEG", "BI_PNG"};
    std::string out;
    // The usual values, a 40-byte header and one plane, are left out; a text shows them only when
    // they differ.
    if (h.biSize != 40)
        out += FormatStr("Sz=%i ", int(h.biSize));
    if (h.biPlanes != 1)
        out += FormatStr("Pl=%i ", int(h.biPlanes));
    // The cast makes a value with the top bit set print as a negative number.
    out += NonZero("SzI=%lli ", int32_t(h.biSizeImage));
    out += NonZero("XPPM=%lli ", h.biXPelsPerMeter);
    out += NonZero("YPPM=%lli ", h.biYPelsPerMeter);
    out += NonZero("ClU=%lli ", int32_t(h.biClrUsed));
    out += NonZero("ClI=%lli ", int32_t(h.biClrImportant));
    const uint32_t c = h.biCompression;
    // As c is unsigned, this one comparison keeps the index within the six names.
    if (c <= 5) {
        out += kNames[c];
    } else {
        bool printable = true;
        char four[5] = {};
        // The lowest byte is the first character: 0x32595559 becomes "[YUY2]". One byte outside 32
        // to 126 turns the whole code into eight hex digits.
        for (int i = 0; i < 4; ++i) {
            four[i] = char(c >> (8 * i));
            printable &= uint8_t(four[i]) >= 32 && uint8_t(four[i]) <= 126;
        }
        out += printable ? FormatStr("[%s]", four) : FormatStr("%08X", c);
    }
    return out + FormatStr(" %i*%i,%ib", h.biWidth, h.biHeight, int(h.biBitCount));
}

std::string RmdRectText(const uint8_t* r, const char* label)
{
    const int32_t left = LeI32(r, 0), top = LeI32(r, 4), right = LeI32(r, 8), bottom = LeI32(r, 12);
    // The corner is printed only when it is off the origin: (10,20,330,260) labelled S gives
    // "S=(10,20,320*240) ", (0,0,640,480) gives "S=640*480 " and four zeros give an empty text.
    if (left || top)
        return FormatStr("%s=(%i,%i,%i*%i) ", label, left, top, right - left, bottom - top);
    if (right || bottom)
        return FormatStr("%s=%i*%i ", label, right, bottom);
    return {};
}

std::string RmdVideoInfoText(const uint8_t* b, int kind)
{
    // Both kinds agree in their first 48 bytes, up to the frame time at offset 40. Only the second
    // has the fields from 48 to 67, which pushes its bitmap header further back.
    std::string out = RmdRectText(b, "S") + RmdRectText(b + 16, "T");
    out += NonZero("BR=%lli ", int32_t(LeU32(b, 32)));
    out += NonZero("BER=%lli ", int32_t(LeU32(b, 36)));
    out += FrameTimes(LeI64(b, 40));
    if (kind == 2) {
        if (LeU32(b, 48))
            out += FormatStr(" IlF=%X", LeU32(b, 48));
        if (LeU32(b, 52))
            out += FormatStr(" CpF=%X", LeU32(b, 52));
        // This field lies behind rX and rY in the block although it is printed ahead of them.
        if (LeU32(b, 64))
            out += FormatStr(" CtF=%X", LeU32(b, 64));
        out += NonZero(" rX=%lli", int32_t(LeU32(b, 56)));
        out += NonZero(" rY=%lli", int32_t(LeU32(b, 60)));
    }
    const size_t at = kind == 2 ? kVideoInfo2BmiOffset : kVideoInfoBmiOffset;
    return out + " " + RmdBmpHeaderText(hvk::platform::ReadBitmapInfoHeader(b + at));
}

std::string RmdAnalogVideoText(const uint8_t* b)
{
    return RmdRectText(b, "S") + RmdRectText(b + 16, "T") + FormatStr("%i*%i ", LeI32(b, 32), LeI32(b, 36))
        + FrameTimes(LeI64(b, 40));
}

std::string RmdTriple16Text(const uint8_t* b)
{
    return FormatStr("s=%i h=%i V=%i", int(LeU16(b, 0)), int(LeU16(b, 2)), int(LeU16(b, 4)));
}

namespace {

// A format type with its reader. The size is the least a block must have before the reader may be
// called; what exceeds it is reported as extra bytes.
struct FormatRow {
    VidGuid type;
    size_t size;
    std::string (*text)(const uint8_t* block, size_t size);
};

const std::vector<FormatRow>& FormatRows()
{
    static const VidGuid kGuidBlock = {0x5C8510F2, 0xDEBE, 0x4CA7, {0xBB, 0xA5, 0xF0, 0x7A, 0x10, 0x4F, 0x8D, 0xFF}};
    static const VidGuid kTripleBlock = {0xDA1E6B13, 0x8359, 0x4050, {0xB3, 0x98, 0x38, 0x8E, 0x96, 0x5B, 0xF0, 0x0C}};
    // Built on the first call, which C++ guards against concurrent callers. The MPEG-2 row shares
    // the reader of the second video form, because its block starts with that header.
    static const std::vector<FormatRow> rows = {
        {MediaGuids::F_VideoInfo, kVideoInfoSize, [](const uint8_t* b, size_t) { return RmdVideoInfoText(b, 1); }},
        {MediaGuids::F_VideoInfo2, kVideoInfo2Size, [](const uint8_t* b, size_t) { return RmdVideoInfoText(b, 2); }},
        {MediaGuids::F_MPEG2_VIDEO, kMpeg2VideoInfoSize,
            [](const uint8_t* b, size_t) { return RmdVideoInfoText(b, 2); }},
        {MediaGuids::F_AnalogVideo, 48, [](const uint8_t* b, size_t) { return RmdAnalogVideoText(b); }},
        {MediaGuids::F_WaveFormatEx, 18, [](const uint8_t* b, size_t n) { return RmdWaveFmtText(b, n); }},
        {kGuidBlock, 16, [](const uint8_t* b, size_t) { return RmdGuidName(GuidFromBytes(b)); }},
        {kTripleBlock, 8, [](const uint8_t* b, size_t) { return RmdTriple16Text(b); }},
    };
    return rows;
}

} // namespace

std::string RmdMediaTypeText(const AM_MEDIA_TYPE* mt, const char* prefix)
{
    const char* p = prefix ? prefix : "";
    if (!mt)
        return FormatStr("%sMdTp=Null", p);
    std::string text = "Unkn";
    int extra = 0;
    for (const FormatRow& row : FormatRows()) {
        if (row.type != mt->formattype)
            continue;
        if (mt->format.empty())
            text = "Null";
        else if (mt->format.size() < row.size)
            text = "TooSmallSize";
        else {
            text = row.text(mt->format.data(), mt->format.size());
            // A 40-byte extensible wave block, measured against its row's 18 bytes, shows as
            // "+22".
            extra = int(mt->format.size() - row.size);
        }
        break;
    }
    // A type without a row reads "Null" when it has no block and stays "Unkn" when it has one.
    if (text == "Unkn" && mt->format.empty())
        text = "Null";
    // Only the block's text is cut, so the GUID names and the closing brackets of the line
    // survive.
    if (text.size() > 255)
        text.resize(255);
    return FormatStr("%sMdTp=(T=%s ST=%s Fx=%s Cm=%s SSz=%u FT=%s+%i F=(%s))", p, RmdGuidName(mt->majortype).c_str(),
        RmdGuidName(mt->subtype).c_str(), mt->bFixedSizeSamples ? "Y" : "N", mt->bTemporalCompression ? "Y" : "N",
        mt->lSampleSize, RmdGuidName(mt->formattype).c_str(), extra, text.c_str());
}

void RmdMediaTypeDump(CReleaseModeDebug* sink, const AM_MEDIA_TYPE* mt, const char* prefix, int32_t flags)
{
    // The text goes through "%s" because a four-character code in it may contain a percent sign.
    if (sink)
        sink->Print(flags, "%s", RmdMediaTypeText(mt, prefix).c_str());
}

void RmdAddModulePath(CModuleMapEx& map, const char* path)
{
    if (!path || !*path || *path == '?' || map.m_paths.size() >= CModuleMapEx::kMaxPaths)
        return;
    // The path is cut before the comparison, since the list holds cut paths; two long paths with
    // the same leading part therefore count as one.
    std::string p(path, strnlen(path, CModuleMapEx::kMaxPathLen));
    for (const std::string& known : map.m_paths)
        if (strcasecmp(known.c_str(), p.c_str()) == 0)
            return;
    map.m_paths.push_back(std::move(p));
}

std::string RmdModuleOfObject(CModuleMapEx& map, const void* object)
{
    if (!object)
        return "?";
    // The object is live and polymorphic: its first word is the address of its virtual table.
    uint64_t table = 0;
    // Just a pointer's width is copied into the zeroed 64-bit variable, so a 32-bit little-endian
    // build leaves the upper half 0.
    std::memcpy(&table, object, sizeof(void*));
    CModuleMap::Record r;
    if (!map.FindModule(table, r) || r.kind < 2)
        return "?";
    // The list receives the full path, while the caller gets only the name part.
    RmdAddModulePath(map, r.fileName.c_str());
    return std::string(r.namePart).substr(0, CModuleMapEx::kMaxPathLen);
}
