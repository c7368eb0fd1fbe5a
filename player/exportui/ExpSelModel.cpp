/*
 * Keeps the state and rules behind the choice of an export range. The constructor fills every
 * field with the recording's own limits, then lets the given range replace what it sets and pick
 * the mode. The dialog edits the public fields, Check judges them at OK, and GetSelection turns
 * them back into a range, writing ends that match the recording's as open.
 */
#include "ExpSelModel.h"

#include "DayTime.h"
#include "DebugProtText.h"
#include "ExpSource.h"
#include "STLHelper.h"
#include "StdClasses2.h"
#include "TimeText.h"

#include <algorithm>
#include <cmath>

namespace {

// Uses the same 0.49 as ExpSelLength, so positions and m_length can be compared: 99.505 becomes 99
// in both.
int RoundSec(double sec)
{
    return int(std::trunc(sec + 0.49));
}

std::string LengthText(int64_t sec)
{
    return FormatStr("(length: %s)", SecToTimeText(double(sec), 0, 4).c_str());
}

} // namespace

CExpSelModel::CExpSelModel(IExpSource& src, const structExpSel& sel) : m_src(src), m_length(ExpSelLength(src))
{
    SetFieldsFrom(kStopH, m_length);
    src.ClockOfPos(0, 1, &absStart);
    src.ClockOfPos(src.EndSec(), -1, &absStop);
    if (sel.start >= 0 || sel.stop >= 0) {
        // A stop at or past the length is open. In a recording of 100 seconds, 0 to 100 therefore
        // stays "entire" while 0 to 60 selects offsets.
        const int stop = sel.stop < 0 || sel.stop >= m_length ? -1 : sel.stop;
        if (sel.start >= 1 || stop >= 0) {
            mode = kOffsets;
            if (sel.start >= 1)
                SetFieldsFrom(kStartH, sel.start);
            if (stop >= 0)
                SetFieldsFrom(kStopH, stop);
        }
    } else if (sel.absStart != 0 || sel.absStop != 0) {
        BookClockPos exact;
        // A clock time counts only when it lies in a recorded part and away from that end of the
        // recording. One such time is enough to select the mode; the other end keeps its default.
        if (sel.absStart != 0) {
            src.FindClock(sel.absStart, &exact, nullptr, nullptr);
            if (exact.Found && RoundSec(exact.Seconds) != 0)
                mode = kAbsolute, absStart = sel.absStart;
        }
        if (sel.absStop != 0) {
            // Cleared so that a start found above cannot pass for a found stop.
            exact = {};
            src.FindClock(sel.absStop, &exact, nullptr, nullptr);
            if (exact.Found && RoundSec(exact.Seconds) < m_length)
                mode = kAbsolute, absStop = sel.absStop;
        }
    }
    m_days = src.RecordDays();
    // Without days the dialog has nothing to offer for clock times and disables that mode.
    if (mode == kAbsolute && m_days.empty())
        mode = kEntire;
}

// first must be kStartH or kStopH, as the next two fields are written too: 3725 seconds become 1,
// 2, 5. Negative seconds count as 0.
void CExpSelModel::SetFieldsFrom(int first, int64_t sec)
{
    uint64_t h = 0;
    uint32_t m = 0, s = 0;
    SecToHms(uint64_t(std::max<int64_t>(sec, 0)), &h, &m, &s);
    fields[size_t(first)] = int(h);
    fields[size_t(first) + 1] = int(m);
    fields[size_t(first) + 2] = int(s);
}

int CExpSelModel::CorrectField(int field, int value)
{
    if (value < 0)
        return 0;
    const bool hours = field == kStartH || field == kStopH;
    // Hours have no upper limit here: 75 stays 75 as hours but becomes 59 as minutes.
    return !hours && value >= 60 ? 59 : value;
}

int64_t CExpSelModel::StartFieldsSec() const
{
    return HmsToSec(fields[kStartH], uint32_t(fields[kStartM]), uint32_t(fields[kStartS]));
}

int64_t CExpSelModel::StopFieldsSec() const
{
    return HmsToSec(fields[kStopH], uint32_t(fields[kStopM]), uint32_t(fields[kStopS]));
}

std::string CExpSelModel::EntireLengthText() const
{
    return LengthText(m_length);
}

std::string CExpSelModel::OffsetLengthText() const
{
    const int64_t s = StartFieldsSec(), e = StopFieldsSec();
    // The stop is limited to the recording: with a length of 100, 30 to 200 shows 70. Invalid or
    // inverted offsets show 0.
    const int64_t f = s == -1 || e == -1 || s >= m_length || e < s ? 0 : std::min<int64_t>(e, m_length) - s;
    return LengthText(f);
}

bool CExpSelModel::Check(std::string* warning, int* focus) const
{
    if (mode == kOffsets) {
        const int64_t s = StartFieldsSec(), e = StopFieldsSec();
        *focus = kFocusStartFields;
        if (s == -1 || e == -1) {
            *warning = "Value you entered is incorrect.";
            return false;
        }
        // A stop past the length is no reason to refuse, since GetSelection makes it an open end.
        if (s < m_length && s != e)
            return true;
        *warning = m_length < s ? "Start position exceeds file length." : "The selection is empty.";
        return false;
    }
    if (mode == kAbsolute) {
        uint64_t b = 0, e = 0;
        m_src.ClockOfPos(0, 1, &b);
        m_src.ClockOfPos(m_src.EndSec(), -1, &e);
        *focus = kFocusStartTime;
        // The first failing test gives the message. The focus stays on the start time except when
        // the stop lies before the recording begins.
        if (CompareFileTimes(absStart, absStop, 2) > 0)
            *warning = "Start position exceeds stop position.";
        else if (CompareFileTimes(absStart, e, 2) > 0)
            *warning = "Start position exceeds file length.";
        else if (CompareFileTimes(absStop, b, 2) < 0)
            *warning = "Stop position exceeds file length.", *focus = kFocusStopTime;
        else if (CompareFileTimes(absStart, absStop, 2) == 0)
            *warning = "The selection is empty.";
        else
            return true;
        return false;
    }
    return true;
}

structExpSel CExpSelModel::GetSelection() const
{
    structExpSel out;
    if (mode == kOffsets) {
        out.start = int32_t(StartFieldsSec());
        const int64_t e = StopFieldsSec();
        // With a length of 100, a stop of 100 or more is written as -1.
        out.stop = e < m_length ? int32_t(e) : -1;
        return out;
    }
    if (mode != kAbsolute)
        return out;
    // A time in a gap between recorded parts moves inward: the start to the next recorded time,
    // the stop to the previous one. An end that falls on the recording's own stays 0, meaning
    // open.
    BookClockPos exact, before, after;
    m_src.FindClock(absStart, &exact, &before, &after);
    const BookClockPos& s = exact.Found ? exact : after;
    if (s.Found && RoundSec(s.Seconds) != 0)
        out.absStart = s.ClockTime;
    exact = before = after = {};
    m_src.FindClock(absStop, &exact, &before, &after);
    const BookClockPos& e = exact.Found ? exact : before;
    if (e.Found && RoundSec(e.Seconds) < m_length)
        out.absStop = e.ClockTime;
    // Both times in one gap cross over. With parts 9:00-10:00 and 11:00-12:00, a choice of 10:15
    // to 10:45 gives start 11:00 and stop 10:00; the stop is then set to 11:00, making the range
    // empty instead of inverted.
    if (out.absStart != 0 && out.absStop != 0 && CompareFileTimes(out.absStart, out.absStop, 2) > 0)
        out.absStop = out.absStart;
    return out;
}
