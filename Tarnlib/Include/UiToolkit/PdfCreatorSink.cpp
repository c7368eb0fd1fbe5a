/*
 * Passes progress events to a target object as integer messages and turns the answer into go on or
 * stop.
 */
#include "PdfCreatorSink.h"

#include "MessError.h"

#include <cmath>
#include <limits>

int64_t CPdfCreatorSink::ProgressToInteger(double progress)
{
    if (std::isnan(progress))
        return 0;
    // 2^63 is exact as a double; anything at or past it does not fit.
    constexpr double kLimit = 9223372036854775808.0;
    // Limits are tested before the cast, because converting an out-of-range double to an integer
    // is undefined.
    if (progress >= kLimit)
        return std::numeric_limits<int64_t>::max();
    if (progress <= -kLimit)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(progress);
}

int16_t CPdfCreatorSink::Progress(int32_t value, double progress)
{
    if (!target)
        return -1;
    intptr_t answer = target->OnPdfMessage(message, intptr_t(value), ProgressToInteger(progress));
    // Only the low 16 bits count: 0xFFFF becomes -1, while 0x10000 becomes 0 and stops the
    // conversion.
    return static_cast<int16_t>(static_cast<uint16_t>(answer & 0xFFFF));
}

PdfProgressFn CPdfCreatorSink::Callback()
{
    // Without a target Progress gives -1, which counts as true here, so the conversion goes on.
    return [this](int32_t kind, double value) { return Progress(kind, value) != 0; };
}

bool CPdfCreatorSink::Connect(const std::function<bool(PdfProgressFn)>& advise, CMessError* err)
{
    if (advise && advise(Callback()))
        return true;
    if (err)
        err->SetError("DK86HEBCE7LE66Z", 0x80040004u, "The progress of the PDF writer cannot be followed.");
    return false;
}
