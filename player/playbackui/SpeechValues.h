// The value mappings of the speech and automatic pause settings: slider positions to option
// values and back, the up-down steps and limits, and the texts shown beside them.
#pragma once
#include <QString>

// Tone slider -10..10 to a level of -12..12 dB (the scale skips some levels) and back.
int ToneLevelFromPos(int pos, int minimum, int maximum);
int TonePosFromLevel(int level);

// Reduction slider 0..100 to thousandths and back; the text beside it ("80 %").
int ReductionFromPos(int pos, int minimum, int maximum);
int ReductionPosFromValue(int reduction, int minimum, int maximum);
QString ReductionText(int reduction);

// The limits of the automatic pause values: play duration 1..1000 s, the others 0..1000 s.
struct APauseLimits {
    double low, high;
};
constexpr APauseLimits kAPausePlayLimits {1, 1000};
constexpr APauseLimits kAPauseOtherLimits {0, 1000};
double APauseClamp(double value, APauseLimits limits);
// One up-down step: a whole number one above or below, within the limits.
double APauseStep(double value, bool up, APauseLimits limits);
// The " Last value " text: "%.1f" without a trailing ".0"; empty for -1 (none).
QString LastValueText(double value);
