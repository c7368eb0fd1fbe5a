// The Windows time records, byte for byte, for the formats and interfaces that carry them.
// A FILETIME is a 64-bit count of 100 ns units since 1601-01-01 UTC, low word first.
#pragma once
#include <cstdint>

namespace hvk::platform {

struct FILETIME {
    uint32_t dwLowDateTime;
    uint32_t dwHighDateTime;
};

struct SYSTEMTIME {
    uint16_t wYear;
    uint16_t wMonth;     // 1..12
    uint16_t wDayOfWeek; // 0 Sunday
    uint16_t wDay;       // 1..31
    uint16_t wHour;
    uint16_t wMinute;
    uint16_t wSecond;
    uint16_t wMilliseconds;
};

// 100 ns units between 1601-01-01 and 1970-01-01.
constexpr uint64_t kFileTimeUnixEpoch = 116444736000000000ull;

} // namespace hvk::platform
