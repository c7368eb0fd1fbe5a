// The find window's form rules without widgets: the folder list, the date check, the
// histories, when the index is asked and the criteria a search gets.
#include "FFindFormRules.h"

#include <gtest/gtest.h>

#include <cstring>

using hvk::platform::SYSTEMTIME;

namespace {

// Calls the form's rule functions with plain values, so neither an application nor a window is
// needed. The tests go the way of a search: the folder text is split and cleaned, the dates are
// checked, the histories take the searched value, BuildFindPrm turns the form's input into search
// criteria and WantsIndex decides from these whether the index is worth asking. The rest covers
// dates stored as integers, the places of the docket fields and the status text. This helper
// builds the dates, with midnight as the default time.
SYSTEMTIME At(int y, int m, int d, int h = 0, int min = 0)
{
    SYSTEMTIME t {};
    t.wYear = uint16_t(y);
    t.wMonth = uint16_t(m);
    t.wDay = uint16_t(d);
    t.wHour = uint16_t(h);
    t.wMinute = uint16_t(min);
    return t;
}

using FolderList = std::vector<std::string>;

} // namespace

TEST(FFindFormRules, FolderListsAreSplitTrimmedAndRepeatsDropped)
{
    struct Case {
        const char* text;
        FolderList folders;
    } cases[] = {
        {"/rec/a", {"/rec/a"}},
        {" /rec/a ;; /rec/b;/rec/a ", {"/rec/a", "/rec/b"}},
        {"/rec/A;/rec/a", {"/rec/A", "/rec/a"}}, // writings in another case are other folders
        {" ; ;", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        FolderList f = SplitFolderList(c.text);
        // Repeats are dropped in a second step and in place, the first of them staying: a, b, a
        // becomes a, b.
        DropRepeatedFolders(f);
        EXPECT_EQ(f, c.folders) << c.text;
    }
}

TEST(FFindFormRules, JoinedListSplitsBackToTheSameFolders)
{
    const FolderList f {"/rec/a", "/rec/b c", "/rec/d"};
    // The separator is a semicolon and two blanks. Splitting trims them off again but keeps the
    // blank inside "b c", so a folder name with a blank survives the round trip.
    EXPECT_EQ(JoinFolderList(f), "/rec/a;  /rec/b c;  /rec/d");
    EXPECT_EQ(SplitFolderList(JoinFolderList(f)), f);
    EXPECT_EQ(JoinFolderList({}), "");
}

// The two cases at the turn of the year need the year compared before the month and day: 31
// December 2023 comes before 1 January 2024 although its day and month are the larger numbers.
TEST(FFindFormRules, DateRangeIsCheckedByDayInRangeModeOnly)
{
    struct Case {
        int mode;
        SYSTEMTIME from, to;
        bool valid;
    } cases[] = {
        {1, At(2024, 5, 2), At(2024, 5, 1), true}, // one day: the to date is ignored
        {2, At(2024, 5, 2), At(2024, 5, 1), false},
        {2, At(2024, 5, 1, 23, 59), At(2024, 5, 1, 0, 0), true}, // the same day whatever the times
        {2, At(2023, 12, 31), At(2024, 1, 1), true},
        {2, At(2024, 1, 1), At(2023, 12, 31), false},
        {0, At(2024, 5, 2), At(2020, 1, 1), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsDateRangeValid(c.mode, c.from, c.to), c.valid) << c.mode << " " << c.from.wDay;
}

TEST(FFindFormRules, SearchedValueMovesToTheFrontOfItsHistory)
{
    struct Case {
        FolderList before;
        const char* value;
        FolderList after;
        // The index PushHistory returns: 0 when the value now stands in front, -1 when an empty
        // value has no entry to select.
        int selected;
    } cases[] = {
        {{"judge", "bail"}, "BAIL", {"BAIL", "judge"}, 0}, // re-typed in another case: replaced in front
        {{"judge"}, "witness", {"witness", "judge"}, 0},
        {{"judge"}, "", {"judge"}, -1}, // an empty value is never put in
        {{"", "judge"}, "", {"", "judge"}, 0},
    };
    for (const Case& c : cases) {
        FolderList h = c.before;
        EXPECT_EQ(PushHistory(h, c.value), c.selected) << c.value;
        EXPECT_EQ(h, c.after) << c.value;
    }
    FolderList full;
    for (int i = 0; i < kFFindHistMost; ++i)
        full.push_back("t" + std::to_string(i));
    PushHistory(full, "new");
    ASSERT_EQ(full.size(), size_t(kFFindHistMost));
    EXPECT_EQ(full.front(), "new");
    // The list was filled with t0 to t19, so the new entry in front pushes out t19 and t18 becomes
    // the last.
    EXPECT_EQ(full.back(), "t18");
}

TEST(FFindFormRules, HistoryKeepsTheLastSearchedValueFirst)
{
    // Closing with an empty field stores an empty first entry; shown again, the field is empty
    // and the empty entry is not in the list.
    FolderList h {"judge", "bail"};
    HistoryForSave(h, "");
    EXPECT_EQ(h, (FolderList {"", "judge", "bail"}));
    // A second save with an empty field must not stack up another empty entry; the size stays at
    // 3.
    HistoryForSave(h, "");
    EXPECT_EQ(h.size(), 3u);
    std::string value = "x";
    // The first stored entry becomes the field's value, so the "x" is overwritten even though that
    // entry is empty.
    EXPECT_EQ(HistoryForShow(h, &value), (FolderList {"judge", "bail"}));
    EXPECT_EQ(value, "");
    // A typed value that was never searched is not stored.
    FolderList kept {"judge"};
    HistoryForSave(kept, "typed");
    EXPECT_EQ(kept, (FolderList {"judge"}));
    EXPECT_EQ(HistoryForShow({"judge", "", "bail"}, &value), (FolderList {"judge", "bail"}));
    EXPECT_EQ(value, "judge");
}

TEST(FFindFormRules, CriteriaTakeDocketTextsOnlyWithTheDocketRows)
{
    FFindFormInput in;
    in.pattern = "*.hvk";
    in.folders = {"/rec"};
    // The three flags say in turn whether the field is in use, whether it holds a date and whether
    // that date is checked. A date field gives its date as text and a plain one its typed text.
    in.dock[0] = {true, false, false, "Case4711", {}};
    in.dock[1] = {true, true, true, "", At(2024, 3, 7)};
    in.dock[2] = {true, true, false, "", At(2024, 3, 8)}; // an unchecked date gives nothing
    in.dock[3] = {false, false, false, "unused", {}};
    in.from = At(2024, 1, 2, 13, 14);
    in.to = At(2024, 1, 3, 15, 16);
    in.dateMode = 0;

    FFindPrm on = BuildFindPrm(in);
    // The count covers all ten fields and not just those with a text, so each text stays at the
    // index of its field.
    EXPECT_EQ(on.nDockCnt, 10u);
    EXPECT_EQ(on.strDockFld[0], "Case4711");
    EXPECT_EQ(on.strDockFld[1], "20240307");
    EXPECT_EQ(on.strDockFld[2], "");
    EXPECT_EQ(on.strDockFld[3], "");
    // The search works with whole days: 13:14 and 15:16 are cut to midnight while the day stays.
    EXPECT_EQ(on.stDate1.wHour, 0);
    EXPECT_EQ(on.stDate2.wMinute, 0);
    EXPECT_EQ(on.stDate1.wDay, 2);
    EXPECT_EQ(on.nPhonAlg, 1u);

    in.docketRows = false;
    in.usePhonetic = false;
    FFindPrm off = BuildFindPrm(in);
    EXPECT_EQ(off.nDockCnt, 0u);
    EXPECT_EQ(off.strDockFld[0], "");
    EXPECT_EQ(off.nPhonAlg, 0u);
    // Docket texts left out do not make the index worth asking either.
    EXPECT_TRUE(WantsIndex(true, on));
    EXPECT_FALSE(WantsIndex(true, off));
}

TEST(FFindFormRules, IndexIsAskedOnlyWhenSomethingNarrowsTheSearch)
{
    FFindPrm p;
    EXPECT_FALSE(WantsIndex(true, p));
    p.nDateMode = 1;
    EXPECT_TRUE(WantsIndex(true, p));
    // The first argument is the user's choice; when it is off, the date criterion that was enough
    // a line earlier no longer counts.
    EXPECT_FALSE(WantsIndex(false, p));
    p.nDateMode = 0;
    p.strText = "judge";
    EXPECT_TRUE(WantsIndex(true, p));
}

TEST(FFindFormRules, PickerDatesSurviveTheOptionForm)
{
    SYSTEMTIME t = At(2024, 12, 31, 23, 59);
    t.wDayOfWeek = 2;
    t.wSecond = 58;
    t.wMilliseconds = 999;
    // The eight 16-bit members of a SYSTEMTIME take 16 bytes, which is just four 32-bit integers.
    // There is no padding between them, so the two values can be compared as memory below.
    int32_t v[4];
    SystemTimeToInts(t, v);
    const SYSTEMTIME back = IntsToSystemTime(v);
    EXPECT_EQ(std::memcmp(&back, &t, sizeof t), 0);
    EXPECT_EQ(DockDateText(t), "20241231");
}

TEST(FFindFormRules, DocketFieldsFillTheLeftColumnFirst)
{
    struct Case {
        std::vector<int> used;
        // Expected places of the used fields, in their order. Places 0 to 4 are the left column
        // and 5 to 9 the right one. The left column takes half of the used fields, rounded up: of
        // five it gets three at 0, 1 and 2, and the other two go to 5 and 6.
        std::vector<int> docketSlots;
    } cases[] = {
        {{0, 1, 2}, {0, 1, 5}},
        {{0, 2, 4, 6, 9}, {0, 1, 2, 5, 6}},
        {{3}, {0}},
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (const Case& c : cases) {
        bool used[kFFindDockDefs] = {};
        for (int u : c.used)
            used[u] = true;
        int docketSlots[kFFindDockDefs];
        AssignDocketSlots(used, docketSlots);
        std::vector<int> got;
        for (int i = 0; i < kFFindDockDefs; ++i)
            if (used[i])
                got.push_back(docketSlots[i]);
            else
                EXPECT_EQ(docketSlots[i], -1);
        EXPECT_EQ(got, c.docketSlots);
    }
}

TEST(FFindFormRules, StatusAfterASearch)
{
    EXPECT_EQ(SearchEndStatus(false, 3), "Search is complete. 3 object(s) found.");
    EXPECT_EQ(SearchEndStatus(true, 0), "Search stopped. 0 object(s) found.");
}
