// The find dialog's step: the file notes and the items as one cyclic document, searched in
// the pieces that the two places ask for.
#include "FindNextInFile.h"

#include "HvkDockVal.h"
#include "WorkBook.h"
#include "player/bookmarks/BookTestUtil.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kNotes = "alpha notes alpha"; // "alpha" at 0 and 12, "notes" at 6

// A bookmark with the word in its note, a docket with it in its first field and a bookmark
// with it in its private note.
struct ThreeItems {
    CWorkBook wb;
    uint32_t a = 0, b = 0, c = 0;

    explicit ThreeItems(bool withItems = true)
    {
        SetRate(wb);
        if (!withItems)
            return;
        CBookItem ia = MakeItem(BK_BOOKMARK, 1, 1 * kBps);
        ia.Speaker = "Judge Smith";
        ia.PublNote = "alpha in A";
        a = wb.AddItem(ia);
        CHvkDockVal v(0);
        v.SetText(0, "Alpha field");
        CBookItem ib = MakeItem(BK_DOCKET, 2, 2 * kBps);
        ib.PublNote = v.FormatText(nullptr, true);
        b = wb.AddItem(ib);
        CBookItem ic = MakeItem(BK_BOOKMARK, 3, 3 * kBps);
        ic.PrivNote = "alpha private";
        c = wb.AddItem(ic);
    }
    int32_t Id(char which) const { return int32_t(which == 'a' ? a : which == 'b' ? b : which == 'c' ? c : 0); }
};

// A place: 'n' the file notes, 'a'..'c' the items; '-' none.
struct Place {
    char where;
    int part;
    int begin;
};

struct StepCase {
    const char* name;
    const char* text;
    Place from, to;
    Place expected; // where '-': nothing found
    int end = -1;   // expected end offset
    bool withItems = true;
    const char* notes = nullptr; // null: kNotes
    int phonAlg = 0;
    int matchCase = 0;
};

CFindPos ToPos(const ThreeItems& s, const Place& p)
{
    if (p.where == 'n')
        return CFindPos(-1, FP_FILENOTES, p.begin, -1);
    return CFindPos(s.Id(p.where), p.part, p.begin, -1);
}

class FindNextStep : public ::testing::TestWithParam<StepCase> { };

TEST_P(FindNextStep, FindsInPhaseOrder)
{
    const StepCase& c = GetParam();
    ThreeItems s(c.withItems);
    FindNextPrm prm;
    prm.strText = c.text;
    prm.posFrom = ToPos(s, c.from);
    prm.posTo = ToPos(s, c.to);
    prm.nPhonAlg = c.phonAlg;
    prm.bMatchCase = c.matchCase;
    const std::string notes = c.notes ? c.notes : kNotes;
    CFindPos out;
    FindNextInFile(&s.wb, &notes, &prm, &out);
    if (c.expected.where == '-') {
        EXPECT_EQ(out.field, FP_NONE);
        return;
    }
    const CFindPos want = c.expected.where == 'n'
        ? CFindPos(-1, FP_FILENOTES, c.expected.begin, c.end)
        : CFindPos(s.Id(c.expected.where), c.expected.part, c.expected.begin, c.end);
    EXPECT_EQ(out, want) << out.idbm << "/" << out.field << "/" << out.pos1 << "/" << out.pos2;
}

INSTANTIATE_TEST_SUITE_P(Phases, FindNextStep,
    ::testing::Values(
        // notes to later notes: only the notes between them
        StepCase {"NotesBeforeNotesInside", "alpha", {'n', 4, 1}, {'n', 4, 17}, {'n', 4, 12}, 17},
        StepCase {"NotesBeforeNotesStopsAtTo", "alpha", {'n', 4, 1}, {'n', 4, 12}, {'-', 0, 0}},
        StepCase {"NotesBeforeNotesEmpty", "alpha", {'n', 4, 0}, {'n', 4, 5}, {'-', 0, 0}, -1, true, ""},
        // notes to the same place: the rest of the notes, all items, then the notes' start
        StepCase {"NotesSameRestOfNotes", "alpha", {'n', 4, 1}, {'n', 4, 1}, {'n', 4, 12}, 17},
        StepCase {"NotesSameThenItems", "alpha", {'n', 4, 13}, {'n', 4, 13}, {'a', FP_NOTE, 0}, 5},
        StepCase {"NotesSameWrapsToStart", "notes", {'n', 4, 12}, {'n', 4, 12}, {'n', 4, 6}, 11},
        // notes to an item: the rest of the notes, then the items up to it
        StepCase {"NotesToItem", "alpha", {'n', 4, 13}, {'b', FP_DOCKFIELD, 0}, {'a', FP_NOTE, 0}, 5},
        StepCase {"NotesToItemStops", "private", {'n', 4, 13}, {'b', FP_DOCKFIELD, 0}, {'-', 0, 0}},
        // an item to the notes: the rest of the items, then the notes up to it
        StepCase {"ItemToNotesItems", "alpha", {'a', FP_NOTE, 1}, {'n', 4, 10}, {'b', FP_DOCKFIELD, 0}, 5},
        StepCase {"ItemToNotesWraps", "notes", {'a', FP_NOTE, 1}, {'n', 4, 11}, {'n', 4, 6}, 11},
        // a word that runs past the place where the step stops is not found
        StepCase {"ItemToNotesStops", "notes", {'a', FP_NOTE, 1}, {'n', 4, 10}, {'-', 0, 0}},
        // an item to itself: the rest of the items, all the notes, the items up to it
        StepCase {"ItemSameRest", "alpha", {'b', FP_DOCKFIELD, 1}, {'b', FP_DOCKFIELD, 1}, {'c', FP_PRIVNOTE, 0}, 5},
        StepCase {"ItemSameNotes", "alpha", {'c', FP_PRIVNOTE, 1}, {'c', FP_PRIVNOTE, 1}, {'n', 4, 0}, 5},
        StepCase {"ItemSameWrapsToFirst", "in", {'c', FP_PRIVNOTE, 1}, {'c', FP_PRIVNOTE, 1}, {'a', FP_NOTE, 6}, 8},
        // an item to a later item: only between them
        StepCase {"ItemBeforeItem", "alpha", {'a', FP_NOTE, 1}, {'c', FP_NONE, -1}, {'b', FP_DOCKFIELD, 0}, 5},
        StepCase {"ItemBeforeItemStops", "alpha", {'a', FP_NOTE, 1}, {'b', FP_DOCKFIELD, 0}, {'-', 0, 0}},
        // a model without items: the notes alone
        StepCase {"NoItemsNotesWrap", "alpha", {'n', 4, 13}, {'n', 4, 13}, {'n', 4, 0}, 5, false},
        StepCase {"NoItemsNothing", "private", {'n', 4, 0}, {'n', 4, 0}, {'-', 0, 0}, -1, false},
        // case, national characters and the phonetic codes
        StepCase {"MatchCase", "Alpha", {'n', 4, 0}, {'n', 4, 0}, {'b', FP_DOCKFIELD, 0}, 5, true, nullptr, 0, 1},
        StepCase {"CaseFolded", "ALPHA", {'n', 4, 1}, {'n', 4, 1}, {'n', 4, 12}, 17},
        StepCase {"NationalFolded", "ÉMILE", {'n', 4, 0}, {'n', 4, 0}, {'n', 4, 5}, 11, true, "Dear émile,"},
        StepCase {"NationalMatchCase", "ÉMILE", {'n', 4, 0}, {'n', 4, 0}, {'-', 0, 0}, -1, false, "Dear émile,", 0, 1},
        StepCase {"MetaPhone", "Smyth", {'n', 4, 0}, {'n', 4, 0}, {'a', FP_SPEAKER, 6}, 11, true, nullptr, 1},
        StepCase {"SoundEx", "Smyth", {'n', 4, 0}, {'n', 4, 0}, {'a', FP_SPEAKER, 6}, 11, true, nullptr, 2},
        StepCase {"NoPhoneticNoMatch", "Smyth", {'n', 4, 0}, {'n', 4, 0}, {'-', 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FindNextInFile, MissingArgumentsLeaveTheOutput)
{
    ThreeItems s;
    FindNextPrm prm;
    prm.strText = "alpha";
    prm.posFrom = prm.posTo = CFindPos(-1, FP_FILENOTES, 0, -1);
    CFindPos out(7, 2, 3, 4);
    FindNextInFile(nullptr, &kNotes, &prm, &out);
    FindNextInFile(&s.wb, &kNotes, nullptr, &out);
    EXPECT_EQ(out, CFindPos(7, 2, 3, 4));
    FindNextInFile(&s.wb, &kNotes, &prm, nullptr); // no crash

    CFindPos none;
    FindNextInFile(&s.wb, nullptr, &prm, &none); // no notes: the items are still searched
    EXPECT_EQ(none, CFindPos(s.Id('a'), FP_NOTE, 0, 5));
}

} // namespace
