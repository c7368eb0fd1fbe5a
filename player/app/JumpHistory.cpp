/*
 * Keeps recent jump times as FILETIMEs and converts them to and from packed integers for the
 * settings. Load and Save must use the same field order, and Add keeps the list newest first
 * without repeated times of day.
 */
#include "JumpHistory.h"

#include "TimeText.h"

#include <algorithm>

namespace {

uint32_t Pack(int low, int high)
{
    // Each half is cut to 16 bits first, so neither spills into the other: year 2024 and month 3
    // give 0x000307E8.
    return uint32_t(uint16_t(low)) | (uint32_t(uint16_t(high)) << 16);
}
int Low(int32_t v)
{
    return int(uint16_t(uint32_t(v)));
}
int High(int32_t v)
{
    return int(uint16_t(uint32_t(v) >> 16));
}

} // namespace

void CJumpHistory::Load(const std::vector<int32_t>& ints)
{
    m_entries.clear();
    // Nine integers give two entries, and the ninth is dropped.
    for (size_t i = 0; i + kIntsPerEntry <= ints.size() && m_entries.size() < size_t(kMaxEntries); i += kIntsPerEntry) {
        FileTimeFields f;
        f.year = Low(ints[i]), f.month = High(ints[i]);
        f.dayOfWeek = Low(ints[i + 1]), f.day = High(ints[i + 1]);
        f.hour = Low(ints[i + 2]), f.minute = High(ints[i + 2]);
        f.second = Low(ints[i + 3]), f.milliseconds = High(ints[i + 3]);
        uint64_t ft = 0;
        // Fields that form no valid date are skipped without ending the load.
        if (FieldsToFileTime(f, ft))
            m_entries.push_back(ft);
    }
}

std::vector<int32_t> CJumpHistory::Save() const
{
    std::vector<int32_t> ints;
    for (uint64_t ft : m_entries) {
        FileTimeFields f;
        if (!FileTimeToFields(ft, f))
            continue;
        for (uint32_t v :
            {Pack(f.year, f.month), Pack(f.dayOfWeek, f.day), Pack(f.hour, f.minute), Pack(f.second, f.milliseconds)})
            ints.push_back(int32_t(v));
    }
    return ints;
}

void CJumpHistory::Add(uint64_t fileTime)
{
    int h = 0, m = 0, s = 0;
    TimeOfDay(fileTime, &h, &m, &s);
    // The day is ignored: adding today's 14:30:05 removes yesterday's 14:30:05.
    std::erase_if(m_entries, [&](uint64_t e) {
        int eh = -1, em = -1, es = -1;
        return TimeOfDay(e, &eh, &em, &es) && eh == h && em == m && es == s;
    });
    m_entries.insert(m_entries.begin(), fileTime);
    // One removal is enough, because Load also stops at the limit.
    if (m_entries.size() > size_t(kMaxEntries))
        m_entries.pop_back();
}

bool TimeOfDay(uint64_t fileTime, int* hour, int* minute, int* second)
{
    FileTimeFields f;
    if (!FileTimeToFields(fileTime, f))
        return false;
    *hour = f.hour, *minute = f.minute, *second = f.second;
    return true;
}
