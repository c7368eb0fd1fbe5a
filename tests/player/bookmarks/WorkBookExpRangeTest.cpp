// The bookmark set of an export range: what is cut, what is marked, what is shifted.
#include "WorkBookExpRange.h"

#include "BookTestUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int64_t S = kBps; // bytes of one second

struct Fixture {
    CWorkBook wb;
    Fixture() { SetRate(wb); }
    void Add(uint32_t kind, uint32_t num, int64_t pos, BookTime loc = 0, const char* note = "") {
        CBookItem it = MakeItem(kind, num, pos, loc);
        it.PublNote = note;
        wb.AddItem(it);
    }
    std::vector<CBookItem> Items() { return wb.GetItemsCopy(); }
    const CBookItem* Find(uint32_t kind, int64_t pos) {
        static std::vector<CBookItem> keep;
        keep = Items();
        for (const CBookItem& it : keep)
            if (it.Kind() == kind && it.Pos == pos) return &it;
        return nullptr;
    }
};

BookExpPos Range(double b, double e) { return BookExpPos{{b}, {e}}; }

TEST(WorkBookExpRange, NoIntervalsEmptiesTheModel) {
    Fixture f;
    f.Add(BK_BOOKMARK, 1, 5 * S);
    f.wb.ExpAreas.resize(2);
    BookExpPos none;
    GetExpBook(f.wb, &none, 100 * S, 0, true, false);
    EXPECT_EQ(f.wb.GetCount(), 0);
    EXPECT_TRUE(f.wb.ExpAreas.empty());
    f.Add(BK_BOOKMARK, 2, 5 * S);
    GetExpBook(f.wb, nullptr, 100 * S, 0, true, false);
    EXPECT_EQ(f.wb.GetCount(), 0);
}

TEST(WorkBookExpRange, TenToTwentySecondsCutsShiftsAndMarks) {
    Fixture f;
    f.Add(BK_START, 1, 0, ClockAt(10, 0, 0));
    f.Add(BK_BOOKMARK, 2, 5 * S, 0, "before");
    f.Add(BK_BOOKMARK, 3, 15 * S, 0, "inside");
    f.Add(BK_BOOKMARK, 4, 25 * S, 0, "after");
    f.Add(BK_STOP, 5, 60 * S, ClockAt(10, 1, 0));
    { const BookExpPos r = Range(10, 20); GetExpBook(f.wb, &r, 60 * S, 0, true, false); }
    const std::vector<CBookItem> items = f.Items();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].Kind(), uint32_t(BK_START));
    EXPECT_EQ(items[0].Pos, 0);
    EXPECT_EQ(items[0].PublNote, "Begin Partial Recording");
    EXPECT_EQ(items[0].CrTimeLoc, ClockAt(10, 0, 10));
    EXPECT_EQ(items[1].PublNote, "inside");
    EXPECT_EQ(items[1].Pos, 5 * S);
    EXPECT_EQ(items[2].Kind(), uint32_t(BK_STOP));
    EXPECT_EQ(items[2].Pos, 10 * S);
    EXPECT_EQ(items[2].PublNote, "End Partial Recording");
    EXPECT_EQ(items[2].CrTimeLoc, ClockAt(10, 0, 20));
}

TEST(WorkBookExpRange, EventsExactlyAtTheEnds) {
    struct Case {
        const char* name;
        uint32_t kind;
        double at; // seconds
        bool stays;
    } cases[] = {
        {"stop at the end", BK_STOP, 20, false},
        {"pause at the end", BK_PAUSE, 20, true},
        {"start at the begin", BK_START, 10, true},
        {"stop at the begin", BK_STOP, 10, false},
        {"pause at the begin", BK_PAUSE, 10, false},
        {"no motion at the begin", BK_MOTION_OFF, 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.Add(c.kind, 1, int64_t(c.at * S));
        { const BookExpPos r = Range(10, 20); GetExpBook(f.wb, &r, 60 * S, 0, true, false); }
        const int64_t shifted = int64_t((c.at - 10) * S);
        bool found = false;
        for (const CBookItem& it : f.Items())
            if (it.Id == MakeBookId(c.kind, 1)) found = it.Pos == shifted;
        EXPECT_EQ(found, c.stays);
    }
}

TEST(WorkBookExpRange, OnlyFirstBeginAndLastEndCut) {
    Fixture f;
    f.Add(BK_BOOKMARK, 1, 12 * S);
    f.Add(BK_BOOKMARK, 2, 16 * S); // in the gap between the intervals: kept
    f.Add(BK_BOOKMARK, 3, 19 * S);
    BookExpPos two{{10, 17}, {15, 20}};
    GetExpBook(f.wb, &two, 60 * S, 0, true, false);
    EXPECT_EQ(f.wb.GetCount(), 3);
    EXPECT_EQ(f.Items().back().Pos, 9 * S);
}

TEST(WorkBookExpRange, AttachmentsDroppedOnRequestAndSealedOnesInModeTwo) {
    for (int mode : {0, 2}) {
        Fixture f;
        CBookItem sealed = MakeItem(BK_ATTACH, 1, 12 * S);
        sealed.Flags = BOOKF_SEAL_ATTACH;
        f.wb.AddItem(sealed);
        f.Add(BK_ATTACH, 2, 13 * S);
        { const BookExpPos r = Range(10, 20); GetExpBook(f.wb, &r, 60 * S, mode, true, false); }
        EXPECT_EQ(f.wb.GetCount(), mode == 2 ? 1 : 2) << mode;
    }
    Fixture f;
    f.Add(BK_ATTACH, 2, 13 * S);
    { const BookExpPos r = Range(10, 20); GetExpBook(f.wb, &r, 60 * S, 0, true, true); }
    EXPECT_EQ(f.wb.GetCount(), 0);
}

TEST(WorkBookExpRange, StopEventInRange) {
    Fixture f;
    f.Add(BK_STOP, 1, 10 * S);
    f.wb.BuildEventMap();
    EXPECT_TRUE(HasStopEventIn(f.wb, 10 * S, 10 * S)); // empty range, stop exactly at its begin
    EXPECT_TRUE(HasStopEventIn(f.wb, 5 * S, 11 * S));
    EXPECT_FALSE(HasStopEventIn(f.wb, 5 * S, 10 * S));
    EXPECT_FALSE(HasStopEventIn(f.wb, 11 * S, 20 * S));
}

} // namespace

namespace {

// A sealed area from 20 s to 30 s: seal marks in the items and the map.
void Sealed(Fixture& f) {
    CBookItem b = MakeItem(BK_SEAL_BEGIN, 10, 20 * S, 0, 20 * S);
    CBookItem e = MakeItem(BK_SEAL_END, 11, 30 * S, 0, 30 * S);
    f.wb.AddItem(b);
    f.wb.AddItem(e);
    BookArea a;
    a.BeginPos = a.BeginDataPos = 20 * S;
    a.EndPos = a.EndDataPos = 30 * S;
    a.BeginMs = 20000;
    a.EndMs = 30000;
    f.wb.SetSealMap({a});
}

TEST(WorkBookExpRange, ModeTwoCutsTheSealedArea) {
    Fixture f;
    Sealed(f);
    f.Add(BK_ATTACH, 1, 25 * S); // unsealed attachment inside: moves to the area's begin
    f.Add(BK_BOOKMARK, 2, 25 * S); // inside: goes
    f.Add(BK_BOOKMARK, 3, 40 * S); // after: moves back by 10 s
    { const BookExpPos r = Range(0, 50); GetExpBook(f.wb, &r, 60 * S, 2, true, false); }
    const std::vector<CBookItem> items = f.Items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].Kind(), uint32_t(BK_ATTACH));
    EXPECT_EQ(items[0].Pos, 20 * S);
    EXPECT_EQ(items[1].Pos, 30 * S);
}

TEST(WorkBookExpRange, ModeThreeDropsSealMarksOnly) {
    Fixture f;
    Sealed(f);
    f.Add(BK_BOOKMARK, 2, 25 * S);
    { const BookExpPos r = Range(0, 50); GetExpBook(f.wb, &r, 60 * S, 3, true, false); }
    const std::vector<CBookItem> items = f.Items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].Pos, 25 * S);
}

TEST(WorkBookExpRange, RangeInsideASealedAreaGetsBothSealMarks) {
    Fixture f;
    Sealed(f);
    { const BookExpPos r = Range(22, 28); GetExpBook(f.wb, &r, 60 * S, 0, true, false); }
    const std::vector<CBookItem> items = f.Items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].Kind(), uint32_t(BK_SEAL_BEGIN));
    EXPECT_EQ(items[0].Pos, 0);
    EXPECT_EQ(items[1].Kind(), uint32_t(BK_SEAL_END));
    EXPECT_EQ(items[1].Pos, 6 * S);
}

} // namespace
