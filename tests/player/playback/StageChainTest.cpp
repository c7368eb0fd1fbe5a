/*
 * Feeds blocks of 16-bit PCM through CStageChain and checks what comes out by content and by
 * length. A test fills a StageChainPass with a block, its length and flags; Run works on that pass
 * and, when it returns true, leaves the output bytes in len and the source bytes they stand for in
 * srcLen. The sum of srcLen over a run has to equal the bytes fed, whatever the stages hold back
 * between passes. The first tests use no stages, the next one the speed converters alone, and the
 * last one all stages through PlayThrough.
 */
#include "StageChain.h"

#include "LowCutPlay.h"
#include "SpeechPlay.h"
#include "TempoConv.h"
#include "TonePlay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

WAVEFORMATEX Fmt(int channels)
{
    WAVEFORMATEX f;
    f.wFormatTag = 1;
    f.nChannels = uint16_t(channels);
    f.nSamplesPerSec = 16000;
    f.wBitsPerSample = 16;
    f.nBlockAlign = uint16_t(2 * channels);
    // Built from the two fields set above, so it has to come after them: stereo gives 16000 * 4 =
    // 64000.
    f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
    return f;
}

// Each sample holds its own index, so a moved or swapped sample shows in a comparison. The count
// is in frames: 3 frames of 2 channels make 6 samples, or 12 bytes.
std::vector<uint8_t> Ramp(uint32_t frames, int channels)
{
    std::vector<int16_t> v(size_t(frames) * channels);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = int16_t(i);
    std::vector<uint8_t> b(v.size() * 2);
    std::memcpy(b.data(), v.data(), b.size());
    return b;
}

TEST(StageChain, WithoutStagesTheBlockPassesUnchanged)
{
    const WAVEFORMATEX f = Fmt(1);
    CStageChain chain(f, 960, {});
    StageChainPass p;
    p.block = Ramp(480, 1);
    p.len = 960;
    // Copied before Run, because the chain hands its result back in the same pass object.
    const auto in = p.block;
    ASSERT_TRUE(chain.Run(p, {}));
    EXPECT_EQ(p.len, 960u);
    EXPECT_EQ(p.srcLen, 960u);
    EXPECT_TRUE(std::equal(in.begin(), in.end(), p.block.begin()));
}

// Whole frames change places while left stays before right inside each; a reversal sample by
// sample would give 5, 4, 3, 2, 1, 0 instead.
TEST(StageChain, BackwardPlayReversesStereoFrames)
{
    const WAVEFORMATEX f = Fmt(2);
    CStageChain chain(f, 12, {});
    StageChainPass p;
    p.backward = true;
    p.block = Ramp(3, 2); // frames (0,1) (2,3) (4,5)
    p.len = 12;
    ASSERT_TRUE(chain.Run(p, {}));
    std::vector<int16_t> v(6);
    std::memcpy(v.data(), p.block.data(), 12);
    EXPECT_EQ(v, (std::vector<int16_t> {4, 5, 2, 3, 0, 1}));
    EXPECT_EQ(p.srcLen, 12u);
}

// A false result means that the pass gave no output; the longer runs below rely on it to leave
// such passes out of their sums.
TEST(StageChain, EmptyBlockWithoutStagesGivesNothing)
{
    const WAVEFORMATEX f = Fmt(1);
    CStageChain chain(f, 960, {});
    StageChainPass p;
    EXPECT_FALSE(chain.Run(p, {}));
}

// Speed change by its properties: the output lasts the source over the speed, and the
// source lengths handed out add up to what went in.
class StageChainSpeed : public testing::TestWithParam<std::tuple<double, int>> { };

TEST_P(StageChainSpeed, DurationFollowsSpeed)
{
    const auto [speed, channels] = GetParam();
    const WAVEFORMATEX f = Fmt(channels);
    const WAVEFORMATEX side = Fmt(1);
    // A converter handles one channel here, so stereo needs two of them with a mono format. In
    // mono the left one takes the whole format and the right one is not handed to the chain.
    CTempoConv left(channels == 2 ? &side : &f, false), right(&side, false);
    left.SetSpeed(speed, false);
    right.SetSpeed(speed, false);
    const uint32_t block = 480 * f.nBlockAlign;
    CStageChain chain(f, block, {nullptr, nullptr, nullptr, &left, channels == 2 ? &right : nullptr});
    uint64_t out = 0, src = 0, in = 0;
    for (int i = 0; i < 100; ++i) {
        StageChainPass p;
        p.speed = speed;
        // The last pass is short and carries endOfData, so that the converters give out what they
        // still hold; the exact sum of source lengths depends on that.
        const bool last = i == 99;
        p.endOfData = last;
        p.block = Ramp(last ? 200 : 480, channels);
        p.len = uint32_t(p.block.size());
        in += p.len;
        if (chain.Run(p, {})) {
            out += p.len;
            src += p.srcLen;
        }
    }
    // The source count is exact, the output only within 2 % of the input. In mono, 99 * 960 + 400
    // = 95440 bytes go in, and at speed 2 about 47720 come out, give or take 1909.
    EXPECT_EQ(src, in);
    EXPECT_NEAR(double(out), double(in) / speed, double(in) * 0.02);
}

INSTANTIATE_TEST_SUITE_P(
    Speeds, StageChainSpeed, testing::Combine(testing::Values(0.5, 2.0, 3.0), testing::Values(1, 2)));

// Every stage on, driven the way the play loop drives the chain: a block goes in only while
// every stage has room, otherwise the chain runs without input; at the end the stages are
// flushed. Whatever a stage's own processing block, the whole input comes out.
struct AllStages {
    WAVEFORMATEX fmt;
    uint32_t block;
    CLowCutPlay lowCut;
    CTonePlay tone;
    CSpeechPlay speech;
    // Stays null at tempo 1.0, so the chain then runs without a speed stage.
    std::unique_ptr<CTempoConv> speed;
    StageChainParams params;

    AllStages(uint32_t rate, double tempo) : fmt(Fmt(1))
    {
        fmt.nSamplesPerSec = rate;
        fmt.nAvgBytesPerSec = rate * fmt.nBlockAlign;
        // 30 ms rounded up to an even number of bytes, so that no 16-bit sample is split: at 22050
        // Hz 1323 becomes 1324.
        block = (uint32_t(std::ceil(fmt.nAvgBytesPerSec * 0.03)) + 1) / 2 * 2;
        EXPECT_EQ(lowCut.Init(&fmt, 0), 1);
        lowCut.SetPlayLen(int(block));
        const int bands[] = {750, 1500, 3000};
        EXPECT_EQ(tone.Init(&fmt, 3, bands, 1), 1);
        tone.SetPlayLen(int(block));
        speech.Speech_Init(&fmt, int(block), 30000, 4000, 5000);
        speech.Speech_SetParam(1, 800, 1, 1);
        params = {1, 125, 48, 1, 6};
        if (tempo != 1.0) {
            speed = std::make_unique<CTempoConv>(&fmt, false);
            // out gets its value from CalcBufLens, so that call has to come before SetChunkLimits.
            uint32_t in = block, out = 0;
            speed->CalcBufLens(in, out, 0.5, 3.0);
            speed->SetChunkLimits(block, out);
            speed->SetSpeed(tempo, false);
        }
    }
    // Hands out plain pointers to this object's members, so it has to outlive the chain built from
    // them.
    StageChainStages Stages() { return {&lowCut, &speech, &tone, speed.get(), nullptr}; }
};

struct ChainRun {
    uint64_t out = 0, src = 0;
    // Counted from 1; -1 means that no pass gave output.
    int firstOutPass = -1;
};

ChainRun PlayThrough(CStageChain& chain, const StageChainParams& params, uint32_t block, uint64_t total, double speed)
{
    ChainRun r;
    uint64_t fed = 0;
    int passes = 0, drains = 0;
    // Ends the loop even if the chain never has room again; the source sum then falls short and
    // the test fails instead of hanging.
    const uint64_t limit = 20 * (total / block + 1) + 1000;
    while (passes++ < int(limit)) {
        StageChainPass p;
        p.speed = speed;
        const bool ended = fed >= total;
        if (!ended && chain.AllHaveRoom(false, speed)) {
            // At 22050 Hz, 66 blocks of 1324 bytes leave 1256 for the last one.
            p.len = uint32_t(std::min<uint64_t>(block, total - fed));
            p.block = Ramp(p.len / 2, 1);
            fed += p.len;
            p.endOfData = fed >= total;
        } else if (ended) {
            // An empty pass during the flush does not prove that the stages are empty, so all 200
            // flushing passes are run.
            if (drains++ >= 200)
                break;
            p.endOfData = true;
        }
        if (chain.Run(p, params)) {
            if (r.firstOutPass < 0)
                r.firstOutPass = passes;
            r.out += p.len;
            r.src += p.srcLen;
        }
    }
    return r;
}

class StageChainAllStages : public testing::TestWithParam<std::tuple<uint32_t, double>> { };

TEST_P(StageChainAllStages, TheWholeInputComesOutSoonAfterTheStart)
{
    const auto [rate, speed] = GetParam();
    AllStages s(rate, speed);
    CStageChain chain(s.fmt, s.block, s.Stages());
    // Two seconds and a short last block.
    const uint64_t total = 2 * uint64_t(s.fmt.nAvgBytesPerSec) + s.block / 3 / 2 * 2;
    const ChainRun r = PlayThrough(chain, s.params, s.block, total, speed);
    ASSERT_GT(r.firstOutPass, 0) << "nothing came out";
    EXPECT_EQ(r.src, total);
    // One block of slack, plus 2 % of the input only when the speed is changed, as the comparison
    // counts as 0 or 1. At 8000 Hz and speed 2: 16080 bytes, give or take 480 + 643.
    EXPECT_NEAR(double(r.out), double(total) / speed, double(s.block) + double(total) * 0.02 * (speed != 1.0));
}

INSTANTIATE_TEST_SUITE_P(Rates, StageChainAllStages,
    testing::Combine(testing::Values(8000u, 16000u, 22050u, 44100u, 48000u), testing::Values(1.0, 2.0)));

} // namespace
