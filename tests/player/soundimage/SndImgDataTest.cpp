// The level data on their own: finding work, the bookmark marks, mixing, cutting the fed PCM
// into slots at their sample boundaries, closing intervals and the display's copy.
#include "SndImgData.h"

#include "ChnlsLmtr.h"
#include "MainOpt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// 8 kHz: 800 samples, 1600 bytes a slot.
const WAVEFORMATEX kImg = WFmtPcm(1, 8000, 16);

std::vector<uint8_t> Pcm(const std::vector<int16_t>& s)
{
    std::vector<uint8_t> b(s.size() * 2);
    std::memcpy(b.data(), s.data(), b.size());
    return b;
}

class SndImgDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The plain signal: no speech stage, the simple mixing.
        opts.SetOptBool("SpeechUse", 0);
        opts.SetOptBool("SpeechAgcUse", 0);
        opts.SetOptInt("PlayMethMix", 0);
        data.SetOptions(&opts);
        data.SetNotifier([this] { ++notified; });
    }
    // Marks slots computed by feeding a constant level into them, one interval each.
    void Compute(int from, int to, int16_t level = 1000)
    {
        data.BeginInterval(from * 0.1, from * 0.1, 1600);
        const auto b = Pcm(std::vector<int16_t>(size_t(to - from) * 800, level));
        data.AddPCM(b.data(), b.size());
        data.EndInterval(true);
    }
    CMainOpt opts;
    SndImgData data;
    int notified = 0;
};

TEST_F(SndImgDataTest, ATimeOnASlotBoundaryBelongsToTheSlotThatStartsThere)
{
    data.Init(kImg, 10.0);
    const struct {
        double t;
        int slot;
    } cases[] = {{0.3, 3}, {0.300001, 3}, {0.3001, 4}, {0.0, 0}, {0.05, 1}, {9.95, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(data.FindEmptySlotAt(c.t), c.slot) << c.t;
    EXPECT_DOUBLE_EQ(data.FirstEmptySec(0.3001), 0.4);
}

TEST_F(SndImgDataTest, ALastPartShorterThanASlotHasNoneAndItsMarksLiveInTheLastSlot)
{
    data.Init(kImg, 12.34);
    ASSERT_EQ(data.SlotCount(), 123);
    data.AddBook(12.34, {7, "seven"});
    data.UpdateBook(12.34, 7, "seven, edited"); // the same mark, not a second one
    data.UpdateBook(12.38, 8, "eight");
    data.AddBook(-1.0, {9, "nine"}); // negative times are ignored
    auto copied = data.CopySlots();
    const std::vector<SndImgData::MSS_BOOK_DESCR> want = {{7, "seven, edited"}, {8, "eight"}};
    EXPECT_EQ(copied[122].books, want);
    size_t marks = 0;
    for (const auto& s : copied)
        marks += s.books.size();
    EXPECT_EQ(marks, 2u);
    // Deleted or moved away, the mark goes from the slot it was drawn in.
    data.RemoveBook(12.34, 7);
    data.RemoveBook(12.38, 8);
    EXPECT_TRUE(data.CopySlots()[122].books.empty());
}

TEST_F(SndImgDataTest, UpdateReplacesTheTextOfTheIdAndRemoveTakesOnlyThatId)
{
    data.Init(kImg, 5.0);
    data.UpdateBook(1.25, 1, "one");
    data.UpdateBook(1.25, 2, "two");
    data.UpdateBook(1.25, 1, "one again");
    data.RemoveBook(1.25, 2);
    data.RemoveBook(1.25, 3); // not there
    const auto copied = data.CopySlots();
    EXPECT_EQ(copied[12].books, (std::vector<SndImgData::MSS_BOOK_DESCR> {{1, "one again"}}));
    EXPECT_EQ(notified, 4) << "every change that happened is told";
}

TEST_F(SndImgDataTest, EmptyIntervalsEndAtComputedSlotsOnly)
{
    data.Init(kImg, 5.0);
    Compute(0, 10);
    Compute(20, 30);
    EXPECT_EQ(data.GetEmptyIntervals(0.0), (std::vector<SndImgData::INTERVAL_DESCR> {{1.0, 2.0}, {3.0, -1}}));
    // Skipped slots are no work, but an interval runs through them to the next computed one.
    data.MarkSkipped(1.0, 1.45);
    data.MarkSkipped(3.5, 4.0); // slots 35 to 39: slot 40 starts where the area ends
    EXPECT_EQ(data.GetEmptyIntervals(0.0), (std::vector<SndImgData::INTERVAL_DESCR> {{1.5, 2.0}, {3.0, -1}}));
    EXPECT_DOUBLE_EQ(data.FirstEmptySec(3.45), 4.0);
}

TEST_F(SndImgDataTest, ResetKeepsMarksAndSkipsAndMakesTheImageIncompleteAgain)
{
    data.Init(kImg, 1.0);
    data.MarkSkipped(0.5, 0.95);
    data.AddBook(0.2, {1, "a"});
    Compute(0, 5);
    EXPECT_TRUE(data.IsComplete());
    data.ResetLevels();
    EXPECT_FALSE(data.IsComplete());
    const auto copied = data.CopySlots();
    EXPECT_EQ(copied[2].books.size(), 1u);
    EXPECT_EQ(copied[7].skip, 1);
    EXPECT_EQ(copied[0].state, 0);
}

TEST_F(SndImgDataTest, SimpleMixingDividesEachPresentChannelAndStartsFromSilenceWithoutTheFirst)
{
    data.Init(kImg, 1.0);
    // Each case mixes one slot of constant channels; the second half of channel 1 is absent
    // where its length is half the mixing length. The slot's minimum and maximum are the mixed
    // values of the two halves.
    const struct {
        int16_t v[3];
        uint32_t lens[3];
        int lo, hi;
    } cases[] = {
        {{-32768, -32768, -32768}, {1600, 1600, 1600}, -32766, -32766}, // -32768 / 3 = -10922
        {{-32768, -32768, -32768}, {0, 1600, 1600}, -32768, -32768},    // from silence, / 2
        {{32767, 32767, 32767}, {0, 0, 1600}, 32767, 32767},            // one of three: unchanged
        {{3, 3, 3}, {1600, 800, 1600}, 2, 3},                           // 3/3 * 3, then 3/3 * 2
        {{-3, -3, -3}, {1600, 800, 1600}, -3, -2},
    };
    for (const auto& k : cases) {
        std::vector<uint8_t> b[3];
        const uint8_t* bufs[3];
        for (int i = 0; i < 3; ++i)
            b[i] = Pcm(std::vector<int16_t>(800, k.v[i])), bufs[i] = b[i].data();
        data.ResetLevels();
        data.BeginInterval(0, 0, 1600);
        ASSERT_TRUE(data.MixAndAdd(bufs, k.lens, 3, 1600));
        const auto slot = data.CopySlots()[0];
        ASSERT_EQ(slot.state, 1);
        EXPECT_EQ(std::lround(slot.levels[0] * 32768), k.lo) << k.v[0] << " " << k.lens[0];
        EXPECT_EQ(std::lround(slot.levels[1] * 32768), k.hi) << k.v[0] << " " << k.lens[0];
    }
}

TEST_F(SndImgDataTest, LimiterMixingFollowsTheChannelLimiter)
{
    opts.SetOptInt("PlayMethMix", 1);
    data.Init(kImg, 1.0);
    std::vector<int16_t> x(800), y(800);
    for (size_t i = 0; i < x.size(); ++i) {
        x[i] = int16_t(20000 * std::sin(double(i) * 0.05));
        y[i] = int16_t(i % 7 == 0 ? 30000 : -12000);
    }
    CChnlsLmtr ref(&kImg, 2, -3, -42, 0, 300, 0);
    int lo = 32767, hi = -32768;
    for (size_t i = 0; i < x.size(); ++i) {
        const double f[2] = {double(x[i]), double(y[i])};
        const int v = int(std::clamp(std::trunc(ref.MixSample(f) + 0.499999), -32768.0, 32767.0));
        lo = std::min(lo, v), hi = std::max(hi, v);
    }
    const auto bx = Pcm(x), by = Pcm(y);
    const uint8_t* bufs[2] = {bx.data(), by.data()};
    const uint32_t lens[2] = {1600, 1600};
    data.BeginInterval(0, 0, 1600);
    ASSERT_TRUE(data.MixAndAdd(bufs, lens, 2, 1600));
    const auto slot = data.CopySlots()[0];
    EXPECT_EQ(slot.state, 1);
    EXPECT_EQ(std::lround(slot.levels[0] * 32768), lo);
    EXPECT_EQ(std::lround(slot.levels[1] * 32768), hi);
    EXPECT_LT(hi, 32767) << "the sum limiter keeps the peaks below full scale";
}

TEST_F(SndImgDataTest, PcmBeforeTheSlotStartIsDroppedAndSlotsFollowTheirSampleBoundaries)
{
    data.Init(kImg, 2.0);
    // The interval's data start 0.0375 s before slot 5 (as with a speech back-off): a chunk
    // that straddles the slot's start lends it nothing of the earlier audio.
    data.BeginInterval(0.4625, 0.5, 1600);
    std::vector<int16_t> s(2000, 5000);
    std::fill(s.begin(), s.begin() + 300, int16_t(-9000)); // 300 samples = 0.0375 s before 0.5 s
    s[300 + 800] = 7000;                                   // the first sample of slot 6
    const auto b = Pcm(s);
    data.AddPCM(b.data(), 1000); // 500 samples: straddles the start of slot 5
    data.AddPCM(b.data() + 1000, b.size() - 1000);
    const auto copied = data.CopySlots();
    EXPECT_EQ(copied[4].state, 0);
    ASSERT_EQ(copied[5].state, 1);
    EXPECT_FLOAT_EQ(copied[5].levels[0], 5000 / 32768.0f);
    EXPECT_FLOAT_EQ(copied[5].levels[1], 5000 / 32768.0f);
    EXPECT_FLOAT_EQ(copied[6].levels[1], 7000 / 32768.0f);
}

TEST_F(SndImgDataTest, RatesThatDoNotDivideIntoSlotsKeepTheSlotsOnTheirTimes)
{
    const WAVEFORMATEX img = WFmtPcm(1, 11025, 16);
    data.Init(img, 3600.0);
    EXPECT_EQ(data.SamplesPerSlot(), 1102);
    // Slot 35999 starts at 3599.9 s = sample 39688897 (1102.5 samples a slot, not 1102).
    data.BeginInterval(3599.8, 3599.9, 2204);
    std::vector<int16_t> s(size_t(11025 / 5), 100);
    s[1101] = 3000;  // the last sample of slot 35998 (1102.5 samples a slot, rounded down)
    s[1102] = -3000; // the first of slot 35999
    const auto b = Pcm(s);
    data.AddPCM(b.data(), b.size());
    data.EndInterval(true);
    const auto copied = data.CopySlots();
    EXPECT_EQ(copied[35998].state, 0) << "before the interval's slot";
    ASSERT_EQ(copied[35999].state, 1);
    EXPECT_FLOAT_EQ(copied[35999].levels[0], -3000 / 32768.0f);
    EXPECT_FLOAT_EQ(copied[35999].levels[1], 100 / 32768.0f);
}

TEST_F(SndImgDataTest, OnlyTheRealEndPadsAPartialSlot)
{
    data.Init(kImg, 1.0);
    const auto b = Pcm(std::vector<int16_t>(1200, -400)); // one slot and a half
    data.BeginInterval(0, 0, 1600);
    data.AddPCM(b.data(), b.size());
    data.EndInterval(false); // a cancel: the half slot stays to be done
    EXPECT_EQ(data.CopySlots()[1].state, 0);
    EXPECT_EQ(data.FindEmptySlotAt(0), 1);
    data.BeginInterval(0.1, 0.1, 1600);
    data.AddPCM(b.data(), 800);
    data.EndInterval(true); // the end of the data: silence fills the rest
    const auto s1 = data.CopySlots()[1];
    EXPECT_EQ(s1.state, 1);
    EXPECT_FLOAT_EQ(s1.levels[0], -400 / 32768.0f);
    EXPECT_FLOAT_EQ(s1.levels[1], 0.0f);
    EXPECT_DOUBLE_EQ(data.Peak(), 400 / 32768.0);
}

TEST_F(SndImgDataTest, SlotsAfterTheEndOfTheDataAreSilence)
{
    // A duration a little longer than the data (a rounded byte rate): the last slots get no
    // audio, and the image is complete once the data ended.
    data.Init(kImg, 1.0);
    data.MarkSkipped(0.9, 1.0);
    const auto b = Pcm(std::vector<int16_t>(6 * 800 + 100, 700));
    data.BeginInterval(0, 0, 1600);
    data.AddPCM(b.data(), b.size());
    data.EndInterval(true, true);
    const auto cells = data.CopySlots();
    EXPECT_FLOAT_EQ(cells[6].levels[0], 0.0f) << "the partial slot, finished with silence";
    EXPECT_FLOAT_EQ(cells[6].levels[1], 700 / 32768.0f);
    EXPECT_EQ(cells[8].state, 1);
    EXPECT_FLOAT_EQ(cells[8].levels[1], 0.0f);
    EXPECT_EQ(cells[9].state, 0) << "skipped slots stay as they are";
    EXPECT_TRUE(data.IsComplete());
}

TEST_F(SndImgDataTest, MixingWithEveryLaterSlotComputedFeedsNothing)
{
    data.Init(kImg, 1.0);
    Compute(3, 10);
    data.BeginInterval(0.0, 0.0, 1600);
    const auto b = Pcm(std::vector<int16_t>(800, 1));
    const uint8_t* bufs[1] = {b.data()};
    const uint32_t lens[1] = {1600};
    ASSERT_TRUE(data.MixAndAdd(bufs, lens, 1, 1600));
    data.EndInterval(true);
    data.BeginInterval(0.3, 0.3, 1600);
    EXPECT_FALSE(data.HasCurrentSlot());
    EXPECT_FALSE(data.MixAndAdd(bufs, lens, 1, 1600));
}

TEST_F(SndImgDataTest, TheSnapshotCopiesOnlyChangedBlocks)
{
    data.Init(kImg, 3.0 * SndImgData::kBlockSlots / 10);
    EXPECT_TRUE(data.TakeSnapshot());
    EXPECT_FALSE(data.TakeSnapshot()) << "nothing changed since";
    EXPECT_EQ(data.DisplaySlots().size(), 3 * SndImgData::kBlockSlots);
    data.AddBook(0.0, {1, "first block"});
    Compute(int(2 * SndImgData::kBlockSlots), int(2 * SndImgData::kBlockSlots) + 1);
    // The display keeps its copy until the next snapshot.
    EXPECT_TRUE(data.DisplaySlots()[0].books.empty());
    EXPECT_TRUE(data.TakeSnapshot());
    EXPECT_EQ(data.DisplaySlots()[0].books.size(), 1u);
    EXPECT_EQ(data.DisplaySlots()[2 * SndImgData::kBlockSlots].state, 1);
    EXPECT_EQ(data.DisplaySlots()[SndImgData::kBlockSlots].state, 0);
}

TEST_F(SndImgDataTest, TheTextNearATimeLooksInsideTheWidthThenAfterThenBefore)
{
    data.Init(kImg, 10.0);
    data.AddBook(2.0, {1, "before"});
    data.AddBook(5.5, {2, "after"});
    EXPECT_EQ(data.GetBookTextNear(4.0, 1.0), "after");  // (4, 5] then up to 6
    EXPECT_EQ(data.GetBookTextNear(2.5, 0.5), "before"); // nothing within or after: before
    EXPECT_EQ(data.GetBookTextNear(3.0, 0.5), "");
    EXPECT_EQ(data.GetBookTextNear(2.0, 0.2), "before");
    EXPECT_EQ(data.GetBookTextNear(-1.0, 1.0), "");
    EXPECT_EQ(data.GetBookTextNear(10.0, 1.0), "");
}

} // namespace
