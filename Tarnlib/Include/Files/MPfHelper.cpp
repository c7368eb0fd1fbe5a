/*
 * Converts between 64-bit time counts, FILETIME halves, calendar fields and zone texts with
 * integer arithmetic. Calendar conversions go through day numbers relative to 1970-01-01, which
 * kDays1601 moves to the 1601 origin. For local time the C library supplies the zone's offset at
 * the given instant; GetTimeZoneBias derives minutes from that, and GetTimeZoneText formats them.
 */
#include "MPfHelper.h"

#include <cstdio>
#include <ctime>

namespace CMPfHelper {

namespace {

constexpr uint64_t kPerSecond = 10000000ull;
constexpr uint64_t kPerDay = 86400ull * kPerSecond;
constexpr uint64_t kPerMinute = 60ull * kPerSecond;

// Days since 1970-01-01 of a civil date (proleptic Gregorian), and back.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // Years are counted from March, so January and February belong to the year before and a leap
    // day comes last.
    y -= m <= 2;
    // Rounds down for negative years too, which keeps yoe within 0 to 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d)
{
    // Moves the origin to 0000-03-01. Day 0 becomes 719468: era 4, year of era 369, day of year
    // 306, which gives 1970-01-01.
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp + (mp < 10 ? 3 : -9);
    y += m <= 2;
}

// Evaluates to -134774, the day number of the FILETIME origin.
const int64_t kDays1601 = DaysFromCivil(1601, 1, 1);

bool IsLeap(unsigned y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

} // namespace

void CopyFileTime(uint64_t& dst, const FILETIME& src)
{
    // The high half is widened before the shift; shifting a 32-bit value by 32 would be undefined.
    dst = uint64_t(src.dwLowDateTime) | (uint64_t(src.dwHighDateTime) << 32);
}

void FileTimeToU64(uint64_t& dst, const FILETIME& src)
{
    CopyFileTime(dst, src);
}

void U64ToFileTime(uint64_t src, FILETIME& dst)
{
    dst.dwLowDateTime = uint32_t(src);
    dst.dwHighDateTime = uint32_t(src >> 32);
}

bool U64ToSystemTime(uint64_t count, SYSTEMTIME& st)
{
    st = {};
    if (count >= (uint64_t(1) << 63))
        return false;
    const uint64_t days = count / kPerDay;
    uint64_t rest = count % kPerDay;
    int64_t y;
    unsigned m, d;
    CivilFromDays(kDays1601 + int64_t(days), y, m, d);
    // Counts just below 2^63 reach year 30828, which is refused; st is still all zero here.
    if (y > 30827)
        return false;
    st.wYear = uint16_t(y);
    st.wMonth = uint16_t(m);
    st.wDay = uint16_t(d);
    st.wDayOfWeek = uint16_t((days + 1) % 7); // 1601-01-01 was a Monday
    st.wHour = uint16_t(rest / (3600 * kPerSecond));
    rest %= 3600 * kPerSecond;
    st.wMinute = uint16_t(rest / kPerMinute);
    rest %= kPerMinute;
    st.wSecond = uint16_t(rest / kPerSecond);
    rest %= kPerSecond;
    // Units below a millisecond are cut off, so a round trip can lose up to 9999 of them.
    st.wMilliseconds = uint16_t(rest / 10000);
    return true;
}

bool SystemTimeToU64(const SYSTEMTIME& st, uint64_t& count)
{
    count = 0;
    static const unsigned kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // wDayOfWeek is not checked or used. The month is tested before it serves as an index below.
    if (st.wYear < 1601 || st.wYear > 30827 || st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1 || st.wHour > 23
        || st.wMinute > 59 || st.wSecond > 59 || st.wMilliseconds > 999)
        return false;
    unsigned dim = kMonthDays[st.wMonth - 1] + (st.wMonth == 2 && IsLeap(st.wYear) ? 1 : 0);
    if (st.wDay > dim)
        return false;
    const int64_t days = DaysFromCivil(st.wYear, st.wMonth, st.wDay) - kDays1601;
    count = uint64_t(days) * kPerDay + uint64_t(st.wHour) * 3600 * kPerSecond + uint64_t(st.wMinute) * kPerMinute
        + uint64_t(st.wSecond) * kPerSecond + uint64_t(st.wMilliseconds) * 10000;
    return true;
}

bool UtcToLocal(uint64_t utc, uint64_t& local)
{
    local = utc;
    if (utc >= (uint64_t(1) << 63))
        return false;
    const int64_t unixSec = int64_t(utc / kPerSecond) - int64_t(hvk::platform::kFileTimeUnixEpoch / kPerSecond);
    const time_t t = time_t(unixSec);
    struct tm tmLocal;
    if (!localtime_r(&t, &tmLocal))
        return false;
    // The offset is added to the full count, so fractions of a second survive. In a zone behind
    // UTC, counts in the first hours of 1601 would turn negative; they give 0 and false.
    const int64_t shifted = int64_t(utc) + int64_t(tmLocal.tm_gmtoff) * int64_t(kPerSecond);
    if (shifted < 0) {
        local = 0;
        return false;
    }
    local = uint64_t(shifted);
    return true;
}

int32_t GetTimeZoneBias(uint64_t utc)
{
    const uint64_t t = (utc / 10000) * 10000;
    uint64_t local = 0;
    if (!UtcToLocal(t, local))
        return 0;
    // An offset of 19800 seconds gives 330.
    return int32_t((int64_t(local) - int64_t(t)) / int64_t(kPerMinute));
}

std::string GetTimeZoneText(uint64_t utc)
{
    const int32_t m = GetTimeZoneBias(utc);
    const int32_t a = m < 0 ? -m : m;
    char buf[32];
    // The sign is printed separately because -30 / 60 is 0 and would lose it: -30 minutes gives
    // GMT-0:30.
    std::snprintf(buf, sizeof buf, "GMT%c%i:%02i", m < 0 ? '-' : '+', int(a / 60), int(a % 60));
    return buf;
}

void GetCurrentUtc(FILETIME& now)
{
    U64ToFileTime(GetCurrentUtc(), now);
}

uint64_t GetCurrentUtc()
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return uint64_t(ts.tv_sec) * kPerSecond + uint64_t(ts.tv_nsec) / 100 + hvk::platform::kFileTimeUnixEpoch;
}

} // namespace CMPfHelper
