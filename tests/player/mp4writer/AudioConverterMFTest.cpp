/*
 * Feeds PCM to AudioConverterMF and checks the encoder's input format, the packet times and the
 * refusals. The calls have a fixed order: InitAacEncoder, InitAudioEncoder with the source format,
 * SubmitToConversion, then GetConvertedData until it has no more, before and after Drain. Failures
 * come back as false, with a code in the caller's ErPr_ERR_DESCR.
 */
#include "AudioConverterMF.h"
#include "ErrDescr.h"
#include "WriterFixtures.h"

#include <gtest/gtest.h>

namespace {

// A PCM converter is expected as soon as rate, channel count or sample size differs from the
// encoder's input: 44100/1/8 keeps rate and channel but still needs one to reach 16 bits. 32000
// goes up to 48000, and six channels become two.
TEST(AudioConverterMF, EncoderInputFollowsTheRateRule)
{
    struct Case {
        int rate, channels, bits;
        uint32_t encRate;
        uint16_t encChannels;
        bool converter;
    } cases[] = {
        {22050, 1, 16, 44100, 1, true},
        {11025, 2, 16, 44100, 2, true},
        {8000, 1, 16, 48000, 1, true},
        {16000, 2, 16, 48000, 2, true},
        {32000, 1, 16, 48000, 1, true},
        {48000, 6, 16, 48000, 2, true},
        {44100, 1, 8, 44100, 1, true},
        {48000, 2, 24, 48000, 2, true},
        {44100, 2, 16, 44100, 2, false},
        {48000, 1, 16, 48000, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << "/" << c.channels << "/" << c.bits);
        AudioConverterMF conv;
        ErPr_ERR_DESCR d;
        const WAVEFORMATEX src = WFmtPcm(c.channels, c.rate, c.bits);
        ASSERT_TRUE(conv.InitAacEncoder(nullptr, &d));
        ASSERT_TRUE(conv.InitAudioEncoder(&src, 96000, &d)) << d.function;
        EXPECT_EQ(conv.EncoderInputFormat().nSamplesPerSec, c.encRate);
        EXPECT_EQ(conv.EncoderInputFormat().nChannels, c.encChannels);
        EXPECT_EQ(conv.EncoderInputFormat().wBitsPerSample, 16);
        EXPECT_EQ(conv.HasPcmConverter(), c.converter);
        EXPECT_EQ(conv.OutputType().samplesPerSec, c.encRate);
        EXPECT_FALSE(conv.OutputType().blob.empty()); // the decoder's set-up bytes for the file
    }
}

TEST(AudioConverterMF, TimesCountTheSubmittedFrames)
{
    AudioConverterMF conv;
    ErPr_ERR_DESCR d;
    const WAVEFORMATEX src = WFmtPcm(1, 48000, 16);
    ASSERT_TRUE(conv.InitAacEncoder(nullptr, &d));
    ASSERT_TRUE(conv.InitAudioEncoder(&src, 64000, &d));
    const wfx::Bytes block = wfx::Tone(src, 1000, 440, 0.3);
    ASSERT_TRUE(conv.SubmitToConversion(block.data(), uint32_t(block.size()), &d));
    EXPECT_EQ(conv.LastInputTime(), 0);
    // 1000 frames * 10000000 / 48000 = 208333.3, cut to whole 100-ns units; the second block
    // starts at that same value.
    EXPECT_EQ(conv.LastInputDuration(), 208333);
    ASSERT_TRUE(conv.SubmitToConversion(block.data(), uint32_t(block.size()), &d));
    EXPECT_EQ(conv.LastInputTime(), 208333);
    // 2000 frames: one 1024-frame packet may be out; the rest comes with the drain
    int packets = 0;
    int64_t lastEnd = INT64_MIN;
    // True with a null sample means nothing is ready at the moment, which ends the loop. A failed
    // ASSERT in here leaves the lambda, not the test.
    auto takeAll = [&] {
        for (;;) {
            MFSamplePtr s;
            ASSERT_TRUE(conv.GetConvertedData(s, &d));
            if (!s)
                return;
            ++packets;
            EXPECT_LE(s->duration, 1024 * 10000000LL / 48000);
            if (lastEnd != INT64_MIN) { // packets follow each other without a gap
                EXPECT_NEAR(double(s->time), double(lastEnd), 1.0);
            }
            lastEnd = s->time + s->duration;
        }
    };
    takeAll();
    ASSERT_TRUE(conv.Drain(&d));
    takeAll();
    // A packet lasts at most 1024 frames, so 2000 frames need at least two.
    EXPECT_GE(packets, 2);
    EXPECT_GE(lastEnd, 2000 * 10000000LL / 48000); // nothing of the input is left behind
    EXPECT_TRUE(conv.Drain(&d));                   // a second drain does nothing
}

TEST(AudioConverterMF, RefusesInvalidPcmAndWorkWithoutEncoder)
{
    AudioConverterMF conv;
    ErPr_ERR_DESCR d;
    WAVEFORMATEX src = WFmtPcm(2, 44100, 16);
    EXPECT_FALSE(conv.InitAudioEncoder(&src, 96000, &d));
    EXPECT_EQ(d.code, kMF_E_TOPO_CODEC_NOT_FOUND);
    uint8_t pcm[4] = {};
    EXPECT_FALSE(conv.SubmitToConversion(pcm, 4, &d));
    EXPECT_EQ(d.code, kMF_E_TOPO_CODEC_NOT_FOUND);
    ASSERT_TRUE(conv.InitAacEncoder(nullptr, &d));
    // Stereo at 16 bits takes 2 * 2 = 4 bytes a frame, so 3 contradicts the other fields.
    src.nBlockAlign = 3;
    EXPECT_FALSE(conv.InitAudioEncoder(&src, 96000, &d));
    EXPECT_EQ(d.code, 87u);
}

} // namespace
