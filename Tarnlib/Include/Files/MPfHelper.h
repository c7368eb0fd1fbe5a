// Time functions of the file classes, the error object and the recording writer. Times are
// 64-bit counts of 100 ns units since 1601-01-01 (a FILETIME read as one number).
#pragma once
#include "WinTime.h"

#include <cstdint>
#include <string>

namespace CMPfHelper {

using hvk::platform::FILETIME;
using hvk::platform::SYSTEMTIME;

void CopyFileTime(uint64_t& dst, const FILETIME& src);
void FileTimeToU64(uint64_t& dst, const FILETIME& src);
void U64ToFileTime(uint64_t src, FILETIME& dst);

// UTC calendar fields of a count; false (all fields 0) for counts of 2^63 and above.
bool U64ToSystemTime(uint64_t count, SYSTEMTIME& st);
// The count of UTC calendar fields; false (count 0) for invalid fields.
bool SystemTimeToU64(const SYSTEMTIME& st, uint64_t& count);

// Local time of a UTC count in the current zone, daylight saving included. The output is the
// input until the conversion succeeds.
bool UtcToLocal(uint64_t utc, uint64_t& local);
// Minutes local time is ahead of UTC at that instant (0 when unknown).
int32_t GetTimeZoneBias(uint64_t utc);
// "GMT%c%i:%02i": GMT-5:00, GMT+5:30, GMT+0:00.
std::string GetTimeZoneText(uint64_t utc);

void GetCurrentUtc(FILETIME& now);
uint64_t GetCurrentUtc();

} // namespace CMPfHelper
