// Finding and replacing in a docket's fields: a hit in a field is shown at that field's place
// in the docket's notes (and a start in the notes becomes the field), and a replacement in a
// date field is taken only when it leaves a date of the calendar.
#include "FindFixture.h"

#include <gtest/gtest.h>

namespace {

struct DocketCase : FindModels {
    uint32_t id = 0;
    DocketCase()
    {
        wb.DocketDef.SetDefaults();
        wb.DocketDef.m_slots[2].nType = 3;
        CHvkDockVal v(0);
        v.SetText(0, "12/2026");
        v.SetText(1, "Smith v Jones");
        HvkSysTime d {};
        d.wYear = 2026;
        d.wMonth = 5;
        d.wDay = 12;
        v.SetDate(2, &d);
        v.m_str[kHvkDockNotes] = "adjourned";
        CBookItem it = MakeItem(BK_DOCKET, 1, kBps);
        it.PublNote = v.FormatText(nullptr, false); // the stored form
        id = wb.AddItem(it);
    }
    std::string Notes() { return wb.FindItem(id)->PublNote; }
    // The notes as the note pane shows them, with the definition's labels.
    std::string Display()
    {
        CHvkDockVal v(0);
        v.ParseText(Notes(), 0);
        return v.FormatText(&wb.DocketDef, false);
    }
    HvkSysTime Date()
    {
        CHvkDockVal v(0);
        v.ParseText(Notes(), 0);
        HvkSysTime d {};
        v.GetDate(2, &d);
        return d;
    }
};

TEST(FindReplaceTest, AHitInADocketFieldIsShownAtItsPlaceInTheNotes)
{
    DocketCase m;
    // "Jones" in the second field, as the search reports it.
    const CFindPos hit(int32_t(m.id), FP_DOCKFIELD + 1, 8, 13);
    const CFindPos shown = DocketHitInNotes(m.wb, hit);
    ASSERT_EQ(shown.field, FP_NOTE);
    EXPECT_EQ(m.Display().substr(size_t(shown.pos1), size_t(shown.pos2 - shown.pos1)), "Jones");
    const CFindPos comment = DocketHitInNotes(m.wb, CFindPos(int32_t(m.id), FP_DOCKCOMMENT, 0, 9));
    EXPECT_EQ(m.Display().substr(size_t(comment.pos1), 9), "adjourned");
    EXPECT_EQ(DocketHitInNotes(m.wb, CFindPos(int32_t(m.id), FP_NOTE, 0, 1)).field, -1);

    // The caret in the notes, on "Jones": the search starts in that field at that offset.
    CFindPos start(int32_t(m.id), FP_NOTE, shown.pos1, -1);
    MapNotesPosToDocket(m.wb, &start);
    EXPECT_EQ(start.field, FP_DOCKFIELD + 1);
    EXPECT_EQ(start.pos1, 8);
}

TEST(FindReplaceTest, ADateFieldTakesOnlyAReplacementThatLeavesADate)
{
    struct Row {
        int from, to;
        const char* with;
        bool taken;
        int month, day;
    } rows[] = {
        {4, 6, "13", false, 5, 12},   // no month 13
        {4, 8, "0230", false, 5, 12}, // no 30 February
        {6, 8, "1", false, 5, 12},    // too short for a date
        {6, 8, "ab", false, 5, 12},
        {6, 8, "31", true, 5, 31},
    };
    for (const Row& r : rows) {
        DocketCase m;
        const std::string before = m.Notes();
        const bool taken
            = ReplaceAtFindPos(m.wb, nullptr, CFindPos(int32_t(m.id), FP_DOCKFIELD + 2, r.from, r.to), r.with);
        EXPECT_EQ(taken, r.taken) << r.with;
        EXPECT_EQ(m.Date().wMonth, r.month) << r.with;
        EXPECT_EQ(m.Date().wDay, r.day) << r.with;
        if (!r.taken) {
            EXPECT_EQ(m.Notes(), before) << r.with;
        }
    }
}

} // namespace
