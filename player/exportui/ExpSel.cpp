/*
 * Turns a stored range into seconds, display text, a file name part and a check before the export.
 * ExpSelToSec does the central step: the text, the name part and the check resolve the range
 * through it and take -1 at both ends as the whole recording. ExpSelFromView goes the other way
 * and builds a range from the player's selection.
 */
#include "ExpSel.h"

#include "DebugProtText.h"
#include "ExpSource.h"
#include "STLHelper.h"
#include "TimeText.h"

#include <algorithm>
#include <cmath>

namespace {

std::string ClockHmsText(uint64_t ft)
{
    FileTimeFields f;
    if (!FileTimeToFields(ft, f))
        return "0-00-00";
    return FormatStr("%d-%02d-%02d", f.hour, f.minute, f.second);
}

// The export's own rounding of the length: a part second of 0.5 or more counts.
int LengthX(const IExpSource& src)
{
    // 10.6 seconds give 11, while exactly 10.5 gives 10.999999 and is cut to 10.
    return int(std::trunc(src.EndSec() + 0.499999));
}

// A clock time inside the recording as its whole second, else -1.
int ClockToSec(IExpSource& src, uint64_t ft)
{
    if (ft == 0)
        return -1;
    BookClockPos exact;
    src.FindClock(ft, &exact, nullptr, nullptr);
    if (!exact.Found)
        return -1;
    return int(std::trunc(exact.Seconds + 0.499999));
}

uint64_t ClockOr(IExpSource& src, uint64_t ft, double sec, int direction)
{
    if (ft != 0)
        return ft;
    uint64_t found = 0;
    src.ClockOfPos(sec, direction, &found);
    return found;
}

} // namespace

int ExpSelLength(const IExpSource& src)
{
    // The smaller addend can give one second less than LengthX: 10.505 becomes 10 here and 11
    // there.
    return int(std::trunc(src.EndSec() + 0.49));
}

void ExpSelToSec(IExpSource* src, const structExpSel& sel, int* start, int* stop, int* length)
{
    // Without a recording these values go out as they are: both ends open and a length of 0.
    int s = -1, e = -1, x = 0;
    if (src) {
        x = LengthX(*src);
        if (sel.start >= 0) {
            // Ends that coincide with the recording's own become open: with a length of 100,
            // offsets 0 to 100 give -1 and -1, and 10 to 60 stay.
            e = sel.stop >= 0 && sel.stop < x ? sel.stop : -1;
            s = sel.start > 0 ? sel.start : -1;
        } else if (sel.absStart != 0 || sel.absStop != 0) {
            s = ClockToSec(*src, sel.absStart);
            // A clock time in second 0 is the beginning, so it counts as an open start.
            if (s == 0)
                s = -1;
            e = ClockToSec(*src, sel.absStop);
            if (e >= x)
                e = -1;
        }
    }
    if (start)
        *start = s;
    if (stop)
        *stop = e;
    // An open end is replaced by the recording's own: start 10 with an open stop in 100 seconds
    // gives 90.
    if (length)
        *length = (e != -1 ? e : x) - (s > 0 ? s : 0);
}

std::string ExpSelText(IExpSource* src, const structExpSel* sel)
{
    if (!src || !sel)
        return {};
    int s = -1, e = -1;
    ExpSelToSec(src, *sel, &s, &e, nullptr);
    if (s == -1 && e == -1)
        return "Entire file";
    if (sel->start < 0) {
        // A time that is not set is filled from the recording: its first clock time for the start,
        // its last for the stop.
        const uint64_t a = ClockOr(*src, sel->absStart, 0, 1);
        const uint64_t b = ClockOr(*src, sel->absStop, src->EndSec(), -1);
        const bool sameDay = CompareFileTimes(a, b, 5) == 0;
        return FormatStr("%s - %s", FileTimeToText(a, FTT_DATE | FTT_TIME | FTT_NOLOCAL).c_str(),
            FileTimeToText(b, (sameDay ? FTT_TIME : FTT_DATE | FTT_TIME) | FTT_NOLOCAL).c_str());
    }
    const int x = LengthX(*src);
    const int stop = sel->stop >= 0 && sel->stop < x ? sel->stop : x;
    const int begin = sel->start > 0 ? sel->start : 0;
    return FormatStr("%s - %s", SecToTimeText(begin, 0, 4).c_str(), SecToTimeText(stop, 0, 4).c_str());
}

std::string ExpSelNamePart(IExpSource& src, const structExpSel& sel)
{
    int start = -1, stop = -1;
    ExpSelToSec(&src, sel, &start, &stop, nullptr);
    if (start < 0 && stop < 0)
        return {};
    if (sel.start < 0 && sel.stop < 0 && (sel.absStart != 0 || sel.absStop != 0)) {
        uint64_t a = sel.absStart, b = sel.absStop;
        if (a == 0)
            src.ClockOfPos(0, 1, &a);
        if (b == 0)
            src.ClockOfPos(src.EndSec(), -1, &b);
        return FormatStr("__sel_%s_to_%s", ClockHmsText(a).c_str(), ClockHmsText(b).c_str());
    }
    const int length = ExpSelLength(src);
    // The stop is limited to ExpSelLength, not LengthX, so an open end is named with the length
    // the selection dialog shows.
    const int e = stop >= 0 && stop < length ? stop : length;
    const int s = start > 0 ? start : 0;
    std::string part = FormatStr("__sel_%s_to_%s", SecToTimeText(s, 0, 4).c_str(), SecToTimeText(e, 0, 4).c_str());
    // A colon cannot stand in a Windows file name.
    std::replace(part.begin(), part.end(), ':', '-');
    return part;
}

void ExpSelFromView(IExpSource* src, structExpSel* out)
{
    *out = structExpSel {};
    double bgn = 0, end = 0;
    if (!src || !src->GetSelection(&bgn, &end))
        return;
    // Without recording times only offsets can describe the selection; part seconds are dropped,
    // so 12.9 becomes 12.
    if (!src->HasRecTimes()) {
        out->start = int32_t(std::trunc(bgn));
        out->stop = int32_t(std::trunc(end));
        return;
    }
    uint64_t a = 0, b = 0;
    // Both ends must resolve before either is stored; if one fails, the range stays the whole
    // recording instead of becoming half open.
    if (src->ClockOfPos(bgn, 0, &a) && src->ClockOfPos(end, 0, &b)) {
        out->absStart = a;
        out->absStop = b;
    }
}

bool ExpSelCheckRange(IExpSource& src, const structExpSel& sel, std::string* warning)
{
    int start = -1, stop = -1;
    ExpSelToSec(&src, sel, &start, &stop, nullptr);
    if (start < 0 && stop < 0)
        return true;
    // The order decides the message. With a length of 100, start 120 and an open stop give s = 120
    // and e = 100, reported as a start past the length and not as an inverted range.
    const int length = ExpSelLength(src);
    const int s = std::max(start, 0);
    const int e = stop < 0 ? length : stop;
    if (s == e)
        *warning = "The selection is empty.";
    else if (length < s)
        *warning = "Start position exceeds file length.";
    else if (length < e)
        *warning = "Stop position exceeds file length.";
    else if (e < s)
        *warning = "Start position exceeds stop position.";
    else
        return true;
    return false;
}

bool ExpSelHasCut(IExpSource& src, const structExpSel& sel)
{
    // Only positive seconds are scaled, so the open-end mark -1 stays -1. Widening comes before
    // multiplying because 3,000,000 seconds in milliseconds no longer fit 32 bits.
    const auto ms = [](int32_t sec) { return sec > 0 ? int64_t(sec) * 1000 : int64_t(sec); };
    return src.HasCutInRange(ms(sel.start), ms(sel.stop));
}
