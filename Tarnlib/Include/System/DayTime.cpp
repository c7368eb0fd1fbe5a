/*
 * Splits a FILETIME into fields, replaces the time of day and joins them again, keeping the date.
 */
#include "DayTime.h"

#include "TimeText.h"

uint64_t DayWithTime(uint64_t day, int hour, int minute, int second)
{
    FileTimeFields f;
    if (!FileTimeToFields(day, f))
        return 0;
    f.hour = hour, f.minute = minute, f.second = second, f.milliseconds = 0;
    uint64_t ft = 0;
    return FieldsToFileTime(f, ft) ? ft : 0;
}
