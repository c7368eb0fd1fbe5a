/*
 * Checks how CWorkBook keeps its items: numbering, duplicates, locked seal marks, change marks,
 * kind masks, sort order, searches and use from two threads. The tests fill a model through its
 * Add calls or with items from MakeItem, act on it, and compare what it hands back. Two of them
 * pass in a FakeHost, whose FakeSound writes down what the model asks of the sound image. Wherever
 * a model is built, SetRate comes before the first item, because positions count kBps units to the
 * second while many expectations are in whole seconds.
 */
#include <atomic>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "BookTestUtil.h"
#include "MessError.h"

namespace {

// Records calls in the order they arrive, with places in seconds. Text is kept for the latest
// update only, so a test that needs an earlier one must read it before the next update.
class FakeSound : public IBookSoundImage {
public:
    void RemoveBook(double s, uint32_t id) override { removed.emplace_back(s, id); }
    void UpdateBook(double s, uint32_t id, const std::string& t) override
    {
        updated.emplace_back(s, id);
        lastText = t;
    }
    std::vector<std::pair<double, uint32_t>> removed, updated;
    std::string lastText;
};

class FakeHost : public IBookHost {
public:
    void Prot(const std::string& t, bool, bool) override { log += t; }
    // Clearing withView makes this return null, which is how a test plays a host that has no sound
    // image. The pointer otherwise refers to a member, so the host has to outlive the model that
    // uses it.
    IBookSoundImage* GetSoundImage() override { return withView ? &sound : nullptr; }
    std::vector<uint32_t> GetSelectedBookIds() override { return selected; }
    FakeSound sound;
    bool withView = true;
    std::string log;
    std::vector<uint32_t> selected;
};

} // namespace

TEST(WorkBook, IdsShareOneCounterAcrossKinds)
{
    CWorkBook wb;
    SetRate(wb);
    const uint32_t b = wb.AddBookmark(0, 0, true, nullptr, 0);
    const uint32_t d = wb.AddDocket(10, "x", 0);
    const uint32_t a = wb.AddAttachment(20, 0, "f.txt", "", 0);
    // The number part runs 1, 2, 3 over three different kinds, so a number alone already tells
    // items of one model apart; the kind is packed in beside it.
    EXPECT_EQ(b, MakeBookId(0, 1));
    EXPECT_EQ(d, MakeBookId(5, 2));
    EXPECT_EQ(a, MakeBookId(10, 3));
    // Valid indexes are 0 to 2 here. Both one past the end and a negative index give id 0, which
    // callers can treat as no item.
    EXPECT_EQ(wb.GetItemId(3), 0u);
    EXPECT_EQ(wb.GetItemId(-1), 0u);
    EXPECT_EQ(wb.GetItemId(2), a);
    EXPECT_TRUE(wb.BookChanged && wb.AnyChanged && wb.ViewChanged);
}

TEST(WorkBook, DuplicateBookmarkAtTheSameSecond)
{
    CWorkBook wb;
    SetRate(wb);
    const uint32_t first = wb.AddBookmark(kBps * 10 + kBps / 10, 0, false, nullptr, 0); // 10.1 s
    const uint32_t again = wb.AddBookmark(kBps * 10 + kBps / 2, 0, false, nullptr, 0);  // 10.5 s
    // Both places fall in second 10, so the second call adds nothing and returns the id of the
    // bookmark already there.
    EXPECT_EQ(again, first);
    EXPECT_EQ(wb.GetCount(), 1);

    CWorkBook wr;
    SetRate(wr);
    wr.AddBookmark(kBps * 10, 0, true, nullptr, BOOKF_RESTRICTION);
    // A restriction at the same place does not count as a duplicate, so this call adds a plain
    // bookmark and the count goes to 2.
    const uint32_t n = wr.AddBookmark(kBps * 10, 0, false, nullptr, 0);
    EXPECT_EQ(wr.GetCount(), 2);
    EXPECT_EQ(BookKindOf(n), 0u);

    // A speaker makes a channel-activity bookmark.
    const uint32_t cad = wr.AddBookmark(kBps * 50, 0, true, "Witness", 0);
    uint32_t fl = 0;
    CBookItem it;
    ASSERT_TRUE(wr.GetItem(cad, &it));
    fl = it.Flags;
    EXPECT_EQ(fl & BOOKF_CAD, BOOKF_CAD);
    EXPECT_EQ(wr.GetCadCnt(), 1);
    wr.DeleteCadBookmarks();
    EXPECT_EQ(wr.GetCadCnt(), 0);
}

TEST(WorkBook, LockedSealMarkIsNotDeletedOrMoved)
{
    FakeHost host;
    CWorkBook wb(nullptr, &host);
    SetRate(wb);
    const uint32_t mark = wb.AddItem(MakeItem(6, 5, kBps, 0, 100));
    const uint32_t bm = wb.AddItem(MakeItem(0, 6, kBps * 3));
    // The third id belongs to no item. It has to be passed over without disturbing the deletion of
    // the others.
    const uint32_t ids[] = {mark, bm, 0x12345u};
    wb.DeleteItems(ids, 3);
    EXPECT_EQ(wb.GetCount(), 1);
    EXPECT_EQ(wb.GetItemId(0), mark);
    // AddItem raises no change mark, so these two values come from DeleteItems alone: the bookmark
    // went and the seal mark stayed.
    EXPECT_EQ(wb.SealChanged, 0);
    EXPECT_EQ(wb.BookChanged, 1);
    ASSERT_EQ(host.sound.removed.size(), 1u);
    EXPECT_EQ(host.sound.removed[0].second, bm);
    // The sound image is told the place in seconds: kBps * 3 becomes 3.0.
    EXPECT_DOUBLE_EQ(host.sound.removed[0].first, 3.0);

    wb.SetItemPos(mark, kBps * 9, 900);
    // The refused move leaves the old position in place and reports nothing through a return
    // value, so reading the position back is the way to see it.
    EXPECT_EQ(wb.GetItemPos(mark), kBps);

    wb.SetUnlocked(true);
    wb.DeleteItems(&mark, 1);
    EXPECT_EQ(wb.GetCount(), 0);
    EXPECT_EQ(wb.SealChanged, 1);
}

TEST(WorkBook, MovingAnItemRefreshesTheSoundImageOutsideTheLocks)
{
    FakeHost host;
    CWorkBook wb(nullptr, &host);
    SetRate(wb);
    CBookItem it = MakeItem(0, 1, kBps * 2);
    it.PublNote = "objection";
    const uint32_t id = wb.AddItem(it);
    wb.SetItemPos(id, kBps * 4, 0);
    EXPECT_EQ(wb.GetItemPos(id), kBps * 4);
    // One move is one removal at the old place, 2.0 s, and one update at the new place, 4.0 s. The
    // sizes are asserted first because the lines below index the vectors.
    ASSERT_EQ(host.sound.removed.size(), 1u);
    ASSERT_EQ(host.sound.updated.size(), 1u);
    EXPECT_DOUBLE_EQ(host.sound.removed[0].first, 2.0);
    EXPECT_DOUBLE_EQ(host.sound.updated[0].first, 4.0);
    EXPECT_NE(host.sound.lastText.find("objection"), std::string::npos);

    // Without a sound image the move must still run without using the null pointer; the update
    // count stays at 1 from the first move.
    host.withView = false;
    wb.SetItemPos(id, kBps * 5, 0);
    EXPECT_EQ(host.sound.updated.size(), 1u);
}

TEST(WorkBook, SettersMarkChangesOnlyWhenTheValueChanges)
{
    CWorkBook wb;
    SetRate(wb);
    const uint32_t id = wb.AddItem(MakeItem(0, 1, 0));
    // The note is already empty, so writing an empty one is no change.
    wb.SetItemNote(id, "", false);
    EXPECT_EQ(wb.BookChanged, 0);
    // With true as the last argument the book is marked as changed but the item's own Changed
    // stays 0, as the checks below show.
    wb.SetItemNote(id, "n", true);
    CBookItem it;
    wb.GetItem(id, &it);
    EXPECT_EQ(it.PublNote, "n");
    EXPECT_EQ(it.Changed, 0);
    EXPECT_EQ(wb.BookChanged, 1);
    wb.SetItemPrivNote(id, "p");
    wb.SetItemText(id, "Speaker");
    wb.GetItem(id, &it);
    EXPECT_EQ(it.Changed, 1);
    EXPECT_EQ(wb.GetItemText(id), "Speaker");
    EXPECT_THROW(wb.SetItemText(id, nullptr), std::invalid_argument);

    const uint32_t att = wb.AddAttachment(0, 0, "a.pdf", "", 0);
    // AddAttachment raises change marks of its own, so they are cleared to let the checks below
    // see only what SetItemFlags does.
    wb.BookChanged = wb.SealChanged = 0;
    const int on = 1;
    // A null pointer means leave that flag alone. Here only the second flag is set, which reads
    // back as 2 in af and does not touch SealChanged; setting the first one further down does.
    wb.SetItemFlags(att, nullptr, &on);
    EXPECT_EQ(wb.SealChanged, 0);
    // Starting from 9 shows that both outputs are really written, even when the result is 0.
    uint32_t f = 9, af = 9;
    EXPECT_EQ(wb.GetItemFlags(att, &f, &af), 1);
    EXPECT_EQ(f, 0u);
    EXPECT_EQ(af, 2u);
    wb.SetItemFlags(att, &on, nullptr);
    EXPECT_EQ(wb.SealChanged, 1);
    // A plain bookmark has no such flags, and the return value 0 says so.
    EXPECT_EQ(wb.GetItemFlags(id, &f, &af), 0);
}

TEST(WorkBook, KindMaskFollowsItsOwnBitOrder)
{
    // The bits do not follow the kind numbers: kind 2 has 0x10, while kinds 3 and 4 have 0x4 and
    // 0x8. Computing the bit as 1 shifted by the kind would therefore go wrong for these three.
    const struct {
        uint32_t kind;
        uint32_t bit;
    } table[] = {
        {0, 0x1},
        {1, 0x2},
        {3, 0x4},
        {4, 0x8},
        {2, 0x10},
        {5, 0x20},
        {6, 0x40},
        {7, 0x80},
        {8, 0x100},
        {9, 0x200},
        {10, 0x400},
        {11, 0x800},
        {12, 0x1000},
        {13, 0x2000},
        {14, 0x4000},
    };
    for (const auto& t : table) {
        EXPECT_TRUE(CWorkBook::KindInMask(t.kind, t.bit)) << t.kind;
        // The mask with every bit but its own must fail, which proves that a kind answers to no
        // second bit.
        EXPECT_FALSE(CWorkBook::KindInMask(t.kind, ~t.bit)) << t.kind;
    }
    EXPECT_FALSE(CWorkBook::KindInMask(15, 0xFFFFFFFFu));
}

// ---------------------------------------------------------------- sort order

namespace {

struct SortCase {
    const char* what;
    CBookItem a, b;
    // -1 puts a first, 1 puts b first and 0 leaves them equal.
    int expected; // CompareItemsNoLock(a, b)
};

// Takes the item by value and returns the altered copy, so a table row can set a field that
// MakeItem has no argument for. The function pointer accepts only lambdas without captures.
CBookItem With(CBookItem it, void (*f)(CBookItem&))
{
    f(it);
    return it;
}

} // namespace

TEST(WorkBook, SortOrderRules)
{
    CWorkBook wb;
    SetRate(wb);
    const int64_t s10 = kBps * 10;
    // The fourth MakeItem argument is the local time and the fifth the data position. Offsets such
    // as s10 + 100 and s10 + 900 stay inside second 10, so those rows show that the kind decides
    // within a second, not the exact position: a redaction begin at s10 still comes after an event
    // at s10 + 100.
    const SortCase cases[] = {
        {"no position first", With(MakeItem(0, 9, s10), [](CBookItem& x) { x.NoPos = 1; }), MakeItem(0, 1, 0), -1},
        {"restriction before all", With(MakeItem(0, 9, s10), [](CBookItem& x) { x.Flags = 2; }), MakeItem(1, 1, 0), -1},
        {"restrictions by number", With(MakeItem(0, 9, 0), [](CBookItem& x) { x.Flags = 2; }),
            With(MakeItem(0, 3, s10), [](CBookItem& x) { x.Flags = 2; }), 1},
        {"seal marks by data position", MakeItem(7, 1, s10, 0, 100), MakeItem(6, 2, 0, 0, 200), -1},
        {"seal at data 0: begin first", MakeItem(6, 2, 0, 0, 0), MakeItem(7, 1, 0, 0, 0), -1},
        {"seal at same data: end first", MakeItem(6, 1, 0, 0, 300), MakeItem(7, 2, 0, 0, 300), 1},
        {"same-kind seal marks keep order", MakeItem(6, 2, 0, 0, 300), MakeItem(6, 1, 0, 0, 300), 0},
        {"by position", MakeItem(0, 9, 10), MakeItem(0, 1, 20), -1},
        {"same pos and time: by number", MakeItem(0, 9, 10, 5), MakeItem(0, 1, 10, 5), 1},
        {"same pos: by local time", MakeItem(0, 9, 10, 4), MakeItem(0, 1, 10, 5), -1},
        {"flag 8 before start", With(MakeItem(0, 9, 10, 9), [](CBookItem& x) { x.Flags = 8; }), MakeItem(1, 1, 10, 1),
            -1},
        {"docket before bookmark", MakeItem(0, 1, 10, 1), MakeItem(5, 9, 10, 9), 1},
        {"stop before docket by time", MakeItem(5, 1, 10, 9), MakeItem(3, 9, 10, 1), 1},
        {"redactions: end first at same data", MakeItem(13, 1, 0, 0, 50), MakeItem(14, 2, 0, 0, 50), 1},
        {"begin redaction after event same second", MakeItem(13, 1, s10, 0, 0), MakeItem(1, 2, s10 + 100, 0), 1},
        {"begin redaction before bookmark", MakeItem(13, 9, s10 + 900, 0), MakeItem(0, 2, s10, 0), -1},
        {"end redaction before event", MakeItem(14, 9, s10 + 900, 0), MakeItem(1, 2, s10, 0), -1},
        {"end redaction after bookmark", MakeItem(14, 1, s10, 0), MakeItem(0, 2, s10 + 900, 0), 1},
        {"seal vs other: by whole second", MakeItem(6, 1, s10 + kBps, 0, 0), MakeItem(0, 2, s10, 0), 1},
        {"un-mute before seal mark", MakeItem(6, 1, s10, 0, 5), MakeItem(9, 2, s10, 0), 1},
        {"earlier event before seal mark", MakeItem(6, 1, s10, 50, 5), MakeItem(1, 2, s10, 40), 1},
        {"later event after seal mark", MakeItem(6, 1, s10, 50, 5), MakeItem(1, 2, s10, 60), -1},
        {"seal before bookmark same second", MakeItem(0, 1, s10, 0), MakeItem(7, 2, s10, 0, 5), 1},
    };
    for (const SortCase& c : cases)
        EXPECT_EQ(wb.CompareItemsNoLock(&c.a, &c.b), c.expected) << c.what;
    EXPECT_EQ(wb.CompareItemsNoLock(nullptr, nullptr), 0);
    // A null pointer sorts before a real item, and two nulls are equal.
    EXPECT_EQ(wb.CompareItemsNoLock(nullptr, &cases[0].a), -1);
}

TEST(WorkBook, SortIsStableAndEndsOnInconsistentData)
{
    CWorkBook wb;
    SetRate(wb);
    std::vector<CBookItem> v
        = {MakeItem(0, 3, 300), MakeItem(0, 1, 100), MakeItem(5, 7, 100), MakeItem(3, 2, 200), MakeItem(0, 4, 0)};
    wb.SortItemArray(v);
    // The two items at position 100 decide the interesting part: docket 7 goes ahead of bookmark 1
    // despite its higher number, because the kind is compared before the number.
    const uint32_t order[] = {MakeBookId(0, 4), MakeBookId(5, 7), MakeBookId(0, 1), MakeBookId(3, 2), MakeBookId(0, 3)};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(v[i].Id, order[i]) << i;

    // Seal marks compare by data position, other items by seconds: a cycle. The sort must end.
    std::vector<CBookItem> cyc;
    // Seal marks get rising data positions but falling seconds. For example, the mark of i = 1
    // (199 s) precedes that of i = 199 (1 s) by data position, that one precedes bookmark 100 (100
    // s), and the bookmark precedes the mark of i = 1. An order like this breaks what std::sort
    // requires of its comparison.
    for (int i = 0; i < 200; ++i)
        cyc.push_back(
            i % 2 ? MakeItem(6, uint32_t(i + 1), (200 - i) * kBps, 0, i) : MakeItem(0, uint32_t(i + 1), i * kBps));
    wb.SortItemArray(cyc);
    EXPECT_EQ(cyc.size(), 200u);
}

TEST(WorkBook, DocketIsTheFirstInSortOrder)
{
    CWorkBook wb;
    SetRate(wb);
    CBookItem late = MakeItem(5, 1, kBps * 20);
    late.PublNote = "Docket No.: 2\r\n";
    CBookItem early = MakeItem(5, 2, kBps * 5);
    early.PublNote = "Docket No.: 1\r\n";
    // The later docket is added first and has the lower number, so neither insertion order nor
    // numbering can produce the expected answer.
    wb.AddItem(late);
    wb.AddItem(early);
    CHvkDockVal v(-1);
    CBookItem got;
    ASSERT_TRUE(wb.GetDocket(&v, &got));
    EXPECT_EQ(got.Id, early.Id);
    EXPECT_EQ(v.m_str[0], "1");
    // Dockets are present, yet a call with no outputs returns false.
    EXPECT_FALSE(wb.GetDocket(nullptr, nullptr));
}

TEST(WorkBook, RestrictionTextAndRangeSearch)
{
    CWorkBook wb;
    SetRate(wb);
    CBookItem r = MakeItem(0, 1, 0);
    r.Flags = BOOKF_RESTRICTION;
    r.Speaker = "Court";
    r.PrivNote = "sealed by order";
    wb.AddItem(r);
    wb.AddItem(MakeItem(1, 2, 500));
    wb.AddItem(MakeItem(5, 3, 900));
    std::string text;
    EXPECT_TRUE(wb.GetRestrictionInfo(&text));
    // The line is built from the speaker and the private note, joined by a semicolon.
    EXPECT_EQ(text, "- Court; sealed by order\r\n");
    wb.SortItems();
    // The mask uses the bits of KindInMask: 0x20 is kind 5 and 0x2 is kind 1. Narrowing the range
    // to 800 leaves out the docket at 900.
    EXPECT_EQ(wb.FindItemInRange(100, 1000, 0x20), MakeBookId(5, 3));
    EXPECT_EQ(wb.FindItemInRange(100, 800, 0x20), 0u);
    EXPECT_EQ(wb.FindItemInRange(100, 1000, 0x2), MakeBookId(1, 2));
}

// ---------------------------------------------------------------- two threads

TEST(WorkBook, EditsAndReadsFromTwoThreads)
{
    // Declared before the model so that it is destroyed after it, since the model is handed its
    // address.
    BookLock ownerLock;
    CWorkBook wb;
    wb.SetLock(&ownerLock);
    SetRate(wb);
    std::atomic<bool> stop {false};
    std::atomic<int> reads {0};
    std::thread reader([&] {
        while (!stop) {
            const int n = wb.GetCount();
            for (int i = 0; i < n; ++i) {
                CBookItem it;
                const uint32_t id = wb.GetItemId(i);
                // The other thread may delete items between GetCount, GetItemId and GetItem, so an
                // id of 0 or a failed GetItem is normal here. What must hold is that a copy that
                // was obtained belongs to the id asked for.
                if (id && wb.GetItem(id, &it)) {
                    EXPECT_EQ(it.Id, id);
                }
                wb.FormatItemEx(id, true);
            }
            wb.GetStatText();
            // This thread also reorders the list, so an index means nothing from one call to the
            // next and the writer works by id only.
            wb.SortItems();
            ++reads;
        }
    });
    std::vector<uint32_t> ids;
    std::set<uint32_t> deleted;
    for (int i = 0; i < 400; ++i) {
        // 7919 shares no factor with 100000, so 400 successive multiples leave different
        // remainders and the places are scattered and distinct. For i = 13 the product 102947
        // leaves 2947, giving position 5894.
        ids.push_back(wb.AddBookmark(int64_t(i) * 7919 % 100000 * 2, 0, true, nullptr, 0));
        ASSERT_NE(ids.back(), 0u);
        wb.SetItemNote(ids.back(), "note text that is long enough to allocate", false);
        if (i % 3 == 0) {
            // Steps 0, 3, 6 and 9 delete entries 0, 1, 3 and 4. The index i / 2 is never past the
            // newest entry, and it grows with each deletion, so no id comes up twice.
            wb.DeleteItems(&ids[size_t(i / 2)], 1);
            deleted.insert(ids[size_t(i / 2)]);
        }
    }
    // Let the reader finish a few passes over the full list before it stops.
    for (const int seen = reads.load(); reads.load() < seen + 3;)
        std::this_thread::yield();
    // Of the three passes waited for, the first may have started during the edits, but the later
    // ones ran on the final list.
    stop = true;
    // The reader uses locals by reference, so it has to end before the final checks and before
    // those locals go away.
    reader.join();
    EXPECT_GT(reads.load(), 0);
    // 400 distinct places, every third step deletes one earlier bookmark (never the same twice).
    ASSERT_EQ(deleted.size(), 134u);
    EXPECT_EQ(wb.GetCount(), 400 - 134);
    for (uint32_t id : ids) {
        CBookItem it;
        EXPECT_EQ(wb.GetItem(id, &it), deleted.count(id) == 0) << id;
    }
}
