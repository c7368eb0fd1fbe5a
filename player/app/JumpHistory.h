// The jump dialog's memory: the last jump times, newest first, one per time of day, at most
// ten, stored as four integers per entry (a SYSTEMTIME's eight 16-bit fields, two per integer).
#pragma once
#include "DayTime.h"

#include <cstdint>
#include <vector>

class CJumpHistory {
public:
    static constexpr int kMaxEntries = 10;
    static constexpr int kIntsPerEntry = 4;

    // Entries from the stored integers; a trailing partial entry is ignored.
    void Load(const std::vector<int32_t>& ints);
    std::vector<int32_t> Save() const;
    // The time goes to the front; an entry of the same hour, minute and second goes.
    void Add(uint64_t fileTime);

    const std::vector<uint64_t>& Entries() const { return m_entries; }
    bool IsEmpty() const { return m_entries.empty(); }

private:
    std::vector<uint64_t> m_entries;
};

// Hour, minute and second of a FILETIME; false when it cannot be converted.
bool TimeOfDay(uint64_t fileTime, int* hour, int* minute, int* second);
