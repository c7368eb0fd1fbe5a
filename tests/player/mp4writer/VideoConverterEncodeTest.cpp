/*
 * Drives the H.264 encoder of VideoConverterMF from listing the encoders to the last drained
 * sample, and has ffprobe judge the stream. The order is ListEncoders, InitMFEncoder,
 * SubmitToConversion with a collection after each frame, then Drain and a last collection.
 * Refusals are checked by their error codes. Each test builds its own objects, so none depends on
 * another.
 */
#include "ErrDescr.h"
#include "VidEncPrm.h"
#include "VideoConverterMF.h"
#include "WriterFixtures.h"

#include <gtest/gtest.h>

namespace {

TEST(VideoConverterEncode, KeyFramesComeAtTheInterval)
{
    if (!wfx::HaveTools())
        GTEST_SKIP() << "ffprobe or libx264 missing";
    VideoConverterMF conv;
    ErPr_ERR_DESCR d;
    const auto in = wfx::Header(160, 120, 16, kFourCC_YUY2);
    ASSERT_TRUE(conv.ListEncoders(0, nullptr, &d)) << d.function;
    ASSERT_TRUE(conv.IsEncodingPossible(0, &in, nullptr, 25, 60, &d));
    ASSERT_TRUE(conv.InitMFEncoder(0, &in, nullptr, 25, 60, 1000, &d)) << d.function;
    EXPECT_EQ(conv.EncoderBitRate(), BitRateFromQuality(60, 160, 120, 25));
    wfx::Bytes stream;
    int samples = 0;
    // Collects what is ready: a true result with an empty pointer means no sample for now. The
    // serial must equal the running count, so a lost, repeated or reordered sample fails here.
    auto take = [&] {
        for (;;) {
            MediaSamplePtr s;
            ASSERT_TRUE(conv.GetConvertedData(s, &d));
            if (!s)
                return;
            EXPECT_EQ(s->serial, samples++);
            stream.insert(stream.end(), s->data.begin(), s->data.end());
        }
    };
    for (int i = 0; i < 60; ++i) {
        const auto f = wfx::Yuy2Frame(160, 120, i);
        // 400000 units of 100 ns are 40 ms, one frame at 25 per second.
        ASSERT_TRUE(conv.SubmitToConversion(f.data(), uint32_t(f.size()), i * 400000LL, 0, &d));
        take();
    }
    // The encoder may still hold frames, so the count of 60 is complete only after the drain and
    // one more collection.
    ASSERT_TRUE(conv.Drain(&d));
    take();
    EXPECT_EQ(samples, 60);
    codecfx::FixtureDir dir;
    mp4fx::WriteBytes(dir.File("k.h264"), stream);
    const auto keys = wfx::KeyFlags(wfx::Probe(dir.File("k.h264")));
    ASSERT_EQ(keys.size(), 60u);
    // Keys are due at frames 0, 25 and 50, one second apart at 25 per second.
    for (int i = 0; i < 60; ++i)
        EXPECT_EQ(keys[size_t(i)], i % 25 == 0 ? 1 : 0) << i;
}

TEST(VideoConverterEncode, RefusesWhatItCannotEncode)
{
    VideoConverterMF conv;
    ErPr_ERR_DESCR d;
    const auto yuy2 = wfx::Header(160, 120, 16, kFourCC_YUY2);
    EXPECT_FALSE(conv.InitMFEncoder(0, &yuy2, nullptr, 25, 50, 0, &d)); // no encoder listed
    EXPECT_EQ(d.code, kMF_E_TOPO_CODEC_NOT_FOUND);
    // The rest needs libx264; the check above does not.
    if (!X264Session::Available())
        return;
    ASSERT_TRUE(conv.ListEncoders(0, nullptr, &d));
    const auto odd = wfx::Header(161, 120, 16, kFourCC_YUY2);
    const auto rgb16 = wfx::Header(160, 120, 16, 0);
    for (const auto* h : {&odd, &rgb16}) {
        EXPECT_FALSE(conv.IsEncodingPossible(0, h, nullptr, 25, 50, &d));
        EXPECT_EQ(d.code, kMF_E_TRANSFORM_NOT_POSSIBLE_FOR_CURRENT_INPUT_MEDIATYPE);
    }
    EXPECT_FALSE(conv.IsEncodingPossible(0, nullptr, nullptr, 25, 50, &d));
    EXPECT_EQ(d.code, 87u);
    ASSERT_TRUE(conv.InitMFEncoder(0, &yuy2, nullptr, 25, 50, 0, &d));
    // A 160x120 YUY2 frame takes 160 * 120 * 2 = 38400 bytes, so 100 cannot be one.
    const wfx::Bytes small(100);
    EXPECT_FALSE(conv.SubmitToConversion(small.data(), 100, 0, 0, &d));
    EXPECT_EQ(d.code, 1359u);
    EXPECT_TRUE(conv.ReinitEncoder(&d)); // nothing handed out yet: nothing to do
}

} // namespace

// The pass-through type's bit rate follows the picture's size, also for a top-down bitmap
// (a negative height), which once gave the floor of 1 bit per second.
TEST(VideoConverterEncode, PassThroughBitRateIgnoresTheRowOrder)
{
    ErPr_ERR_DESCR d;
    for (const int height : {120, -120}) {
        auto hdr = wfx::Header(160, 120, 24, kFourCC_H264);
        hdr.biHeight = height;
        CMFMediaType type;
        ASSERT_TRUE(MakeH264WriterType(hdr, 25, 60, type, &d)) << height;
        EXPECT_EQ(type.avgBitRate, BitRateFromQuality(60, 160, 120, 25)) << height;
    }
}
