// The range of an export: the whole recording, offsets from its start in whole seconds, or
// two clock times of a recording that carries its recording times. Every export dialog keeps
// one, starts it from the player's selection, shows its text and hands its seconds on.
#pragma once
#include <cstdint>
#include <string>

class IExpSource;

// Offsets: start >= 0 (0 from the beginning), stop -1 to the end. Clock times: both offsets
// -1 and a time set (0: none), shown and compared as stored, without a time-zone change.
struct structExpSel {
    int32_t start = -1;
    int32_t stop = -1;
    uint64_t absStart = 0;
    uint64_t absStop = 0;
    bool operator==(const structExpSel&) const = default;
};

// The recording's length in whole seconds as the selection dialog counts it (+ 0.49).
int ExpSelLength(const IExpSource& src);

// Start and stop in whole seconds (-1 for an open end) and the range's length; each output
// may be null.
void ExpSelToSec(IExpSource* src, const structExpSel& sel, int* start, int* stop, int* length);
// The text of an export dialog's "Selection:" box; empty without a recording or record.
std::string ExpSelText(IExpSource* src, const structExpSel* sel);
// The range as export file names carry it: "__sel_<start>_to_<end>" (clock times as
// "h-mm-ss", offsets as clock texts with "-" for ":"); empty for the whole recording.
std::string ExpSelNamePart(IExpSource& src, const structExpSel& sel);
// The checks an export makes of its range before it writes anything: false with the warning
// for an empty, inverted or too long range; true for the whole recording.
bool ExpSelCheckRange(IExpSource& src, const structExpSel& sel, std::string* warning);
// A sealed area meets the range as stored (a clock-time range counts as the whole recording).
bool ExpSelHasCut(IExpSource& src, const structExpSel& sel);
// The range of the player's current selection.
void ExpSelFromView(IExpSource* src, structExpSel* out);
