#include "StageChain.h"

#include "TempoConv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

WAVEFORMATEX Fmt(int channels)
{
    WAVEFORMATEX f;
    f.wFormatTag = 1;
    f.nChannels = uint16_t(channels);
    f.nSamplesPerSec = 16000;
    f.wBitsPerSample = 16;
    f.nBlockAlign = uint16_t(2 * channels);
    f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
    return f;
}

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
    const auto in = p.block;
    ASSERT_TRUE(chain.Run(p, {}));
    EXPECT_EQ(p.len, 960u);
    EXPECT_EQ(p.srcLen, 960u);
    EXPECT_TRUE(std::equal(in.begin(), in.end(), p.block.begin()));
}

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
    CTempoConv left(channels == 2 ? &side : &f, false), right(&side, false);
    left.SetSpeed(speed, false);
    right.SetSpeed(speed, false);
    const uint32_t block = 480 * f.nBlockAlign;
    CStageChain chain(f, block, {nullptr, nullptr, nullptr, &left, channels == 2 ? &right : nullptr});
    uint64_t out = 0, src = 0, in = 0;
    for (int i = 0; i < 100; ++i) {
        StageChainPass p;
        p.speed = speed;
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
    EXPECT_EQ(src, in);
    EXPECT_NEAR(double(out), double(in) / speed, double(in) * 0.02);
}

INSTANTIATE_TEST_SUITE_P(
    Speeds, StageChainSpeed, testing::Combine(testing::Values(0.5, 2.0, 3.0), testing::Values(1, 2)));

} // namespace
