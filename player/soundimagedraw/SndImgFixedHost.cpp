/*
 * Answers time text requests with the clock text of the time's absolute value.
 */
#include "SndImgFixedHost.h"

#include "TimeText.h"

#include <cmath>

bool CSndImgFixedHost::TimeText(double sec, std::string& text) const
{
    if (!hasFrame)
        return false;
    // Whole seconds, at least "m:ss".
    text = SecToClockText(std::fabs(sec), 0, 6);
    return true;
}
