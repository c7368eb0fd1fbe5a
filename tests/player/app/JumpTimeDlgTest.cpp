#include "AppTestApp.h"
#include "JumpAltDlg.h"
#include "JumpHistory.h"
#include "JumpTimeDlg.h"
#include "MainOpt.h"
#include "MessError.h"
#include "player/bookmarks/BookTestUtil.h"

#include <gtest/gtest.h>

#include <QPushButton>

#include <cstring>

namespace {

TEST(JumpHistory, NewestFirstOnePerTimeOfDayAtMostTen)
{
    CJumpHistory h;
    h.Add(ClockAt(10, 0, 0, 0));
    h.Add(ClockAt(11, 0, 0, 0));
    h.Add(ClockAt(10, 0, 0, 3)); // same time of day on another day: the newer stays
    ASSERT_EQ(h.Entries().size(), 2u);
    EXPECT_EQ(h.Entries()[0], ClockAt(10, 0, 0, 3));
    EXPECT_EQ(h.Entries()[1], ClockAt(11, 0, 0, 0));
    for (int i = 0; i < 10; ++i)
        h.Add(ClockAt(12, i, 0));
    ASSERT_EQ(h.Entries().size(), 10u);
    EXPECT_EQ(h.Entries().front(), ClockAt(12, 9, 0));
    EXPECT_EQ(h.Entries().back(), ClockAt(12, 0, 0)) << "the two oldest went";

    // Stored as four integers per entry and read back; a partial entry is dropped.
    std::vector<int32_t> ints = h.Save();
    ASSERT_EQ(ints.size(), 40u);
    EXPECT_EQ(ints[0], 2000 | (1 << 16)); // year, month
    ints.push_back(7);
    CJumpHistory back;
    back.Load(ints);
    EXPECT_EQ(back.Entries(), h.Entries());
    EXPECT_EQ(DayWithTime(ClockAt(17, 45, 12, 2), 9, 30, 5), ClockAt(9, 30, 5, 2));
}

// Two recording days: 10:00-10:01 on day 0 and 14:00-14:01 on day 1.
class JumpTimeDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppTestApp();
        SetRate(book, kBps, 2);
        AddSession(0, 0, 10);
        g_MessErr.Clear();
    }
    void AddSession(int day, int64_t base, int hour)
    {
        const uint32_t n = uint32_t(book.GetCount() + 1);
        book.AddItem(MakeItem(BK_START, n, base, ClockAt(hour, 0, 0, day)));
        book.AddItem(MakeItem(BK_STOP, n + 1, base + 60 * kBps, ClockAt(hour, 1, 0, day)));
    }
    std::unique_ptr<CJumpTimeDlg> Make(CJumpTimeDlg::CurrentTimeFn now = nullptr)
    {
        return std::make_unique<CJumpTimeDlg>(nullptr, book, now, int64_t(120 * kBps), opts);
    }

    CWorkBook book;
    CMainOpt opts;
};

TEST_F(JumpTimeDlgTest, OneDayIsShownAsTextAndTheJumpFindsThePosition)
{
    auto dlg = Make();
    EXPECT_FALSE(dlg->IsDayListShown());
    EXPECT_FALSE(dlg->SingleDayText().isEmpty());
    dlg->SetTime(10, 0, 30);
    dlg->accept();
    uint64_t time = 0;
    double sec = 0;
    ASSERT_TRUE(dlg->GetResult(&time, &sec));
    EXPECT_EQ(time, ClockAt(10, 0, 30));
    EXPECT_DOUBLE_EQ(sec, 30.0);
    // The day and the history are kept for the next dialog.
    EXPECT_EQ(opts.GetOptBin("JumpTimeLastDate").size(), 8u);
    CJumpHistory h;
    h.Load(opts.GetOptIntArray("JumpTimeItemData"));
    ASSERT_EQ(h.Entries().size(), 1u);
    EXPECT_EQ(h.Entries()[0], ClockAt(10, 0, 30));
}

TEST_F(JumpTimeDlgTest, OutsideTheRecordingTheNearestTimesAreOfferedAndCancelKeepsTheDialog)
{
    AddSession(1, 60 * kBps, 14);
    auto dlg = Make();
    EXPECT_TRUE(dlg->IsDayListShown());
    ASSERT_EQ(dlg->DayCount(), 2);
    dlg->SelectDay(0);
    dlg->SetTime(12, 0, 0); // between day 0's session and day 1's
    uint64_t offeredPrev = 1, offeredNext = 1;
    bool choose = false;
    dlg->chooseNearest = [&](uint64_t, uint64_t prev, uint64_t next, uint64_t* chosen) {
        offeredPrev = prev, offeredNext = next;
        *chosen = prev;
        return choose;
    };
    dlg->accept();
    uint64_t time = 0;
    double sec = 0;
    EXPECT_FALSE(dlg->GetResult(&time, &sec)) << "cancelled: still open, nothing chosen";
    EXPECT_EQ(offeredPrev, ClockAt(10, 1, 0));
    EXPECT_EQ(offeredNext, ClockAt(14, 0, 0, 1));
    choose = true;
    dlg->accept();
    ASSERT_TRUE(dlg->GetResult(&time, &sec));
    EXPECT_EQ(time, ClockAt(10, 1, 0));
    EXPECT_DOUBLE_EQ(sec, 60.0);
}

TEST_F(JumpTimeDlgTest, LastDayOfAnotherLengthIsIgnoredAndAKnownOneSelected)
{
    AddSession(1, 60 * kBps, 14);
    const uint8_t bad[4] = {1, 2, 3, 4};
    opts.SetOptBin("JumpTimeLastDate", bad, 4);
    EXPECT_EQ(Make()->SelectedDay(), 0);
    const uint64_t day1 = ClockAt(14, 0, 0, 1);
    uint8_t good[8];
    std::memcpy(good, &day1, 8);
    opts.SetOptBin("JumpTimeLastDate", good, 8);
    EXPECT_EQ(Make()->SelectedDay(), 1);
}

TEST_F(JumpTimeDlgTest, CurrentPositionWithoutAClockTimeShowsTheError)
{
    bool has = false;
    auto dlg = Make([&](uint64_t* t) {
        *t = ClockAt(14, 0, 40, 1);
        return has;
    });
    // No history: the current position is asked for at once, and it has no clock time.
    EXPECT_NE(g_MessErr.GetPoint().find("N3U6P55WHHU8DJD"), std::string::npos);
    EXPECT_EQ(g_MessErr.GetCode(), 13u);
    has = true;
    AddSession(1, 60 * kBps, 14);
    auto second = Make([&](uint64_t* t) {
        *t = ClockAt(14, 0, 40, 1);
        return has;
    });
    EXPECT_EQ(second->SelectedDay(), 1);
    second->accept();
    uint64_t time = 0;
    double sec = 0;
    ASSERT_TRUE(second->GetResult(&time, &sec));
    EXPECT_EQ(time, ClockAt(14, 0, 40, 1));
}

TEST_F(JumpTimeDlgTest, WithoutRecordingDaysOnlyCancelRemains)
{
    CWorkBook empty;
    CJumpTimeDlg dlg(nullptr, empty, nullptr, 0, opts);
    EXPECT_FALSE(dlg.CanJump());
    EXPECT_EQ(dlg.SingleDayText(), "");
}

TEST(JumpAltDlg, MissingTimesDisableTheirButtons)
{
    AppTestApp();
    CJumpAltDlg dlg(nullptr, ClockAt(8, 0, 0), 0, ClockAt(10, 0, 0));
    EXPECT_FALSE(dlg.PreviousButton()->isEnabled());
    EXPECT_EQ(dlg.PreviousButton()->text(), "Previous: Time indication not found ");
    ASSERT_TRUE(dlg.NextButton()->isEnabled());
    dlg.NextButton()->click();
    uint64_t chosen = 0;
    ASSERT_TRUE(dlg.GetResult(&chosen));
    EXPECT_EQ(chosen, ClockAt(10, 0, 0));
}

} // namespace
