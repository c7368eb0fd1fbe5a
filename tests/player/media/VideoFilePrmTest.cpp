/*
 * Feeds CVideoFilePrm stream descriptions built in memory and checks the header it keeps, its
 * frame rate, its info text and its refusals. Bmi makes the raw format block and Desc the fields
 * around it; a test joins them through d.bmi, or leaves that empty so that the header has to be
 * made from the description. The two often carry different sizes, which shows where a value was
 * taken from. A refusal must show in the return value, the error code and a null GetBmiHeader.
 */
#include "HvkMeta.h"
#include "MessError.h"
#include "VideoFilePrm.h"

#include <gtest/gtest.h>

namespace {

// The vector's length (size) and the length the header claims (biSize) are separate arguments, so
// a test can make them contradict each other.
std::vector<uint8_t> Bmi(
    int32_t w, int32_t h, uint16_t bits, uint32_t compr, uint32_t clrUsed = 0, size_t size = 40, uint32_t biSize = 40)
{
    std::vector<uint8_t> b(size, 0);
    hvk::platform::BITMAPINFOHEADER hd {};
    hd.biSize = biSize;
    hd.biWidth = w;
    hd.biHeight = h;
    hd.biPlanes = 1;
    hd.biBitCount = bits;
    hd.biCompression = compr;
    hd.biClrUsed = clrUsed;
    // The header takes 40 bytes, so writing it into a shorter vector would run past the end. A
    // block below 40 stays all zero.
    if (size >= 40)
        hvk::platform::WriteBitmapInfoHeader(hd, b.data());
    return b;
}

HvkVideoStrm Desc(int w, int h, uint32_t fourcc, int bits, int rate)
{
    HvkVideoStrm d;
    d.nResX = w;
    d.nResY = h;
    d.dwFourCC = fourcc;
    d.nBits = bits;
    d.nRate = rate;
    d.nQual = 75;
    d.strCodec = "Motion JPEG";
    return d;
}

// The first character sits in the lowest byte: 0x4D is M, then 0x4A J, 0x50 P and 0x47 G.
constexpr uint32_t kMjpg = 0x47504A4D;

} // namespace

TEST(VideoFilePrm, CopiesFormatBlockAndKeepsRateZero)
{
    HvkVideoStrm d = Desc(320, 240, kMjpg, 24, 0);
    d.bmi = Bmi(640, 480, 24, kMjpg, 0, 40);
    CVideoFilePrm p(3);
    ASSERT_TRUE(p.SetFromMeta(400, d));
    EXPECT_EQ(p.m_bmi.size(), 44u); // at least 44 bytes, zero-filled beyond the block
    EXPECT_EQ(p.m_nFrameRate, 0);
    EXPECT_EQ(p.GetBmiHeader()->biWidth, 640);
    const std::string info = p.GetInfoText();
    EXPECT_NE(info.find("Resolution: 640 x 480 pixels\r\n"), std::string::npos);
    EXPECT_NE(info.find("Source resolution: 320 x 240 pixels\r\n"), std::string::npos);
    EXPECT_NE(info.find("Codec name: Motion JPEG, [MJPG: 0x47504A4D]\r\n"), std::string::npos);
    EXPECT_NE(info.find("Compression quality: 75\r\n"), std::string::npos);

    HvkVideoStrm back;
    p.GetMeta(&back);
    // The block comes back with its own 40 bytes, not the 44 held in m_bmi, so the padding does
    // not leak into stored data.
    EXPECT_EQ(back.bmi.size(), 40u);
    EXPECT_EQ(back.nResX, 320);
}

TEST(VideoFilePrm, WithoutBlockMakesPlainHeaderAndRateTen)
{
    CVideoFilePrm p(0);
    ASSERT_TRUE(p.SetFromMeta(400, Desc(320, 240, 0x34363248 /*H264*/, 24, 0)));
    // A rate of 0 becomes 10 only on this path; with a format block, as in the test above, it
    // stays 0.
    EXPECT_EQ(p.m_nFrameRate, 10);
    ASSERT_EQ(p.m_bmi.size(), 40u);
    const auto* h = p.GetBmiHeader();
    EXPECT_EQ(h->biCompression, 0x34363248u);
    EXPECT_EQ(h->biSizeImage, 0u);
    EXPECT_EQ(h->biWidth, 320);
    EXPECT_EQ(p.m_wBits, 24);
}

TEST(VideoFilePrm, OldFormatTextsAndUncompressedLastLine)
{
    HvkVideoStrm d = Desc(320, 240, 0, 24, 15);
    d.bmi = Bmi(640, 480, 24, 0);
    CVideoFilePrm p(0);
    ASSERT_TRUE(p.SetFromMeta(300, d));
    // With 300 as the first argument the stored rate 15 is shown as a range, and the text gives
    // the description's 320 x 240 although the block says 640 x 480.
    EXPECT_EQ(p.GetRateText(), "variable range");
    const std::string info = p.GetInfoText();
    EXPECT_EQ(info,
        "Resolution: 320 x 240 pixels\r\nFrame rate: variable range\r\nPixel depth: 24 bit\r\nNone (Uncompressed)\r\n");
}

TEST(VideoFilePrm, HardwareCodecHasNoFourCcSuffix)
{
    HvkVideoStrm d = Desc(320, 240, kMjpg, 24, 15);
    d.strCodec = "MJPEG hardware decoder";
    CVideoFilePrm p(0);
    ASSERT_TRUE(p.SetFromMeta(400, d));
    // The line end directly behind the name is what proves that no code in brackets follows.
    EXPECT_NE(p.GetInfoText().find("Codec name: MJPEG hardware decoder\r\n"), std::string::npos);
}

struct HostileBmi {
    const char* name;
    std::vector<uint8_t> bmi;
};

TEST(VideoFilePrm, HostileFormatBlocksAreRefused)
{
    std::vector<uint8_t> huge = Bmi(320, 240, 24, 0, 0, kMaxStreamBmi + 1);
    // Each entry breaks one rule. The colour count matters for its arithmetic: 0x40000000 colours
    // of 4 bytes make 2^32, which is 0 in 32 bits, so a narrow product would pass for a block with
    // room for four colours.
    const HostileBmi cases[] = {
        {"huge", huge},
        {"short", Bmi(320, 240, 24, 0, 0, 39)},
        {"small biSize", Bmi(320, 240, 24, 0, 0, 40, 12)},
        {"biSize past the block", Bmi(320, 240, 24, 0, 0, 40, 80)},
        {"colour count past the block", Bmi(320, 240, 8, 0, 0x40000000u, 40 + 16)},
        {"zero width", Bmi(0, 240, 24, 0)},
        {"huge width", Bmi(kMaxPictureSide + 1, 240, 24, 0)},
        {"zero height", Bmi(320, 0, 24, 0)},
        {"most negative height", Bmi(320, INT32_MIN, 24, 0)},
        {"unknown bit count", Bmi(320, 240, 7, 0)},
    };
    for (const HostileBmi& c : cases) {
        HvkVideoStrm d = Desc(320, 240, 0, 24, 15);
        d.bmi = c.bmi;
        CVideoFilePrm p(0);
        CMessError err;
        EXPECT_FALSE(p.SetFromMeta(400, d, &err)) << c.name;
        EXPECT_EQ(err.GetCode(), 13u) << c.name;
        EXPECT_EQ(p.GetBmiHeader(), nullptr) << c.name;
    }
    // The counterpart that must pass: a negative height is legal, and 40 + 4 * 4 = 56 bytes hold
    // the colours exactly.
    HvkVideoStrm d = Desc(320, 240, 0, 24, 15);
    d.bmi = Bmi(320, -240, 8, 0, 4, 40 + 16); // a top-down picture with its four colours
    CVideoFilePrm p(0);
    EXPECT_TRUE(p.SetFromMeta(400, d));
}

TEST(VideoFilePrm, StoredGeometryWithoutBlockIsChecked)
{
    CVideoFilePrm p(0);
    CMessError err;
    EXPECT_FALSE(p.SetFromMeta(400, Desc(70000, 240, 0, 24, 15), &err));
    // A bad size in the description gives 87, while a bad block gives 13.
    EXPECT_EQ(err.GetCode(), 87u);
    EXPECT_EQ(p.GetBmiHeader(), nullptr);
}
