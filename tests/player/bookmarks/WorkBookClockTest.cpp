/*
 * Checks how a work book turns positions in the recording into clock times and back, using only
 * its recording events as anchors. The tests add events with known positions and local times, set
 * the wave format so that bytes and seconds can be converted, and then ask in both directions.
 * Between a start or resume and the next pause or stop the clock runs with the data; in a pause it
 * moves on while the position stands still. Further tests cover the days and sessions built from
 * the same events, the time zone bias, and the times of a whole list against those of single
 * items.
 */
#include <gtest/gtest.h>

#include "BookTestUtil.h"
#include "MessError.h"

namespace {

// Start 10:00:00 at 0, Stop 10:01:00 at 60 s.
void OneSession(CWorkBook& wb, int day = 0, int64_t base = 0, uint32_t num = 1, int hour = 10)
{
    // The session uses two numbers, num and num + 1, so callers that add several sessions step the
    // number by two, as in 1, 3 and 5.
    wb.AddItem(MakeItem(BK_START, num, base, ClockAt(hour, 0, 0, day)));
    wb.AddItem(MakeItem(BK_STOP, num + 1, base + 60 * kBps, ClockAt(hour, 1, 0, day)));
}

} // namespace

TEST(WorkBookClock, PositionsAndClockTimesInOneSession)
{
    CWorkBook wb;
    // A block of 4 bytes instead of the default 2 makes the rounding below visible.
    SetRate(wb, kBps, 4);
    OneSession(wb);
    BookTime t = 0;
    ASSERT_TRUE(wb.PosToClockTime(30.0, &t, -1, 0));
    EXPECT_EQ(t, ClockAt(10, 0, 30));
    EXPECT_FALSE(wb.PosToClockTime(75.0, &t, -1, 0)); // after the last stop

    BookClockPos exact, before, after;
    wb.ClockTimeToPos(ClockAt(10, 0, 30), &exact, &before, &after, -1);
    ASSERT_EQ(exact.Found, 1);
    EXPECT_EQ(exact.Pos, 30 * int64_t(kBps));
    EXPECT_EQ(exact.ClockTime, ClockAt(10, 0, 30));

    // Not aligned to the block: rounded up.
    wb.ClockTimeToPos(ClockAt(10, 0, 30) + 1250, &exact, nullptr, nullptr, -1); // + 125 us = 2 bytes
    EXPECT_EQ(exact.Pos % 4, 0);
    // 30 s is byte 480000; 2 bytes more gives 480002, which lies inside a block and goes up to
    // 480004.
    EXPECT_EQ(exact.Pos, 30 * int64_t(kBps) + 4);

    // The moment of the start itself belongs to the session and maps to its first byte.
    wb.ClockTimeToPos(ClockAt(10, 0, 0), &exact, nullptr, nullptr, -1);
    EXPECT_EQ(exact.Found, 1);
    EXPECT_EQ(exact.Pos, 0);
}

TEST(WorkBookClock, NoClockWhereNothingWasRecorded)
{
    CWorkBook wb;
    SetRate(wb);
    wb.AddItem(MakeItem(BK_START, 1, 0, ClockAt(9, 0, 0)));
    // Pause and resume share the position of 10 s but lie 4 min 50 s apart on the clock, so no
    // position corresponds to the times between them.
    wb.AddItem(MakeItem(BK_PAUSE, 2, 10 * kBps, ClockAt(9, 0, 10)));
    wb.AddItem(MakeItem(BK_RESUME, 3, 10 * kBps, ClockAt(9, 5, 0)));
    wb.AddItem(MakeItem(BK_STOP, 4, 20 * kBps, ClockAt(9, 5, 10)));
    BookClockPos exact, before, after;
    wb.ClockTimeToPos(ClockAt(9, 2, 0), &exact, &before, &after, -1);
    EXPECT_EQ(exact.Found, 0);
    ASSERT_EQ(before.Found, 1);
    ASSERT_EQ(after.Found, 1);
    // For a time inside the pause the two neighbours are its edges: the last moment recorded
    // before it and the first one after it.
    EXPECT_EQ(before.ClockTime, ClockAt(9, 0, 10));
    EXPECT_EQ(after.ClockTime, ClockAt(9, 5, 0));

    // After the resume the clock runs on from it.
    BookTime t = 0;
    // Position 15 s is 5 s past the resume, so the time is 9:05:05; counting from the start would
    // give 9:00:15.
    ASSERT_TRUE(wb.PosToClockTime(15.0, &t, -1, 0));
    EXPECT_EQ(t, ClockAt(9, 5, 5));
    wb.ClockTimeToPos(ClockAt(9, 5, 5), &exact, nullptr, nullptr, -1);
    EXPECT_EQ(exact.Found, 1);
    EXPECT_EQ(exact.Pos, 15 * int64_t(kBps));

    // An ordinary bookmark has a creation time but is no recording event, so it cannot anchor the
    // clock and the conversion fails.
    CWorkBook none;
    SetRate(none);
    none.AddItem(MakeItem(0, 1, 0, ClockAt(9, 0, 0)));
    EXPECT_FALSE(none.PosToClockTime(1.0, &t, -1, 0));
}

// With two starts at position 0 the last argument decides: -1 takes the first of them, 10:00, and
// 1 takes the second, 11:00.
TEST(WorkBookClock, DirectionChoosesAmongEventsAtOnePlace)
{
    CWorkBook wb;
    SetRate(wb);
    wb.AddItem(MakeItem(BK_START, 1, 0, ClockAt(10, 0, 0)));
    wb.AddItem(MakeItem(BK_START, 2, 0, ClockAt(11, 0, 0)));
    BookTime t = 0;
    ASSERT_TRUE(wb.PosToClockTime(0.0, &t, -1, -1));
    EXPECT_EQ(t, ClockAt(10, 0, 0));
    ASSERT_TRUE(wb.PosToClockTime(0.0, &t, -1, 1));
    EXPECT_EQ(t, ClockAt(11, 0, 0));
}

TEST(WorkBookClock, ItemClockTimes)
{
    CWorkBook wb;
    SetRate(wb);
    OneSession(wb);
    // An item without a position cannot be placed between events, so its own local creation time
    // is the answer.
    CBookItem np = MakeItem(0, 7, 0, ClockAt(23, 59, 0));
    np.NoPos = 1;
    const uint32_t noPos = wb.AddItem(np);
    // The creation time of 1 is deliberately useless: 10:00:45 can only come from the position, 45
    // s after the start.
    const uint32_t bm = wb.AddItem(MakeItem(0, 8, 45 * kBps, 1));
    EXPECT_EQ(wb.GetItemClockTime(noPos), ClockAt(23, 59, 0));
    EXPECT_EQ(wb.GetItemClockTime(bm), ClockAt(10, 0, 45));
    // An unknown id and a null item both give 0, the value for no time.
    EXPECT_EQ(wb.GetItemClockTime(MakeBookId(0, 99)), 0u);
    EXPECT_EQ(wb.GetItemClockTimeOf(nullptr), 0u);
}

TEST(WorkBookClock, DaysAndSessions)
{
    CWorkBook wb;
    SetRate(wb);
    OneSession(wb, 1, 0, 1, 14);                   // day 1 at 14:00
    OneSession(wb, 0, 100 * int64_t(kBps), 3, 10); // day 0 at 10:00, later in the file
    OneSession(wb, 1, 200 * int64_t(kBps), 5, 9);  // day 1 again
    std::vector<BookTime> days;
    ASSERT_EQ(wb.GetRecordDays(nullptr), 2);
    ASSERT_EQ(wb.GetRecordDays(&days), 2);
    // Days come in calendar order although day 1 is recorded first. The entry of a day is the
    // start of its first session in the file: 14:00 for day 1, not the earlier 9:00 further on.
    EXPECT_EQ(days[0], ClockAt(10, 0, 0, 0));
    EXPECT_EQ(days[1], ClockAt(14, 0, 0, 1));

    CMessError err;
    // The index goes in and comes out: 5 is past the end and is brought down to 2, the last of
    // three sessions. Sessions are counted in file order and the return value is their number.
    int index = 5;
    BookTime start = 0, stop = 0;
    EXPECT_EQ(wb.GetSession(&err, &index, &start, &stop), 3);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(start, ClockAt(9, 0, 0, 1));
    EXPECT_EQ(stop, ClockAt(9, 1, 0, 1));
    index = 1;
    EXPECT_EQ(wb.GetSession(&err, &index, &start, &stop), 3);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(start, ClockAt(10, 0, 0, 0));
    EXPECT_FALSE(err.IsError());
    // The error object is required; without one the call returns -1 whatever the index.
    EXPECT_EQ(wb.GetSession(nullptr, &index, &start, &stop), -1);

    // A start with no stop after it leaves the sessions unpaired, which fails the whole call and
    // not just the last session.
    wb.AddItem(MakeItem(BK_START, 20, 300 * int64_t(kBps), ClockAt(8, 0, 0, 2)));
    EXPECT_EQ(wb.GetSession(&err, &index, &start, &stop), -1);
    EXPECT_TRUE(err.IsError());
    EXPECT_EQ(err.GetCode(), 0x80004005u);
}

TEST(WorkBookClock, BiasAndEventsNear)
{
    CWorkBook wb;
    SetRate(wb);
    CBookItem s = MakeItem(BK_START, 1, 10 * kBps, ClockAt(10, 0, 0));
    s.CrTimeUtc = ClockAt(9, 0, 0); // the recorder was one hour ahead of UTC
    wb.AddItem(s);
    // The bias is UTC minus local time in seconds: 9:00 minus 10:00 gives -3600.
    EXPECT_EQ(wb.GetTimeZoneBias(), -3600);
    // A third of a second away still counts as near, while 100 bytes past half a second does not.
    // The kind has to match as well, so a bookmark is not found at the place of a start.
    EXPECT_TRUE(wb.HasEventNear(10 * kBps + kBps / 3, BK_START));
    EXPECT_FALSE(wb.HasEventNear(10 * kBps + kBps / 2 + 100, BK_START));
    EXPECT_FALSE(wb.HasEventNear(10 * kBps, BK_BOOKMARK));
}

// The clock times of a whole list taken at once are those each item gets alone: bookmarks and
// a docket between, at and beyond the events of two sessions with a pause, an event without a
// place and a bookmark without one.
TEST(WorkBookClock, ClockTimesOfAListAreThoseOfEachItemAlone)
{
    CWorkBook wb;
    SetRate(wb);
    OneSession(wb, 0, 0, 1, 9);
    // Pause and resume are added after the stop at 60 s, although they belong before it; SortItems
    // below puts the list in order before the times are taken.
    wb.AddItem(MakeItem(BK_PAUSE, 3, 20 * kBps, ClockAt(9, 0, 20)));
    wb.AddItem(MakeItem(BK_RESUME, 4, 20 * kBps, ClockAt(9, 0, 50)));
    OneSession(wb, 1, 120 * kBps, 5, 14);
    CBookItem placeless = MakeItem(BK_START, 7, 0, ClockAt(8, 0, 0));
    placeless.NoPos = 1;
    wb.AddItem(placeless);
    CBookItem np = MakeItem(0, 20, 0, ClockAt(23, 59, 0));
    np.NoPos = 1;
    wb.AddItem(np);
    const int64_t places[] = {0, 10, 20, 30, 60, 90, 120, 150, 180, 240};
    uint32_t num = 30;
    for (const int64_t s : places) {
        wb.AddItem(MakeItem(0, num++, s * kBps, 1));
        wb.AddItem(MakeItem(BK_DOCKET, num++, s * kBps + 2, 1));
    }
    wb.SortItems();
    std::vector<CBookItem> spare;
    const std::vector<CBookItem> items = wb.ItemsShown(spare);
    std::vector<BookTime> times;
    wb.GetItemClockTimes(items, &times);
    ASSERT_EQ(times.size(), items.size());
    int withTime = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(times[i], wb.GetItemClockTimeOf(&items[i])) << "item " << items[i].Id;
        // Counts the items that have a time. Without the check after the loop, two functions that
        // both returned 0 throughout would pass as equal.
        withTime += times[i] != 0;
    }
    EXPECT_GT(withTime, 10);
}
