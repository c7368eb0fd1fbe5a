/*
 * Checks the block mixer against results worked out by hand and against a frame-by-frame limiter.
 * Small helpers build the mono format, the sample buffers and the MixChoice; each test then wraps
 * its buffers in slots, calls Mix and compares the output bytes up to the returned length. The
 * table covers selection, averaging, levels, gain and stereo for 16-bit samples, while separate
 * tests cover 8-bit samples and the limiter. Slots hold bare pointers, so the buffers must outlive
 * the call to Mix.
 */
#include "BlockMix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Describes a single channel, so a block is one sample: 16 bits give 2 bytes per block and 32000
// bytes per second.
WAVEFORMATEX MonoFmt(int bits)
{
    WAVEFORMATEX f;
    f.wFormatTag = 1;
    f.nChannels = 1;
    f.nSamplesPerSec = 16000;
    f.wBitsPerSample = uint16_t(bits);
    f.nBlockAlign = uint16_t(bits / 8);
    f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
    return f;
}

std::vector<uint8_t> Pcm16(const std::vector<int16_t>& v)
{
    std::vector<uint8_t> b(v.size() * 2);
    std::memcpy(b.data(), v.data(), b.size());
    return b;
}

// len is in bytes and must not exceed the size of b. Only that part is read, so the result
// reflects the length Mix reported and not the size of the buffer.
std::vector<int16_t> Samples16(const std::vector<uint8_t>& b, uint32_t len)
{
    std::vector<int16_t> v(len / 2);
    std::memcpy(v.data(), b.data(), len);
    return v;
}

// For stereo choices, expected holds left and right samples in turn. The name becomes part of the
// test's name, so it must be unique and consist of letters and digits.
struct MixCase {
    const char* name;
    std::vector<std::vector<int16_t>> chnls; // slot i has channel bit 1 << i
    MixChoice choice;
    std::vector<int16_t> expected;
};

// An empty level table leaves the volumes unset, and factor is a linear multiplier, not decibels.
MixChoice Choice(uint32_t mask, std::vector<int> levels = {}, bool gain = false, double factor = 1.0)
{
    MixChoice c;
    c.mask = mask;
    c.levels = std::move(levels);
    c.gainOn = gain;
    c.gainFactor = factor;
    c.method = 0;
    return c;
}

// The table has one percentage for each of the 32 mask bits, all 100 except the one given.
std::vector<int> Levels(int bitNo, int level)
{
    std::vector<int> t(32, 100);
    t[size_t(bitNo)] = level;
    return t;
}

// Every channel is selected, so the two side masks alone decide where it is heard.
MixChoice Stereo(uint32_t left, uint32_t right)
{
    MixChoice c = Choice(~0u);
    c.stereo = true;
    c.leftMask = left;
    c.rightMask = right;
    return c;
}

class BlockMixTable : public testing::TestWithParam<MixCase> { };

TEST_P(BlockMixTable, MixesAsDefined)
{
    const MixCase& tc = GetParam();
    CBlockMix mix(MonoFmt(16), {});
    std::vector<std::vector<uint8_t>> bufs;
    for (const auto& c : tc.chnls)
        bufs.push_back(Pcm16(c));
    std::vector<MixSlot> mixSlots;
    for (size_t i = 0; i < bufs.size(); ++i)
        mixSlots.push_back({1u << i, bufs[i].data(), uint32_t(bufs[i].size())});
    std::vector<uint8_t> out;
    const uint32_t len = mix.Mix(mixSlots, tc.choice, out);
    EXPECT_EQ(Samples16(out, len), tc.expected);
}

// Averages drop the fraction: -1, -2 and -2 sum to -5, and a third of that becomes -1. Gain comes
// before averaging: 20000 and 12000 times 4 average 64000, which is clamped to 32767. When a slot
// runs out, the later ones drop out as well and the divisor shrinks: the first frame is (10 + 20 +
// 30) / 3 = 20, the next just 10. At level 50, 3 gives 1.5 and is stored as 1. Each stereo side
// averages its own channels: (10 + 30) / 2 = 20 on the left.
INSTANTIATE_TEST_SUITE_P(Cases, BlockMixTable,
    testing::Values(MixCase {"OneChannelAlone", {{100, -200}, {7, 7}}, Choice(2), {7, 7}},
        MixCase {"AverageTruncatesTowardZero", {{3, -3}, {0, 0}}, Choice(~0u), {1, -1}},
        MixCase {"AverageOfThreeTruncatesTowardZeroAtFullScale",
            {{1, -1, 32767, -32768, 5}, {1, -2, 32767, -32768, 6}, {0, -2, 32767, -32767, 6}}, Choice(~0u),
            {0, -1, 32767, -32767, 5}},
        MixCase {"GainedSamplesAverageBeforeTheClamp", {{20000, 20000}, {-20000, 12000}}, Choice(~0u, {}, true, 4.0),
            {0, 32767}},
        MixCase {"ShortChannelStopsLaterOnes", {{10, 10, 10}, {20}, {30, 30, 30}}, Choice(~0u), {20, 10, 10}},
        MixCase {"Level50Rounds", {{3, -3, 0}}, Choice(~0u, Levels(0, 50)), {1, -1, 0}},
        MixCase {
            "Gain6dBBeforeLevel", {{1000, -1000}}, Choice(~0u, {}, true, std::pow(10.0, 6.0 / 20.0)), {1995, -1995}},
        MixCase {"Gain0dBUnchanged", {{1000}}, Choice(~0u, {}, true, 1.0), {1000}},
        MixCase {"ClampsToSixteenBits", {{32767}}, Choice(~0u, {}, true, 4.0), {32767}},
        MixCase {"LevelOfUnselectedIgnored", {{8}, {4}}, Choice(1, Levels(1, 0)), {8}},
        MixCase {"StereoSides", {{100, 100}, {-50, -50}, {9, 9}}, Stereo(1, 2), {100, -50, 100, -50}},
        MixCase {"StereoChannelInNoSideUnheard", {{10}, {20}, {30}}, Stereo(1 | 4, 2), {20, 20}}),
    [](const testing::TestParamInfo<MixCase>& i) { return std::string(i.param.name); });

TEST(BlockMix, EightBitCentredOn128)
{
    CBlockMix mix(MonoFmt(8), {});
    const std::vector<uint8_t> a {138, 118}, b {128, 128};
    std::vector<MixSlot> mixSlots {{1, a.data(), 2}, {2, b.data(), 2}};
    std::vector<uint8_t> out;
    MixChoice c = Choice(~0u);
    ASSERT_EQ(mix.Mix(mixSlots, c, out), 2u);
    // Silence is 128 in 8-bit samples, so 138 and 128 mean +10 and 0. Their average of +5 is
    // stored as 133; likewise 118 gives -5 and 123.
    EXPECT_EQ(out[0], 133);
    EXPECT_EQ(out[1], 123);
}

TEST(BlockMix, LimiterRecreatedForNewChannelCount)
{
    CBlockMix mix(MonoFmt(16), {});
    const auto a = Pcm16({100, 100}), b = Pcm16({200, 200});
    std::vector<MixSlot> mixSlots {{1, a.data(), 4}, {2, b.data(), 4}};
    std::vector<uint8_t> out;
    MixChoice c = Choice(~0u);
    c.method = 1;
    mix.Mix(mixSlots, c, out);
    ASSERT_NE(mix.GetLimiter(), nullptr);
    EXPECT_EQ(mix.GetLimiter()->GetChnlCount(), 2);
    // Selecting one channel instead of two changes the limiter's channel count, so the mixer has
    // to replace the one it holds. The output stays at 4 bytes, two mono samples.
    c.mask = 2;
    const uint32_t len = mix.Mix(mixSlots, c, out);
    EXPECT_EQ(mix.GetLimiter()->GetChnlCount(), 1);
    EXPECT_EQ(len, 4u);
}

// The limiter method mixes a block's frames at once, in parts and several channels to a
// register, straight from the samples or (with levels set, all 100 %) from the widened ones:
// every sample must be what the frame-by-frame limiter mix stores, for channel counts around
// the register widths and a block that ends inside a group of frames.
TEST(BlockMix, LimiterBlockEqualsFrameByFrameMix)
{
    const MixLimiterSettings settings {-3.0, -42.0, 0.0, 300.0, 0};
    const WAVEFORMATEX fmt = MonoFmt(16);
    // 1283 is odd and leaves 3 frames over after groups of four, so the tail of the block is
    // tested too.
    constexpr size_t kFrames = 1283;
    for (const auto& [channels, levels] :
        {std::pair {1, false}, std::pair {3, false}, std::pair {4, false}, std::pair {5, false}, std::pair {8, false},
            std::pair {11, false}, std::pair {5, true}, std::pair {8, true}}) {
        // Loud bursts over quiet ones, each channel its own pitch and loudness.
        std::vector<std::vector<uint8_t>> bufs;
        std::vector<MixSlot> mixSlots;
        for (int c = 0; c < channels; ++c) {
            std::vector<int16_t> v(kFrames);
            for (size_t i = 0; i < kFrames; ++i) {
                // The loud stretch moves with the channel: channel 0 is loud in frames 0 to 199,
                // channel 1 in frames 400 to 599. The limiter thus meets changing peaks from
                // different channels.
                const double loud = (i / 200 + size_t(c)) % 3 == 0 ? 30000.0 : 900.0;
                v[i] = int16_t(std::lround(loud * std::sin(0.01 * double(i) * (3 + c))));
            }
            bufs.push_back(Pcm16(v));
        }
        for (size_t c = 0; c < bufs.size(); ++c)
            mixSlots.push_back({1u << c, bufs[c].data(), uint32_t(bufs[c].size())});
        CBlockMix mix(fmt, settings);
        MixChoice choice = Choice(~0u, levels ? std::vector<int>(32, 100) : std::vector<int> {});
        choice.method = 1;
        std::vector<uint8_t> out;
        // Samples16 takes out by reference and reads it only after Mix has returned the length, so
        // the order in which the arguments are evaluated does not matter.
        const std::vector<int16_t> got = Samples16(out, mix.Mix(mixSlots, choice, out));
        // Both limiters start fresh for each channel count and see the same frames in order. The
        // reference must live across the whole loop, because its gain depends on earlier frames.
        CChnlsLmtr one(&fmt, channels, settings.limiterDb, settings.gateDb, settings.attackMs, settings.releaseMs,
            settings.gateType);
        std::vector<double> frame(static_cast<size_t>(channels));
        size_t differ = 0;
        ASSERT_EQ(got.size(), kFrames);
        for (size_t i = 0; i < kFrames; ++i) {
            for (int c = 0; c < channels; ++c) {
                int16_t s;
                std::memcpy(&s, bufs[size_t(c)].data() + 2 * i, 2);
                frame[size_t(c)] = s;
            }
            // Adding 0.49 before truncating is part of the expected result: 1.5 becomes 1 and 1.6
            // becomes 2. Plain rounding would differ by one on some samples.
            const auto want = int64_t(std::trunc(one.MixSample(frame.data()) + 0.49));
            // Differences are counted rather than asserted one by one, so a mismatch gives one
            // message per channel count.
            differ += int64_t(got[i]) != std::clamp<int64_t>(want, -32768, 32767);
        }
        EXPECT_EQ(differ, 0u) << channels << " channels" << (levels ? ", levels set" : "");
    }
}

} // namespace
