/*
 * Streams PCM through the low-cut and tone stages and checks that what comes out matches what went
 * in: the same byte count, the right position and level, and nothing at all from a stage whose
 * setup was refused. A stage is set up with Init and SetParam, fed with Convert and emptied with
 * GetData, which holds back anything shorter than the play length until it is called with its
 * flush flag. Stream runs that loop for tests that send the end flag with the last data; the tests
 * on flushing, switching off and chunk size drive the stage by hand.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "DspTestUtil.h"
#include "LowCutPlay.h"
#include "TonePlay.h"

using namespace dsptest;

namespace {

// The tone test probes 400 Hz below the lowest band, 1500 Hz in the middle one and 5000 Hz above
// the highest, so its cases depend on these values.
const int kBands[] = {750, 1500, 3000};

// Feeds the stage in chunks of `chunk` bytes (end flag with the last one) and collects all it
// hands out; maxHeld records the most input bytes ever fed beyond what came out.
template<class Stage>
std::vector<uint8_t> Stream(Stage& st, const std::vector<uint8_t>& in, size_t chunk, size_t* maxHeld = nullptr)
{
    // GetData is told no buffer size, so buf must be at least as large as the largest piece one
    // call can hand out.
    std::vector<uint8_t> out, buf(1 << 16);
    size_t fed = 0;
    for (size_t pos = 0; pos < in.size(); pos += chunk) {
        const size_t n = std::min(chunk, in.size() - pos);
        // For 16246 bytes in chunks of 480 the last pass has pos 15840 and n 406. Empty input
        // never enters the loop, so the stage then gets no end call.
        const bool end = pos + n == in.size();
        st.Convert(in.data() + pos, uint32_t(n), end);
        fed += n;
        // One Convert may complete several play-length pieces, so reading goes on until a call
        // reports 0; stopping earlier would count finished output as held back.
        for (;;) {
            uint32_t got = 0;
            st.GetData(buf.data(), &got, end);
            if (!got)
                break;
            out.insert(out.end(), buf.begin(), buf.begin() + got);
        }
        // The final chunk is left out because its flush empties the stage. The inner min keeps the
        // unsigned difference from wrapping should more come out than went in. The value is only
        // ever raised, so the caller starts it at 0.
        if (maxHeld && !end)
            *maxHeld = std::max(*maxHeld, fed - std::min(fed, out.size()));
    }
    return out;
}

TEST(EqPlay, ImpulseKeepsItsPositionAndEveryInputSampleComesOut)
{
    const WAVEFORMATEX fmt = WFmtPcm(1, 8000, 16);
    // 480 bytes equal the play length, 5000 exceed it, and 7 is odd, so 16-bit samples are split
    // between two Convert calls.
    for (size_t chunk : {size_t(480), size_t(7), size_t(5000)}) {
        CLowCutPlay lc;
        ASSERT_EQ(lc.Init(&fmt, 0), 1);
        lc.SetPlayLen(480);
        lc.SetParam(1, 0, 0); // 0 / 0 before any design: the delay-only response stays
        std::vector<float> x(8000 + 123, 0.0f);
        x[1000] = 0.5f;
        const auto out = Stream(lc, ToPcm16(x), chunk);
        ASSERT_EQ(out.size(), x.size() * 2) << chunk;
        // 0.5 of the full scale of 32768 is 16384. The comparison is exact, so a shift by one
        // sample or any ringing around the impulse fails.
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_EQ(Sample16(out, i), i == 1000 ? 16384 : 0) << "chunk " << chunk << " at " << i;
    }
}

// The play chain ends a stream with an end call of its own, without data: the partial block
// still held must come out too. Flat settings (delay-only low-cut, tone level 0) make the
// output equal the input.
TEST(EqPlay, EndCallWithoutDataFlushesThePartialBlock)
{
    // The remainders such as 233 and 361 keep the streams from ending on a round length. 150
    // samples and 1 sample make 300 and 2 bytes, less than a single play length of 960.
    struct Case {
        int rate;
        bool tone;
        size_t samples;
    } cases[] = {{8000, false, 16000 + 233}, {16000, false, 32000 + 361}, {8000, true, 8000 + 233},
        {16000, true, 16000 + 361}, {44100, false, 44100 + 77}, {8000, false, 150}, {16000, true, 1}};
    for (const auto& c : cases) {
        const WAVEFORMATEX fmt = WFmtPcm(1, c.rate, 16);
        CLowCutPlay lc;
        CTonePlay tp;
        // Init and SetParam take different arguments in the two stages and are called on the
        // concrete object; everything after that goes through the shared base, and the stage not
        // chosen stays uninitialised.
        CBaseEqPlay& st = c.tone ? static_cast<CBaseEqPlay&>(tp) : lc;
        if (c.tone) {
            ASSERT_EQ(tp.Init(&fmt, 3, kBands, 1), 1);
            tp.SetParam(1, 0);
        } else {
            ASSERT_EQ(lc.Init(&fmt, 0), 1);
            lc.SetParam(1, 0, 0);
        }
        st.SetPlayLen(960);
        const auto x = ToPcm16(Noise(c.samples, 0.5, unsigned(c.samples)));
        std::vector<uint8_t> out, buf(1 << 16);
        // Appending before testing got is harmless, as the last round adds an empty range.
        auto collect = [&](bool flush) {
            uint32_t got = 0;
            do {
                st.GetData(buf.data(), &got, flush);
                out.insert(out.end(), buf.begin(), buf.begin() + got);
            } while (got);
        };
        for (size_t pos = 0; pos < x.size(); pos += 960) {
            st.Convert(x.data() + pos, uint32_t(std::min<size_t>(960, x.size() - pos)), false);
            collect(false);
        }
        // The data was fed without an end flag, so this call alone tells the stage that the stream
        // is over.
        st.Convert(nullptr, 0, true);
        collect(true);
        ASSERT_EQ(out.size(), x.size()) << c.rate << (c.tone ? " tone " : " low-cut ") << c.samples;
        for (size_t i = 0; i < c.samples; ++i)
            ASSERT_NEAR(Sample16(out, i), Sample16(x, i), 1) << c.rate << " at " << i;
    }
}

TEST(EqPlay, LatencyEqualsTheMostInputEverHeldBack)
{
    const WAVEFORMATEX fmt = WFmtPcm(1, 16000, 16);
    CLowCutPlay lc;
    ASSERT_EQ(lc.Init(&fmt, 0), 1);
    // Two bytes are one sample, so GetData never waits to fill a larger chunk and only the stage's
    // own delay and block are measured.
    lc.SetPlayLen(2);
    lc.SetParam(1, 120, 24);
    size_t maxHeld = 0;
    Stream(lc, ToPcm16(Noise(16000 * 3, 0.3)), 2, &maxHeld);
    // Bytes divided by the 32000 bytes per second of this format give seconds; the tolerance below
    // is one and a half samples.
    const double measured = double(maxHeld) / fmt.nAvgBytesPerSec;
    // Fed sample by sample, the stage holds back at most delay + block - 1 samples.
    EXPECT_NEAR(measured, lc.GetDelaySec(), 1.5 / 16000.0);
}

TEST(EqPlay, SwitchingOffDrainsTheFilterThenPassesRaw)
{
    const WAVEFORMATEX fmt = WFmtPcm(1, 8000, 16);
    CLowCutPlay lc;
    ASSERT_EQ(lc.Init(&fmt, 0), 1);
    lc.SetPlayLen(1);
    lc.SetParam(1, 0, 0);
    const auto x = ToPcm16(Tone(440, 8000, 4000, 0.4));
    std::vector<uint8_t> out(1 << 16);
    lc.Convert(x.data(), uint32_t(x.size()), false);
    // Switched off while the filter still holds the end of the first pass; that tail has to come
    // out ahead of the raw second pass.
    lc.SetParam(0, 0, 0);
    lc.Convert(x.data(), uint32_t(x.size()), false);
    uint32_t got = 0;
    std::vector<uint8_t> all;
    do {
        lc.GetData(out.data(), &got, true);
        all.insert(all.end(), out.begin(), out.begin() + got);
    } while (got);
    // Nothing is lost or doubled: both passes come out whole and in order.
    ASSERT_EQ(all.size(), 2 * x.size());
    // Each pass is 4000 samples, so output sample 4000 is compared with x[0] again.
    for (size_t i = 0; i < 2 * x.size() / 2; ++i)
        ASSERT_NEAR(Sample16(all, i), Sample16(x, i % 4000), 1) << i;
}

TEST(EqPlay, GetDataWaitsForAFullChunkUnlessFlushed)
{
    const WAVEFORMATEX fmt = WFmtPcm(1, 8000, 16);
    CLowCutPlay lc;
    ASSERT_EQ(lc.Init(&fmt, 0), 1);
    lc.SetPlayLen(1000);
    lc.SetParam(0, 0, 0);
    std::vector<uint8_t> x(600, 1), out(2000);
    lc.Convert(x.data(), 600, false);
    // A value other than 0 shows that GetData writes the count even when it hands out nothing.
    uint32_t got = 99;
    lc.GetData(out.data(), &got, false);
    EXPECT_EQ(got, 0u);
    lc.Convert(x.data(), 600, false);
    // 1200 bytes are now waiting: one full chunk of 1000 goes out and the other 200 stay until the
    // flush.
    lc.GetData(out.data(), &got, false);
    EXPECT_EQ(got, 1000u);
    lc.GetData(out.data(), &got, true);
    EXPECT_EQ(got, 200u);
}

TEST(EqPlay, ToneLevelCutsBassAndRaisesTreble)
{
    const WAVEFORMATEX fmt = WFmtPcm(1, 16000, 16);
    struct Case {
        // The input amplitude of 0.05 leaves headroom: raised by 12 dB it reaches about 0.2, well
        // below clipping.
        double freq, wantDb;
    } cases[] = {{400, -12}, {1500, 0}, {5000, 12}};
    for (const auto& c : cases) {
        CTonePlay tp;
        ASSERT_EQ(tp.Init(&fmt, 3, kBands, 1), 1);
        tp.SetPlayLen(960);
        tp.SetParam(1, 12);
        const auto out = FromPcm16(Stream(tp, ToPcm16(Tone(c.freq, 16000, 32000, 0.05)), 960));
        // Measured over samples 4000 to 28000 of 32000, which leaves out the filter's settling at
        // the start and the cut at the end.
        const double a = AmplitudeAt(out, c.freq, 16000, 4000, 28000);
        EXPECT_NEAR(Db(a / 0.05), c.wantDb, 0.7) << c.freq;
    }
}

TEST(EqPlay, InvalidArgumentsAreRefused)
{
    const WAVEFORMATEX fmt = WFmtPcm(1, 8000, 16);
    const WAVEFORMATEX fmt24 = WFmtPcm(1, 8000, 24);
    CTonePlay tp;
    // Each of these calls spoils one argument in turn: the last number, the band count, the band
    // table, the format pointer and the sample width.
    EXPECT_EQ(tp.Init(&fmt, 3, kBands, 3), 0);
    EXPECT_EQ(tp.Init(&fmt, 0, kBands, 0), 0);
    EXPECT_EQ(tp.Init(&fmt, 3, nullptr, 0), 0);
    EXPECT_EQ(tp.Init(nullptr, 3, kBands, 0), 0);
    EXPECT_EQ(tp.Init(&fmt24, 3, kBands, 0), 0);
    CLowCutPlay lc;
    EXPECT_EQ(lc.Init(&fmt, 3), 0);
    // A stage that never initialised ignores its input.
    std::vector<uint8_t> x(100, 7), out(200);
    lc.SetParam(1, 100, 18);
    lc.Convert(x.data(), 100, true);
    uint32_t got = 5;
    lc.GetData(out.data(), &got, true);
    EXPECT_EQ(got, 0u);
}

TEST(EqPlay, EightBitStageKeepsSilenceAndPadsWithSilence)
{
    const WAVEFORMATEX fmt = WFmtPcm(1, 8000, 8);
    CLowCutPlay lc;
    ASSERT_EQ(lc.Init(&fmt, 0), 1);
    lc.SetPlayLen(100);
    lc.SetParam(1, 100, 18);
    // 128 is the zero line of unsigned 8-bit audio. 777 bytes make seven chunks of 100 and a rest
    // of 77, which the flush must hand out unpadded for the sizes to match.
    std::vector<uint8_t> x(777, 128);
    const auto out = Stream(lc, x, 777);
    ASSERT_EQ(out.size(), x.size());
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR(out[i], 128, 1) << i;
}

} // namespace
