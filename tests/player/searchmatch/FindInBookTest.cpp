// The item search over a bookmark model: which texts of which items are compared with which
// criterion, the range and day window, and what the result record gets.
#include "FindInBook.h"

#include "FFindPrm.h"
#include "HvkDockVal.h"
#include "WorkBook.h"
#include "player/bookmarks/BookTestUtil.h"

#include <gtest/gtest.h>

#include <string>

namespace {

CBookItem Bookmark(uint32_t num, int64_t pos, const char* speaker, const char* note, const char* priv)
{
    CBookItem it = MakeItem(BK_BOOKMARK, num, pos);
    it.Speaker = speaker;
    it.PublNote = note;
    it.PrivNote = priv;
    return it;
}

CBookItem Docket(uint32_t num, int64_t pos, const CHvkDockVal& v)
{
    CBookItem it = MakeItem(BK_DOCKET, num, pos);
    // The docket values travel as formatted text in the item's public note, so a docket's fields
    // and comment are searched out of that one string.
    it.PublNote = v.FormatText(nullptr, true);
    return it;
}

// A session from 9:00 with two bookmarks, a docket, a bookmark and a second docket.
struct Session {
    // The ids are kept because the expected places name items by id. Positions are whole seconds
    // times kBps, which puts the stop at 10 seconds, in step with its clock time of 9:00:10.
    CWorkBook wb;
    uint32_t start, bm1, bm2, dockA, bm3, dockB, stop;

    Session()
    {
        SetRate(wb);
        wb.DocketDef.m_slots[4].nType = 3; // a date field
        start = wb.AddItem(MakeItem(BK_START, 1, 0, ClockAt(9, 0, 0)));
        bm1 = wb.AddItem(Bookmark(2, 1 * kBps, "Judge Smith", "opening remarks", "private idea"));
        bm2 = wb.AddItem(Bookmark(3, 2 * kBps, "", "witness called", ""));
        CHvkDockVal a(0);
        a.SetText(0, "Case4711");
        a.m_str[kHvkDockNotes] = "first docket";
        dockA = wb.AddItem(Docket(4, 3 * kBps, a));
        bm3 = wb.AddItem(Bookmark(5, 4 * kBps, "", "objection sustained", ""));
        CHvkDockVal b(0);
        b.SetText(0, "Case4712");
        b.SetText(1, "Jones");
        // The day is the fourth value, after an unused third: this is 7 March 2019, which the
        // search compares as "20190307".
        const HvkSysTime d {2019, 3, 0, 7, 0, 0, 0, 0};
        b.SetDate(4, &d);
        dockB = wb.AddItem(Docket(6, 5 * kBps, b));
        stop = wb.AddItem(MakeItem(BK_STOP, 7, 10 * kBps, ClockAt(9, 0, 10)));
    }

    // Fields[0] holds the general text and Fields[1 + n] the text for docket field n, so field 4
    // goes to Fields[5]. The range runs from the start item to the end of the stop item and so
    // takes in the whole session.
    BookFindPrm Criteria(const char* text, int field = -1, const char* fieldText = "") const
    {
        BookFindPrm p;
        p.Fields[0].Parse(0, text, 0);
        if (field >= 0)
            p.Fields[1 + field].Parse(0, fieldText, 0);
        p.posFrom = CFindPos(int32_t(start), FP_NONE, -1, -1);
        p.posTo = CFindPos(int32_t(stop), FP_END, -1, -1);
        return p;
    }
};

// The result is 1 when at least one word was found, while allFound is 1 only when every criterion
// was met. "witness zebra" therefore gives 1 and 0. An item of -1 expects the place in the record
// to stay at its default.
struct SearchCase {
    const char* name;
    const char* text;
    int field; // docket field criterion (0-9), -1 none
    const char* fieldText;
    int result;
    int allFound;
    int item; // index into the session's ids: 0 start, 1 bm1, 2 bm2, 3 dockA, 4 bm3, 5 dockB
    int part, begin, end;
};

class FindInBookSearch : public ::testing::TestWithParam<SearchCase> { };

TEST_P(FindInBookSearch, ComparesTheItemTexts)
{
    const SearchCase& c = GetParam();
    Session s;
    BookFindPrm p = s.Criteria(c.text, c.field, c.fieldText);
    CFFindRes res;
    EXPECT_EQ(FindInBook(&s.wb, &p, 0, 0, 0, &res), c.result);
    EXPECT_EQ(p.AllFound(), c.allFound);
    const uint32_t ids[] = {s.start, s.bm1, s.bm2, s.dockA, s.bm3, s.dockB};
    if (c.item >= 0) {
        // The place names the first item with a hit, the part of it and the offsets there, with
        // the end offset just behind the hit.
        EXPECT_EQ(res.pos, CFindPos(int32_t(ids[c.item]), c.part, c.begin, c.end));
        EXPECT_EQ(res.ftStart, ClockAt(9, 0, 0)); // the range start's time
    } else {
        EXPECT_EQ(res.pos, CFindPos());
    }
}

// In "SpeakerFirst" both words lie in bm1, and the place is that of "Smith" at 6 to 11 of "Judge
// Smith": the speaker is compared before the note, whatever the order of the words searched for.
// In "WordsOverSeveralItems" the place stays with "idea" in bm1, though "objection" is found only
// in bm3. A general word may also match a docket field, but a field criterion matches its own
// field alone. Empty criteria count as met at once, at the range start and without offsets.
INSTANTIATE_TEST_SUITE_P(Cases, FindInBookSearch,
    ::testing::Values(SearchCase {"EmptyCriteriaAtOnce", "", -1, "", 1, 1, 0, FP_NONE, -1, -1},
        SearchCase {"Note", "called", -1, "", 1, 1, 2, FP_NOTE, 8, 14},
        SearchCase {"SpeakerFirst", "remarks smith", -1, "", 1, 1, 1, FP_SPEAKER, 6, 11},
        SearchCase {"PrivateNote", "idea", -1, "", 1, 1, 1, FP_PRIVNOTE, 8, 12},
        SearchCase {"WordsOverSeveralItems", "idea objection", -1, "", 1, 1, 1, FP_PRIVNOTE, 8, 12},
        SearchCase {"NotFound", "zebra", -1, "", 0, 0, -1, 0, -1, -1},
        SearchCase {"PartlyFound", "witness zebra", -1, "", 1, 0, 2, FP_NOTE, 0, 7},
        SearchCase {"DocketComment", "first", -1, "", 1, 1, 3, FP_DOCKCOMMENT, 0, 5},
        SearchCase {"DocketField", "", 0, "4712", 1, 1, 5, FP_DOCKFIELD + 0, 4, 8},
        SearchCase {"FieldTextAgainstGeneral", "jones", -1, "", 1, 1, 5, FP_DOCKFIELD + 1, 0, 5},
        SearchCase {"FieldNotAgainstOtherField", "", 0, "jones", 0, 0, -1, 0, -1, -1},
        SearchCase {"DateFieldAsEightDigits", "", 4, "20190307", 1, 1, 5, FP_DOCKFIELD + 4, 0, 8},
        SearchCase {"UnusedFieldNeverSatisfied", "witness", 7, "x", 1, 0, 2, FP_NOTE, 0, 7}),
    [](const auto& info) { return std::string(info.param.name); });

// "witness" is found in the note of bm2 and "docket" in the comment of dockA, "first docket". The
// later item completes the criterion, but the reported place stays with the first hit.
TEST(FindInBook, SatisfiedGeneralCriterionStillComparesDocketComments)
{
    Session s;
    BookFindPrm p = s.Criteria("witness docket");
    CFFindRes res;
    EXPECT_EQ(FindInBook(&s.wb, &p, 0, 0, 0, &res), 1);
    EXPECT_EQ(p.AllFound(), 1);
    EXPECT_EQ(res.pos.idbm, int32_t(s.bm2));
}

TEST(FindInBook, RangeLimitsItemsAndOffsets)
{
    Session s;
    CFFindRes res;
    // A result of -1 stands for a range that cannot be searched and 0 for a valid one without a
    // hit. In both, the record keeps its default place, so item and begin are -1.
    struct RangeCase {
        const char* text;
        CFindPos from, to;
        int result;
        int32_t item;
        int begin;
    } cases[] = {
        // bm1 lies before the range
        {"remarks", {int32_t(s.bm2), FP_NONE, -1, -1}, {int32_t(s.bm3), FP_END, -1, -1}, 0, -1, -1},
        // the note of bm2 from offset 3 on: "witness" begins before it, "called" after it
        {"witness", {int32_t(s.bm2), FP_NOTE, 3, -1}, {int32_t(s.stop), FP_END, -1, -1}, 0, -1, -1},
        {"called", {int32_t(s.bm2), FP_NOTE, 3, -1}, {int32_t(s.stop), FP_END, -1, -1}, 1, int32_t(s.bm2), 8},
        // the range ends at offset 5 of bm2's note
        {"called", {int32_t(s.start), FP_NONE, -1, -1}, {int32_t(s.bm2), FP_NOTE, 5, -1}, 0, -1, -1},
        // equal places: from there to the end of the list
        {"sustained", {int32_t(s.bm3), FP_NONE, -1, -1}, {int32_t(s.bm3), FP_NONE, -1, -1}, 1, int32_t(s.bm3), 10},
        // backwards and unknown items
        {"called", {int32_t(s.bm3), FP_NONE, -1, -1}, {int32_t(s.bm1), FP_END, -1, -1}, -1, -1, -1},
        {"called", {int32_t(MakeBookId(0, 99)), FP_NONE, -1, -1}, {int32_t(s.stop), FP_END, -1, -1}, -1, -1, -1},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.text);
        BookFindPrm p = s.Criteria(c.text);
        p.posFrom = c.from;
        p.posTo = c.to;
        // A fresh record for each case keeps the place of an earlier hit from passing for this
        // one's. The criteria are made anew as well, since they carry the found flags.
        res = CFFindRes();
        EXPECT_EQ(FindInBook(&s.wb, &p, 0, 0, 0, &res), c.result);
        EXPECT_EQ(res.pos.idbm, c.item);
        EXPECT_EQ(res.pos.pos1, c.begin);
    }
    BookFindPrm p = s.Criteria("x");
    EXPECT_EQ(FindInBook(nullptr, &p, 0, 0, 0, &res), -1);
    EXPECT_EQ(FindInBook(&s.wb, nullptr, 0, 0, 0, &res), -1);
}

TEST(FindInBook, StopAtFirstAndWholeWords)
{
    Session s;
    BookFindPrm p = s.Criteria("witness objection");
    // With the fourth argument set, the search ends at the first item with a hit. "objection" in
    // bm3 is never reached, so the result is 1 with a word still open. The result record may be
    // null.
    EXPECT_EQ(FindInBook(&s.wb, &p, 0, 1, 0, nullptr), 1);
    EXPECT_EQ(p.AllFound(), 0); // stopped after the witness
    // A date field is compared as its eight digits only, never as the date typed.
    BookFindPrm d = s.Criteria("", 4, "3/7/2019");
    EXPECT_EQ(FindInBook(&s.wb, &d, 0, 0, 1, nullptr), 0);
    BookFindPrm w = s.Criteria("case");
    EXPECT_EQ(FindInBook(&s.wb, &w, 0, 0, 1, nullptr), 0); // "Case4711" holds no whole word CASE
    EXPECT_EQ(FindInBook(&s.wb, &w, 0, 0, 0, nullptr), 1);
}

TEST(FindInBook, DayWindowTakesItemsOfTheGivenDays)
{
    CWorkBook wb;
    SetRate(wb);
    // Items without a position carry their own time.
    CBookItem late = Bookmark(1, 0, "", "late hearing", "");
    late.NoPos = 1;
    // The last argument of ClockAt counts days on from 2000-01-01, so the two items lie one minute
    // apart but on different days.
    late.CrTimeLoc = ClockAt(23, 59, 0, 0);
    CBookItem early = Bookmark(2, 0, "", "early hearing", "");
    early.NoPos = 1;
    early.CrTimeLoc = ClockAt(0, 0, 0, 1);
    const uint32_t a = wb.AddItem(late), b = wb.AddItem(early);
    // Mode 2 takes the days from day1 to day2 and mode 0 ignores both dates. The search text has
    // one word for each item, so allFound is 1 only when both items pass the window. A window
    // without items gives -1, like a range that cannot be searched, and not 0.
    struct DayCase {
        int mode;
        uint16_t day1, day2;
        int result;
        int allFound;
    } cases[] = {
        {1, 1, 1, 1, 0},  // 2000-01-01: only the 23:59 item
        {1, 2, 2, 1, 0},  // 2000-01-02: only the 00:00 item
        {2, 1, 2, 1, 1},  // both days
        {1, 3, 3, -1, 0}, // no item that day
        {0, 0, 0, 1, 1},  // no date condition
    };
    for (const DayCase& c : cases) {
        // The number tells the cases apart: day 2 in mode 1 shows as 21, day 1 in mode 2 as 12.
        SCOPED_TRACE(c.day1 * 10 + c.mode);
        BookFindPrm p;
        p.Fields[0].Parse(0, "late early", 0);
        p.nDateMode = c.mode;
        p.stDate1 = {2000, 1, 0, c.day1, 13, 5, 0, 0}; // the time of day does not count
        p.stDate2 = {2000, 1, 0, c.day2, 0, 0, 0, 0};
        p.posFrom = CFindPos(int32_t(a), FP_NONE, -1, -1);
        // Both items are added at position 0 and lie within the range, so only the day window can
        // leave one out.
        p.posTo = CFindPos(int32_t(b), FP_END, -1, -1);
        EXPECT_EQ(FindInBook(&wb, &p, 0, 0, 0, nullptr), c.result);
        EXPECT_EQ(p.AllFound(), c.allFound);
    }
}

// Between two items the order in the list decides first, then the part, then the offset. Against
// the file notes the part alone decides: a speaker comes before them and a docket comment after
// them, whichever items these belong to. The sign therefore holds for the two places compared and
// does not carry over to a third.
TEST(FindInBook, ComparesPlaces)
{
    Session s;
    const CFindPos notes(-1, FP_FILENOTES, 3, 4), notesLater(-1, FP_FILENOTES, 9, 9);
    const CFindPos speaker(int32_t(s.bm2), FP_SPEAKER, 0, 1), comment(int32_t(s.bm1), FP_DOCKCOMMENT, 0, 1);
    const CFindPos note(int32_t(s.bm2), FP_NOTE, 0, 1), noteLater(int32_t(s.bm2), FP_NOTE, 4, 5);
    EXPECT_EQ(CompareFindPos(&s.wb, &notes, &notesLater), -1);
    EXPECT_EQ(CompareFindPos(&s.wb, &speaker, &notes), -1);
    EXPECT_EQ(CompareFindPos(&s.wb, &notes, &comment), -1);
    EXPECT_EQ(CompareFindPos(&s.wb, &comment, &speaker), -1); // bm1 comes before bm2
    EXPECT_EQ(CompareFindPos(&s.wb, &note, &speaker), 1);
    EXPECT_EQ(CompareFindPos(&s.wb, &noteLater, &note), 1);
    EXPECT_EQ(CompareFindPos(&s.wb, &note, &note), 0);
    // A missing place gives 0, the same answer as equal places.
    EXPECT_EQ(CompareFindPos(&s.wb, nullptr, &note), 0);
    // The kind is read from the id itself, so ids made here without any item in a model can be
    // asked about too.
    EXPECT_EQ(IsSearchedItemKind(s.dockA), 1);
    EXPECT_EQ(IsSearchedItemKind(s.start), 0);
    EXPECT_EQ(IsSearchedItemKind(MakeBookId(BK_ATTACH, 1)), 1);
    EXPECT_EQ(IsSearchedItemKind(MakeBookId(BK_REDACT_END, 1)), 0);
}

// Only the first nDockCnt texts count as valid. With a count of 3, f0 to f2 are copied and the
// others must be empty in the copy, while the count itself is taken over unchanged.
TEST(FFindPrm, CopiesOnlyTheValidDocketTexts)
{
    FFindPrm a;
    a.strText = "smith";
    a.nPhonAlg = 2;
    a.arrFolders = {"/srv/court"};
    a.stDate1.wYear = 2020;
    for (int i = 0; i < kFFindDockTexts; ++i)
        a.strDockFld[i] = "f" + std::to_string(i);
    for (uint32_t count : {0u, 3u, 10u, 25u}) {
        SCOPED_TRACE(count);
        a.nDockCnt = count;
        FFindPrm b(a), c;
        // Assignment, unlike construction, meets old content: with counts of 0 and 3 this text has
        // to be cleared, not just left uncopied.
        c.strDockFld[9] = "stale";
        c = a;
        for (const FFindPrm* x : {&b, &c}) {
            EXPECT_EQ(x->strText, "smith");
            EXPECT_EQ(x->nPhonAlg, 2u);
            EXPECT_EQ(x->arrFolders, a.arrFolders);
            EXPECT_EQ(x->stDate1.wYear, 2020);
            EXPECT_EQ(x->nDockCnt, count);
            for (int i = 0; i < kFFindDockTexts; ++i)
                EXPECT_EQ(x->strDockFld[i], i < int(count) ? a.strDockFld[i] : "") << i;
        }
    }
}

} // namespace
