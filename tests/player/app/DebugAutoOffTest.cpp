#include "DebugAutoOff.h"

#include <gtest/gtest.h>

namespace {

// Noon, local time, of a date.
std::time_t Noon(int y, int m, int d)
{
    std::tm tm {};
    tm.tm_year = y - 1900, tm.tm_mon = m - 1, tm.tm_mday = d, tm.tm_hour = 12, tm.tm_isdst = -1;
    return std::mktime(&tm);
}

TEST(DebugAutoOff, DaysAfterTheStartDecide)
{
    struct Case {
        DebugStart start;
        int days;
        std::time_t now;
        bool expired;
        const char* logged; // start of the log line, "" for none
    } cases[] = {
        {{20261201, 0}, 0, Noon(2027, 6, 1), false, ""},   // 0 days: never
        {{0, 0}, 7, Noon(2026, 12, 15), false, ""},        // no start date
        {{20261208, 0}, 7, Noon(2026, 12, 15), false, ""}, // seven days: still allowed
        {{20261207, 0}, 7, Noon(2026, 12, 15), true, "CheckExpiredDebug2_DebugStartOn1(8 > 7)"},
        {{20261201, 20261210}, 7, Noon(2026, 12, 15), false, ""}, // the later of the two dates
        {{20261220, 0}, 7, Noon(2026, 12, 15), true, "CheckExpiredDebug1_DebugStartOn1(20261220 > 20261215)"},
        {{20261345, 0}, 7, Noon(2027, 1, 15), true, "CheckExpiredDebug3_DebugStartOn1(20261345)"},
    };
    for (const Case& c : cases) {
        std::string line;
        EXPECT_EQ(DebugRunExpired(c.start, c.days, c.now, "DebugStartOn1", [&](const std::string& l) { line = l; }),
            c.expired)
            << c.start.fromOptions;
        EXPECT_EQ(line, c.logged) << c.start.fromOptions;
    }
}

} // namespace
