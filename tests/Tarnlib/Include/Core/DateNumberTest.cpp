#include "DateNumber.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// The local day of a moment, read in a fixed zone.
class DateNumberInZone : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* tz = std::getenv("TZ"))
            m_saved = tz, m_had = true;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override
    {
        if (m_had)
            setenv("TZ", m_saved.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    std::string m_saved;
    bool m_had = false;
};

TEST_F(DateNumberInZone, YearMonthDayOfTheLocalDate)
{
    const struct {
        std::time_t when;
        int expected;
    } cases[] = {
        {0, 19700101},
        {1797465599, 20261216}, // the day's last second
        {1797465600, 20261217},
        {1709164800, 20240229},
        {946641600, 19991231},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetDateNumber(c.when), c.expected) << c.when;

    setenv("TZ", "Pacific/Kiritimati", 1); // UTC+14: the same moment is the next day there
    tzset();
    EXPECT_EQ(GetDateNumber(1797465599), 20261217);
}

} // namespace
