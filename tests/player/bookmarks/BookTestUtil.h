// Small builders for bookmark model tests.
#pragma once
#include "WorkBook.h"

// Local and UTC creation time are set to the same value, so a test that needs a time zone bias has
// to change CrTimeUtc itself.
inline CBookItem MakeItem(uint32_t kind, uint32_t num, int64_t pos, BookTime loc = 0, int64_t dataPos = 0)
{
    CBookItem it;
    it.Id = MakeBookId(kind, num);
    it.Pos = pos;
    it.CrTimeLoc = loc;
    it.CrTimeUtc = loc;
    it.DataPos = dataPos;
    return it;
}

// 2000-01-01 00:00:00 local as a FILETIME, plus hours/minutes/seconds.
inline BookTime ClockAt(int h, int m, int s, int day = 0)
{
    const uint64_t base = 125911584000000000ull; // 2000-01-01
    // A FILETIME counts steps of 100 ns, 10000000 to the second: ClockAt(10, 0, 30) adds 37830
    // seconds to the base.
    return base + ((uint64_t(day) * 86400 + uint64_t(h) * 3600 + uint64_t(m) * 60 + uint64_t(s)) * 10000000ull);
}

constexpr uint32_t kBps = 16000; // 8 kHz, 16-bit mono

inline void SetRate(CWorkBook& wb, uint32_t bps = kBps, uint32_t align = 2)
{
    // Half the byte rate is the sample rate of 16-bit mono, so 16000 gives 8000.
    BookRate r {bps / 2, bps, align};
    wb.SetWaveFmt(&r);
}
