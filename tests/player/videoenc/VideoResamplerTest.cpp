/*
 * Feeds generated BGR24 pictures to VideoResampler and checks the size, position, content and
 * timing of what it returns. InitVideoResampler fixes the source format, target size, frame rate
 * and growth. After that one SubmitFrame may yield no frame, one or several, which GetFrame hands
 * out until it gives a null sample. Resample wraps that exchange and copies the samples, so the
 * tests compare plain byte vectors. Output rows are bottom-up and padded to 4 bytes, and the
 * helpers index them that way.
 */
#include "VideoEncFixtures.h"
#include "VideoResampler.h"

#include "ErrDescr.h"

#include <gtest/gtest.h>

namespace {

using vefx::Bytes;

struct Out {
    Bytes bytes;
    int64_t time;
};

// Submits one frame and takes every output frame.
std::vector<Out> Resample(VideoResampler& r, const Bytes& frame, int64_t time)
{
    ErPr_ERR_DESCR d;
    EXPECT_TRUE(r.SubmitFrame(frame.data(), uint32_t(frame.size()), time, &d)) << d.function;
    std::vector<Out> out;
    for (;;) {
        CMediaSampleData* s = nullptr;
        // The end of the output is a successful call with a null sample, so the return value alone
        // does not end the loop.
        EXPECT_TRUE(r.GetFrame(&s, &d));
        if (!s)
            return out;
        out.push_back({Bytes(s->bytes, s->bytes + s->size), s->time});
        EXPECT_EQ(s->flags, 17u);
        // The sample belongs to the caller and has to be released, after its bytes were copied
        // above.
        s->Release();
    }
}

// Rows count in storage order, so row 0 is the bottom line of the picture. An empty range counts
// as black, which lets cases without a border pass the same checks. Padding bytes are not looked
// at.
bool RowsBlack(const Bytes& p, int w, int fromRow, int toRow)
{
    for (int y = fromRow; y < toRow; ++y)
        for (int x = 0; x < w * 3; ++x)
            if (p[size_t(y) * vefx::Stride24(w) + size_t(x)] != 0)
                return false;
    return true;
}

// Columns are given in pixels and turned into byte positions, three for each pixel.
bool ColumnsBlack(const Bytes& p, int w, int h, int fromCol, int toCol)
{
    for (int y = 0; y < h; ++y)
        for (int x = fromCol * 3; x < toCol * 3; ++x)
            if (p[size_t(y) * vefx::Stride24(w) + size_t(x)] != 0)
                return false;
    return true;
}

TEST(VideoResampler, FitsKeepsTheAspectAndCentres)
{
    // The smaller of the two ratios sets the scale, and the rest is split evenly. For 640 x 360
    // into 320 x 240 that is min(0.5, 0.667) = 0.5, so 320 x 180 with (240 - 180) / 2 = 30 rows on
    // either side. For 480 x 640 it is 0.375, so 180 x 240 with 70 columns on either side.
    struct Case {
        int sw, sh, dw, dh;
        int fitW, fitH, offX, offY;
    } const cases[] = {
        {320, 240, 320, 240, 320, 240, 0, 0},
        {640, 480, 320, 240, 320, 240, 0, 0},
        {640, 360, 320, 240, 320, 180, 0, 30},
        {480, 640, 320, 240, 180, 240, 70, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << "->" << c.dw << "x" << c.dh);
        VideoResampler r;
        ErPr_ERR_DESCR d;
        ASSERT_TRUE(r.InitVideoResampler(
            nullptr, CBitmapInfo::Create(0, c.sw, c.sh, 24), uint32_t(c.dw), uint32_t(c.dh), 0, false, &d));
        EXPECT_EQ(r.GetFitHeader().biWidth, c.fitW);
        EXPECT_EQ(r.GetFitHeader().biHeight, c.fitH);
        EXPECT_EQ(r.GetOffsetX(), c.offX);
        EXPECT_EQ(r.GetOffsetY(), c.offY);
        const Bytes src = vefx::Rgb24Picture(c.sw, c.sh, 1);
        const auto out = Resample(r, src, 0);
        ASSERT_EQ(out.size(), 1u);
        ASSERT_EQ(out[0].bytes.size(), vefx::Stride24(c.dw) * size_t(c.dh));
        // With equal sizes the picture must come through byte for byte, without any smoothing.
        if (c.sw == c.dw && c.sh == c.dh) {
            EXPECT_EQ(out[0].bytes, src);
        }
        EXPECT_TRUE(RowsBlack(out[0].bytes, c.dw, 0, c.offY));
        EXPECT_TRUE(RowsBlack(out[0].bytes, c.dw, c.offY + c.fitH, c.dh));
        EXPECT_TRUE(ColumnsBlack(out[0].bytes, c.dw, c.dh, 0, c.offX));
        EXPECT_TRUE(ColumnsBlack(out[0].bytes, c.dw, c.dh, c.offX + c.fitW, c.dw));
        // Without this check an entirely black output would pass the four border checks.
        EXPECT_FALSE(RowsBlack(out[0].bytes, c.dw, c.offY, c.offY + 1));
    }
}

TEST(VideoResampler, ScalesLikeAReferenceBilinearScaler)
{
    vefx::ScratchDir dir;
    constexpr int sw = 640, sh = 360, fw = 320, fh = 180;
    const Bytes src = vefx::Rgb24Picture(sw, sh, 3);
    // ffmpeg's raw bgr24 has top-down rows without padding, so the picture is turned over before
    // it is written.
    vefx::WriteAll(dir.File("in.raw"), vefx::ToTopDownPacked(src, sw, sh));
    // The scaler gets 320 x 180 and not the full target, because the reference has no borders. A
    // nonzero exit status stops the test here.
    ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -f rawvideo -pix_fmt bgr24 -s 640x360 -i " + dir.File("in.raw")
                  + " -vf scale=320:180:flags=bilinear -f rawvideo -pix_fmt bgr24 -y " + dir.File("ref.raw"))
                              .c_str()),
        0);
    const Bytes ref = vefx::ReadAll(dir.File("ref.raw"));

    VideoResampler r;
    ErPr_ERR_DESCR d;
    ASSERT_TRUE(r.InitVideoResampler(nullptr, CBitmapInfo::Create(0, sw, sh, 24), 320, 240, 0, false, &d));
    const auto out = Resample(r, src, 0);
    ASSERT_EQ(out.size(), 1u);
    // The fitted picture, rows 30..209 of the output, against the reference.
    Bytes fitted;
    // Rows of 320 pixels take 960 bytes, already a multiple of 4, so the cut-out has the row
    // length that ToTopDownPacked expects.
    for (int y = 30; y < 30 + fh; ++y)
        fitted.insert(fitted.end(), out[0].bytes.begin() + long(size_t(y) * vefx::Stride24(320)),
            out[0].bytes.begin() + long(size_t(y) * vefx::Stride24(320) + fw * 3));
    // Two bilinear scalers may round differently, so the match is measured at 35 dB and not byte
    // for byte.
    EXPECT_GT(vefx::Psnr(vefx::ToTopDownPacked(fitted, fw, fh), ref), 35.0);
}

TEST(VideoResampler, TopDownSourcesComeOutBottomUp)
{
    // The same picture stored both ways scales to the same bottom-up output.
    constexpr int w = 64, h = 48;
    const Bytes up = vefx::Rgb24Picture(w, h, 0);
    Bytes down;
    // Whole rows with their padding are copied in reverse order, which is the layout a negative
    // height announces.
    for (int y = h - 1; y >= 0; --y)
        down.insert(down.end(), up.begin() + long(size_t(y) * vefx::Stride24(w)),
            up.begin() + long(size_t(y + 1) * vefx::Stride24(w)));
    std::vector<Out> outs[2];
    for (int k = 0; k < 2; ++k) {
        VideoResampler r;
        ErPr_ERR_DESCR d;
        ASSERT_TRUE(r.InitVideoResampler(nullptr, CBitmapInfo::Create(0, w, k ? -h : h, 24), 32, 24, 0, false, &d));
        outs[k] = Resample(r, k ? down : up, 0);
    }
    ASSERT_EQ(outs[0].size(), 1u);
    ASSERT_EQ(outs[1].size(), 1u);
    EXPECT_EQ(outs[0][0].bytes, outs[1][0].bytes);
}

TEST(VideoResampler, RefusesWhatItCannotScale)
{
    // Each row breaks one condition and keeps the others valid, so a failure points to the check
    // that is missing.
    struct Case {
        const char* what;
        BmiBytes src;
        uint32_t dw, dh;
    } const cases[] = {
        {"not RGB24", CBitmapInfo::Create(0, 64, 48, 32), 32, 24},
        {"empty source", CBitmapInfo::Create(0, 0, 48, 24), 32, 24},
        {"no width", CBitmapInfo::Create(0, 64, 48, 24), 0, 24},
        {"no height", CBitmapInfo::Create(0, 64, 48, 24), 32, 0},
    };
    for (const Case& c : cases) {
        VideoResampler r;
        ErPr_ERR_DESCR d;
        EXPECT_FALSE(r.InitVideoResampler(nullptr, c.src, c.dw, c.dh, 0, false, &d)) << c.what;
        EXPECT_EQ(d.code, 87u) << c.what;
        EXPECT_EQ(d.kind, uint32_t(ERPR_KIND_SYSTEM));
    }
    VideoResampler r;
    ErPr_ERR_DESCR d;
    ASSERT_TRUE(r.InitVideoResampler(nullptr, CBitmapInfo::Create(0, 64, 48, 24), 32, 24, 0, false, &d));
    const Bytes frame = vefx::Rgb24Picture(64, 48, 0);
    // The source needs 192 x 48 = 9,216 bytes, and 4 fewer must be refused.
    EXPECT_FALSE(r.SubmitFrame(frame.data(), uint32_t(frame.size() - 4), 0, &d));
    EXPECT_EQ(d.code, 87u);
    CMediaSampleData* s = nullptr;
    // A refused frame leaves nothing waiting: GetFrame still succeeds and has no sample to give.
    EXPECT_TRUE(r.GetFrame(&s, &d));
    EXPECT_EQ(s, nullptr);
    // Without a description the failure is thrown.
    bool thrown = false;
    try {
        // The null in the last argument selects the throwing way. The description arrives as a
        // pointer, and the catcher has to free it.
        r.SubmitFrame(frame.data(), 3, 0, nullptr);
    } catch (ErPr_ERR_DESCR* e) {
        thrown = e->code == 87;
        ErPr_FreeErrDescr(e);
    }
    EXPECT_TRUE(thrown);
}

TEST(VideoResampler, RateZeroGivesOneFramePerFrameEvenWhenTimeGoesBack)
{
    VideoResampler r;
    ErPr_ERR_DESCR d;
    ASSERT_TRUE(r.InitVideoResampler(nullptr, CBitmapInfo::Create(0, 64, 48, 24), 32, 24, 0, false, &d));
    const Bytes frame = vefx::Rgb24Picture(64, 48, 0);
    // The third time lies before the second. At rate 0 there are no time slots, so it must not be
    // dropped and keeps its own time.
    for (int64_t t : {0LL, 400'000LL, 200'000LL, 800'000LL}) {
        const auto out = Resample(r, frame, t);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].time, t);
    }
}

TEST(VideoResampler, ARateDropsAndWithGrowthRepeatsFrames)
{
    // 10 fps: frames 30 ms apart share a slot, a 300 ms gap is filled when growing.
    struct Case {
        // A slot at 10 fps is 1,000,000 units of 100 ns. The frames at 0, 30, 100 and 400 ms fall
        // into slots 0, 0, 1 and 4, so the second gives nothing. With growth the last one fills
        // slots 2, 3 and 4, hence 3 frames. Without it the gap stays and 1 comes out.
        bool grow;
        std::vector<size_t> counts;
    } const cases[] = {{false, {1, 0, 1, 1}}, {true, {1, 0, 1, 3}}};
    for (const Case& c : cases) {
        VideoResampler r;
        ErPr_ERR_DESCR d;
        // Source and target have the same size, so only the timing is at work here.
        ASSERT_TRUE(r.InitVideoResampler(nullptr, CBitmapInfo::Create(0, 16, 16, 24), 16, 16, 10, c.grow, &d));
        const Bytes frame = vefx::Rgb24Picture(16, 16, 0);
        std::vector<size_t> counts;
        for (int64_t t : {0LL, 300'000LL, 1'000'000LL, 4'000'000LL})
            counts.push_back(Resample(r, frame, t).size());
        EXPECT_EQ(counts, c.counts) << c.grow;
    }
}

} // namespace
