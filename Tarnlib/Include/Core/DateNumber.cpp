/*
 * Packs a local calendar day into one decimal integer.
 */
#include "DateNumber.h"

int GetDateNumber(std::time_t now)
{
    std::tm tm {};
    if (!localtime_r(&now, &tm))
        return 0;
    // tm_year counts from 1900 and tm_mon from 0.
    return (tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
}
