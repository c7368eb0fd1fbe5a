// The listener of the text-to-PDF layer's "Progress" event: it forwards the event's two
// values to its target as a numbered message and hands the target's answer back as the
// event's Boolean result (-1 go on, 0 stop). The PDF layer calls it on the export's thread,
// and the target answers at once on that thread.
#pragma once
#include <cstdint>
#include <functional>

class CMessError;

// The PDF layer's progress callback: the kind and the value of one "Progress" event; true lets
// the conversion go on.
using PdfProgressFn = std::function<bool(int32_t kind, double value)>;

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

    // The callback the PDF layer calls for each event: Progress answered as true or false. It
    // refers to this sink, which must outlive the conversion.
    PdfProgressFn Callback();
    // Hands Callback() to the PDF layer through advise (the layer's own registration). A
    // layer that refuses it, or none at all, is the export's error: recorded in err, false.
    bool Connect(const std::function<bool(PdfProgressFn)>& advise, CMessError* err);
};
