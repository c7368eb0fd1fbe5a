/*
 * Checks the bookmark item as a value: its defaults, its id split into kind and number, and what
 * counts as equal. The later tests follow the cut entries, which exist only once something may
 * have changed them, through comparison, deep copy, reset and the trip to a CHvkDCutBase record
 * and back. The last test fills an item and clears it for reuse, expecting the state of a new item
 * while the text buffer is kept. The tests share no state, so they can run in any order.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "BookItem.h"
#include "HvkDCutBase.h"

TEST(BookItem, DefaultsAndKindNames)
{
    CBookItem it;
    EXPECT_EQ(it.Color, 0xFFFFFFFFu);
    EXPECT_EQ(it.PlayMode, 2);
    EXPECT_TRUE(it.PublNote.empty() && it.PrivNote.empty() && it.Speaker.empty() && it.AttachName.empty());
    for (const CBookCutEntry& e : it.Cuts.Entries) {
        EXPECT_EQ(e.AreaMode, -1);
        EXPECT_TRUE(e.Intervals.empty());
    }
    // The id packs the kind and the number together; Kind and Num take it apart again, so (6, 18)
    // must come back as 6 and 18, and the name follows from the kind alone.
    it.Id = MakeBookId(6, 18);
    EXPECT_EQ(it.Kind(), 6u);
    EXPECT_EQ(it.Num(), 18u);
    EXPECT_EQ(it.GetKindName(), "Begin Seal Recording");

    // Kinds 0, 5 and 15 have no name and must give an empty string rather than fail. Kind 6 is
    // missing here because it is checked just above through the item.
    const struct {
        uint32_t kind;
        const char* name;
    } names[] = {
        {0, ""},
        {1, "Start Recording"},
        {2, "Resume"},
        {3, "Stop Recording"},
        {4, "Pause"},
        {5, ""},
        {7, "End Seal Recording"},
        {8, "Recording is muted"},
        {9, "Recording is un-muted"},
        {10, "Attached File"},
        {11, "Motion is not detected"},
        {12, "Motion is detected"},
        {13, "Begin Redaction"},
        {14, "End Redaction"},
        {15, ""},
    };
    for (const auto& n : names)
        EXPECT_EQ(BookKindName(n.kind), n.name) << n.kind;
}

TEST(BookItem, EqualityIgnoresIdChangedColorAttachFlags)
{
    CBookItem a;
    a.Speaker = "Judge";
    a.PublNote = "note";
    a.Pos = 1000;
    // The copy is taken after the compared fields are filled, so a and b differ only in the four
    // fields set next, which equality must not look at.
    CBookItem b = a;
    b.Id = 77;
    b.Changed = 1;
    b.Color = 5;
    b.AttachFlags = 2;
    EXPECT_TRUE(a.IsEqual(&b));
    EXPECT_FALSE(a.IsEqual(nullptr));

    struct Case {
        const char* what;
        void (*change)(CBookItem&);
    };
    // Each entry changes a single compared field on a fresh copy of a, so a failure names the
    // field at fault. The first entry also shows that speakers are compared with case, as "Judge"
    // and "judge" differ.
    const Case cases[] = {
        {"speaker case", [](CBookItem& x) { x.Speaker = "judge"; }},
        {"pos", [](CBookItem& x) { x.Pos++; }},
        {"data pos", [](CBookItem& x) { x.DataPos = 1; }},
        {"flags", [](CBookItem& x) { x.Flags = 8; }},
        {"local time", [](CBookItem& x) { x.CrTimeLoc = 1; }},
        {"no pos", [](CBookItem& x) { x.NoPos = 1; }},
        {"play mode", [](CBookItem& x) { x.PlayMode = 3; }},
        {"cut entry", [](CBookItem& x) { x.Cuts.Entries[31].Width = 4; }},
        {"ext flag", [](CBookItem& x) { x.Cuts.ExtFlag = 7; }},
    };
    for (const Case& c : cases) {
        CBookItem x = a;
        c.change(x);
        EXPECT_FALSE(a.IsEqual(&x)) << c.what;
    }
    // Any nonzero extended flag means the same.
    CBookItem x = a, y = a;
    x.Cuts.ExtFlag = 1;
    y.Cuts.ExtFlag = 9;
    EXPECT_TRUE(x.IsEqual(&y));
}

TEST(BookItem, NanIntervalNeverEqualAndCopiesAreDeep)
{
    CBookCutSet s;
    CBookInterval iv;
    // NaN is unequal to itself, so a set holding one must be unequal even to itself. A shortcut
    // that returned true for two references to the same object would break this.
    iv.Val1 = std::nan("");
    s.Entries[0].Intervals.push_back(iv);
    EXPECT_FALSE(CBookItem::CutsEqual(s, s));

    CBookItem a;
    CBookInterval j;
    j.AreaKind = 2;
    j.Rects.push_back({500, 1, 2, 3, 4});
    a.Cuts.Entries[3].Intervals.push_back(j);
    CBookItem b;
    b.Assign(&a);
    // Changing the rectangle in b from 1 to 9 must leave a at 1, which holds only if Assign copied
    // the nested vectors and not just the outer entries.
    b.Cuts.Entries[3].Intervals[0].Rects[0].Left = 9;
    EXPECT_EQ(a.Cuts.Entries[3].Intervals[0].Rects[0].Left, 1);
    EXPECT_FALSE(CBookItem::CutsEqual(a.Cuts, b.Cuts));
    // The target comes first and the source second, by pointer. The entries that differed a line
    // earlier must be equal again after the copy.
    CBookItem::CopyCuts(b.Cuts, &a.Cuts);
    EXPECT_TRUE(CBookItem::CutsEqual(a.Cuts, b.Cuts));
    b.ResetCuts();
    EXPECT_TRUE(b.Cuts.Entries[3].Intervals.empty());
}

// An item's cut entries are only made when one may change: an item whose entries were made but
// left as they were is the same as one that never made them, in the model and in the record.
TEST(BookItem, CutEntriesMadeButUnchangedAreNoCut)
{
    const CBookItem never;
    CBookItem touched;
    // Writing through the non-const entry is what makes the entries, even though the value stays
    // at the default of -1.
    touched.Cuts.Entries[5].AreaMode = -1; // a change to what it already was
    EXPECT_TRUE(CBookItem::CutsEqual(never.Cuts, touched.Cuts));
    EXPECT_TRUE(never.IsEqual(&touched));

    CHvkDCutBase fromNever, fromTouched;
    never.CutsToRecord(fromNever);
    touched.CutsToRecord(fromTouched);
    EXPECT_EQ(fromNever, fromTouched);
    EXPECT_EQ(fromNever, CHvkDCutBase());

    // A record with an area gives the item that area, and back.
    CHvkDCutBase area;
    // The record's entry 2 must arrive at the same index in the item. Comparing the whole record
    // after the way back also covers the area mode, which is not checked in the item itself.
    area.entries[2].bUse = true;
    area.entries[2].nAreaMode = 1;
    area.entries[2].nWidth = 320;
    CBookItem red;
    red.CutsFromRecord(area);
    EXPECT_TRUE(red.Cuts.Entries[2].Use);
    EXPECT_EQ(red.Cuts.Entries[2].Width, 320);
    EXPECT_FALSE(CBookItem::CutsEqual(never.Cuts, red.Cuts));
    CHvkDCutBase back;
    red.CutsToRecord(back);
    EXPECT_EQ(back, area);
}

// An item cleared for its place to be used again is as constructed in every member, whatever
// it held; its texts keep their room.
TEST(BookItem, ClearedKeepingRoomIsAsConstructed)
{
    // The members filled here get values other than their defaults, such as PlayMode 4 instead of
    // 2, so one that the clearing forgets shows up in the checks below.
    CBookItem it;
    it.PublNote = "a public note long enough to live outside the string";
    it.PrivNote = "private";
    it.Speaker = "Clerk";
    it.AttachName = "exhibit.pdf";
    it.Pos = 5;
    it.Id = MakeBookId(BK_REDACT_BEGIN, 7);
    it.Changed = 1;
    it.CrTimeUtc = 11;
    it.CrTimeLoc = 12;
    it.Color = 3;
    it.Flags = 4;
    it.AttachSize = 13;
    it.DockType = 1;
    it.NoPos = 1;
    it.DataPos = 14;
    it.AttachFlags = 6;
    it.PlayMode = 4;
    it.Cuts.Entries[1].Use = true;
    it.Cuts.AudioMask = 1;
    it.Cuts.AudioFlag = 2;
    it.Cuts.ExtFlag = 3;
    // Read after the long text is assigned and before the clear. The same capacity afterwards
    // shows that the buffer was kept and not given back.
    const size_t room = it.PublNote.capacity();
    it.ClearKeepingRoom();
    const CBookItem fresh;
    EXPECT_TRUE(it.IsEqual(&fresh));
    // IsEqual ignores the id, the changed mark, the color and the attachment flags, so these need
    // checks of their own.
    EXPECT_EQ(it.Id, fresh.Id);
    EXPECT_EQ(it.Changed, fresh.Changed);
    EXPECT_EQ(it.Color, fresh.Color);
    EXPECT_EQ(it.AttachFlags, fresh.AttachFlags);
    EXPECT_EQ(it.NoPos, fresh.NoPos);
    EXPECT_EQ(it.PlayMode, fresh.PlayMode);
    // Resetting the entries to default values would not be enough: they must be back in the state
    // where none have been made.
    EXPECT_FALSE(it.Cuts.Entries.IsMade());
    EXPECT_EQ(it.Cuts.AudioMask + it.Cuts.AudioFlag + it.Cuts.ExtFlag, 0u);
    EXPECT_EQ(it.PublNote.capacity(), room);
}
