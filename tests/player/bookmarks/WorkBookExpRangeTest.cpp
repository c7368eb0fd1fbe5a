// The bookmark set of an export range: what is cut, what is marked, what is shifted.
#include "WorkBookExpRange.h"

#include "BookTestUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Signed 64-bit, so products such as 100 * S are taken in 64 bits, whereas kBps alone multiplies
// as an unsigned 32-bit value.
constexpr int64_t S = kBps; // bytes of one second

// Holds one model with its wave format already set, because ranges are given in seconds while
// bookmarks are placed in bytes. GetExpBook changes the model in place, so a test that compares
// several calls makes a new fixture or adds its items again.
struct Fixture {
    CWorkBook wb;
    Fixture() { SetRate(wb); }
    // Adds an item with a note but leaves its data position at 0; items that need a data position
    // or flags are built with MakeItem instead.
    void Add(uint32_t kind, uint32_t num, int64_t pos, BookTime loc = 0, const char* note = "")
    {
        CBookItem it = MakeItem(kind, num, pos, loc);
        it.PublNote = note;
        wb.AddItem(it);
    }
    std::vector<CBookItem> Items() { return wb.GetItemsCopy(); }
    const CBookItem* Find(uint32_t kind, int64_t pos)
    {
        static std::vector<CBookItem> keep;
        keep = Items();
        for (const CBookItem& it : keep)
            if (it.Kind() == kind && it.Pos == pos)
                return &it;
        return nullptr;
    }
};

// BookExpPos keeps the begins in one list and the ends in another, paired by index. Range(10, 20)
// is one interval from 10 s to 20 s.
BookExpPos Range(double b, double e)
{
    return BookExpPos {{b}, {e}};
}

TEST(WorkBookExpRange, NoIntervalsEmptiesTheModel)
{
    Fixture f;
    f.Add(BK_BOOKMARK, 1, 5 * S);
    // Two areas are put in so that the test sees them removed along with the items.
    f.wb.ExpAreas.resize(2);
    BookExpPos none;
    GetExpBook(f.wb, &none, 100 * S, 0, true, false);
    EXPECT_EQ(f.wb.GetCount(), 0);
    EXPECT_TRUE(f.wb.ExpAreas.empty());
    // The first call has emptied the model, so a new item is needed to show that a null range acts
    // like one without intervals.
    f.Add(BK_BOOKMARK, 2, 5 * S);
    GetExpBook(f.wb, nullptr, 100 * S, 0, true, false);
    EXPECT_EQ(f.wb.GetCount(), 0);
}

TEST(WorkBookExpRange, TenToTwentySecondsCutsShiftsAndMarks)
{
    Fixture f;
    f.Add(BK_START, 1, 0, ClockAt(10, 0, 0));
    f.Add(BK_BOOKMARK, 2, 5 * S, 0, "before");
    f.Add(BK_BOOKMARK, 3, 15 * S, 0, "inside");
    f.Add(BK_BOOKMARK, 4, 25 * S, 0, "after");
    f.Add(BK_STOP, 5, 60 * S, ClockAt(10, 1, 0));
    {
        // The bookmarks at 5 s and 25 s go, and the one at 15 s moves to 15 - 10 = 5 s. The
        // original start and stop lie outside the range, so a new pair marks its ends.
        const BookExpPos r = Range(10, 20);
        GetExpBook(f.wb, &r, 60 * S, 0, true, false);
    }
    const std::vector<CBookItem> items = f.Items();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].Kind(), uint32_t(BK_START));
    EXPECT_EQ(items[0].Pos, 0);
    EXPECT_EQ(items[0].PublNote, "Begin Partial Recording");
    // The original start at 0 is cut away but still supplies the clock: 10:00:00 plus 10 s here,
    // and plus 20 s for the stop at the end.
    EXPECT_EQ(items[0].CrTimeLoc, ClockAt(10, 0, 10));
    EXPECT_EQ(items[1].PublNote, "inside");
    EXPECT_EQ(items[1].Pos, 5 * S);
    EXPECT_EQ(items[2].Kind(), uint32_t(BK_STOP));
    EXPECT_EQ(items[2].Pos, 10 * S);
    EXPECT_EQ(items[2].PublNote, "End Partial Recording");
    EXPECT_EQ(items[2].CrTimeLoc, ClockAt(10, 0, 20));
}

TEST(WorkBookExpRange, EventsExactlyAtTheEnds)
{
    // The ends are not treated alike: at the begin a start stays while a stop, a pause or a loss
    // of motion goes, and at the end a pause stays while a stop goes.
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
        {
            const BookExpPos r = Range(10, 20);
            GetExpBook(f.wb, &r, 60 * S, 0, true, false);
        }
        // An event that stays moves back with the range: 20 s becomes 10 s, and 10 s becomes 0.
        const int64_t shifted = int64_t((c.at - 10) * S);
        bool found = false;
        // The item is looked up by its original id as well as its new position, so another mark at
        // the same place with a different id is not taken for it.
        for (const CBookItem& it : f.Items())
            if (it.Id == MakeBookId(c.kind, 1))
                found = it.Pos == shifted;
        EXPECT_EQ(found, c.stays);
    }
}

TEST(WorkBookExpRange, OnlyFirstBeginAndLastEndCut)
{
    Fixture f;
    f.Add(BK_BOOKMARK, 1, 12 * S);
    f.Add(BK_BOOKMARK, 2, 16 * S); // in the gap between the intervals: kept
    f.Add(BK_BOOKMARK, 3, 19 * S);
    // The lists read as 10 to 15 s and 17 to 20 s. Only 10 and 20 cut and only 10 shifts, so the
    // bookmark at 19 s lands at 9 s even though 2 s of gap lie before it.
    BookExpPos two {{10, 17}, {15, 20}};
    GetExpBook(f.wb, &two, 60 * S, 0, true, false);
    EXPECT_EQ(f.wb.GetCount(), 3);
    EXPECT_EQ(f.Items().back().Pos, 9 * S);
}

TEST(WorkBookExpRange, AttachmentsDroppedOnRequestAndSealedOnesInModeTwo)
{
    // Mode 0 keeps both attachments; mode 2 drops the one flagged as sealed, which leaves one.
    for (int mode : {0, 2}) {
        Fixture f;
        CBookItem sealed = MakeItem(BK_ATTACH, 1, 12 * S);
        sealed.Flags = BOOKF_SEAL_ATTACH;
        f.wb.AddItem(sealed);
        f.Add(BK_ATTACH, 2, 13 * S);
        {
            const BookExpPos r = Range(10, 20);
            GetExpBook(f.wb, &r, 60 * S, mode, true, false);
        }
        EXPECT_EQ(f.wb.GetCount(), mode == 2 ? 1 : 2) << mode;
    }
    Fixture f;
    f.Add(BK_ATTACH, 2, 13 * S);
    {
        const BookExpPos r = Range(10, 20);
        // The last argument drops attachments whatever their seal: this one is unsealed and the
        // mode is 0, yet it goes.
        GetExpBook(f.wb, &r, 60 * S, 0, true, true);
    }
    EXPECT_EQ(f.wb.GetCount(), 0);
}

TEST(WorkBookExpRange, StopEventInRange)
{
    Fixture f;
    f.Add(BK_STOP, 1, 10 * S);
    // The map is built from the items, so this comes after the stop has been added.
    f.wb.BuildEventMap();
    // The begin counts as inside and the end does not, as the stop at 10 s is missed by the range
    // from 5 to 10 s. An empty range still finds a stop at its begin.
    EXPECT_TRUE(HasStopEventIn(f.wb, 10 * S, 10 * S)); // empty range, stop exactly at its begin
    EXPECT_TRUE(HasStopEventIn(f.wb, 5 * S, 11 * S));
    EXPECT_FALSE(HasStopEventIn(f.wb, 5 * S, 10 * S));
    EXPECT_FALSE(HasStopEventIn(f.wb, 11 * S, 20 * S));
}

} // namespace

namespace {

// A sealed area from 20 s to 30 s: seal marks in the items and the map.
void Sealed(Fixture& f)
{
    // The last argument is the data position, kept equal to the position here, so the seal marks
    // agree with the area set below.
    CBookItem b = MakeItem(BK_SEAL_BEGIN, 10, 20 * S, 0, 20 * S);
    CBookItem e = MakeItem(BK_SEAL_END, 11, 30 * S, 0, 30 * S);
    f.wb.AddItem(b);
    f.wb.AddItem(e);
    // The same area is given in bytes and in milliseconds, and both must describe the same time:
    // 20 s is byte 320000 and 20000 ms. The marks in the items and this map are separate, so a
    // test of sealing needs both.
    BookArea a;
    a.BeginPos = a.BeginDataPos = 20 * S;
    a.EndPos = a.EndDataPos = 30 * S;
    a.BeginMs = 20000;
    a.EndMs = 30000;
    f.wb.SetSealMap({a});
}

TEST(WorkBookExpRange, ModeTwoCutsTheSealedArea)
{
    Fixture f;
    Sealed(f);
    f.Add(BK_ATTACH, 1, 25 * S);   // unsealed attachment inside: moves to the area's begin
    f.Add(BK_BOOKMARK, 2, 25 * S); // inside: goes
    f.Add(BK_BOOKMARK, 3, 40 * S); // after: moves back by 10 s
    {
        // The range begins at 0, so the shift comes from the sealed area alone: its 10 s are taken
        // out and the bookmark at 40 s moves to 30 s. The two seal marks go as well, which leaves
        // two items.
        const BookExpPos r = Range(0, 50);
        GetExpBook(f.wb, &r, 60 * S, 2, true, false);
    }
    const std::vector<CBookItem> items = f.Items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].Kind(), uint32_t(BK_ATTACH));
    EXPECT_EQ(items[0].Pos, 20 * S);
    EXPECT_EQ(items[1].Pos, 30 * S);
}

TEST(WorkBookExpRange, ModeThreeDropsSealMarksOnly)
{
    Fixture f;
    Sealed(f);
    f.Add(BK_BOOKMARK, 2, 25 * S);
    {
        // The sealed data stays in this mode, so nothing moves: the bookmark inside the area keeps
        // its 25 s and only the marks at 20 s and 30 s disappear.
        const BookExpPos r = Range(0, 50);
        GetExpBook(f.wb, &r, 60 * S, 3, true, false);
    }
    const std::vector<CBookItem> items = f.Items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].Pos, 25 * S);
}

TEST(WorkBookExpRange, RangeInsideASealedAreaGetsBothSealMarks)
{
    Fixture f;
    Sealed(f);
    {
        // Both original marks, at 20 s and 30 s, lie outside the range and are cut. As the range
        // is sealed throughout, it gets a pair of its own at 0 and at 28 - 22 = 6 s.
        const BookExpPos r = Range(22, 28);
        GetExpBook(f.wb, &r, 60 * S, 0, true, false);
    }
    const std::vector<CBookItem> items = f.Items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].Kind(), uint32_t(BK_SEAL_BEGIN));
    EXPECT_EQ(items[0].Pos, 0);
    EXPECT_EQ(items[1].Kind(), uint32_t(BK_SEAL_END));
    EXPECT_EQ(items[1].Pos, 6 * S);
}

} // namespace

#include "BookChnlInfo.h"

#include <algorithm>

namespace {

// Channel events in seconds; id is the number of the bookmark (kind 0) that marks the event.
struct Ev {
    double sec;
    bool start;
    uint32_t num;
};

// Part-time channels as the export sees them: events paired into areas in position order, an
// activation without a deactivation left open.
class FakeChnls : public IBookChnlInfo {
public:
    // Position in bytes and the full bookmark id, unlike Ev, which holds seconds and only the
    // number.
    struct Event {
        uint64_t pos;
        bool start;
        uint32_t id;
    };
    // The outer index is the channel. The export changes these lists through the methods below,
    // and the test reads them afterwards.
    std::vector<std::vector<Event>> chnls;

    size_t GetChnlCount() const override { return chnls.size(); }
    // One bit for each channel, so channel 0 gives 1; the index has to stay below 32 for the shift
    // to be defined.
    int32_t GetChnlMask(size_t c) const override { return int32_t(1u << c); }
    std::string GetChnlName(size_t c) const override { return "agent " + std::to_string(c); }
    std::string GetDeactivationText(size_t c) const override { return "Deactivation of agent " + std::to_string(c); }
    std::vector<BookChnlArea> GetChnlAreas(size_t c) const override
    {
        // The pairing works on a sorted copy, so the stored order, which the test checks by index,
        // is left alone.
        std::vector<Event> ev = chnls[c];
        // A stable sort keeps events at the same position in their stored order, which decides
        // whether they form a pair.
        std::stable_sort(ev.begin(), ev.end(), [](const Event& a, const Event& b) { return a.pos < b.pos; });
        std::vector<BookChnlArea> out;
        bool open = false;
        for (const Event& e : ev) {
            // An activation while an area is open, or a deactivation while none is, is skipped. An
            // area starts with the largest position as its end and 0 as its end id, and keeps both
            // if no deactivation follows.
            if (e.start && !open) {
                out.push_back({e.pos, ~0ull, e.id, 0});
                open = true;
            } else if (!e.start && open) {
                out.back().nEndPos = e.pos;
                out.back().nEndId = e.id;
                open = false;
            }
        }
        return out;
    }
    bool HasEventId(uint32_t id) const override
    {
        for (const auto& c : chnls)
            for (const Event& e : c)
                if (e.id == id)
                    return true;
        return false;
    }
    uint32_t GetActiveMask(uint64_t, uint64_t) const override { return 0; }
    // Changes the first event that matches in both position and direction, as an activation and a
    // deactivation may share a position. The new id ties the event to the bookmark that now marks
    // it; without a match nothing changes.
    void MoveEvent(size_t c, uint64_t from, bool start, uint64_t to, uint32_t newId) override
    {
        for (Event& e : chnls[c])
            if (e.pos == from && e.start == start) {
                e.pos = to;
                e.id = newId;
                return;
            }
    }
    // At the cut itself a deactivation stays and an activation goes: with the cut at 20 s, an area
    // ending there is whole, while one beginning there would have no length.
    void CutEventsAfter(uint64_t pos) override
    {
        for (auto& c : chnls)
            std::erase_if(c, [&](const Event& e) { return e.pos > pos || (e.pos == pos && e.start); });
    }
    // Events exactly at the cut stay, so an area that begins with the range keeps its activation.
    void CutEventsBefore(uint64_t pos) override
    {
        for (auto& c : chnls)
            std::erase_if(c, [&](const Event& e) { return e.pos < pos; });
    }
    // Positions are unsigned, so an event before the shift would wrap to a huge value. With a
    // shift of 10 s, an event at 5 s has to be moved or cut first.
    void ShiftEvents(uint64_t by) override
    {
        for (auto& c : chnls)
            for (Event& e : c)
                e.pos -= by;
    }
};

// In the cases below, flag 4 goes with a bookmark for an activation, 8 with one for a
// deactivation, and 0 with an ordinary one.
struct Mark {
    double sec;
    const char* note;
    uint32_t flags;
};

struct ChnlCase {
    const char* name;
    std::vector<Ev> events;     // one channel
    std::vector<Mark> marks;    // the channel's bookmarks (numbered from 1) and others
    std::vector<Mark> want;     // the bookmarks afterwards, in order
    std::vector<Ev> wantEvents; // num: the number of the wanted bookmark that marks it (1-based)
};

// An area cut by the range gets its bookmarks at the range's ends, with "(partial)" on a new line
// unless the text has it already. For 5 s to 25 s the events end up at 0 and 10 s. An open area
// also gets a deactivation bookmark at the end, but no event to match, so its event list keeps one
// entry.
TEST(WorkBookExpRange, PartTimeChannelsAcrossTheRange)
{
    // Range 10 s to 20 s throughout.
    const ChnlCase cases[] = {
        {"area across both ends: marks at 0 and at the end, events moved onto them", {{5, true, 1}, {25, false, 2}},
            {{5, "Activation of agent 0", 4}, {25, "Agent left", 8}},
            {{0, "Activation of agent 0\r\n(partial)", 4}, {10, "Agent left\r\n(partial)", 8}},
            {{0, true, 1}, {10, false, 2}}},
        {"a text that says partial already gets nothing appended", {{5, true, 1}, {25, false, 2}},
            {{5, "on (partial)", 4}, {25, "off (partial)", 8}}, {{0, "on (partial)", 4}, {10, "off (partial)", 8}},
            {{0, true, 1}, {10, false, 2}}},
        {"area inside the range: shifted, nothing added", {{12, true, 1}, {18, false, 2}},
            {{12, "on", 4}, {18, "off", 8}}, {{2, "on", 4}, {8, "off", 8}}, {{2, true, 1}, {8, false, 2}}},
        {"area outside the range: events and bookmarks go", {{30, true, 1}, {40, false, 2}},
            {{30, "on", 4}, {40, "off", 8}}, {}, {}},
        {"open area: the deactivation text at the end", {{5, true, 1}}, {{5, "on", 4}},
            {{0, "on\r\n(partial)", 4}, {10, "Deactivation of agent 0\r\n(partial)", 8}}, {{0, true, 1}}},
        {"area from the range begin to the range end exactly: not cut", {{10, true, 1}, {20, false, 2}},
            {{10, "on", 4}, {20, "off", 8}}, {{0, "on", 4}, {10, "off", 8}}, {{0, true, 1}, {10, false, 2}}},
        {"activation exactly at the end goes with its bookmark", {{20, true, 1}, {30, false, 2}},
            {{20, "on", 4}, {30, "off", 8}}, {{10, "on", 4}}, // a bookmark at the end stays; its event does not
            {}},
        {"a channel bookmark no event carries goes, an ordinary one stays", {},
            {{12, "stale channel mark", 4}, {13, "stale channel mark", 8}, {14, "plain", 0}}, {{4, "plain", 0}}, {}},
    };
    for (const ChnlCase& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        FakeChnls chnls;
        chnls.chnls.resize(1);
        for (const Ev& e : c.events)
            chnls.chnls[0].push_back({uint64_t(e.sec * S), e.start, MakeBookId(BK_BOOKMARK, e.num)});
        // Bookmarks are numbered from 1 in table order, which has to agree with the num of the
        // events above, since the shared id is what links an event to its bookmark.
        uint32_t num = 0;
        for (const Mark& m : c.marks) {
            CBookItem it = MakeItem(BK_BOOKMARK, ++num, int64_t(m.sec * S));
            it.PublNote = m.note;
            it.Flags = m.flags;
            f.wb.AddItem(it);
        }
        {
            const BookExpPos r = Range(10, 20);
            GetExpBook(f.wb, &r, 60 * S, 0, true, false, &chnls);
        }
        const std::vector<CBookItem> items = f.Items();
        // The size is asserted because the loop below indexes both lists together; a mismatch ends
        // the whole test, so the remaining cases do not run.
        ASSERT_EQ(items.size(), c.want.size());
        for (size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].Pos, int64_t(c.want[i].sec * S)) << i;
            EXPECT_EQ(items[i].PublNote, c.want[i].note) << i;
            EXPECT_EQ(items[i].Flags, c.want[i].flags) << i;
        }
        ASSERT_EQ(chnls.chnls[0].size(), c.wantEvents.size());
        for (size_t i = 0; i < c.wantEvents.size(); ++i) {
            const FakeChnls::Event& e = chnls.chnls[0][i];
            EXPECT_EQ(e.pos, uint64_t(c.wantEvents[i].sec * S)) << i;
            EXPECT_EQ(e.start, c.wantEvents[i].start) << i;
            // The export may give a bookmark a new id, so the event is compared with the id found
            // in the result and not with a fixed number. The table counts from 1, hence the
            // subtraction.
            EXPECT_EQ(e.id, items[c.wantEvents[i].num - 1].Id) << i;
        }
    }
}

TEST(WorkBookExpRange, ChannelBookmarksWithoutChannelList)
{
    // Without a list there is nothing to check channel bookmarks against and both items stay. With
    // an empty list HasEventId is false for any id, so the bookmark flagged 4 goes and the
    // ordinary one remains.
    for (bool emptyList : {false, true}) {
        SCOPED_TRACE(emptyList ? "empty channel list: channel bookmarks go" : "no channel list: all stay");
        Fixture f;
        CBookItem on = MakeItem(BK_BOOKMARK, 1, 12 * S);
        on.Flags = 4;
        f.wb.AddItem(on);
        f.Add(BK_BOOKMARK, 2, 13 * S);
        FakeChnls none;
        {
            const BookExpPos r = Range(10, 20);
            GetExpBook(f.wb, &r, 60 * S, 0, true, false, emptyList ? &none : nullptr);
        }
        EXPECT_EQ(f.wb.GetCount(), emptyList ? 1 : 2);
    }
}

} // namespace
