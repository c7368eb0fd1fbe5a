// The bookmark set of an exported range: a second model filled with copies of the recording's
// items is cut to the range, gets marks at the range's ends and is shifted so that the export
// starts at 0. Only the first begin and the last end of the interval set are applied.
#pragma once
#include <cstdint>
#include <vector>

class CWorkBook;

// The export's interval set in seconds.
struct BookExpPos {
    std::vector<double> begins;
    std::vector<double> ends;
};

// Seal handling: 2 and 4 cut sealed areas out (2 also drops sealed attachments), 3 removes the
// seal marks and keeps the areas in place, other values keep both. dataEnd: the export end
// when the interval set gives none (a negative last end).
void GetExpBook(CWorkBook& book, const BookExpPos* range, int64_t dataEnd, int sealMode, bool clearSealMarks,
                bool dropAttachments);

// Whether a stop event lies at from, or in [from, to).
bool HasStopEventIn(CWorkBook& book, uint64_t from, uint64_t to);
