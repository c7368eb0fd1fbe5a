#include "ErrDescr.h"
#include "PCMConverter.h"
#include "WriterFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using wfx::Bytes;

// Converts the whole input in pieces of the given size, then the end.
Bytes ConvertInPieces(PCMConverter& conv, const Bytes& in, size_t piece)
{
    Bytes out;
    ErPr_ERR_DESCR d;
    for (size_t at = 0;; at += piece) {
        const uint32_t len = uint32_t(std::min(piece, in.size() - std::min(at, in.size())));
        Bytes buf(conv.GetDstSize(len, false, &d));
        uint32_t got = 0;
        EXPECT_TRUE(conv.ConvertAudio(len ? in.data() + at : nullptr, len, buf.data(), uint32_t(buf.size()), got, &d))
            << d.function;
        out.insert(out.end(), buf.begin(), buf.begin() + got);
        if (len == 0)
            return out;
    }
}

// Signal-to-noise ratio of channel 0 against the ideal tone, away from the stream's edges,
// allowing the filters a delay of up to a source sample.
double SnrDb(const WAVEFORMATEX& f, const Bytes& out, double hz, double amplitude, double maxDelay)
{
    const size_t frames = out.size() / f.nBlockAlign;
    double best = -100;
    for (double delay = -maxDelay; delay <= maxDelay; delay += maxDelay / 40) {
        double sig = 0, noise = 0;
        for (size_t i = frames / 10; i < frames - frames / 10; ++i) {
            const double ref = amplitude * std::sin(2 * M_PI * hz * (double(i) - delay) / f.nSamplesPerSec);
            const double e = wfx::SampleAt(f, out.data(), i, 0) - ref;
            sig += ref * ref;
            noise += e * e;
        }
        best = std::max(best, 10 * std::log10(sig / std::max(noise, 1e-30)));
    }
    return best;
}

// The thresholds sit below the sample converter's own filter error (30-45 dB at 440 Hz) and
// far above what a lost or repeated block of input gives (a phase jump: near 0 dB).
struct Case {
    int srcRate, srcCh, srcBits, dstRate, dstCh, dstBits;
    double minSnr;
};

TEST(PCMConverter, RatesChannelsAndWidthsKeepTheToneAndTheLength)
{
    const Case cases[] = {
        {22050, 1, 16, 44100, 1, 16, 30},
        {11025, 2, 16, 44100, 2, 16, 30},
        {8000, 1, 16, 48000, 1, 16, 30},
        {16000, 1, 8, 48000, 1, 16, 25}, // an 8-bit source holds less
        {32000, 4, 16, 48000, 2, 16, 30},
        {48000, 2, 24, 44100, 2, 16, 30},
        {44100, 1, 32, 48000, 1, 16, 30},
        {48000, 1, 16, 48000, 2, 16, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.srcRate << "/" << c.srcCh << "/" << c.srcBits);
        const WAVEFORMATEX src = WFmtPcm(c.srcCh, c.srcRate, c.srcBits);
        const WAVEFORMATEX dst = WFmtPcm(c.dstCh, c.dstRate, c.dstBits);
        const size_t frames = size_t(c.srcRate) / 2; // 0.5 s
        const Bytes in = wfx::Tone(src, frames, 440, 0.5);
        PCMConverter conv;
        ErPr_ERR_DESCR d;
        ASSERT_TRUE(conv.Open(&src, &dst, nullptr, &d));
        const Bytes out = ConvertInPieces(conv, in, 1000);
        // every source frame has its destination frames, no more
        const int64_t expected = int64_t(frames) * c.dstRate / c.srcRate;
        EXPECT_NEAR(double(out.size() / dst.nBlockAlign), double(expected), 1.0);
        EXPECT_GT(SnrDb(dst, out, 440, 0.5, double(c.dstRate) / c.srcRate), c.minSnr);
    }
}

TEST(PCMConverter, PiecesGiveTheSameOutputAsOneWhole)
{
    const WAVEFORMATEX src = WFmtPcm(1, 22050, 16), dst = WFmtPcm(1, 44100, 16);
    const Bytes in = wfx::Tone(src, 5000, 1000, 0.7);
    PCMConverter a, b;
    ErPr_ERR_DESCR d;
    ASSERT_TRUE(a.Open(&src, &dst, nullptr, &d));
    ASSERT_TRUE(b.Open(&src, &dst, nullptr, &d));
    EXPECT_EQ(ConvertInPieces(a, in, in.size()), ConvertInPieces(b, in, 6)); // 6 bytes: below the look-ahead
}

TEST(PCMConverter, InputBelowTheLookAheadWaitsAndTheEndFlushesIt)
{
    const WAVEFORMATEX src = WFmtPcm(1, 8000, 8), dst = WFmtPcm(1, 48000, 16);
    PCMConverter conv;
    ErPr_ERR_DESCR d;
    ASSERT_TRUE(conv.Open(&src, &dst, nullptr, &d));
    ASSERT_GT(conv.LookAhead(), 1u);
    const uint8_t in[1] = {0xC0};
    Bytes buf(4096);
    uint32_t got = 99;
    ASSERT_TRUE(conv.ConvertAudio(in, 1, buf.data(), uint32_t(buf.size()), got, &d));
    EXPECT_EQ(got, 0u);
    ASSERT_TRUE(conv.ConvertAudio(nullptr, 0, buf.data(), uint32_t(buf.size()), got, &d));
    EXPECT_EQ(got, 6u * 2); // one 8 kHz frame is six 48 kHz frames
    // the missing look-ahead is silence (0x80 for 8 bits), not noise: the tail decays to 0
    EXPECT_LT(std::abs(wfx::SampleAt(dst, buf.data(), 5, 0)), 0.6);
}

TEST(PCMConverter, OutputBeyondTheCallersBufferFailsWith87)
{
    const WAVEFORMATEX src = WFmtPcm(1, 8000, 16), dst = WFmtPcm(1, 48000, 16);
    PCMConverter conv;
    ErPr_ERR_DESCR d;
    ASSERT_TRUE(conv.Open(&src, &dst, nullptr, &d));
    const Bytes in = wfx::Tone(src, 800, 100, 0.5);
    Bytes buf(100);
    uint32_t got = 0;
    EXPECT_FALSE(conv.ConvertAudio(in.data(), uint32_t(in.size()), buf.data(), uint32_t(buf.size()), got, &d));
    EXPECT_EQ(d.code, 87u);
}

} // namespace
