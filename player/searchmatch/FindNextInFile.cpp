/*
 * Finds the next occurrence of a text by cutting the cyclic document into at most three pieces and
 * searching them in order until one gives a hit. PhaseOrder chooses the pieces, SearchNotes
 * matches the file notes directly and SearchItems goes through FindInBook. The pieces share one
 * set of criteria, parsed once; no reset is needed between them, since a piece without a hit marks
 * no word as found.
 */
#include "FindNextInFile.h"

#include "FindInBook.h"
#include "WorkBook.h"

#include <vector>

namespace {

// One piece of the cyclic document. A file-notes piece runs between two offsets (-1: its
// start or end), an item piece between two places.
enum class Phase {
    NotesFromTo = 1,
    NotesFromToEnd,
    NotesStartTo,
    NotesAll,
    ItemsFromTo,
    ItemsFromToLast,
    ItemsFirstTo,
    ItemsAll,
};

bool IsNotesPhase(Phase p)
{
    // Relies on the notes phases being declared before the item phases.
    return p <= Phase::NotesAll;
}

// The pieces to search, in order, by where the two places lie.
std::vector<Phase> PhaseOrder(CWorkBook& book, const FindNextPrm& prm, bool notesEmpty, bool hasItems)
{
    const bool fromNotes = prm.posFrom.field == FP_FILENOTES;
    const bool toNotes = prm.posTo.field == FP_FILENOTES;
    const bool before = CompareFindPos(&book, &prm.posFrom, &prm.posTo) < 0;
    std::vector<Phase> order;
    if (fromNotes && toNotes && before) {
        if (!notesEmpty)
            order = {Phase::NotesFromTo};
    } else if (fromNotes && toNotes) {
        // From offset 40 to offset 10 of the notes, this searches 40 to the end, then the items,
        // then 0 to 10. Equal places also go all the way round.
        order = {Phase::NotesFromToEnd, Phase::ItemsAll, Phase::NotesStartTo};
    } else if (fromNotes) {
        order = {Phase::NotesFromToEnd, Phase::ItemsFirstTo};
    } else if (toNotes) {
        order = {Phase::ItemsFromToLast, Phase::NotesStartTo};
    } else if (!before) {
        order = {Phase::ItemsFromToLast, Phase::NotesAll, Phase::ItemsFirstTo};
    } else {
        order = {Phase::ItemsFromTo};
    }
    // SearchItems needs at least one item, as it asks for the ids of the first and the last.
    if (!hasItems)
        std::erase_if(order, [](Phase p) { return !IsNotesPhase(p); });
    return order;
}

bool SearchNotes(CMatchField& crit, const std::string& notes, const FindNextPrm& prm, Phase phase, CFindPos& out)
{
    const bool fromStart = phase == Phase::NotesStartTo || phase == Phase::NotesAll;
    const bool toEnd = phase == Phase::NotesFromToEnd || phase == Phase::NotesAll;
    int begin = -1, end = -1;
    if (!crit.Match(notes, fromStart ? -1 : prm.posFrom.pos1, toEnd ? -1 : prm.posTo.pos1, 0, &begin, &end))
        return false;
    out = CFindPos(-1, FP_FILENOTES, begin, end);
    return true;
}

bool SearchItems(CWorkBook& book, BookFindPrm& crit, const FindNextPrm& prm, Phase phase, CFindPos& out)
{
    const int n = book.GetCount();
    // The range starts out as all items; the phase then replaces one end or both with the caller's
    // places.
    crit.posFrom = CFindPos(int32_t(book.GetItemId(0)), FP_NONE, -1, -1);
    crit.posTo = CFindPos(int32_t(book.GetItemId(n - 1)), FP_END, -1, -1);
    if (phase == Phase::ItemsFromTo || phase == Phase::ItemsFromToLast)
        crit.posFrom = prm.posFrom;
    if (phase == Phase::ItemsFromTo || phase == Phase::ItemsFirstTo)
        crit.posTo = prm.posTo;
    CFFindRes res;
    // Part FP_NONE means the criteria had no words to look for, so there is no place to report.
    if (FindInBook(&book, &crit, 1, 1, 0, &res) <= 0 || res.pos.field == FP_NONE)
        return false;
    out = res.pos;
    return true;
}

} // namespace

void FindNextInFile(CWorkBook* book, const std::string* notes, const FindNextPrm* prm, CFindPos* out)
{
    if (!book || !prm || !out)
        return;
    BookFindPrm crit;
    crit.Fields[0].Parse(prm->nPhonAlg, prm->strText.c_str(), prm->bMatchCase);
    const std::string noNotes;
    const std::string& text = notes ? *notes : noNotes;
    const bool hasItems = book->GetCount() > 0;
    for (Phase phase : PhaseOrder(*book, *prm, text.empty(), hasItems)) {
        const bool found = IsNotesPhase(phase) ? SearchNotes(crit.Fields[0], text, *prm, phase, *out)
                                               : SearchItems(*book, crit, *prm, phase, *out);
        if (found)
            return;
    }
}
