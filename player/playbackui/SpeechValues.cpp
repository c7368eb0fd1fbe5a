/*
 * Converts between slider positions and option values and formats them for display; the functions
 * keep no state, and the two that divide by a slider's range give 0 when it is empty or reversed.
 */
#include "SpeechValues.h"

#include <algorithm>
#include <cstdlib>

int ToneLevelFromPos(int pos, int minimum, int maximum)
{
    if (maximum <= minimum)
        return 0;
    double f = double(pos - minimum) / (maximum - minimum);
    // The 0.49 is added away from zero before truncation, so position 2 of -10..10 gives 2.4 +
    // 0.49, level 2; level 3 also maps back to position 2.
    return f <= 0.5 ? int(24 * f - 12 - 0.49) : int(24 * (f - 0.5) + 0.49);
}

int TonePosFromLevel(int level)
{
    int pos = int(std::abs(level) * 10 / 12.0 + 0.49);
    return level < 0 ? -pos : pos;
}

int ReductionFromPos(int pos, int minimum, int maximum)
{
    return maximum > minimum ? 1000 * (pos - minimum) / (maximum - minimum) : 0;
}

int ReductionPosFromValue(int reduction, int minimum, int maximum)
{
    return (maximum - minimum) * reduction / 1000 + minimum;
}

QString ReductionText(int reduction)
{
    return QString("%1 %").arg(reduction / 10);
}

double APauseClamp(double value, APauseLimits limits)
{
    return std::clamp(value, limits.low, limits.high);
}

double APauseStep(double value, bool up, APauseLimits limits)
{
    double v = double(int(value + (up ? 1 : -1) + 0.49));
    return APauseClamp(v, limits);
}

QString LastValueText(double value)
{
    if (value == -1)
        return {};
    QString t = QString::asprintf("%.1f", value);
    if (t.endsWith(".0"))
        t.chop(2);
    return t;
}
