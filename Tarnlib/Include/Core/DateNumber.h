// A day as one number, year x 10000 + month x 100 + day (20261216), as the debug settings keep
// the day a trace was switched on.
#pragma once
#include <ctime>

// The local date of the moment; 0 when the local time cannot be had.
int GetDateNumber(std::time_t now = std::time(nullptr));
