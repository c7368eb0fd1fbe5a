/*
 * Pins the exact texts that describe bitmap headers, media types, wave formats, pipelines and
 * class ids, mostly by comparing whole strings. A change of spacing, line ends or field order
 * therefore fails here. Null and malformed input is covered as well and gives a fixed text, an
 * empty one or a zero id.
 */
#include "ClsidText.h"
#include "GraphUtil.h"
#include "MediaTypeText.h"
#include "SampleQueue.h"

#include <gtest/gtest.h>

TEST(MediaTypeText, PlainRgbHeader)
{
    CBitmapInfo::Header h = CBitmapInfo::Read(CBitmapInfo::Create(0, 320, 240, 24));
    EXPECT_EQ(h.biSizeImage, 230400u);
    EXPECT_EQ(BmpInfoHdrText("  ", &h), "  BmpInfoHdr(sz=40), 320x240x24 bit (0), img_sz=230400");
    // Read from the low byte up, the code spells YUY2. An image size of 0 prints as nothing after
    // "img_sz=", and clr appears only once it isn't 0.
    h.biCompression = 0x32595559;
    h.biSizeImage = 0;
    h.biClrUsed = 2;
    EXPECT_EQ(BmpInfoHdrText("", &h), "BmpInfoHdr(sz=40), 320x240x24 'YUY2'(0x32595559), img_sz=, clr=2");
    EXPECT_EQ(BmpInfoHdrText("p", nullptr), "pBmpInfoHdr(NULL)");
}

TEST(MediaTypeText, ShortVideoBlockGivesOnlyTheHeaderLines)
{
    CMediaType mt;
    mt.major = MediaMajor::Video;
    mt.subtype = MediaSubtype::RGB24;
    mt.formatType = MediaFormat::VideoInfo;
    mt.bFixedSizeSamples = true;
    mt.lSampleSize = 230400;
    // A video info block is 88 bytes with its bitmap header; one byte less and the header must not
    // be read.
    mt.format.assign(87, 0);
    EXPECT_EQ(MediaTypeText("  ", "Connection type:", &mt),
        "  Connection type:\r\n  MEDIATYPE_Video, MEDIASUBTYPE_RGB24, compr=0, SmplSz=230400, "
        "Frmt=FORMAT_VideoInfo\r\n");
    EXPECT_FALSE(GetMediaTypeBmiHeader(&mt));
}

TEST(MediaTypeText, FullVideoInfoWithRate)
{
    SampleQueue q(0);
    q.SetSource(CBitmapInfo::Create(0, 320, 240, 24), 25);
    const CMediaType mt = q.GetMediaType();
    const std::string t = MediaTypeText("", "T", &mt);
    // The time per picture is in units of 100 ns: 10000000 / 25 = 400000.
    EXPECT_NE(t.find("AvgTm=400000(25.00fps)\r\n"), std::string::npos) << t;
    EXPECT_NE(t.find("  BmpInfoHdr(sz=40), 320x240x24 bit (0), img_sz=230400\r\n"), std::string::npos) << t;
    ASSERT_TRUE(GetMediaTypeBmiHeader(&mt));
}

TEST(MediaTypeText, WaveFormatOneFieldALine)
{
    // Fields are little-endian: 0x40, 0x1F is 0x1F40, or 8000 samples per second.
    const uint8_t w[18] = {1, 0, 2, 0, 0x40, 0x1F, 0, 0, 0, 0x7D, 0, 0, 4, 0, 16, 0, 0, 0};
    EXPECT_EQ(WaveFormatText("> ", "Audio", w),
        "> Audio\r\n> wFormatTag 1\r\n> nChannels 2\r\n> nSamplesPerSec 8000\r\n> nAvgBytesPerSec 32000\r\n"
        "> nBlockAlign 4\r\n> wBitsPerSample 16\r\n> cbSize 0\r\n");
    EXPECT_EQ(WaveFormatText("", "", nullptr), "");
}

TEST(GraphUtil, CodecNamesAndEmptyDump)
{
    EXPECT_EQ(GetVCMCodecName(0x5A5A5A5A), "ZZZZ (0x5A5A5A5A)");
    EXPECT_NE(GetVCMCodecName(0x47504A4D).find("JPEG"), std::string::npos); // MJPG
    int g = 0;
    const std::vector<PipelineStage> none;
    // Even without stages the opening and closing lines are written, both with the graph's
    // address.
    const std::string d = DumpGraph(&g, &none);
    EXPECT_EQ(d, "DumpGraph [" + PtrText(&g) + "] >>\r\nDumpGraph [" + PtrText(&g) + "] <<\r\n");
    std::string fv, pv;
    EXPECT_TRUE(GetModuleVersionText("swscale", &fv, &pv));
    EXPECT_FALSE(fv.empty());
    EXPECT_FALSE(GetModuleVersionText("quartz", &fv, &pv));
}

TEST(GraphUtil, ClassIdTextsAndWideText)
{
    const std::string id = "{6F3B81D4-2E95-47A0-B6C8-D19A4E70325B}";
    const VidGuid g = StrToClsid("{6f3b81d4-2e95-47a0-b6c8-d19a4e70325b}");
    EXPECT_FALSE(g.IsZero());
    EXPECT_EQ(ClsidToStr(g), id);
    // Braces, separators, hex digits and the exact length are all required; one deviation gives
    // the zero id.
    for (const char* bad : {"", "6F3B81D4-2E95-47A0-B6C8-D19A4E70325B", "{6F3B81D4-2E95-47A0-B6C8-D19A4E70325G}",
             "{6F3B81D4+2E95-47A0-B6C8-D19A4E70325B}", "{6F3B81D4-2E95-47A0-B6C8-D19A4E70325B}x"})
        EXPECT_TRUE(StrToClsid(bad).IsZero()) << bad;
    EXPECT_EQ(WideToCStr(L"Cour d'appel \u00e9t\u00e9"), "Cour d'appel \xC3\xA9t\xC3\xA9");
    EXPECT_EQ(WideToCStr(nullptr), "");
}
