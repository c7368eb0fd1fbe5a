/*
 * Converts between file times, calendar fields and display texts, and also parses clock texts and
 * builds small strings. File times count 100-nanosecond units from 1601-01-01; the calendar
 * arithmetic counts days from 1970, and kDays1601To1970 links the two. Most file-time functions go
 * through FileTimeToFields, and truncation returns through FieldsToFileTime. Clock texts are
 * separate and work on seconds. Locale-dependent output uses a locale object of its own and leaves
 * the process-wide locale alone.
 */
#include "TimeText.h"

#include "HostInfo.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstring>
#include <ctime>
#include <langinfo.h>
#include <locale.h>
#include <vector>

namespace {

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // Years are counted from March, so January and February belong to the year before and the leap
    // day comes last.
    y -= m <= 2;
    // The offset makes the division round down for negative years, which keeps yoe within 0 to
    // 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years have 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01. For
    // 1970-01-01 era is 4 and doe is 135080: 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days before dividing by 365; without this the last days of a cycle would
    // land in the next year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // mp counts months from March as 0, so 10 and 11 are January and February, which the next line
    // moves to the following calendar year.
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

// 369 years of 365 days plus 89 leap days.
constexpr int64_t kDays1601To1970 = 134774;
constexpr uint64_t kUnitsPerDay = 86400ull * kFileTimeUnitsPerSecond;

// to_chars writes a point whatever the locale. A number too long for the buffer gives "?".
std::string FixedText(double x, int decimals)
{
    char buf[64];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, decimals);
    return ec == std::errc() ? std::string(buf, p) : std::string("?");
}

// Takes the locale of the environment, or "C" when that cannot be loaded. It is created once and
// kept until the process ends.
locale_t UserLocale()
{
    static locale_t loc = [] {
        locale_t l = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
        return l ? l : newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    }();
    return loc;
}

std::string FormatTm(const char* fmt, const struct tm& t)
{
    char buf[255];
    // strftime_l returns 0 when the text does not fit, which gives an empty string.
    const size_t n = strftime_l(buf, sizeof buf, fmt, &t, UserLocale());
    return std::string(buf, n);
}

} // namespace

bool FileTimeToFields(uint64_t ft, FileTimeFields& out)
{
    // The top bit is refused, so the signed arithmetic on file times cannot overflow into negative
    // values here.
    if (ft & 0x8000000000000000ull)
        return false;
    const uint64_t days = ft / kUnitsPerDay;
    uint64_t rest = ft % kUnitsPerDay;
    CivilFromDays(static_cast<int64_t>(days) - kDays1601To1970, out.year, out.month, out.day);
    // Sunday is 0. For 1970-01-01 days is 134774, and 134775 % 7 is 4, a Thursday.
    out.dayOfWeek = static_cast<int>((days + 1) % 7); // 1601-01-01 was a Monday
    out.hour = static_cast<int>(rest / (3600 * kFileTimeUnitsPerSecond));
    rest %= 3600 * kFileTimeUnitsPerSecond;
    out.minute = static_cast<int>(rest / (60 * kFileTimeUnitsPerSecond));
    rest %= 60 * kFileTimeUnitsPerSecond;
    out.second = static_cast<int>(rest / kFileTimeUnitsPerSecond);
    out.milliseconds = static_cast<int>(rest % kFileTimeUnitsPerSecond / 10000);
    return true;
}

// Checks the ranges before computing and leaves ft untouched when it returns false. dayOfWeek is
// not read, so callers may change the date without updating it.
bool FieldsToFileTime(const FileTimeFields& f, uint64_t& ft)
{
    if (f.year < 1601 || f.year > 30827 || f.month < 1 || f.month > 12 || f.day < 1 || f.day > 31 || f.hour < 0
        || f.hour > 23 || f.minute < 0 || f.minute > 59 || f.second < 0 || f.second > 59 || f.milliseconds < 0
        || f.milliseconds > 999)
        return false;
    const int64_t days
        = DaysFromCivil(f.year, static_cast<unsigned>(f.month), static_cast<unsigned>(f.day)) + kDays1601To1970;
    ft = static_cast<uint64_t>(days) * kUnitsPerDay
        + ((static_cast<uint64_t>(f.hour) * 60 + static_cast<uint64_t>(f.minute)) * 60
              + static_cast<uint64_t>(f.second))
            * kFileTimeUnitsPerSecond
        + static_cast<uint64_t>(f.milliseconds) * 10000;
    return true;
}

uint64_t UnixSecondsToFileTime(int64_t seconds)
{
    return static_cast<uint64_t>(
        static_cast<int64_t>(kFileTimeUnixEpoch) + seconds * static_cast<int64_t>(kFileTimeUnitsPerSecond));
}

bool FileTimeUtcToLocal(uint64_t utc, uint64_t& local)
{
    if (utc & 0x8000000000000000ull)
        return false;
    // The offset is looked up for the moment being converted, not for now, so a summer date gets
    // summer time even in winter.
    const int64_t secs = static_cast<int64_t>(utc / kFileTimeUnitsPerSecond)
        - static_cast<int64_t>(kFileTimeUnixEpoch / kFileTimeUnitsPerSecond);
    int minutes = 0;
    if (!hvk::platform::UtcOffsetMinutesAt(secs, minutes))
        return false;
    const int64_t shifted = static_cast<int64_t>(utc)
        + static_cast<int64_t>(minutes) * 60 * static_cast<int64_t>(kFileTimeUnitsPerSecond);
    // An offset west of UTC can push a time from the first hours of 1601 below zero.
    if (shifted < 0)
        return false;
    local = static_cast<uint64_t>(shifted);
    return true;
}

std::string FileTimeToText(uint64_t ft, unsigned flags)
{
    if (ft == 0)
        return std::string();
    // Naming neither part means both.
    if (!(flags & (FTT_DATE | FTT_TIME)))
        flags |= FTT_DATE | FTT_TIME;
    uint64_t t = ft;
    if (!(flags & FTT_NOLOCAL) && !FileTimeUtcToLocal(ft, t))
        return std::string();
    FileTimeFields f;
    if (!FileTimeToFields(t, f))
        return std::string();
    struct tm tmv = {};
    tmv.tm_year = f.year - 1900;
    tmv.tm_mon = f.month - 1;
    tmv.tm_mday = f.day;
    tmv.tm_hour = f.hour;
    tmv.tm_min = f.minute;
    tmv.tm_sec = f.second;
    // strftime does not work out the weekday from the date, so the long format needs it set here.
    tmv.tm_wday = f.dayOfWeek;
    std::string date, time;
    if (flags & FTT_DATE)
        date = FormatTm((flags & FTT_LONGDATE) ? "%A, %e %B %Y" : nl_langinfo_l(D_FMT, UserLocale()), tmv);
    if (flags & FTT_TIME)
        time = FormatTm(nl_langinfo_l(T_FMT, UserLocale()), tmv);
    if (!date.empty() && !time.empty())
        return date + " " + time;
    return date + time;
}

std::string FileTimeToStampText(uint64_t ft, bool toLocal, bool withDate, bool withMs)
{
    uint64_t t = ft;
    // A failed conversion leaves t at the UTC value, which is then printed; FileTimeToText returns
    // an empty string in that case.
    if (toLocal)
        FileTimeUtcToLocal(ft, t);
    FileTimeFields f;
    if (!FileTimeToFields(t, f))
        return std::string();
    // The largest accepted time has a five-digit year, so at most 24 characters are written.
    char buf[64];
    int n = 0;
    if (withDate)
        n += snprintf(buf + n, sizeof buf - static_cast<size_t>(n), "%04d.%02d.%02d-", f.year, f.month, f.day);
    n += snprintf(buf + n, sizeof buf - static_cast<size_t>(n), "%02d:%02d:%02d", f.hour, f.minute, f.second);
    if (withMs)
        n += snprintf(buf + n, sizeof buf - static_cast<size_t>(n), ".%03d", f.milliseconds);
    return std::string(buf, static_cast<size_t>(n));
}

std::string FileTimeToHourMinText(uint64_t ft)
{
    FileTimeFields f;
    if (!FileTimeToFields(ft, f))
        return "?";
    char buf[16];
    snprintf(buf, sizeof buf, "%02d:%02d", f.hour, f.minute);
    return buf;
}

// Fills the pattern from the right: a 0 takes a decimal digit, a 6 a base-six digit, and the
// separators stay. 3725678 ms becomes 0001:02:05.678. The largest 32-bit value is 1193 hours, so
// four hour digits are enough.
void MsToClockPattern(uint32_t ms, char pattern[15])
{
    std::memcpy(pattern, "0000:60:60.000", 15);
    for (int i = 13; i >= 0; --i) {
        if (pattern[i] == '0') {
            pattern[i] = static_cast<char>('0' + ms % 10);
            ms /= 10;
        } else if (pattern[i] == '6') {
            pattern[i] = static_cast<char>('0' + ms % 6);
            ms /= 6;
        }
    }
}

std::string SecToClockText(double seconds, int decimals, int firstColumn)
{
    // Just under half of the last shown unit in milliseconds, since the digits after it are cut
    // off. 59.6 s without decimals becomes 60099 ms and reads 1:00.
    static constexpr double kAddend[4] = {499.999, 49.9999, 4.99999, 0.499999};
    if (decimals < 0)
        decimals = 0;
    if (decimals > 3)
        decimals = 3;
    const double v = std::trunc(seconds * 1000.0 + kAddend[decimals]);
    // Limited first, because converting a double outside the 32-bit range is undefined.
    const uint32_t ms = v <= 0 ? 0u : v >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(v);
    char p[15];
    MsToClockPattern(ms, p);
    int start = 0;
    // Skips leading zeros and separators but stops at the last seconds digit, so zero still reads
    // 0.
    while (start < 9 && !(p[start] >= '1' && p[start] <= '9'))
        ++start;
    // A smaller firstColumn keeps more of the pattern: 5 seconds with column 5 reads 00:05.
    if (firstColumn < start)
        start = firstColumn < 0 ? 0 : firstColumn;
    const int end = decimals == 0 ? 10 : 11 + decimals;
    return std::string(p + start, static_cast<size_t>(end - start));
}

// Each further field multiplies the sum by 60: 1:02:05.5 goes 1, 62, 3725 and ends at 3725.5. The
// result is written only on success.
bool ClockTextToSec(const std::string& text, double* seconds)
{
    std::vector<std::string> fields(1);
    for (char c : text) {
        if (c == ':')
            fields.emplace_back();
        else
            fields.back() += c;
    }
    if (fields.size() > 3)
        return false;
    double total = 0;
    for (size_t i = 0; i < fields.size(); ++i) {
        const std::string& f = fields[i];
        const bool last = i + 1 == fields.size();
        const size_t dot = last ? f.find('.') : std::string::npos;
        const std::string whole = f.substr(0, dot);
        const std::string frac = dot == std::string::npos ? std::string() : f.substr(dot + 1);
        // Six digits at most keep v within an int. Empty fields and a point without digits after
        // it are refused.
        if (whole.empty() || whole.size() > 6 || (dot != std::string::npos && frac.empty()))
            return false;
        for (char c : whole + frac)
            if (c < '0' || c > '9')
                return false;
        int v = 0;
        for (char c : whole)
            v = v * 10 + (c - '0');
        // Only the first field may exceed 59: 90:00 is 5400 seconds, 1:60 is refused.
        if (i > 0 && v >= 60)
            return false;
        total = total * 60 + v;
        double scale = 0.1;
        for (char c : frac) {
            total += (c - '0') * scale;
            scale /= 10;
        }
    }
    *seconds = total;
    return true;
}

std::string FloatToText(double x)
{
    // The rounded hundredths decide how many decimals are needed: 2.25 gives 25 and two decimals,
    // 2.5 gives 50 and one, 3 gives 0 and none.
    const int64_t h = static_cast<int64_t>(x * 100.0 + 0.49) % 100;
    if (h % 10 != 0)
        return FixedText(x, 2);
    if (h / 10 != 0)
        return FixedText(x, 1);
    return FixedText(x, 0);
}

std::string AppendTextDetails(bool tab, const std::string& text, const std::string& d1, const std::string& d2)
{
    std::string out = text;
    if (d1.empty() && d2.empty())
        return out;
    out += tab ? "\t" : " (";
    out += d1;
    if (!d1.empty() && !d2.empty())
        out += ", ";
    out += d2;
    if (!tab)
        out += ")";
    return out;
}

std::string GetFirstToken(const CTextOrId& textArg, const char* delimiter, bool skipLeading, int* restLen)
{
    std::string text = textArg.Resolve();
    if (restLen)
        *restLen = 0;
    if (text.empty())
        return std::string();
    const std::string delim = delimiter ? delimiter : "";
    // An empty delimiter would match at position 0 and erase nothing, so the loop below would not
    // end with skipLeading.
    if (delim.empty())
        return text;
    for (;;) {
        const size_t p = text.find(delim);
        if (p == std::string::npos)
            return text;
        if (p == 0 && skipLeading) {
            text.erase(0, delim.size());
            if (text.empty())
                return text;
            continue;
        }
        // For "a;b;c" and ";" the token is a and the rest length 5 - 1 - 1 = 3. It stays 0 when no
        // delimiter is found.
        if (restLen)
            *restLen = static_cast<int>(text.size() - p - delim.size());
        return text.substr(0, p);
    }
}

void AddSecToFileTime(uint64_t& ft, double seconds)
{
    if (seconds == 0)
        return;
    const uint64_t amount = static_cast<uint64_t>(std::fabs(seconds) * 1e7 + 0.49);
    if (seconds > 0)
        ft += amount;
    else
        ft = amount > ft ? 0 : ft - amount;
}

// Each higher precision also clears what the lower ones clear: 4 turns 14:37:25.120 into 14:00.
// Precision 1 only drops what is below a millisecond. A time that cannot be converted is copied
// unchanged.
void TruncateFileTime(uint64_t& dst, uint64_t src, int precision)
{
    if (precision <= 0) {
        dst = src;
        return;
    }
    FileTimeFields f;
    if (!FileTimeToFields(src, f)) {
        dst = src;
        return;
    }
    if (precision >= 2)
        f.milliseconds = 0;
    if (precision >= 3)
        f.second = 0;
    if (precision >= 4)
        f.minute = 0;
    if (precision >= 5)
        f.hour = 0;
    if (precision >= 6)
        f.day = 1;
    if (precision >= 7)
        f.month = 1;
    if (!FieldsToFileTime(f, dst))
        dst = src;
}

int CompareFileTimes(uint64_t a, uint64_t b, int precision)
{
    uint64_t ta = a, tb = b;
    TruncateFileTime(ta, a, precision);
    TruncateFileTime(tb, b, precision);
    return ta < tb ? -1 : ta > tb ? 1 : 0;
}

void SortFileTimes(uint64_t* times, size_t count, bool ascending)
{
    if (!times || count < 2)
        return;
    bool swapped = true;
    while (swapped) {
        swapped = false;
        for (size_t i = 0; i + 1 < count; ++i) {
            const int c = CompareFileTimes(times[i], times[i + 1], 0);
            // Equal neighbours are not swapped; otherwise the outer loop would not end.
            if (ascending ? c > 0 : c < 0) {
                std::swap(times[i], times[i + 1]);
                swapped = true;
            }
        }
    }
}
