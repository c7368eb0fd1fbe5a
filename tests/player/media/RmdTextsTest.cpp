/*
 * Checks the texts made from media type structures: GUID names, wave and bitmap headers,
 * rectangles, video format blocks and whole media types. Small helpers write little-endian fields
 * at fixed offsets into byte blocks, and the tests compare the exact text, including what appears
 * for blocks that are too short, too long, unknown or empty. The last two tests cover finding the
 * bitmap header inside a format block and the fixed-size copy of a media type.
 */
#include "DSMediaType.h"
#include "GuidText.h"
#include "MediaTestSinks.h"
#include "RmdTexts.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<uint8_t>;

// Writes the low byte first. The block must already be large enough, since nothing here checks the
// offset.
void Put16(Bytes& b, size_t o, uint16_t v)
{
    b[o] = uint8_t(v);
    b[o + 1] = uint8_t(v >> 8);
}
void Put32(Bytes& b, size_t o, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[o + size_t(i)] = uint8_t(v >> (8 * i));
}
void Put64(Bytes& b, size_t o, uint64_t v)
{
    // The low half goes first, which keeps all eight bytes little-endian.
    Put32(b, o, uint32_t(v));
    Put32(b, o + 4, uint32_t(v >> 32));
}

VidGuid Guid(const char* text)
{
    return StrToClsid(text);
}

TEST(GuidText, TextsOfIds)
{
    const VidGuid g = Guid("{05589f80-c356-11ce-bf01-00aa0055595a}");
    EXPECT_EQ(GuidToText(g, true), "05589F80-C356-11CE-BF01-00AA0055595A");
    EXPECT_EQ(GuidToText(g, false), "05589F80C35611CEBF0100AA0055595A");
    // The code's bytes are read from the lowest up: 0x48, 0x32, 0x36, 0x34 spell H264.
    EXPECT_EQ(GuidFourCCText(FourCCGuid(0x34363248)).value_or("-"), "H264");
    EXPECT_FALSE(GuidFourCCText(FourCCGuid(0x34363280))); // a byte of 128 or more
    EXPECT_FALSE(GuidFourCCText(g));
    EXPECT_EQ(GuidFormatTag(FourCCGuid(0x0055)), 0x55);
    EXPECT_EQ(GuidFormatTag(FourCCGuid(0xFFFE)), -2); // a signed 16-bit tag
    // A value that doesn't fit in 16 bits is no wave tag and gives 0.
    EXPECT_EQ(GuidFormatTag(FourCCGuid(0x34363248)), 0);
}

TEST(RmdTexts, GuidNamesInTheirOrder)
{
    struct Case {
        VidGuid guid;
        const char* name;
    };
    // The order of the lookups matters. Value 1 could also be shown as a wave tag and YUY2 as a
    // four-character code, yet the table's names win. 0x55 isn't in the table and becomes tag 85.
    // Zero and a code with a byte of 0x80 fit none of the forms and come out as plain GUID text.
    const std::vector<Case> cases = {
        {VidGuid {}, "Null"},
        {FourCCGuid(0x32595559), "MST_YUY2"},
        {FourCCGuid(0x0001), "MST_PCM"}, // the table before the wave-tag form
        {FourCCGuid(0x0055), "WavFmt#85"},
        {FourCCGuid(0x34363248), "4CC[H264]"},
        {FourCCGuid(0x00000000), "00000000-0000-0010-8000-00AA00389B71"},
        {FourCCGuid(0x34363280), "34363280-0000-0010-8000-00AA00389B71"},
        {Guid("{73646976-0000-0010-8000-00AA00389B71}"), "MT_Video"},
        {Guid("{05589F80-C356-11CE-BF01-00AA0055595A}"), "F_VideoInfo"},
        {Guid("{E436EB7D-524F-11CE-9F53-0020AF0BA770}"), "MST_RGB24"},
        {Guid("{FB6C4281-0353-11D1-905F-0000C0CC16BA}"), "PC_CAPTURE"},
        {Guid("{12345678-9ABC-DEF0-1234-56789ABCDEF0}"), "12345678-9ABC-DEF0-1234-56789ABCDEF0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RmdGuidName(c.guid), c.name);
}

// Builds the 18-byte wave header plus room for an extension, with the derived fields consistent:
// 44100 Hz, 2 channels and 16 bits give 4 bytes per block and 176400 per second.
Bytes Wave(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, uint16_t extra = 0)
{
    Bytes w(18 + extra);
    Put16(w, 0, tag);
    Put16(w, 2, channels);
    Put32(w, 4, rate);
    Put32(w, 8, rate * channels * bits / 8);
    Put16(w, 12, uint16_t(channels * bits / 8));
    Put16(w, 14, bits);
    Put16(w, 16, extra);
    return w;
}

TEST(RmdTexts, WaveFormats)
{
    const Bytes pcm = Wave(1, 2, 44100, 16);
    EXPECT_EQ(RmdWaveFmtText(pcm.data(), pcm.size()), "F=1 44100*2*16,4,176400");
    EXPECT_EQ(RmdWaveFmtText(pcm.data(), 17), "TooSmallSize");

    // The 22 extra bytes make a block of 40: valid bits at 18, the channel mask at 20 and the
    // format GUID at 24.
    Bytes ext = Wave(0xFFFE, 2, 48000, 24, 22);
    Put16(ext, 18, 20);
    Put32(ext, 20, 3);
    const VidGuid sub = FourCCGuid(1);
    // The GUID is stored field by field in little-endian order. Its first field is 1 here, so the
    // low byte carries it and the loop clears the other three.
    ext[24] = uint8_t(sub.data1);
    for (int i = 1; i < 4; ++i)
        ext[24 + size_t(i)] = 0;
    Put16(ext, 28, sub.data2);
    Put16(ext, 30, sub.data3);
    for (int i = 0; i < 8; ++i)
        ext[32 + size_t(i)] = sub.data4[i];
    EXPECT_EQ(RmdWaveFmtText(ext.data(), ext.size()), "F=65534 48000*2*24,6,288000 Sz=22 b=20 CM=3 Fmt=1");
    // This is the low byte of the GUID's third field, 0x0010 before the change. The valid bits and
    // the mask must still be shown when the GUID isn't recognised.
    ext[30] = 0x11; // no longer the audio base id
    EXPECT_EQ(RmdWaveFmtText(ext.data(), ext.size()), "F=65534 48000*2*24,6,288000 Sz=22 b=20 CM=3 InvFmtGuid");
    // An extensible tag whose block is too short for the extension shows the plain part only.
    EXPECT_EQ(RmdWaveFmtText(ext.data(), 30), "F=65534 48000*2*24,6,288000 Sz=22");
}

hvk::platform::BITMAPINFOHEADER Bmp(int32_t w, int32_t h, uint16_t bits, uint32_t compression)
{
    hvk::platform::BITMAPINFOHEADER b {};
    b.biSize = 40;
    b.biWidth = w;
    b.biHeight = h;
    b.biPlanes = 1;
    b.biBitCount = bits;
    b.biCompression = compression;
    return b;
}

TEST(RmdTexts, BitmapHeadersAndRectangles)
{
    EXPECT_EQ(RmdBmpHeaderText(Bmp(640, 480, 24, 0)), "BI_RGB 640*480,24b");
    EXPECT_EQ(RmdBmpHeaderText(Bmp(1280, 720, 24, 0x34363248)), "[H264] 1280*720,24b");
    // Fields that differ from the plain header are named in front. The compression bytes aren't
    // printable, so they appear in hex, and the negative height keeps its sign.
    auto odd = Bmp(2, -2, 32, 0x01020304);
    odd.biSize = 44;
    odd.biSizeImage = 16;
    odd.biClrUsed = 3;
    EXPECT_EQ(RmdBmpHeaderText(odd), "Sz=44 SzI=16 ClU=3 01020304 2*-2,32b");

    // The rectangle is left, top, right and bottom, four bytes each. All zeros give no text, and a
    // zero origin gives only the size. With left at 10 the origin is shown too, and the width
    // becomes 320 - 10 = 310.
    Bytes r(16);
    EXPECT_EQ(RmdRectText(r.data(), "S"), "");
    Put32(r, 8, 320);
    Put32(r, 12, 240);
    EXPECT_EQ(RmdRectText(r.data(), "S"), "S=320*240 ");
    Put32(r, 0, 10);
    EXPECT_EQ(RmdRectText(r.data(), "S"), "S=(10,0,310*240) ");
}

// A format block of SIZE bytes: a whole one, cut or padded to SIZE.
Bytes VideoInfo(size_t size, int32_t w, int32_t h)
{
    Bytes b(kVideoInfoBmiOffset + hvk::platform::kBitmapInfoHeaderSize);
    // Frame time is counted in 100 ns units, so 400000 is 0.04 s.
    Put64(b, 40, 400000); // 25 frames per second
    hvk::platform::WriteBitmapInfoHeader(Bmp(w, h, 24, 0), b.data() + kVideoInfoBmiOffset);
    // Cutting comes last, so the header is always written into a full-size block. A smaller size
    // then truncates it and a larger one appends zeros.
    b.resize(size);
    return b;
}

TEST(RmdTexts, VideoInfoTexts)
{
    const Bytes vi = VideoInfo(88, 320, 240);
    EXPECT_EQ(RmdVideoInfoText(vi.data(), 1), "SpF=0.0400000=1/25.0 BI_RGB 320*240,24b");
    Bytes vi2(112);
    // A frame time of zero must show a rate of 0.0 instead of dividing by it.
    Put64(vi2, 40, 0);
    Put32(vi2, 56, 16);
    Put32(vi2, 60, 9);
    hvk::platform::WriteBitmapInfoHeader(Bmp(16, 9, 24, 0), vi2.data() + kVideoInfo2BmiOffset);
    EXPECT_EQ(RmdVideoInfoText(vi2.data(), 2), "SpF=0.0000000=1/0.0 rX=16 rY=9 BI_RGB 16*9,24b");
}

TEST(RmdTexts, AnalogVideoAndTripleBlocks)
{
    // The source rectangle's right and bottom are at 8 and 12, the plain width and height at 32
    // and 36, and the frame time at 40. The bytes between 16 and 31 stay zero and leave no trace
    // in the text.
    Bytes a(48);
    Put32(a, 8, 720);
    Put32(a, 12, 576);
    Put32(a, 32, 704);
    Put32(a, 36, 576);
    Put64(a, 40, 400000);
    EXPECT_EQ(RmdAnalogVideoText(a.data()), "S=720*576 704*576 SpF=0.0400000=1/25.0");

    AM_MEDIA_TYPE mt;
    mt.formattype = Guid("{DA1E6B13-8359-4050-B398-388E965BF00C}");
    // The number after the plus sign is the size beyond the format's own structure: ten bytes are
    // shown as +2, so the structure counts as 8.
    mt.format.assign(10, 0);
    Put16(mt.format, 0, 1);
    Put16(mt.format, 2, 2);
    Put16(mt.format, 4, 3);
    EXPECT_NE(RmdMediaTypeText(&mt, "").find("+2 F=(s=1 h=2 V=3))"), std::string::npos) << RmdMediaTypeText(&mt, "");
    mt.formattype = Guid("{5C8510F2-DEBE-4CA7-BBA5-F07A104F8DFF}");
    // The block is itself a GUID in memory order: YUY2 in the first four bytes, 0x10 in the third
    // field and the common tail in the last eight.
    mt.format.assign(16, 0);
    mt.format[0] = 'Y';
    mt.format[1] = 'U';
    mt.format[2] = 'Y';
    mt.format[3] = '2';
    mt.format[6] = 0x10;
    const uint8_t tail[8] = {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    std::copy(tail, tail + 8, mt.format.begin() + 8);
    EXPECT_NE(RmdMediaTypeText(&mt, "").find("+0 F=(MST_YUY2))"), std::string::npos) << RmdMediaTypeText(&mt, "");
}

AM_MEDIA_TYPE VideoType(size_t blockSize)
{
    CMediaType mt;
    mt.major = MediaMajor::Video;
    mt.subtype = MediaSubtype::RGB24;
    mt.formatType = MediaFormat::VideoInfo;
    mt.bFixedSizeSamples = true;
    // 320 * 240 pixels of 3 bytes each.
    mt.lSampleSize = 230400;
    mt.format = VideoInfo(blockSize, 320, 240);
    return AmMediaTypeFrom(mt);
}

TEST(RmdTexts, MediaTypeDumps)
{
    LinesSink sink;
    RmdMediaTypeDump(&sink, nullptr, "in: ", 0);
    // The full block is 88 bytes, so 100 is shown as +12. At 87 the excess stays +0 and the
    // content is replaced by TooSmallSize.
    const AM_MEDIA_TYPE exact = VideoType(88), longer = VideoType(100), shorter = VideoType(87);
    RmdMediaTypeDump(&sink, &exact, "in: ", 0);
    RmdMediaTypeDump(&sink, &longer, nullptr, 0);
    RmdMediaTypeDump(&sink, &shorter, nullptr, 0);
    // The block is kept and only its format type changes, so the text says Unkn; once the block is
    // emptied it says Null.
    AM_MEDIA_TYPE unknown = exact;
    unknown.formattype = FourCCGuid(0x34363248);
    RmdMediaTypeDump(&sink, &unknown, nullptr, 0);
    unknown.format.clear();
    RmdMediaTypeDump(&sink, &unknown, nullptr, 0);
    // Each dump call, even the one for a null type, must give exactly one line, and the indexes
    // below depend on that.
    ASSERT_EQ(sink.lines.size(), 6u);
    EXPECT_EQ(sink.lines[0], "in: MdTp=Null");
    EXPECT_EQ(sink.lines[1],
        "in: MdTp=(T=MT_Video ST=MST_RGB24 Fx=Y Cm=N SSz=230400 FT=F_VideoInfo+0 F=(SpF=0.0400000=1/25.0 BI_RGB "
        "320*240,24b))");
    EXPECT_NE(sink.lines[2].find("FT=F_VideoInfo+12 F=(SpF="), std::string::npos) << sink.lines[2];
    EXPECT_NE(sink.lines[3].find("FT=F_VideoInfo+0 F=(TooSmallSize))"), std::string::npos) << sink.lines[3];
    EXPECT_NE(sink.lines[4].find("FT=4CC[H264]+0 F=(Unkn))"), std::string::npos) << sink.lines[4];
    EXPECT_NE(sink.lines[5].find("F=(Null))"), std::string::npos) << sink.lines[5];

    CMediaType audio;
    audio.major = MediaMajor::Audio;
    audio.subtype = MediaSubtype::PCM;
    audio.formatType = MediaFormat::WaveFormatEx;
    audio.format = Wave(1, 2, 44100, 16);
    const AM_MEDIA_TYPE a = AmMediaTypeFrom(audio);
    EXPECT_EQ(RmdMediaTypeText(&a, ""),
        "MdTp=(T=MT_Audio ST=MST_PCM Fx=N Cm=N SSz=0 FT=F_WaveFormatEx+0 F=(F=1 44100*2*16,4,176400))");
}

TEST(DSMediaType, BitmapHeaderByFormatTypeAndSize)
{
    struct Case {
        MediaFormat type;
        size_t size;
        int at;
    };
    // Each format type has its own smallest size and header position. The sizes refused as too
    // large are all 1041 bytes above the smallest accepted one: 1129 - 88, 1153 - 112 and 1177 -
    // 136. A wave block is refused for its type, whatever its size.
    const std::vector<Case> cases = {
        {MediaFormat::VideoInfo, 87, -1},
        {MediaFormat::VideoInfo, 88, 48},
        {MediaFormat::VideoInfo, 1128, 48},
        {MediaFormat::VideoInfo, 1129, -1},
        {MediaFormat::VideoInfo2, 111, -1},
        {MediaFormat::VideoInfo2, 112, 72},
        {MediaFormat::VideoInfo2, 1153, -1},
        {MediaFormat::Mpeg2Video, 136, 72},
        {MediaFormat::Mpeg2Video, 1177, -1},
        {MediaFormat::WaveFormatEx, 200, -1},
    };
    for (const Case& c : cases) {
        CMediaType mt;
        mt.formatType = c.type;
        // The block is all zeros, so the position can come only from the type and the size.
        mt.format.assign(c.size, 0);
        const AM_MEDIA_TYPE a = AmMediaTypeFrom(mt);
        EXPECT_EQ(FindBitmapHeader(&a), c.at) << int(c.type) << " " << c.size;
    }
    EXPECT_EQ(FindBitmapHeader(nullptr), -1);
}

TEST(DSMediaType, FixedCopyCarriesTheSummary)
{
    AM_MEDIA_TYPE a = VideoType(100);
    CDSMediaType ds;
    ASSERT_TRUE(ds.Set(a));
    EXPECT_EQ(ds.cbFormat, 100u);
    EXPECT_EQ(ds.bmiHeader.biWidth, 320);
    // The low byte of the frame time 400000 is 0x80, so a copy left at zero would be noticed.
    EXPECT_EQ(ds.videoHead[40], a.format[40]);
    EXPECT_EQ(ds.subtype, MediaGuids::MST_RGB24);
    // Sixty bytes can't hold the bitmap header. The refused Set must also clear what the earlier
    // one stored, so that no stale summary remains.
    a.format.resize(60);
    EXPECT_FALSE(ds.Set(a));
    EXPECT_EQ(ds.cbFormat, 0u);
    EXPECT_EQ(ds.bmiHeader.biWidth, 0);
}

} // namespace
