/*
 * Exercises a selection of at most 32 streams, kept as a count, a bit mask and a table that gives
 * each host stream the index of its inset, or -1. Copy transfers or resets the whole state, and
 * SetMask also clears pairings that no longer hold. The two index lookups convert between a
 * stream's number and its rank among the selected ones.
 */
#include "VStrmSelPrm.h"

#include <gtest/gtest.h>

namespace {

// Sets count before ResetInsets, because the tests index insetOf directly afterwards.
CVStrmSelPrm Selection(uint32_t count, uint32_t mask)
{
    CVStrmSelPrm s;
    s.count = count;
    s.mask = mask;
    s.ResetInsets();
    return s;
}

TEST(CVStrmSelPrm, CopyTakesTheSelectionOrOnlyTheKindWithoutStreams)
{
    CVStrmSelPrm src = Selection(40, 0b101);
    src.reversible = 1;
    src.multiStream = 1;
    src.mainIndex = 1;
    src.insetOf[0] = 2;
    src.pipPos = 3;
    src.videoQuality = 80;
    src.encProfile = 77;
    CVStrmSelPrm dst;
    dst.Copy(&src);
    EXPECT_EQ(dst.count, 32u); // capped
    EXPECT_EQ(dst.mask, 0b101u);
    EXPECT_EQ(dst.mainIndex, 1);
    ASSERT_EQ(dst.insetOf.size(), 32u);
    EXPECT_EQ(dst.insetOf[0], 2);
    EXPECT_EQ(dst.pipPos, 3u);
    EXPECT_EQ(dst.videoQuality, 80u);
    EXPECT_EQ(dst.encProfile, 77u);

    // Has no streams, so only reversible carries over; the 80 and 77 from the first copy must
    // vanish too.
    CVStrmSelPrm none;
    none.reversible = 1;
    none.videoQuality = 50;
    none.encProfile = 100;
    dst.Copy(&none);
    EXPECT_EQ(dst.reversible, 1u);
    EXPECT_EQ(dst.count, 0u);
    EXPECT_EQ(dst.mask, 0u);
    EXPECT_TRUE(dst.insetOf.empty());
    EXPECT_EQ(dst.videoQuality, 0u);
    EXPECT_EQ(dst.encProfile, 66u); // reset values stay

    dst.Copy(nullptr);
    EXPECT_EQ(dst.reversible, 0u);
}

TEST(CVStrmSelPrm, SetMaskDropsPairingsOfDeselectedStreams)
{
    struct Case {
        const char* what;
        uint32_t mask;
        int pips;
    } const cases[] = {
        {"both pairs kept", 0b1111, 2},
        {"inset of the first pair dropped", 0b1101, 1},
        {"host of the second pair dropped", 0b0111, 1},
        {"nothing selected", 0, 0},
    };
    for (const Case& c : cases) {
        CVStrmSelPrm s = Selection(4, 0b1111);
        s.insetOf[0] = 1; // stream 1 inside stream 0
        s.insetOf[3] = 2; // stream 2 inside stream 3
        EXPECT_EQ(s.GetPipCount(), 2);
        s.SetMask(c.mask);
        EXPECT_EQ(s.GetPipCount(), c.pips) << c.what;
    }
    // Both streams stay selected, so only the range check can clear this entry.
    CVStrmSelPrm bad = Selection(2, 0b11);
    bad.insetOf[1] = 40; // an inset index outside the streams
    bad.SetMask(0b11);
    EXPECT_EQ(bad.insetOf[1], -1);
}

// Mask 0b0101 selects streams 0 and 2, giving them ranks 0 and 1; unselected streams and ranks
// past the end yield -1.
TEST(CVStrmSelPrm, MainIndexCountsSelectedStreamsOnly)
{
    const CVStrmSelPrm s = Selection(4, 0b0101);
    EXPECT_EQ(s.SelectedIndexOf(0), 0);
    EXPECT_EQ(s.SelectedIndexOf(2), 1);
    EXPECT_EQ(s.SelectedIndexOf(1), -1);
    EXPECT_EQ(s.StreamOfSelectedIndex(1), 2);
    EXPECT_EQ(s.StreamOfSelectedIndex(2), -1);
    EXPECT_EQ(Selection(3, CVStrmSelPrm::kAllStreams).SelectedIndexOf(2), 2);
}

} // namespace
