/*
 * Checks how a work book follows a recording that is still growing. A second model plays the
 * footer, and CopyOnline takes its items over as far as audio and data have arrived, then fits the
 * seal map to a data position X. Areas before X come from the footer's marks, and what the map
 * learned through FillSealMap counts from X on. Further tests cover importing by clock time,
 * cutting a copy short, and refreshing while another thread edits.
 */
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "BookTestUtil.h"

namespace {

// A footer model as the footer reader builds it.
void FooterOf(CWorkBook& foot, const std::vector<CBookItem>& items)
{
    SetRate(foot);
    for (const CBookItem& it : items)
        foot.AddItem(it);
    foot.SortItems();
}

// The state is a plain number in the tables: 2 is a closed sealed area, 4 open plain data and 5
// open sealed data.
struct AreaRow {
    uint64_t b, e;
    int32_t state;
};

// The size assertion leaves only this helper, not the calling test, but it does keep the loop from
// indexing past a shorter map. The text in "what" tells which table row failed.
void ExpectMap(CWorkBook& wb, const std::vector<AreaRow>& rows, const char* what)
{
    const std::vector<BookArea> map = wb.GetSealMapCopy();
    ASSERT_EQ(map.size(), rows.size()) << what;
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(map[i].BeginDataPos, rows[i].b) << what << " area " << i;
        EXPECT_EQ(map[i].EndDataPos, rows[i].e) << what << " area " << i;
        EXPECT_EQ(map[i].State, rows[i].state) << what << " area " << i;
    }
}

} // namespace

TEST(WorkBookOnline, GrowingRecordingCopiesWhatHasArrived)
{
    CWorkBook wb;
    SetRate(wb);
    CBookItem att = MakeItem(BK_ATTACH, 3, 2 * kBps, 0, 5000);
    att.AttachSize = 1000;
    const std::vector<CBookItem> footer
        = {MakeItem(BK_START, 1, 0, ClockAt(10, 0, 0)), MakeItem(0, 2, kBps), att, MakeItem(0, 4, 9 * kBps)};
    CWorkBook foot;
    FooterOf(foot, footer);

    // Pass 1: audio up to 5 s, data up to 5500: the attachment's record (5000 + 1000 + 36) is
    // not complete and the bookmark at 9 s lies beyond the audio.
    wb.CopyOnline(&foot, 5 * kBps, 0, 5500, false);
    ASSERT_EQ(wb.GetCount(), 2);
    EXPECT_EQ(wb.GetIndex(att.Id), -1);
    EXPECT_EQ(wb.HasEvents, 1);

    // Pass 2: more has arrived.
    wb.CopyOnline(&foot, 10 * kBps, 0, 7000, false);
    // The attachment's record ends at 6036, below the new data end of 7000, and the bookmark at 9
    // s is within the 10 s of audio, so both missing items come in.
    EXPECT_EQ(wb.GetCount(), 4);
    EXPECT_NE(wb.GetIndex(att.Id), -1);

    // Local edits in between are replaced by the footer's items; a new id never repeats one
    // of the footer's numbers.
    const uint32_t mine = wb.AddBookmark(3 * kBps, 0, true, nullptr, 0);
    EXPECT_GT(BookNumOf(mine), 4u);
    wb.CopyOnline(&foot, 10 * kBps, 0, 7000, false);
    EXPECT_EQ(wb.GetCount(), 4);
}

TEST(WorkBookOnline, LearnedMapIsTrimmedToTheFooter)
{
    CWorkBook foot;
    SetRate(foot);
    CWorkBook wb;
    SetRate(wb);
    // An "audi#mrk" marker reports unsealed data and "audi#crp" sealed data at the given data
    // position. The three calls leave a map whose area [100,300) contains X = 200.
    wb.FillSealMap("audi#mrk", 0, 100);
    wb.FillSealMap("audi#crp", 400, 300);
    wb.FillSealMap("audi#crp", 800, 600); // [0,100) 3, [100,300) 3, [300,600) 2, [600,open) 5
    wb.CopyOnline(&foot, 10 * kBps, 200, 2000, true);
    // The sealed area that followed the unknown stretch around X now begins at X.
    ExpectMap(wb, {{200, 600, SAS_SEALED}, {600, kAreaOpen, SAS_OPEN_SEALED}}, "trim at 200");

    CWorkBook wb2;
    SetRate(wb2);
    wb2.FillSealMap("audi#mrk", 0, 100);
    // X lies far behind the single learned marker at 100. The stretch before the marker is dropped
    // and the open plain area starts at 5000 instead of 100.
    wb2.CopyOnline(&foot, 10 * kBps, 5000, 6000, true);
    ExpectMap(wb2, {{5000, kAreaOpen, SAS_OPEN_PLAIN}}, "nothing after X");
}

TEST(WorkBookOnline, FooterMarksMergeIntoTheMap)
{
    struct Case {
        const char* what;
        std::vector<std::pair<uint32_t, int64_t>> marks;
        uint64_t x;
        std::vector<AreaRow> expected;
    };
    const uint64_t O = kAreaOpen;
    const Case cases[] = {
        {"closed footer area, plain after it", {{6, 100}, {7, 300}}, 500, {{100, 300, 2}, {500, O, 4}}},
        {"open footer area before X is closed at X", {{6, 100}}, 500, {{100, 500, 2}, {500, O, 5}}},
        {"open footer area at X stays open", {{6, 500}}, 500, {{500, O, 5}}},
        {"closed footer area reaching X", {{6, 100}, {7, 500}}, 400, {{100, 500, 2}, {500, O, 4}}},
    };
    // Marks of kind 6 begin a sealed area and those of kind 7 end one. In the second row the begin
    // at 100 has no end, so the area is closed at X = 500 and goes on as a new open sealed area.
    // In the last row the footer's area runs to 500, past X = 400, so the open area starts at 500
    // and the two do not overlap.
    for (const Case& c : cases) {
        CWorkBook foot;
        std::vector<CBookItem> items;
        uint32_t n = 1;
        for (auto [k, d] : c.marks)
            items.push_back(MakeItem(k, n++, d * 4, 0, d));
        FooterOf(foot, items);
        CWorkBook wb;
        SetRate(wb);
        // The audio limit uses the same factor of 4 as the mark positions, so it matches the data
        // end of 1000 and no mark is held back as not yet arrived.
        wb.CopyOnline(&foot, 1000 * 4, c.x, 1000, true);
        ExpectMap(wb, c.expected, c.what);
        EXPECT_EQ(wb.HasSealMarks, 1);
    }
}

TEST(WorkBookOnline, FooterMarksAfterTheLearnedMap)
{
    CWorkBook foot;
    FooterOf(foot, {MakeItem(6, 1, 400, 0, 100), MakeItem(7, 2, 1200, 0, 300)});
    CWorkBook wb;
    SetRate(wb);
    wb.FillSealMap("audi#mrk", 0, 50);
    wb.FillSealMap("audi#crp", 2000, 500); // ... [50,500) 3, [500, open) 5
    // The footer knows [100,300) and the map knows sealed data from 500 on. With X = 800 they
    // become one sealed area [100,800), followed by the open one.
    wb.CopyOnline(&foot, 4000, 800, 1000, true);
    // The map's open sealed area joins the footer's area at its end and is brought up to X.
    ExpectMap(wb, {{100, 800, 2}, {800, kAreaOpen, 5}}, "joined");
}

TEST(WorkBookOnline, ImportByClockTimeOnlyOnce)
{
    CWorkBook wb;
    SetRate(wb);
    wb.AddItem(MakeItem(BK_START, 1, 0, ClockAt(10, 0, 0)));
    wb.AddItem(MakeItem(BK_STOP, 2, 60 * kBps, ClockAt(10, 1, 0)));
    CWorkBook ktb;
    // The imported items have position 0 and carry only a clock time. Measured from the start mark
    // at 10:00:00, 10:00:20 becomes 20 s.
    CBookItem a = MakeItem(0, 1, 0, ClockAt(10, 0, 20));
    a.PublNote = "objection";
    ktb.AddItem(a);
    CBookItem late = MakeItem(0, 2, 0, ClockAt(12, 0, 0));
    late.PublNote = "after the end";
    ktb.AddItem(late);

    wb.ImportBook(&ktb, false, false, 50 * kBps);
    ASSERT_EQ(wb.GetCount(), 4);
    // The imported items sit at indices 2 and 3 although the stop mark at 60 s lies behind both,
    // so list order is not position order here.
    const uint32_t id = wb.GetItemId(2);
    EXPECT_EQ(BookKindOf(id), 0u);
    EXPECT_EQ(wb.GetItemPos(id), 20 * int64_t(kBps));
    EXPECT_EQ(wb.FormatItemEx(id, false), "objection");
    EXPECT_EQ(wb.GetItemPos(wb.GetItemId(3)), 50 * int64_t(kBps)); // capped at the limit

    wb.ImportBook(&ktb, false, false, 50 * kBps);
    EXPECT_EQ(wb.GetCount(), 4);

    // Repeating the import, with either setting of the two flags, must find the items it brought
    // in before: the count stays at 4 and the note is not changed.
    wb.ImportBook(&ktb, true, true, 50 * kBps);
    ASSERT_EQ(wb.GetCount(), 4);
    EXPECT_EQ(wb.FormatItem(wb.GetItemId(2), false), "objection");
}

TEST(WorkBookOnline, CutItemsAtTheEndOfACopy)
{
    CWorkBook wb;
    SetRate(wb);
    const uint32_t bm = wb.AddItem(MakeItem(0, 1, 9 * kBps));
    const uint32_t keep = wb.AddItem(MakeItem(0, 2, 2 * kBps));
    const uint32_t m1 = wb.AddItem(MakeItem(6, 3, 1 * kBps, 0, 100));
    const uint32_t m2 = wb.AddItem(MakeItem(7, 4, 8 * kBps, 0, 900));
    // Bookmarks and seal marks are treated differently. The bookmark at 9 s is moved back to the
    // cut at 5 s and marked as changed, while the end mark at data position 900 is removed because
    // it lies beyond 500.
    wb.CutItemsAt(5 * kBps, 500);
    EXPECT_EQ(wb.GetItemPos(bm), 5 * int64_t(kBps));
    CBookItem it;
    wb.GetItem(bm, &it);
    EXPECT_EQ(it.Changed, 1);
    wb.GetItem(keep, &it);
    EXPECT_EQ(it.Changed, 0);
    EXPECT_NE(wb.GetIndex(m1), -1);
    EXPECT_EQ(wb.GetIndex(m2), -1);
    // The test never builds the map itself, so the area found here comes from the cut. With its
    // end mark gone, the area begun at 100 is open.
    const std::vector<BookArea> map = wb.GetSealMapCopy();
    ASSERT_EQ(map.size(), 1u);
    EXPECT_TRUE(map[0].IsOpen());
}

// A footer reader refreshes the model while the user edits and the play loop feeds markers.
TEST(WorkBookOnline, RefreshWhileEditingFromAnotherThread)
{
    // Declared before the model that is given its address, so the lock is destroyed after it.
    BookLock fileLock;
    CWorkBook wb;
    wb.SetLock(&fileLock);
    SetRate(wb);
    wb.UseSortLock = 1;
    CWorkBook foot;
    std::vector<CBookItem> items;
    for (uint32_t i = 1; i <= 200; ++i)
        items.push_back(MakeItem(i % 7 == 0 ? uint32_t(BK_SEAL_BEGIN) : 0u, i, int64_t(i) * kBps, 0, int64_t(i) * 10));
    FooterOf(foot, items);
    std::atomic<bool> stop {false};
    std::atomic<int> edits {0};
    std::thread reader([&] {
        // Waits for the first edit so that the two threads really overlap. Otherwise the passes
        // could be over before the loop below starts, and the edit count would stay 0.
        while (edits.load() == 0)
            std::this_thread::yield();
        for (int pass = 0; pass < 200; ++pass) {
            wb.CopyOnline(&foot, uint64_t(pass) * kBps, uint64_t(pass) * 10, uint64_t(pass) * 10 + 100, true);
            wb.FillSealMap(pass % 2 ? "audi#crp" : "audi#mrk", uint64_t(pass) * kBps, uint64_t(pass) * 10 + 5);
        }
        stop = true;
    });
    while (!stop) {
        // The count may change before the id is fetched, and on the first turn the model is still
        // empty. The calls that take this id must therefore cope with an item that is gone.
        const uint32_t id = wb.GetItemId(wb.GetCount() / 2);
        wb.SetItemNote(id, "edit", false);
        wb.AddBookmark(kBps * 3, 0, false, nullptr, 0);
        wb.GetIndexVisible(id);
        wb.GetSealPlan(nullptr, 0);
        std::vector<SealSegment> plan;
        wb.GetSealPlan(&plan, 2000);
        wb.IsPosVisible(kBps * 50);
        ++edits;
    }
    // Joining comes before the final checks, and it must happen before the thread object is
    // destroyed, since destroying a joinable thread ends the program.
    reader.join();
    EXPECT_GT(edits.load(), 0);
    // A refresh replaces local items, so the bookmarks added in the loop must not pile up. The
    // bound is the 200 footer items and one more.
    EXPECT_LE(wb.GetCount(), 201);
}
