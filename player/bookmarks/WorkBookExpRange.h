// The bookmark set of an exported range: a second model filled with copies of the recording's
// items is cut to the range, gets marks at the range's ends and is shifted so that the export
// starts at 0. Only the first begin and the last end of the interval set are applied.
#pragma once
#include <cstdint>
#include <vector>

class CWorkBook;
class IBookChnlInfo;

// The export's interval set in seconds.
struct BookExpPos {
    std::vector<double> begins;
    std::vector<double> ends;
};

// Seal handling: 2 and 4 cut sealed areas out (2 also drops sealed attachments), 3 removes the
// seal marks and keeps the areas in place, other values keep both. The model's seal map, which
// hides the notes of sealed items while the recording is locked, is moved onto the export's
// time line with the items. dataEnd: the export end
// when the interval set gives none (a negative last end). chnls: the export's own copy of the
// part-time channels, or null; their events are cut and shifted along with the bookmarks, and
// a channel active across an end of the range gets a "(partial)" bookmark there.
void GetExpBook(CWorkBook& book, const BookExpPos* range, int64_t dataEnd, int sealMode, bool clearSealMarks,
    bool dropAttachments, IBookChnlInfo* chnls = nullptr);

// Whether a stop event lies at from, or in [from, to).
bool HasStopEventIn(CWorkBook& book, uint64_t from, uint64_t to);
