// A day's date with a time of day put in: what the jump and export dialogs make of a chosen
// recording day and a time picker.
#pragma once
#include <cstdint>

// The FILETIME of a day with a time of day put in (milliseconds 0); the day's own time is
// dropped. 0 when it cannot be converted.
uint64_t DayWithTime(uint64_t day, int hour, int minute, int second);
