// The listener of the text-to-PDF layer's "Progress" event: it forwards the event's two
// values to its target as a numbered message and hands the target's answer back as the
// event's Boolean result (-1 go on, 0 stop). The PDF layer calls it on the export's thread,
// and the target answers at once on that thread.
#pragma once
#include <cstdint>

class IPdfProgressTarget {
public:
    virtual ~IPdfProgressTarget() = default;
    virtual intptr_t OnPdfMessage(uint32_t message, intptr_t wParam, int64_t lParam) = 0;
};

class CPdfCreatorSink {
public:
    uint32_t message = 0;
    IPdfProgressTarget* target = nullptr;

    // -1 without a target; else the target's answer to (message, value, progress truncated
    // toward zero), cut to its low 16 bits. A progress that is not a number gives 0, and one
    // beyond 64 bits is clamped.
    int16_t Progress(int32_t value, double progress);

    static int64_t ProgressToInteger(double progress);
};
