/*
 * Checks the sealing side of the model: marks of kind 6 and 7 state which data is wanted sealed,
 * and the seal map states what is sealed now. BuildSealAreas pairs the marks, CheckSealState
 * compares them with the map, and GetSealPlan turns the difference into segments that
 * UpdateSealMarks then records one by one. The map can also be learned from markers in the data
 * through FillSealMap. The last tests show what the map does to play time and to the items of a
 * locked model.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "BookTestUtil.h"
#include "MessError.h"

namespace {

// Numbers follow the list order from 1, so each mark has its own id. The audio position is ten
// times the data position, which keeps both in the same order.
std::vector<CBookItem> Marks(std::initializer_list<std::pair<uint32_t, int64_t>> kindData)
{
    std::vector<CBookItem> v;
    uint32_t n = 1;
    for (auto [k, d] : kindData)
        v.push_back(MakeItem(k, n++, d * 10, 0, d));
    return v;
}

} // namespace

TEST(WorkBookSeal, PairsMarksInAnyListOrder)
{
    CWorkBook wb;
    SetRate(wb);
    std::vector<CBookItem> marks = Marks({{6, 100}, {7, 500}, {6, 800}});
    // next_permutation visits all six orders only when it starts from the sorted one, and it must
    // use the same comparison by id as this sort.
    std::sort(marks.begin(), marks.end(), [](const CBookItem& a, const CBookItem& b) { return a.Id < b.Id; });
    do {
        std::vector<BookArea> areas;
        // Preset to true, so the false expected below must have been written by the call.
        bool unmatched = true;
        // Marks are paired by position, not by their place in the list: the result is [100,500)
        // and an open area from 800, whichever mark comes first.
        ASSERT_EQ(wb.BuildSealAreas(marks, &areas, &unmatched), 2);
        EXPECT_FALSE(unmatched);
        EXPECT_EQ(areas[0].BeginDataPos, 100u);
        EXPECT_EQ(areas[0].EndDataPos, 500u);
        EXPECT_EQ(areas[1].BeginDataPos, 800u);
        EXPECT_TRUE(areas[1].IsOpen());
        EXPECT_EQ(areas[1].EndMs, kAreaOpenMs);
    } while (std::next_permutation(
        marks.begin(), marks.end(), [](const CBookItem& a, const CBookItem& b) { return a.Id < b.Id; }));
}

TEST(WorkBookSeal, EmptyAndUnmatchedAreas)
{
    CWorkBook wb;
    SetRate(wb);
    std::vector<BookArea> areas;
    bool unmatched = true;
    // Begin and end at the same position cancel out. They count as a proper pair, so no area
    // results and nothing is reported as unmatched.
    EXPECT_EQ(wb.BuildSealAreas(Marks({{6, 300}, {7, 300}}), &areas, &unmatched), 0);
    EXPECT_FALSE(unmatched);

    EXPECT_EQ(wb.BuildSealAreas(Marks({{7, 300}}), &areas, &unmatched), 0);
    EXPECT_TRUE(unmatched);

    wb.AddItem(MakeItem(7, 1, 0, 0, 300));
    // An end without a begin gives -1, which is distinct from the 1 that stands for sealing work
    // still to be done.
    EXPECT_EQ(wb.CheckSealState(), -1);
}

TEST(WorkBookSeal, CheckSealStateComparesMarksWithTheMap)
{
    CWorkBook wb;
    SetRate(wb);
    wb.AddItem(MakeItem(6, 1, 1000, 0, 100));
    wb.AddItem(MakeItem(7, 2, 5000, 0, 500));
    EXPECT_EQ(wb.CheckSealState(), 1); // the map is still empty
    // Adding marks does not touch the map, so the two differ until the map is rebuilt from the
    // marks.
    wb.RebuildSealMap();
    EXPECT_EQ(wb.CheckSealState(), 0);
    CBookItem att = MakeItem(10, 3, 0);
    // This flag asks for a sealed attachment. It makes the state pending again although marks and
    // map still agree.
    att.Flags = 2;
    wb.AddItem(att);
    EXPECT_EQ(wb.CheckSealState(), 1); // sealing of the attachment pending
}

// The map learned from in-band markers, one marker after another.
TEST(WorkBookSeal, FillSealMapTransitions)
{
    // One marker met in the data: whether it reports sealed data, and at which data position.
    struct Step {
        bool sealed;
        uint64_t data;
    };
    struct Area {
        uint64_t b, e;
        int32_t state;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::vector<Area> expected;
    };
    const uint64_t O = kAreaOpen;
    // State 3 is a stretch whose sealing was not seen from marker to marker, 2 is closed sealed, 4
    // open plain and 5 open sealed. A marker 8 bytes behind the last one changes the open area in
    // place: 1000 then 1008 gives an open sealed area from 1000. A larger step splits it: plain at
    // 100 and sealed at 500 leave [100,500) in state 3, because the change may lie anywhere in
    // between.
    const Case cases[] = {
        {"first unsealed marker, then sealed right after it", {{false, 1000}, {true, 1008}},
            {{0, 1000, 3}, {1000, O, 5}}},
        {"first sealed marker", {{true, 400}}, {{0, 400, 3}, {400, O, 5}}},
        {"unsealed markers move the open begin", {{false, 100}, {false, 200}, {false, 300}},
            {{0, 100, 3}, {300, O, 4}}},
        {"sealed later in plain data", {{false, 100}, {true, 500}}, {{0, 100, 3}, {100, 500, 3}, {500, O, 5}}},
        {"sealed after sealed closes a sealed area", {{true, 100}, {true, 300}},
            {{0, 100, 3}, {100, 300, 2}, {300, O, 5}}},
        {"a run of sealed markers grows one sealed area", {{true, 100}, {true, 300}, {true, 600}},
            {{0, 100, 3}, {100, 600, 2}, {600, O, 5}}},
        {"unsealed right after a sealed marker", {{true, 100}, {false, 108}}, {{0, 100, 3}, {100, O, 4}}},
        {"unsealed later after sealed", {{true, 100}, {false, 900}}, {{0, 100, 3}, {100, 900, 3}, {900, O, 4}}},
        {"marker inside a closed area changes nothing", {{true, 100}, {true, 300}, {true, 200}},
            {{0, 100, 3}, {100, 300, 2}, {300, O, 5}}},
        {"marker before the open begin changes nothing", {{false, 1000}, {true, 50}}, {{0, 1000, 3}, {1000, O, 4}}},
    };
    for (const Case& c : cases) {
        CWorkBook wb;
        SetRate(wb);
        // The markers go in one at a time in the order listed, because the effect of each depends
        // on the open area left by the one before.
        for (const Step& s : c.steps)
            wb.FillSealMap(s.sealed ? "audi#crp" : "audi#mrk", s.data * 4, s.data);
        const std::vector<BookArea> map = wb.GetSealMapCopy();
        ASSERT_EQ(map.size(), c.expected.size()) << c.what;
        for (size_t i = 0; i < map.size(); ++i) {
            EXPECT_EQ(map[i].BeginDataPos, c.expected[i].b) << c.what << " area " << i;
            EXPECT_EQ(map[i].EndDataPos, c.expected[i].e) << c.what << " area " << i;
            EXPECT_EQ(map[i].State, c.expected[i].state) << c.what << " area " << i;
        }
    }
}

TEST(WorkBookSeal, SealPlanTable)
{
    // A stretch of data whose state has to change: 1 means seal it, 0 means unseal it.
    struct Rng {
        uint64_t f, t;
        int32_t seal;
    };
    // Short names for the members of a plan segment: wb and we are the wanted area's begin and
    // end, and -1 means that there is none. Split is set where data sealed now runs on past the
    // wanted end.
    struct Seg {
        uint64_t from, to;
        int64_t wb, we, split;
        std::vector<Rng> ranges;
    };
    struct Case {
        const char* what;
        std::vector<std::pair<uint32_t, int64_t>> marks;
        std::vector<std::pair<uint64_t, uint64_t>> sealedNow;
        uint64_t end;
        std::vector<Seg> plan;
    };
    // In the first row [100,300) must be sealed and [500,700) unsealed, while [300,500) is already
    // right and appears in no range. The first segment ends at the wanted end 500, which is also
    // the split because the old sealed area crosses it. An empty segment at the data end closes
    // each plan that has work; with nothing wanted and nothing sealed the plan is empty.
    const Case cases[] = {
        {"wanted [100,500), sealed [300,700), end 1000", {{6, 100}, {7, 500}}, {{300, 700}}, 1000,
            {{0, 500, 100, 500, 500, {{100, 300, 1}}}, {500, 1000, -1, -1, -1, {{500, 700, 0}}},
                {1000, 1000, -1, -1, -1, {}}}},
        {"seal a new stretch", {{6, 200}, {7, 400}}, {}, 1000,
            {{0, 400, 200, 400, -1, {{200, 400, 1}}}, {400, 1000, -1, -1, -1, {}}, {1000, 1000, -1, -1, -1, {}}}},
        {"unseal everything", {}, {{100, 300}}, 1000,
            {{0, 1000, -1, -1, -1, {{100, 300, 0}}}, {1000, 1000, -1, -1, -1, {}}}},
        {"open wanted area reaches the data end", {{6, 600}}, {}, 1000,
            {{0, 1000, 600, 1000, -1, {{600, 1000, 1}}}, {1000, 1000, -1, -1, -1, {}}}},
        {"nothing wanted, nothing sealed", {}, {}, 1000, {}},
        {"wanted stretch inside a larger sealed one", {{6, 300}, {7, 400}}, {{100, 700}}, 1000,
            {{0, 400, 300, 400, 400, {{100, 300, 0}}}, {400, 1000, -1, -1, -1, {{400, 700, 0}}},
                {1000, 1000, -1, -1, -1, {}}}},
        {"wanted area beyond the data end", {{6, 1000}, {7, 1200}}, {}, 1000,
            {{0, 1000, 1000, -1, -1, {}}, {1000, 1000, -1, -1, -1, {}}}},
    };
    for (const Case& c : cases) {
        CWorkBook wb;
        SetRate(wb);
        uint32_t n = 1;
        for (auto [k, d] : c.marks)
            wb.AddItem(MakeItem(k, n++, d * 10, 0, d));
        std::vector<BookArea> now;
        for (auto [b, e] : c.sealedNow) {
            BookArea a;
            a.SetBegin(b, b * 10, 0);
            a.SetEnd(e, e * 10, 0);
            a.State = SAS_SEALED;
            now.push_back(a);
        }
        // Sets the current state directly. It is independent of the marks, and the plan is the
        // difference between the two.
        wb.SetSealMap(now);
        std::vector<SealSegment> plan;
        ASSERT_EQ(wb.GetSealPlan(&plan, c.end), int(c.plan.size())) << c.what;
        for (size_t i = 0; i < plan.size(); ++i) {
            const Seg& x = c.plan[i];
            EXPECT_EQ(plan[i].From, x.from) << c.what << " seg " << i;
            EXPECT_EQ(plan[i].To, x.to) << c.what << " seg " << i;
            EXPECT_EQ(plan[i].WantedBegin, x.wb) << c.what << " seg " << i;
            EXPECT_EQ(plan[i].WantedEnd, x.we) << c.what << " seg " << i;
            EXPECT_EQ(plan[i].Split, x.split) << c.what << " seg " << i;
            ASSERT_EQ(plan[i].Ranges.size(), x.ranges.size()) << c.what << " seg " << i;
            for (size_t r = 0; r < x.ranges.size(); ++r) {
                EXPECT_EQ(plan[i].Ranges[r].From, x.ranges[r].f) << c.what;
                EXPECT_EQ(plan[i].Ranges[r].To, x.ranges[r].t) << c.what;
                EXPECT_EQ(plan[i].Ranges[r].Seal, x.ranges[r].seal) << c.what;
            }
        }
    }
}

TEST(WorkBookSeal, UpdateMarksAfterSealingASegment)
{
    CWorkBook wb;
    SetRate(wb);
    wb.AddSealMarkEx(true, 0, 300);
    wb.AddSealMarkEx(false, 0, 700);
    // The map is built while only 300 and 700 are marked. The items at 100 and 500 come afterwards
    // without another rebuild, which gives the same situation as the first row of the plan table.
    wb.RebuildSealMap();
    wb.AddItem(MakeItem(6, 50, 0, 0, 100));
    wb.AddItem(MakeItem(7, 51, 0, 0, 500));
    std::vector<SealSegment> plan;
    ASSERT_EQ(wb.GetSealPlan(&plan, 1000), 3);
    // Segments are reported in plan order, as if each had just been processed. After the last one
    // the map holds only the wanted area [100,500), and the old limits 300 and 700 are gone.
    for (const SealSegment& s : plan)
        wb.UpdateSealMarks(s, 1000);
    const std::vector<BookArea> map = wb.GetSealMapCopy();
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map[0].BeginDataPos, 100u);
    EXPECT_EQ(map[0].EndDataPos, 500u);
    uint64_t refs[4];
    EXPECT_EQ(wb.GetDataRefs(refs, 4), 2);
}

TEST(WorkBookSeal, PlayTimeSkipsSealedStretches)
{
    CWorkBook wb;
    SetRate(wb);
    BookArea a;
    a.BeginMs = 100;
    a.EndMs = 300;
    a.BeginPos = 1600;
    a.EndPos = 4800;
    a.BeginDataPos = 1;
    a.EndDataPos = 2;
    wb.SetSealMap({a});
    // From 0 the first 100 ms play up to the sealed area, the jump leads to 300, and the remaining
    // 100 ms end at 400.
    EXPECT_EQ(wb.AddPlayTimeMs(0, 200), 400);
    EXPECT_EQ(wb.AddPlayTimeMs(400, 50), 450);
    EXPECT_EQ(wb.AddPlayTimeMs(150, 50), 350); // starting inside: play resumes at its end
    // The range reaches one millisecond into the area. The next check starts at 300, the area's
    // end, which no longer belongs to it.
    EXPECT_TRUE(wb.HasCutInRange(0, 101));
    EXPECT_FALSE(wb.HasCutInRange(300, 400));
    EXPECT_EQ(wb.FindSealStartMs(0, -1), 100);
    EXPECT_EQ(wb.GetSealEndMs(200), 300u);
}

TEST(WorkBookSeal, LockedModelHidesItemsAndTheirNotes)
{
    CWorkBook wb;
    SetRate(wb);
    wb.AddItem(MakeItem(6, 1, kBps * 10, 0, 100));
    wb.AddItem(MakeItem(7, 2, kBps * 20, 0, 200));
    wb.RebuildSealMap();
    CBookItem inside = MakeItem(0, 3, kBps * 15);
    inside.PublNote = "sealed words";
    inside.PrivNote = "private";
    inside.Speaker = "Witness";
    const uint32_t in = wb.AddItem(inside);
    CBookItem restr = inside;
    // The copy needs an id of its own, because it was made from an item that is already in the
    // model.
    restr.Id = MakeBookId(0, 4);
    restr.Flags = BOOKF_RESTRICTION;
    const uint32_t r = wb.AddItem(restr);
    CBookItem att = MakeItem(10, 5, kBps * 40);
    // This item lies at 40 s, outside the sealed stretch from 10 to 20 s, so it is hidden by its
    // flag and not by its position.
    att.Flags = BOOKF_SEAL_ATTACH;
    att.AttachName = "secret.pdf";
    const uint32_t a = wb.AddItem(att);
    const uint32_t outside = wb.AddItem(MakeItem(0, 6, kBps * 30));

    EXPECT_EQ(wb.GetIndexVisible(in), -1);
    // The restriction flag keeps an item visible inside a sealed stretch, and its note stays
    // readable too.
    EXPECT_NE(wb.GetIndexVisible(r), -1);
    EXPECT_EQ(wb.GetIndexVisible(a), -1);
    EXPECT_NE(wb.GetIndexVisible(outside), -1);
    EXPECT_EQ(wb.FormatItemEx(in, false), "");
    EXPECT_EQ(wb.FormatItem(in, false), "");
    EXPECT_EQ(wb.GetItemText(in), "");
    CBookItem got;
    // GetItem still succeeds for a hidden item but hands it out without its texts, so a caller
    // cannot take success as a sign that the item may be shown.
    ASSERT_TRUE(wb.GetItem(in, &got));
    EXPECT_TRUE(got.PublNote.empty() && got.PrivNote.empty() && got.Speaker.empty());
    EXPECT_EQ(wb.GetItemAttach(a, nullptr, nullptr, nullptr, nullptr, &got.AttachName), 1);
    EXPECT_EQ(got.AttachName, "");
    EXPECT_FALSE(wb.GetItemInfo(in, nullptr, false, 0));
    EXPECT_EQ(wb.FormatItemEx(r, false), "sealed words");

    wb.SetUnlocked(true);
    EXPECT_NE(wb.GetIndexVisible(in), -1);
    EXPECT_NE(wb.GetIndexVisible(a), -1);
    EXPECT_EQ(wb.FormatItemEx(in, false), "sealed words");
    EXPECT_TRUE(wb.HasSealBetween(in));
    EXPECT_FALSE(wb.HasSealBetween(outside));
    // The range is given in seconds around the attachment at 40 s. A range that begins at 41 lies
    // behind it.
    EXPECT_TRUE(wb.HasSealedAttachInRange(39, 41));
    EXPECT_FALSE(wb.HasSealedAttachInRange(41, 0));
}

TEST(WorkBookSeal, UnsealedStretchesOfALearnedMapHideNothing)
{
    CWorkBook wb;
    SetRate(wb);
    wb.FillSealMap("audi#mrk", kBps * 100, 1000); // [0, 1000) met unsealed, open plain after
    const uint32_t id = wb.AddItem(MakeItem(0, 1, kBps * 5));
    // The bookmark at 5 s falls into an area of the map, but one that is not sealed. Looking for
    // an area without testing its state would hide it.
    EXPECT_NE(wb.GetIndexVisible(id), -1);
}

TEST(WorkBookSeal, AddSealMarkSnapsToANearMarkAndIsRefusedWhileLocked)
{
    CMessError err;
    CWorkBook wb(&err);
    SetRate(wb);
    // A locked model refuses the mark with id 0 and sets an error, so the caller can tell a
    // refusal from a new mark.
    EXPECT_EQ(wb.AddSealMark(true, kBps * 10, 10, 0), 0u);
    EXPECT_TRUE(err.IsError());
    EXPECT_EQ(err.GetCode(), 5u);

    wb.SetUnlocked(true);
    wb.AddItem(MakeItem(7, 1, int64_t(kBps * 11.2), 0, 1120));
    // The wanted place at 10.6 s is 0.6 s from the existing end mark at 11.2 s. The new begin mark
    // takes over both the audio and the data position of that mark, so no tiny gap is left between
    // two sealed areas.
    const uint32_t id = wb.AddSealMark(true, int64_t(kBps * 10.6), 1060, 0);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(BookKindOf(id), 6u);
    EXPECT_EQ(wb.GetItemPos(id), int64_t(kBps * 11.2));
    EXPECT_EQ(wb.GetItemDataPos(id), 1120);
    // Seal marks have their own change flag, so adding one does not make the bookmarks count as
    // edited.
    EXPECT_EQ(wb.SealChanged, 1);
    EXPECT_EQ(wb.BookChanged, 0);
    // Copies the seal items to the mark list, here the old end and the new begin, and clears the
    // change flag.
    wb.ItemsToMarks();
    EXPECT_EQ(wb.GetSealMarksCopy().size(), 2u);
    EXPECT_EQ(wb.SealChanged, 0);
}
