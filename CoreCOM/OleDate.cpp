#include "OleDate.h"

#include <cmath>

namespace {

// 1899-12-30 as a FILETIME, and the range of dates: 100-01-01 .. 9999-12-31 23:59:59.999.
constexpr double kEpochUnits = 94353120000000000.0;
constexpr double kUnitsPerDay = 864000000000.0;
constexpr double kMinDate = -657434.0, kMaxDate = 2958466.0;

} // namespace

// Before the epoch the whole part counts the days back and the fraction is still the time
// of day: -1.25 is 1899-12-29 06:00, which lies 0.75 days before the epoch.
bool FileTimeToOleDate(uint64_t fileTime, double* date)
{
    const double days = (double(fileTime) - kEpochUnits) / kUnitsPerDay;
    const double day = std::floor(days);
    const double d = days >= 0 ? days : day - (days - day);
    if (d <= kMinDate - 1 || d >= kMaxDate)
        return false;
    *date = d;
    return true;
}

bool OleDateToFileTime(double date, uint64_t* fileTime)
{
    if (!std::isfinite(date) || date <= kMinDate - 1 || date >= kMaxDate)
        return false;
    const double day = std::ceil(date);
    const double days = date >= 0 ? date : day + (day - date);
    const double units = std::round(days * 86400000.0) * 10000.0 + kEpochUnits;
    if (units < 0)
        return false;
    *fileTime = uint64_t(units);
    return true;
}
