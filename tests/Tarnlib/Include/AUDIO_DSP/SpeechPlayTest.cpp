/*
 * Feeds 16-bit mono noise through CSpeechPlay in small blocks and checks the bytes handed back
 * together with the lines it logs. The fixture connects the log, initialises the player and
 * supplies a feed-and-drain loop; a test that plays sound sets the parameters first and, where it
 * matters, the position. Log lines are matched by their beginning, so the wording of the messages
 * is part of what is tested. Tests that jump clear the log beforehand, because lines from the
 * first run could otherwise satisfy their checks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DspTestUtil.h"
#include "SpeechPlay.h"

using namespace dsptest;

namespace {

// ctx must be the vector given to SetLogSink; the cast has no way to check that.
void Collect(void* ctx, const std::string& line)
{
    static_cast<std::vector<std::string>*>(ctx)->push_back(line);
}

bool Logged(const std::vector<std::string>& log, const std::string& start)
{
    // rfind with position 0 can match only at the beginning, so this is a prefix test that does
    // not scan the line.
    return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
}

struct Fixture {
    explicit Fixture(int rate = 8000, int keepMs = 30000, int lowMs = 0) : fmt(WFmtPcm(1, rate, 16))
    {
        // Connected before Speech_Init so that lines logged during initialisation are captured
        // too.
        sp.SetLogSink(Collect, &log);
        // At 8000 Hz this is 16000 * 3 / 100 = 480 bytes, or 240 samples.
        playLen = int(fmt.nAvgBytesPerSec * 3 / 100); // 30 ms blocks
        sp.Speech_Init(&fmt, playLen, keepMs, 0, lowMs);
    }
    // Feeds blocks of the play length; returns everything handed out.
    std::vector<uint8_t> Play(const std::vector<uint8_t>& in, bool end)
    {
        // Speech_GetData is given no buffer size, so one hand-out must fit in these 64 KiB.
        std::vector<uint8_t> out, buf(1 << 16);
        for (size_t pos = 0; pos < in.size(); pos += size_t(playLen)) {
            const size_t n = std::min(size_t(playLen), in.size() - pos);
            // Only the block that reaches the end of the input carries the flush flag; with empty
            // input the loop never runs and nothing is flushed.
            const bool last = end && pos + n == in.size();
            sp.Speech_Convert(in.data() + pos, uint32_t(n), last);
            uint32_t got = 0;
            // One block fed may yield several hand-outs or none, so the loop drains until a call
            // returns zero bytes.
            do {
                sp.Speech_GetData(buf.data(), &got, last);
                out.insert(out.end(), buf.begin(), buf.begin() + got);
            } while (got);
        }
        return out;
    }
    WAVEFORMATEX fmt;
    CSpeechPlay sp;
    std::vector<std::string> log;
    int playLen;
};

TEST(SpeechPlay, OffPassesThroughUnchangedAndUndelayed)
{
    Fixture f;
    f.sp.Speech_SetParam(0, 800, 0, 0);
    const auto in = ToPcm16(Noise(8000, 0.4));
    const auto out = f.Play(in, true);
    EXPECT_EQ(out, in);
}

TEST(SpeechPlay, StageIsTimeAlignedAndFlushesItsRemainder)
{
    Fixture f(8000, 0);
    f.sp.Speech_SetParam(1, 0, 0, 0); // enhancer running, but nothing changes the signal
    f.sp.Speech_SetPos(0.0);
    // The extra 77 samples leave a last block of 237 samples instead of 240, so the flush has to
    // deal with a partial block.
    const auto x = Noise(8000 * 5 + 77, 0.4, 9);
    const auto in = ToPcm16(x);
    const auto out = f.Play(in, true);
    ASSERT_EQ(out.size(), in.size());
    for (size_t i = 0; i < x.size() - 200; ++i)
        ASSERT_NEAR(Sample16(out, i), Sample16(in, i), 2) << i;
    EXPECT_TRUE(Logged(f.log, "Speech_Convert(SrcLen="));
}

TEST(SpeechPlay, LatencyEqualsTheMeasuredHoldBack)
{
    Fixture f(16000, 0);
    f.sp.Speech_SetParam(1, 800, 1, 1);
    const auto in = ToPcm16(Noise(16000 * 5, 0.2));
    std::vector<uint8_t> buf(1 << 16);
    size_t fed = 0, out = 0, maxHeld = 0;
    // Two bytes are one sample, so the peak of fed minus out is found to the sample, which the
    // tolerance of 1.5 samples below depends on.
    for (size_t pos = 0; pos < in.size(); pos += 2) {
        f.sp.Speech_Convert(in.data() + pos, 2, false);
        fed += 2;
        uint32_t got = 0;
        do {
            f.sp.Speech_GetData(buf.data(), &got, true);
            out += got;
        } while (got);
        maxHeld = std::max(maxHeld, fed - out);
    }
    EXPECT_NEAR(double(maxHeld) / f.fmt.nAvgBytesPerSec, f.sp.Speech_GetDelaySec(), 1.5 / 16000);
}

TEST(SpeechPlay, JumpBackInsideTheKeepBufferContinuesFromKeptOutput)
{
    Fixture f(8000, 30000);
    f.sp.Speech_SetParam(1, 800, 1, 1);
    f.sp.Speech_SetPos(0.0);
    const auto in = ToPcm16(Noise(8000 * 12, 0.3, 11));
    const auto first = f.Play(in, false);
    f.log.clear();
    // Back to 6 s: the input from there goes in again.
    const size_t at = 8000 * 6 * 2;
    f.sp.Speech_SetPos(6.0);
    // Two seconds of the same input, starting at byte 96000, which is 6 s at 16000 bytes per
    // second.
    const std::vector<uint8_t> again(in.begin() + at, in.begin() + at + 8000 * 2 * 2);
    const auto second = f.Play(again, false);
    EXPECT_TRUE(Logged(f.log, "Speech_KeepBufFound1(Found=1"));
    EXPECT_FALSE(Logged(f.log, "Speech_SetRelease1("));
    ASSERT_GE(second.size(), 8000u);
    ASSERT_GE(first.size(), at + 8000);
    // Compared exactly, without a tolerance, over half a second; sample 48000 of the first run is
    // the 6 s point.
    for (size_t i = 0; i < 4000; ++i)
        ASSERT_EQ(Sample16(second, i), Sample16(first, at / 2 + i)) << i;
}

TEST(SpeechPlay, JumpOutsideTheKeepBufferRestarts)
{
    // Older than the kept range, or too new for the next block to be covered.
    for (double pos : {-1.0, 11.97}) {
        Fixture f(8000, 30000, 500);
        f.sp.Speech_SetParam(1, 800, 1, 1);
        f.sp.Speech_SetPos(0.0);
        const auto in = ToPcm16(Noise(8000 * 12, 0.3, 11));
        f.Play(in, false);
        f.log.clear();
        f.sp.Speech_SetPos(pos);
        f.Play(std::vector<uint8_t>(in.begin(), in.begin() + 4000), false);
        EXPECT_TRUE(Logged(f.log, "Speech_KeepBufFound1(Found=0")) << pos;
        EXPECT_TRUE(Logged(f.log, "Speech_SetRelease1(")) << pos;
    }
}

TEST(SpeechPlay, ShortKeepLengthDisablesTheKeepBuffer)
{
    Fixture f(8000, 80); // below three 30 ms blocks
    EXPECT_EQ(f.sp.GetKeepLen(), 0);
    Fixture g(8000, 90);
    EXPECT_EQ(g.sp.GetKeepLen(), 90);
}

TEST(SpeechPlay, LowReleasePhaseEndsAfterItsLength)
{
    Fixture f(8000, 0, 1000);
    f.sp.Speech_SetParam(1, 800, 1, 1);
    // Needs the 1000 ms low phase passed to the fixture; the 5 s played next outlast it.
    EXPECT_TRUE(Logged(f.log, "Speech_SetRelease1(Release=0.50s, CurrLow=1000ms)"));
    f.Play(ToPcm16(Noise(8000 * 5, 0.2)), false);
    EXPECT_TRUE(Logged(f.log, "Speech_SetRelease2(Release=2.00s, CurrLow=0ms)\r\n"));
    EXPECT_DOUBLE_EQ(f.sp.GetRelease(), 2.0);
}

} // namespace
