// Dates as automation clients pass them: days since 30 December 1899 as a double, the
// fraction being the time of day; 0 stands for no time. Valid from year 100 to 9999.
#pragma once
#include <cstdint>

// FILETIME (100 ns since 1601) to a date; false outside the dates' range.
bool FileTimeToOleDate(uint64_t fileTime, double* date);
// Date to FILETIME, to the millisecond; false for a date outside the range or not finite.
bool OleDateToFileTime(double date, uint64_t* fileTime);
