// Texts of times, dates and numbers, FILETIME arithmetic (64-bit counts of 100 ns since
// 1601-01-01, as stored in recordings), and first-token splitting. Qt-free; any thread.
#pragma once
#include "TextOrId.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Calendar fields of a FILETIME (no time-zone conversion).
struct FileTimeFields {
    int year = 1601, month = 1, day = 1, hour = 0, minute = 0, second = 0, milliseconds = 0;
    int dayOfWeek = 1; // 0 Sunday
};

constexpr uint64_t kFileTimeUnitsPerSecond = 10000000ull;
// FILETIME of 1970-01-01 00:00:00 UTC.
constexpr uint64_t kFileTimeUnixEpoch = 116444736000000000ull;

// False for values the calendar conversion refuses (the top bit set).
bool FileTimeToFields(uint64_t ft, FileTimeFields& out);
bool FieldsToFileTime(const FileTimeFields& f, uint64_t& ft);
// UTC to local time of the zone in force at that moment; false leaves ft unchanged.
bool FileTimeUtcToLocal(uint64_t utc, uint64_t& local);
uint64_t UnixSecondsToFileTime(int64_t seconds);

// FileTimeToText flag bits.
constexpr unsigned FTT_LONGDATE = 1;
constexpr unsigned FTT_DATE = 2;
constexpr unsigned FTT_TIME = 4;
constexpr unsigned FTT_NOLOCAL = 8;
// Date and/or time in the user's locale; empty for 0.
std::string FileTimeToText(uint64_t ft, unsigned flags);
// "%04d.%02d.%02d-" (date) "%02d:%02d:%02d" ".%03d" (milliseconds).
std::string FileTimeToStampText(uint64_t ft, bool toLocal, bool withDate, bool withMs);
// "%02d:%02d" of the hours and minutes as stored; "?" when it cannot be converted.
std::string FileTimeToHourMinText(uint64_t ft);

// Writes a millisecond count into the clock pattern "0000:60:60.000" from the right: '0'
// positions take decimal digits, '6' positions base-6 digits, other characters stay.
void MsToClockPattern(uint32_t ms, char pattern[15]);
// Clock text of seconds with 0 to 3 decimals, starting at the leftmost non-zero digit but no
// later than the seconds' units digit (column 9) and no later than firstColumn.
std::string SecToClockText(double seconds, int decimals, int firstColumn = 14);
// A position typed as the clock text shows it: "h:mm:ss", "m:ss" or "s", each with an optional
// fraction of a second ("1:02:03.5"); minutes and seconds after a colon below 60. False for
// anything else (signs, empty fields, other characters).
bool ClockTextToSec(const std::string& text, double* seconds);
// The number with two, one or no decimals, whichever shows its hundredths; always with '.'.
std::string FloatToText(double x);
// text, then " (" d1 ", " d2 ")" (or a tab and the details); the text alone when both are empty.
std::string AppendTextDetails(bool tab, const std::string& text, const std::string& d1, const std::string& d2);
// The text up to the first delimiter (see the implementation for the skip rule); restLen gets
// the number of characters that follow the token and its delimiter.
std::string GetFirstToken(const CTextOrId& text, const char* delimiter, bool skipLeading, int* restLen = nullptr);

// Adds (or subtracts) seconds; a result below 0 becomes 0.
void AddSecToFileTime(uint64_t& ft, double seconds);
// Precision: 0 unchanged, 1 ms, 2 s, 3 min, 4 h, 5 day, 6 month, 7 year.
void TruncateFileTime(uint64_t& dst, uint64_t src, int precision);
int CompareFileTimes(uint64_t a, uint64_t b, int precision);
void SortFileTimes(uint64_t* times, size_t count, bool ascending);
