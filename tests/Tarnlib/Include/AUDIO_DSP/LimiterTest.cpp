#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "ChnlsLmtr.h"
#include "DspTestUtil.h"

namespace {

const WAVEFORMATEX kFmt = WFmtPcm(1, 8000, 16);

TEST(Limiter, WithoutTimeConstantsTheEnvelopeIsTheMagnitude)
{
    LmtrGateProc p;
    p.Setup(&kFmt, 0, -96, 0, 0, 0);
    for (double x : {100.0, -3000.0, 5.0, -20000.0}) {
        p.Process(x);
        EXPECT_DOUBLE_EQ(p.GetEnvelope(), std::fabs(x));
    }
}

TEST(Limiter, OutputStaysBelowTwiceTheThreshold)
{
    LmtrGateProc p;
    p.Setup(&kFmt, 0, -96, 0, 0, 0);
    EXPECT_DOUBLE_EQ(p.GetThreshold(), 16384.0);
    double last = 0;
    for (double x = 16000; x <= 32768 * 64; x *= 1.1) {
        const double y = p.Process(x);
        ASSERT_LT(y, 32768.0);
        ASSERT_GE(y, last); // rises smoothly towards the ceiling
        last = y;
    }
    EXPECT_GT(last, 32000.0);
}

TEST(Limiter, MixOfLoudChannelsNeverExceedsFullScale)
{
    // With an instant attack the envelope follows every peak, so no sample gets through.
    std::mt19937 gen(1);
    std::uniform_real_distribution<double> d(-32768, 32767);
    CChnlsLmtr mix(&kFmt, 6, -3, -42, 0, 300, 1);
    double v[6];
    for (int i = 0; i < 200000; ++i) {
        for (double& x : v)
            x = d(gen);
        ASSERT_LT(std::fabs(mix.MixSample(v)), 32768.0);
    }
    // With a slower attack a sudden peak overshoots for a moment; once the envelope has caught
    // up with a steady loud signal the ceiling holds again.
    CChnlsLmtr slow(&kFmt, 4, -3, -42, 5, 300, 1);
    double peak = 0;
    for (int i = 0; i < 8000; ++i) {
        const double s = 32767 * std::sin(2 * 3.14159265358979 * 200 * i / 8000.0);
        for (double& x : v)
            x = s;
        const double y = std::fabs(slow.MixSample(v));
        if (i > 800)
            peak = std::max(peak, y);
    }
    EXPECT_LT(peak, 32768.0);
    EXPECT_GT(peak, 20000.0);
}

TEST(Limiter, GateTypes)
{
    const double g = std::pow(10, -40 / 20.0) * 32768; // gate level
    struct Case {
        int type;
        double level, wantGain;
    } cases[] = {
        {0, 0.3 * g, 1.0},                         // no gate: quiet passes unchanged
        {2, 0.5 * g, 0.0},                         // at or below half the gate level: silence
        {2, 0.75 * g, (1.5 * g - g) / (0.75 * g)}, // between: (2e - g) / e
        {2, 1.5 * g, 1.0},                         // above the gate: unchanged
        {1, 0.5 * g, 0.25},                        // soft gate: (e / g)^2
    };
    for (const auto& c : cases) {
        LmtrGateProc p;
        p.Setup(&kFmt, 0, -40, 0, 0, c.type);
        EXPECT_NEAR(p.Process(c.level) / c.level, c.wantGain, 1e-12) << c.type << " " << c.level;
    }
}

TEST(Limiter, AfterResetTheAttackShapesTheFirstLoudSample)
{
    CChnlsLmtr mix(&kFmt, 1, 0, -96, 10, 100, 0);
    const double v = 30000;
    for (int i = 0; i < 5000; ++i)
        mix.MixSample(&v);
    mix.Reset();
    LmtrGateProc fresh;
    fresh.Setup(&kFmt, 0, -96, 10, 100, 0);
    // The envelope starts from 0 again, so the first sample is hardly limited.
    const double first = mix.MixSample(&v);
    EXPECT_NEAR(first, v, 1.0);
    EXPECT_NEAR(fresh.Process(v), v, 1.0);
}

struct BlockCase {
    int channels;
    double limiterDb, gateDb, attackMs, releaseMs;
    int gateType;
};

// The block mix runs the channels' limiters side by side, two or four to a register: every
// mixed value must equal the frame-by-frame mix's, bit for bit, for each gate and with
// channels past a vector's width.
TEST(Limiter, BlockMixEqualsTheFrameByFrameMixOnSpeech)
{
    const std::vector<int16_t> speech[] = {dsptest::SampleSpeech("judge.wav"), dsptest::SampleSpeech("plaintiff.wav"),
        dsptest::SampleSpeech("defence.wav")};
    size_t length = SIZE_MAX;
    for (const auto& s : speech)
        length = std::min(length, s.size());
    ASSERT_GT(length, 20000u);
    const BlockCase cases[] = {
        {8, -3, -42, 0, 300, 0},   // the player's defaults
        {3, -20, -30, 5, 100, 1},  // loud parts limited, quiet ones gated softly
        {11, -12, -36, 2, 300, 2}, // two vectors' worth, the hard gate
        {1, -6, -96, 0, 50, 0},
    };
    constexpr size_t kBlock = 480;
    for (const auto& [c, wide] : {std::pair {cases[0], true}, std::pair {cases[0], false}, std::pair {cases[1], true},
             std::pair {cases[1], false}, std::pair {cases[2], true}, std::pair {cases[2], false},
             std::pair {cases[3], true}}) {
        CChnlsLmtr one(&kFmt, c.channels, c.limiterDb, c.gateDb, c.attackMs, c.releaseMs, c.gateType);
        CChnlsLmtr block(&kFmt, c.channels, c.limiterDb, c.gateDb, c.attackMs, c.releaseMs, c.gateType);
        block.UseWideLanes(wide);
        const size_t stride = CChnlsLmtr::FrameStride(c.channels);
        std::vector<double> frame(size_t(c.channels)), frames(kBlock * stride), mixed(kBlock);
        // Each channel a recording of its own shift and loudness, as in a court room.
        const auto sample = [&](int ch, size_t i) {
            const auto& s = speech[size_t(ch) % 3];
            return double(s[(i + 997 * size_t(ch)) % length]) * (1 + ch % 4);
        };
        size_t differ = 0;
        for (size_t at = 0; at < length; at += kBlock) {
            const size_t n = std::min(kBlock, length - at);
            for (size_t i = 0; i < n; ++i)
                for (int ch = 0; ch < c.channels; ++ch)
                    frames[i * stride + size_t(ch)] = sample(ch, at + i);
            block.MixFrames(frames.data(), n, mixed.data());
            for (size_t i = 0; i < n; ++i) {
                for (int ch = 0; ch < c.channels; ++ch)
                    frame[size_t(ch)] = sample(ch, at + i);
                const double want = one.MixSample(frame.data());
                differ += std::memcmp(&want, &mixed[i], sizeof want) != 0;
            }
        }
        EXPECT_EQ(differ, 0u) << c.channels << " channels, gate type " << c.gateType << (wide ? ", wide" : "");
    }
}

} // namespace
