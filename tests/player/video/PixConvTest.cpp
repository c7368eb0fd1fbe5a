#include "PixConv.h"

#include <gtest/gtest.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <random>

namespace {

CBitmapInfo::Header Hdr(int fmt, int w, int h)
{
    uint32_t compr = 0;
    uint16_t bits = 24;
    switch (fmt) {
    case PIXFMT_RGB32: bits = 32; break;
    case PIXFMT_RGB555: bits = 16; break;
    case PIXFMT_RGB565: compr = 3, bits = 16; break;
    case PIXFMT_YUY2: compr = kFourCcYuy2Code, bits = 16; break;
    default: break;
    }
    return CBitmapInfo::Read(CBitmapInfo::Create(compr, w, h, bits));
}

} // namespace

TEST(PixConv, WhiteRoundTripAndLevels)
{
    const int w = 4, h = 2;
    std::vector<uint8_t> rgb(size_t(12 * h), 255), yuy(size_t(8 * h), 0), back(size_t(12 * h), 0);
    CBitmapInfo::Header hd = Hdr(PIXFMT_RGB24, w, h);
    CPixConv to;
    BmiBytes out;
    ASSERT_TRUE(to.InitToYuy2(&hd, &out));
    EXPECT_EQ(CBitmapInfo::GetPixFmt(&hd), PIXFMT_RGB24);
    to.Convert(rgb.data(), yuy.data());
    EXPECT_EQ(yuy[0], 235);
    EXPECT_EQ(yuy[1], 128);
    EXPECT_EQ(yuy[3], 128);
    CBitmapInfo::Header yh = CBitmapInfo::Read(out);
    CPixConv from;
    ASSERT_TRUE(from.InitToRgb24(&yh, nullptr));
    from.Convert(yuy.data(), back.data());
    EXPECT_EQ(back, rgb);
}

TEST(PixConv, RoundTripTurnsRowsTwiceAndEndsUpright)
{
    const int w = 2, h = 2;
    // Bottom row dark grey, top row light grey (bottom-up rows).
    std::vector<uint8_t> rgb = {60, 60, 60, 60, 60, 60, 0, 0, 200, 200, 200, 200, 200, 200, 0, 0};
    CBitmapInfo::Header hd = Hdr(PIXFMT_RGB24, w, h);
    CPixConv to, from;
    BmiBytes yfmt;
    ASSERT_TRUE(to.InitToYuy2(&hd, &yfmt));
    std::vector<uint8_t> yuy(8), back(16, 0);
    to.Convert(rgb.data(), yuy.data());
    EXPECT_GT(yuy[0], yuy[4]); // top-down: the light row comes first
    CBitmapInfo::Header yh = CBitmapInfo::Read(yfmt);
    ASSERT_TRUE(from.InitToRgb24(&yh, nullptr));
    from.Convert(yuy.data(), back.data());
    for (int i : {0, 1, 2, 3, 4, 5})
        EXPECT_NEAR(back[size_t(i)], 60, 2);
    for (int i : {8, 9, 10, 11, 12, 13})
        EXPECT_NEAR(back[size_t(i)], 200, 2);
}

TEST(PixConv, RgbFormatsAgreeWithSwscale)
{
    const int w = 6, h = 3;
    std::mt19937 rng(7);
    std::vector<uint8_t> rgb(size_t(20 * h));
    for (auto& b : rgb)
        b = uint8_t(rng());
    struct Case {
        int fmt;
        AVPixelFormat av;
        int bpp;
    };
    // swscale replicates the high bits into the low ones where we shift, so compare the
    // reduced words, which both must agree on exactly.
    for (Case c : {Case {PIXFMT_RGB32, AV_PIX_FMT_BGR0, 4}, Case {PIXFMT_RGB555, AV_PIX_FMT_RGB555LE, 2},
             Case {PIXFMT_RGB565, AV_PIX_FMT_RGB565LE, 2}}) {
        CBitmapInfo::Header hd = Hdr(PIXFMT_RGB24, w, h);
        CPixConv conv;
        conv.SetFormats(PIXFMT_RGB24, c.fmt);
        ASSERT_TRUE(conv.Init(&hd, nullptr));
        std::vector<uint8_t> ours(conv.GetDstSize(), 0), theirs(conv.GetDstSize(), 0);
        conv.Convert(rgb.data(), ours.data());
        SwsContext* sws = sws_getContext(w, h, AV_PIX_FMT_BGR24, w, h, c.av, SWS_POINT, nullptr, nullptr, nullptr);
        ASSERT_NE(sws, nullptr);
        const uint8_t* src[1] = {rgb.data()};
        const int srcStride[1] = {conv.GetSrcStride()};
        uint8_t* dst[1] = {theirs.data()};
        const int dstStride[1] = {conv.GetDstStride()};
        sws_scale(sws, src, srcStride, 0, h, dst, dstStride);
        sws_freeContext(sws);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w * c.bpp; ++x) {
                if (c.bpp == 4 && x % 4 == 3)
                    continue; // the unused byte: ours writes 0, swscale an opaque alpha
                const size_t o = size_t(y * conv.GetDstStride() + x);
                EXPECT_EQ(ours[o], theirs[o]) << "format " << c.fmt << " row " << y << " byte " << x;
            }
    }
}

TEST(PixConv, EqualFormatsCopyTheFramesOwnSize)
{
    // Whatever the stored image size says (too small, 0 as plain RGB allows, or beyond the
    // frame), exactly the frame is copied.
    for (uint32_t stored : {10u, 0u, 1u << 30}) {
        CBitmapInfo::Header hd = Hdr(PIXFMT_RGB24, 4, 2);
        hd.biSizeImage = stored;
        CPixConv c;
        c.SetFormats(PIXFMT_RGB24, PIXFMT_RGB24);
        ASSERT_TRUE(c.Init(&hd, nullptr));
        std::vector<uint8_t> src(24, 7), dst(28, 0);
        c.Convert(src.data(), dst.data());
        EXPECT_EQ(std::count(dst.begin(), dst.end(), 7), 24) << stored;
    }
}

TEST(PixConv, RefusalsAndUnknownKeysLeaveTheDestination)
{
    CBitmapInfo::Header hd = Hdr(PIXFMT_RGB24, 4, 2);
    CPixConv c;
    c.SetFormats(PIXFMT_YUY2, PIXFMT_RGB24);
    EXPECT_FALSE(c.Init(&hd, nullptr)); // the header is RGB24, not what was set
    std::vector<uint8_t> src(24, 7), dst(24, 1);
    c.Convert(src.data(), dst.data());
    EXPECT_EQ(std::count(dst.begin(), dst.end(), 1), 24);

    // A code no routine converts from is refused at Init.
    CPixConv u;
    u.SetFormats(PIXFMT_RGB24, 1234);
    EXPECT_FALSE(u.Init(&hd, nullptr));
}

TEST(PixConv, TopDownFramesConvertWithoutTurning)
{
    // A top-down RGB frame is already in YUY2's row order: white on the top row stays on top.
    constexpr int w = 4, h = 2;
    std::vector<uint8_t> topDown(size_t(w) * 3 * h, 0);
    std::fill(topDown.begin(), topDown.begin() + w * 3, 0xFF); // memory row 0 = top
    CBitmapInfo::Header neg = Hdr(PIXFMT_RGB24, w, -h);
    CPixConv toYuy2;
    BmiBytes out;
    ASSERT_TRUE(toYuy2.InitToYuy2(&neg, &out));
    std::vector<uint8_t> yuy2(size_t(w) * 2 * h, 1);
    toYuy2.Convert(topDown.data(), yuy2.data());
    EXPECT_EQ(yuy2[0], 235);            // top row white
    EXPECT_EQ(yuy2[size_t(w) * 2], 16); // bottom row black

    // And back: the top-down RGB output matches the input.
    CBitmapInfo::Header yh = CBitmapInfo::Read(out);
    CPixConv back;
    back.SetFormats(PIXFMT_YUY2, PIXFMT_RGB24);
    ASSERT_TRUE(back.Init(&yh, nullptr));
    std::vector<uint8_t> rgb(topDown.size(), 1);
    back.Convert(yuy2.data(), rgb.data());
    EXPECT_EQ(rgb[0], 255);
    EXPECT_EQ(rgb[size_t(w) * 3], 0);
}

TEST(PixConv, SixteenBitWordMoves)
{
    CBitmapInfo::Header hd = Hdr(PIXFMT_RGB555, 2, 1);
    CPixConv c;
    c.SetFormats(PIXFMT_RGB555, PIXFMT_RGB565);
    ASSERT_TRUE(c.Init(&hd, nullptr));
    const uint16_t w555 = (31 << 10) | (17 << 5) | 9;
    std::vector<uint8_t> src = {uint8_t(w555), uint8_t(w555 >> 8), 0, 0}, dst(4, 0);
    c.Convert(src.data(), dst.data());
    const int w565 = dst[0] | dst[1] << 8;
    EXPECT_EQ(w565, (31 << 11) | (34 << 5) | 9);
}

// YUY2 is top-down and the RGB pictures bottom-up: swscale reads the RGB rows with a negated
// stride. Pixel pairs share their colour, so taking the chroma of the first pixel alone agrees
// with swscale's sampling.
TEST(PixConv, Yuy2AgreesWithSwscaleWithinRounding)
{
    const int w = 8, h = 4;
    std::mt19937 rng(11);
    CBitmapInfo::Header hd = Hdr(PIXFMT_RGB24, w, h);
    CPixConv conv;
    ASSERT_TRUE(conv.InitToYuy2(&hd, nullptr));
    std::vector<uint8_t> rgb(conv.GetSrcSize(), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; x += 2) {
            const uint8_t c[3] = {uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
            for (int k = 0; k < 2; ++k)
                std::copy(c, c + 3, rgb.begin() + y * conv.GetSrcStride() + (x + k) * 3);
        }
    std::vector<uint8_t> ours(conv.GetDstSize(), 0), theirs(conv.GetDstSize(), 0);
    conv.Convert(rgb.data(), ours.data());
    SwsContext* sws = sws_getContext(
        w, h, AV_PIX_FMT_BGR24, w, h, AV_PIX_FMT_YUYV422, SWS_POINT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    ASSERT_NE(sws, nullptr);
    const uint8_t* src[1] = {rgb.data() + (h - 1) * conv.GetSrcStride()};
    const int srcStride[1] = {-conv.GetSrcStride()};
    uint8_t* dst[1] = {theirs.data()};
    const int dstStride[1] = {conv.GetDstStride()};
    sws_scale(sws, src, srcStride, 0, h, dst, dstStride);
    sws_freeContext(sws);
    for (size_t i = 0; i < ours.size(); ++i)
        EXPECT_NEAR(int(ours[i]), int(theirs[i]), 2) << "byte " << i;
}
