/*
 * Turns media types, their binary format blocks and bitmap headers into log text, and extracts the
 * bitmap header from a video format block. MediaTypeText prints the general fields, then uses the
 * format type to pick the layout of the block and passes it to the matching text function. The
 * block functions read fixed little-endian offsets without knowing the length, so the size check
 * belongs to the caller, as MediaTypeText does before each call. The functions keep no state.
 */
#include "MediaTypeText.h"

#include "LeBytes.h"
#include "STLHelper.h"
#include "StdClasses2.h"

namespace {

// Reads four consecutive signed 32-bit values, 16 bytes from offset o, in the order left, top,
// right, bottom.
std::string Rect(const uint8_t* p, size_t o)
{
    return FormatStr("(%d/%d/%d/%d)", LeI32(p, o), LeI32(p, o + 4), LeI32(p, o + 8), LeI32(p, o + 12));
}

// The separator goes in front of a part, and only when something precedes it, so omitted parts
// leave no stray comma.
void Join(std::string& out, const std::string& part)
{
    if (!out.empty())
        out += ", ";
    out += part;
}

// The parts line shared by both video information forms.
std::string VideoParts(const uint8_t* b, bool second)
{
    std::string parts;
    bool anyRect = false;
    // Bytes 0 to 31 hold both rectangles; one nonzero coordinate is enough to print the two of
    // them.
    for (size_t o = 0; o < 32; o += 4)
        anyRect |= LeI32(b, o) != 0;
    if (anyRect)
        Join(parts, "Src/Trgt (l/t/r/b)=" + Rect(b, 0) + "/" + Rect(b, 16));
    if (LeU32(b, 32) || LeU32(b, 36))
        Join(parts, FormatStr("BitRate/err %d/%d", int(LeU32(b, 32)), int(LeU32(b, 36))));
    // The time per frame is in units of 100 ns: 400000 prints as 25.00fps. Zero and negative
    // values are skipped, which also keeps the division below from dividing by zero.
    const int64_t avg = LeI64(b, 40);
    if (avg > 0)
        Join(parts, FormatStr("AvgTm=%lld(%.2ffps)", (long long)avg, 10000000.0 / double(avg)));
    // These offsets hold the aspect ratio in the second form alone; in the first form the bitmap
    // header already lies there, hence the flag.
    if (second && (LeU32(b, 56) || LeU32(b, 60)))
        Join(parts, FormatStr("AspRatio=%d:%d", int(LeU32(b, 56)), int(LeU32(b, 60))));
    return parts;
}

// Both forms start alike; the second inserts flags and aspect fields before the bitmap header, so
// the header offset depends on the form. The text ends without a line break, which MediaTypeText
// adds.
std::string VideoText(const std::string& prefix, const uint8_t* b, bool second)
{
    std::string out;
    const std::string parts = VideoParts(b, second);
    if (!parts.empty())
        out = FormatStr("%s%s\r\n", prefix.c_str(), parts.c_str());
    if (second)
        out += FormatStr("%sFlags: Inlc=%#x, CpPrt=%d, Ctrl=%d, Rsrv2=%d\r\n", prefix.c_str(), LeU32(b, 48),
            int(LeU32(b, 52)), int(LeU32(b, 64)), int(LeU32(b, 68)));
    const CBitmapInfo::Header h
        = hvk::platform::ReadBitmapInfoHeader(b + (second ? kVideoInfo2BmiOffset : kVideoInfoBmiOffset));
    return out + BmpInfoHdrText("  " + prefix, &h);
}

} // namespace

std::string BmpInfoHdrText(const std::string& prefix, const CBitmapInfo::Header* h)
{
    if (!h)
        return prefix + "BmpInfoHdr(NULL)";
    std::string out = FormatStr("%sBmpInfoHdr(sz=%d)", prefix.c_str(), int(h->biSize));
    // Small values are numeric compression codes such as 0 for plain RGB; larger ones are four
    // packed characters and print as text plus hex.
    if (h->biCompression <= 255)
        out += FormatStr(", %dx%dx%d bit (%d)", h->biWidth, h->biHeight, int(h->biBitCount), int(h->biCompression));
    else
        out += FormatStr(", %dx%dx%d '%s'(0x%08X)", h->biWidth, h->biHeight, int(h->biBitCount),
            FourCCToText(h->biCompression).c_str(), h->biCompression);
    std::string opt;
    if (h->biSizeImage)
        opt += FormatStr("%d", int(h->biSizeImage));
    if (h->biPlanes != 1)
        opt += FormatStr(", planes=%d", int(h->biPlanes));
    // True as soon as either value is nonzero: 0/0 stays silent, 0/2835 is printed.
    if (h->biXPelsPerMeter != 0 || h->biXPelsPerMeter != h->biYPelsPerMeter)
        opt += FormatStr(", ppm_X/Y=%d/%d", h->biXPelsPerMeter, h->biYPelsPerMeter);
    if (h->biClrUsed)
        opt += FormatStr(", clr=%d", int(h->biClrUsed));
    if (!opt.empty())
        out += ", img_sz=" + opt;
    return out;
}

// Reads the 18 packed bytes of a WAVEFORMATEX field by field, so the pointer needs no alignment.
// Each line, the last included, ends with a line break. Extra bytes announced by cbSize are not
// read.
std::string WaveFormatText(const std::string& prefix, const std::string& title, const uint8_t* w)
{
    if (!w)
        return {};
    const char* p = prefix.c_str();
    std::string out;
    if (!title.empty())
        out = FormatStr("%s%s\r\n", p, title.c_str());
    out += FormatStr("%swFormatTag %u\r\n", p, unsigned(LeU16(w, 0)));
    out += FormatStr("%snChannels %u\r\n", p, unsigned(LeU16(w, 2)));
    out += FormatStr("%snSamplesPerSec %lu\r\n", p, (unsigned long)LeU32(w, 4));
    out += FormatStr("%snAvgBytesPerSec %lu\r\n", p, (unsigned long)LeU32(w, 8));
    out += FormatStr("%snBlockAlign %u\r\n", p, unsigned(LeU16(w, 12)));
    out += FormatStr("%swBitsPerSample %u\r\n", p, unsigned(LeU16(w, 14)));
    out += FormatStr("%scbSize %u\r\n", p, unsigned(LeU16(w, 16)));
    return out;
}

// Also serves MPEG-1 blocks, which begin with this same layout.
std::string VideoInfoText(const std::string& prefix, const uint8_t* block)
{
    return VideoText(prefix, block, false);
}

// Also serves MPEG-2 blocks, which begin with the second form.
std::string VideoInfo2Text(const std::string& prefix, const uint8_t* block)
{
    return VideoText(prefix, block, true);
}

const char* MediaMajorName(MediaMajor m)
{
    switch (m) {
    case MediaMajor::Video: return "MEDIATYPE_Video";
    case MediaMajor::Audio: return "MEDIATYPE_Audio";
    default: return "Unknown Major Types";
    }
}

// Takes the whole media type because the FourCC case needs the stored code as well as the subtype.
std::string MediaSubtypeName(const CMediaType& mt)
{
    switch (mt.subtype) {
    case MediaSubtype::RGB24: return "MEDIASUBTYPE_RGB24";
    case MediaSubtype::RGB32: return "MEDIASUBTYPE_RGB32";
    case MediaSubtype::RGB555: return "MEDIASUBTYPE_RGB555";
    case MediaSubtype::RGB565: return "MEDIASUBTYPE_RGB565";
    case MediaSubtype::YUY2: return "MEDIASUBTYPE_YUY2";
    case MediaSubtype::PCM: return "MEDIASUBTYPE_PCM";
    case MediaSubtype::FourCC: return "MEDIASUBTYPE_" + FourCCToText(mt.fourcc);
    default: return "Unknown Subtypes";
    }
}

const char* MediaFormatName(MediaFormat f)
{
    switch (f) {
    case MediaFormat::VideoInfo: return "FORMAT_VideoInfo";
    case MediaFormat::VideoInfo2: return "FORMAT_VideoInfo2";
    case MediaFormat::MpegVideo: return "FORMAT_MPEGVideo";
    case MediaFormat::Mpeg2Video: return "FORMAT_MPEG2Video";
    case MediaFormat::WaveFormatEx: return "FORMAT_WaveFormatEx";
    default: return "Unknown Format Type";
    }
}

std::string MediaTypeText(const std::string& prefix, const std::string& title, const CMediaType* mt)
{
    const char* p = prefix.c_str();
    std::string out = FormatStr("%s%s\r\n", p, title.c_str());
    // A null type still yields the title line.
    if (!mt)
        return out;
    // The sample size means something only for fixed-size samples, so otherwise the word
    // "variable" replaces it.
    const std::string size = mt->bFixedSizeSamples ? FormatStr("%d", int(mt->lSampleSize)) : "variable";
    out += FormatStr("%s%s, %s, compr=%d, SmplSz=%s, Frmt=%s\r\n", p, MediaMajorName(mt->major),
        MediaSubtypeName(*mt).c_str(), int(mt->bTemporalCompression), size.c_str(), MediaFormatName(mt->formatType));
    // Details of the block are indented two spaces deeper than the general line.
    const std::string inner = "  " + prefix;
    const uint8_t* b = mt->format.data();
    const size_t n = mt->format.size();
    switch (mt->formatType) {
    case MediaFormat::VideoInfo:
        // A block too short for its declared type loses its details while the general line stays.
        // The same holds for the cases below.
        if (n >= kVideoInfoSize)
            out += VideoInfoText(inner, b) + "\r\n";
        break;
    case MediaFormat::VideoInfo2:
        if (n >= kVideoInfo2Size)
            out += VideoInfo2Text(inner, b) + "\r\n";
        break;
    case MediaFormat::MpegVideo:
        // The MPEG-1 fields follow the 88 bytes of the first form: start time code at 88, header
        // length at 92.
        if (n >= kMpeg1VideoInfoSize)
            out += VideoInfoText(inner, b) + "\r\n"
                + FormatStr("%sStartTmCode=%d, HdrLen=%d\r\n", p, int(LeU32(b, 88)), int(LeU32(b, 92)));
        break;
    case MediaFormat::Mpeg2Video:
        // The MPEG-2 fields follow the 112 bytes of the second form. They print in another order
        // than stored: the header length at 116 comes last.
        if (n >= kMpeg2VideoInfoSize)
            out += VideoInfo2Text(inner, b) + "\r\n"
                + FormatStr("%sStartTmCode=%d, prof=%d, lv=%d, flag=%#x, HdrLen=%d\r\n", p, int(LeU32(b, 112)),
                    int(LeU32(b, 120)), int(LeU32(b, 124)), LeU32(b, 128), int(LeU32(b, 116)));
        break;
    case MediaFormat::WaveFormatEx:
        // 18 is the size of the fixed wave format fields. No line break is added, since
        // WaveFormatText ends its own lines.
        if (n >= 18)
            out += WaveFormatText(inner, "", b);
        break;
    default: break;
    }
    return out;
}

std::optional<CBitmapInfo::Header> GetMediaTypeBmiHeader(const CMediaType* mt)
{
    if (!mt)
        return std::nullopt;
    size_t offset = 0;
    switch (mt->formatType) {
    case MediaFormat::VideoInfo:
    case MediaFormat::MpegVideo: offset = kVideoInfoBmiOffset; break;
    case MediaFormat::VideoInfo2:
    case MediaFormat::Mpeg2Video: offset = kVideoInfo2BmiOffset; break;
    // Audio and unknown formats contain no bitmap header.
    default: return std::nullopt;
    }
    // The 40 bytes are the bitmap header itself; a block that ends inside it gives no result
    // instead of a read past its end.
    if (mt->format.size() < offset + 40)
        return std::nullopt;
    return hvk::platform::ReadBitmapInfoHeader(mt->format.data() + offset);
}
