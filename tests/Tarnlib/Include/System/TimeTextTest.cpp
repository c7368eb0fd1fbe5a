/*
 * Turns file times, second counts and numbers into text and checks the exact strings and values
 * that come out. Ft builds file times from calendar fields, so the date tests read as dates and
 * not as raw counts. Clock texts are checked in both directions: what SecToClockText writes,
 * ClockTextToSec must read back. The last test treats file times as plain 64-bit counts that are
 * added to, compared, truncated and sorted.
 */
#include "TimeText.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

// The expectation is not fatal: if the fields are refused, the calling test is marked as failed
// but goes on with whatever ft holds.
uint64_t Ft(int y, int mo, int d, int h, int mi, int s, int ms)
{
    FileTimeFields f;
    f.year = y;
    f.month = mo;
    f.day = d;
    f.hour = h;
    f.minute = mi;
    f.second = s;
    f.milliseconds = ms;
    uint64_t ft = 0;
    EXPECT_TRUE(FieldsToFileTime(f, ft));
    return ft;
}

} // namespace

TEST(TimeText, FileTimeFieldsMatchTheUnixEpoch)
{
    EXPECT_EQ(Ft(1970, 1, 1, 0, 0, 0, 0), kFileTimeUnixEpoch);
    FileTimeFields f;
    // A millisecond is 10,000 units, so adding 9999 must leave the field at 999 and not carry into
    // the next second.
    ASSERT_TRUE(FileTimeToFields(Ft(2024, 2, 29, 23, 59, 58, 999) + 9999, f));
    EXPECT_EQ(f.year, 2024);
    EXPECT_EQ(f.month, 2);
    EXPECT_EQ(f.day, 29);
    EXPECT_EQ(f.milliseconds, 999);
    EXPECT_EQ(f.dayOfWeek, 4); // a Thursday
    // A value with the top bit set is refused, and the text function shows it as "?". A zero time
    // gives an empty text instead.
    EXPECT_FALSE(FileTimeToFields(0x8000000000000000ull, f));
    EXPECT_EQ(FileTimeToHourMinText(0x8000000000000000ull), "?");
    EXPECT_EQ(FileTimeToHourMinText(Ft(2024, 3, 5, 14, 2, 11, 123)), "14:02");
    EXPECT_EQ(FileTimeToStampText(Ft(2024, 3, 5, 14, 2, 11, 123), false, true, true), "2024.03.05-14:02:11.123");
    EXPECT_EQ(FileTimeToStampText(Ft(2024, 3, 5, 14, 2, 11, 123), false, false, false), "14:02:11");
    EXPECT_EQ(FileTimeToText(0, FTT_DATE), "");
    EXPECT_FALSE(FileTimeToText(Ft(2024, 3, 5, 14, 2, 11, 0), FTT_NOLOCAL).empty());
}

TEST(TimeText, ClockTexts)
{
    struct Case {
        double seconds;
        int decimals;
        int firstColumn;
        const char* text;
    };
    // firstColumn is the latest position in the 14-character pattern at which the text may start.
    // For 42 s the pattern is "0000:00:42.000", so 6 gives "0:42", while 0 shows a pattern in
    // full. With no decimals an exact half goes down (59.5 gives "59", 59.6 gives "1:00"), and
    // rounding carries into the minutes.
    const Case cases[] = {
        {5.25, 3, 14, "5.250"},
        {65, 0, 14, "1:05"},
        {3600, 1, 14, "1:00:00.0"},
        {65, 3, 0, "0000:01:05.000"},
        {59.9996, 3, 14, "1:00.000"},
        {59.4, 0, 14, "59"},
        {59.5, 0, 14, "59"},
        {59.6, 0, 14, "1:00"},
        {0, 0, 14, "0"},
        {0.5, 2, 14, "0.50"},
        {42, 0, 6, "0:42"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SecToClockText(c.seconds, c.decimals, c.firstColumn), c.text) << c.seconds;
    // Room for the 14 pattern characters and the terminating null.
    char p[15];
    MsToClockPattern(3723004, p); // 1 h 2 min 3.004 s
    EXPECT_STREQ(p, "0001:02:03.004");
}

// A typed position reads back what the clock text shows; anything else is refused.
TEST(TimeText, ClockTextsReadBack)
{
    const std::pair<const char*, double> good[] = {{"5", 5}, {"5.25", 5.25}, {"1:05", 65}, {"1:00:00.5", 3600.5},
        {"0000:01:05.000", 65}, {"0:42", 42}, {"90", 90}};
    for (const auto& [text, sec] : good) {
        double got = -1;
        EXPECT_TRUE(ClockTextToSec(text, &got)) << text;
        EXPECT_DOUBLE_EQ(got, sec) << text;
    }
    // Each colon needs digits on both sides, there are at most three parts, and minutes or seconds
    // after a colon stay below 60. A lone "90" is accepted above because no colon precedes it.
    for (const char* bad : {"", ":", "1:", ":30", "1:60", "1:2:3:4", "-5", "1.5:00", "5.", "1 05", "1:0x", "+3"}) {
        double got = -1;
        EXPECT_FALSE(ClockTextToSec(bad, &got)) << bad;
    }
    double again = 0;
    ASSERT_TRUE(ClockTextToSec(SecToClockText(3723.004, 3), &again));
    EXPECT_NEAR(again, 3723.004, 1e-9);
}

TEST(TimeText, NumberAndDetailTexts)
{
    EXPECT_EQ(FloatToText(1.25), "1.25");
    EXPECT_EQ(FloatToText(1.5), "1.5");
    EXPECT_EQ(FloatToText(2), "2");
    EXPECT_EQ(FloatToText(1.999), "2");
    EXPECT_EQ(FloatToText(0.1), "0.1");
    EXPECT_EQ(FloatToText(0.25), "0.25");
    EXPECT_EQ(FloatToText(3), "3");
    EXPECT_EQ(AppendTextDetails(false, "Play", "Space", "F5"), "Play (Space, F5)");
    EXPECT_EQ(AppendTextDetails(true, "Play", "Space", ""), "Play\tSpace");
    EXPECT_EQ(AppendTextDetails(false, "Play", "", ""), "Play");
    EXPECT_EQ(AppendTextDetails(false, "Play", "", "F5"), "Play (F5)");
}

TEST(TimeText, FirstToken)
{
    int rest = -1;
    // rest counts the characters left after the token and its separator: here only "b", so 1.
    // Without skipping, the empty token before the first ";" is returned and ";a;b" leaves 4.
    EXPECT_EQ(GetFirstToken(";;a;b", ";", true, &rest), "a");
    EXPECT_EQ(rest, 1);
    EXPECT_EQ(GetFirstToken(";;a;b", ";", false, &rest), "");
    EXPECT_EQ(rest, 4);
    EXPECT_EQ(GetFirstToken("abc", ";", false, &rest), "abc");
    EXPECT_EQ(rest, 0);
    EXPECT_EQ(GetFirstToken(";;", ";", true, &rest), "");
    EXPECT_EQ(rest, 0);
    EXPECT_EQ(GetFirstToken(nullptr, ";", true, &rest), "");
    EXPECT_EQ(GetFirstToken("a::b", "::", false, &rest), "a");
    EXPECT_EQ(rest, 1);
}

TEST(TimeText, FileTimeArithmetic)
{
    uint64_t t = 5 * kFileTimeUnitsPerSecond;
    // 5 s minus 10 s stops at zero; an unsigned count would otherwise wrap to a huge time.
    AddSecToFileTime(t, -10);
    EXPECT_EQ(t, 0u);
    t = 1000;
    AddSecToFileTime(t, 0.00000005); // half a unit adds nothing
    EXPECT_EQ(t, 1000u);
    AddSecToFileTime(t, 1.5);
    EXPECT_EQ(t, 1000u + 15000000u);

    const uint64_t a = Ft(2024, 6, 1, 10, 15, 30, 500);
    const uint64_t b = Ft(2024, 6, 1, 10, 15, 30, 900);
    // The last argument is the coarseness. The two times differ by 400 ms, which still counts at
    // level 1 (milliseconds) but vanishes from level 2 (seconds) on.
    EXPECT_EQ(CompareFileTimes(a, b, 0), -1);
    EXPECT_EQ(CompareFileTimes(a, b, 1), -1);
    EXPECT_EQ(CompareFileTimes(a, b, 2), 0);
    EXPECT_EQ(CompareFileTimes(b, a, 5), 0);
    EXPECT_EQ(CompareFileTimes(b, a, 0), 1);

    uint64_t d = 0;
    TruncateFileTime(d, a + 1234, 1);
    EXPECT_EQ(d, a);
    TruncateFileTime(d, a, 6);
    EXPECT_EQ(d, Ft(2024, 6, 1, 0, 0, 0, 0));
    TruncateFileTime(d, a, 7);
    EXPECT_EQ(d, Ft(2024, 1, 1, 0, 0, 0, 0));
    TruncateFileTime(d, a, 4);
    EXPECT_EQ(d, Ft(2024, 6, 1, 10, 0, 0, 0));

    uint64_t times[] = {b, a, b + 1, a};
    // b and b + 1 differ by a single unit, so the sort has to compare at full resolution. The
    // duplicate a must survive as well.
    SortFileTimes(times, 4, true);
    EXPECT_EQ(times[0], a);
    EXPECT_EQ(times[3], b + 1);
    SortFileTimes(times, 4, false);
    EXPECT_EQ(times[0], b + 1);
    EXPECT_EQ(times[3], a);
}
