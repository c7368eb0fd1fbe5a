// The bookmark window's rules without a window: icons by kind and flags, the row playback
// selects, Select Closest and Go To, the splitter's share of a height change and the column
// layout.
#include "BookListRules.h"

#include <gtest/gtest.h>

namespace {

uint32_t Id(uint32_t kind, uint32_t n = 1)
{
    return (kind << 28) | n;
}

TEST(BookListRulesTest, IconIndexByKindAndFlags)
{
    struct Row {
        uint32_t id;
        bool sealed;
        uint32_t flags;
        int icon;
    } rows[] = {
        {Id(0), false, 0, 0}, {Id(0), false, 1, 13},                         // channel-activity bookmark
        {Id(0), false, 2, 14},                                               // restriction
        {Id(0), false, 4, 15}, {Id(0), false, 8, 16}, {Id(0), false, 3, 13}, // the lowest bit decides
        {Id(1), false, 0, 1}, {Id(4), false, 0, 1}, {Id(5), false, 0, 2}, {Id(6), false, 0, 3}, {Id(7), false, 0, 4},
        {Id(8), false, 0, 5}, {Id(9), false, 0, 6}, {Id(10), false, 0, 7}, {Id(10), true, 0, 8}, {Id(11), false, 0, 9},
        {Id(12), false, 0, 10}, {Id(13), false, 0, 11}, {Id(14), false, 0, 12}, {Id(15), false, 0, 0},
        {Id(5), false, 1, 2}, // flags only count for plain bookmarks
    };
    for (const Row& r : rows)
        EXPECT_EQ(GetBookItemIcon(r.id, r.sealed, r.flags), r.icon) << std::hex << r.id << " flags " << r.flags;
}

TEST(BookListRulesTest, AutoBookmarkKinds)
{
    const bool autoKinds[16]
        = {false, true, true, true, true, false, true, true, true, true, false, true, true, false, false, false};
    for (uint32_t k = 0; k < 16; ++k)
        EXPECT_EQ(IsAutoBookKind(k), autoKinds[k]) << k;
}

TEST(BookListRulesTest, AutoScrollTarget)
{
    struct Row {
        const char* what;
        std::vector<int64_t> secs;
        int selected;
        int64_t play;
        int target; // -1: the selection stays
    } rows[] = {
        {"the row at the play time", {0, 10, 20, 30}, 0, 20, 2},
        {"the last row before the play time", {0, 10, 20, 30}, 0, 25, 2},
        {"before every row: the first", {10, 20}, 1, 5, 0},
        {"already there", {0, 10, 20}, 1, 12, -1},
        {"two at the same second: the upper one", {0, 10, 10, 20}, 0, 10, 1},
        {"selection on the lower of two equal rows stays", {0, 10, 10, 20}, 2, 10, -1},
        {"far behind the selection", {0, 10, 20, 30, 40, 50, 60}, 1, 55, 5},
        {"back from the selection", {0, 10, 20, 30, 40}, 4, 15, 1},
        {"nothing selected", {0, 10, 20}, -1, 0, 0},
        {"past the end", {0, 10}, 0, 99, 1},
    };
    for (const Row& r : rows)
        EXPECT_EQ(AutoScrollTarget(r.secs, r.selected, r.play), r.target) << r.what;
    EXPECT_EQ(AutoScrollTarget({}, -1, 5), -1);
}

TEST(BookListRulesTest, TimesCompareInWholeSeconds)
{
    EXPECT_EQ(RoundToSecond(9.5), 10);
    EXPECT_EQ(RoundToSecond(9.4), 9);
    EXPECT_EQ(RoundToSecond(0.0), 0);
}

TEST(BookListRulesTest, SelectClosest)
{
    struct Row {
        std::vector<double> secs;
        double play;
        int row;
    } rows[] = {
        {{10, 20}, 15, 0},   // half-way keeps the earlier one
        {{10, 20}, 15.1, 1}, // the later one only when strictly nearer
        {{10, 20}, 14.9, 0},
        {{10, 20}, 5, 0},  // all after: the first
        {{10, 20}, 25, 1}, // all before: the last
        {{10, 20, 30}, 20, 1},
    };
    for (const Row& r : rows)
        EXPECT_EQ(SelectClosestRow(r.secs, r.play), r.row) << r.play;
    EXPECT_EQ(SelectClosestRow({}, 3), -1);
}

TEST(BookListRulesTest, GoToStaysInsideTheRows)
{
    struct Row {
        int first, count, direction, row;
    } rows[] = {{0, 3, -1, 0}, {1, 3, -1, 0}, {1, 3, 0, 1}, {1, 3, 1, 2}, {2, 3, 1, 2}, {-1, 3, 1, -1}, {0, 0, 0, -1}};
    for (const Row& r : rows)
        EXPECT_EQ(GoToRow(r.first, r.count, r.direction), r.row) << r.first << " " << r.direction;
}

TEST(BookListRulesTest, InitialRows)
{
    struct Row {
        int stored0, stored1, height, row0, row1;
    } rows[] = {
        {-1, -1, 201, 100, 101}, // the lower one gets the odd pixel
        {-1, 50, 200, 100, 100},
        {150, 60, 200, 100, 100},  // together too high
        {100, 100, 200, 100, 100}, // a sum equal to the height does not fit either
        {60, 90, 200, 60, 90},
    };
    for (const Row& r : rows) {
        const SplitRows s = InitialSplitRows(r.stored0, r.stored1, r.height);
        EXPECT_EQ(s.row0, r.row0) << r.stored0 << "/" << r.stored1;
        EXPECT_EQ(s.row1, r.row1) << r.stored0 << "/" << r.stored1;
    }
}

TEST(BookListRulesTest, ResizeSharesTheChangeAndAlternatesTheOddPixel)
{
    // Growing by an odd amount twice: the odd pixel goes to row 0, then to row 1.
    SplitRows s = ResizeSplitRows(100, 50, 153, false);
    EXPECT_EQ(s.row0, 102);
    EXPECT_EQ(s.row1, 51);
    EXPECT_TRUE(s.toggle);
    s = ResizeSplitRows(s.row0, s.row1, 156, s.toggle);
    EXPECT_EQ(s.row0, 103);
    EXPECT_EQ(s.row1, 53);
    EXPECT_FALSE(s.toggle);
    // Shrinking by an odd amount: the pixel comes off the row the toggle names.
    s = ResizeSplitRows(100, 50, 147, true);
    EXPECT_EQ(s.row0, 99);
    EXPECT_EQ(s.row1, 48);
    EXPECT_FALSE(s.toggle);
    // An even change leaves the toggle alone.
    s = ResizeSplitRows(100, 50, 160, true);
    EXPECT_EQ(s.row0, 105);
    EXPECT_EQ(s.row1, 55);
    EXPECT_TRUE(s.toggle);
    // Shrinking past a row never gives a negative height.
    s = ResizeSplitRows(2, 100, 10, false);
    EXPECT_EQ(s.row0, 0);
    EXPECT_EQ(s.row1, 54);
    // No old height or no new one: nothing changes.
    s = ResizeSplitRows(0, 0, 100, true);
    EXPECT_EQ(s.row0 + s.row1, 0);
    EXPECT_TRUE(s.toggle);
}

TEST(BookListRulesTest, VisibleColumnsFromTheOption)
{
    using Pos = std::array<int, kBookColumns>;
    const Pos defaults {0, 1, 2, -1, -1};
    struct Row {
        const char* what;
        std::vector<int32_t> stored;
        Pos pos;
    } rows[] = {
        {"default", {0, 1, 2}, defaults},
        {"reordered", {4, 0, 2}, {1, -1, 2, -1, 0}},
        {"all five", {3, 2, 1, 0, 4}, {3, 2, 1, 0, 4}},
        {"one", {2}, {-1, -1, 0, -1, -1}},
        {"empty", {}, defaults},
        {"six entries", {0, 1, 2, 3, 4, 0}, defaults},
        {"an id above 4", {0, 5}, defaults},
        {"a negative id", {0, -1}, defaults},
        {"twice the same", {1, 1}, defaults},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ParseVisibleColumns(r.stored), r.pos) << r.what;
}

TEST(BookListRulesTest, ColumnWidths)
{
    using W = std::array<int, kBookColumns>;
    EXPECT_EQ(ParseColumnWidths({50, 60, 70, 80, 90}, 400, 20), (W {50, 60, 70, 80, 90}));
    // Any negative width: all five are a third of the usable width (33 % of 400 - 20 - 1).
    EXPECT_EQ(ParseColumnWidths({50, -1, 70, 80, 90}, 400, 20), (W {125, 125, 125, 125, 125}));
    EXPECT_EQ(ParseColumnWidths({-1, -1, -1, -1, -1}, 400, 20), (W {125, 125, 125, 125, 125}));
    EXPECT_EQ(ParseColumnWidths({50}, 400, 20), (W {125, 125, 125, 125, 125}));
    struct Row {
        int width, minimum, clamped;
    } rows[] = {{5, 20, 20}, {20, 20, 20}, {300, 20, 300}, {20000, 20, 10000}};
    for (const Row& r : rows)
        EXPECT_EQ(ClampColumnWidth(r.width, r.minimum), r.clamped) << r.width;
}

TEST(BookListRulesTest, ToggleColumn)
{
    std::array<int, kBookColumns> pos {0, 1, 2, -1, -1};
    // Private Notes (id 3) comes in at 3 minus no hidden smaller ids.
    ASSERT_TRUE(ToggleColumn(pos, 3));
    EXPECT_EQ(pos, (std::array<int, kBookColumns> {0, 1, 2, 3, -1}));
    // Speaker out: the later ones move one place left.
    ASSERT_TRUE(ToggleColumn(pos, 1));
    EXPECT_EQ(pos, (std::array<int, kBookColumns> {0, -1, 1, 2, -1}));
    // Speaker back at 1 minus nothing hidden before it; the rest move right.
    ASSERT_TRUE(ToggleColumn(pos, 1));
    EXPECT_EQ(pos, (std::array<int, kBookColumns> {0, 1, 2, 3, -1}));
    // The last shown column stays.
    std::array<int, kBookColumns> one {-1, -1, 0, -1, -1};
    EXPECT_FALSE(ToggleColumn(one, 2));
    EXPECT_EQ(one, (std::array<int, kBookColumns> {-1, -1, 0, -1, -1}));
    // Position (id 4) with Speaker and Private Notes hidden: at 4 - 2.
    std::array<int, kBookColumns> some {0, -1, 1, -1, -1};
    ASSERT_TRUE(ToggleColumn(some, 4));
    EXPECT_EQ(some, (std::array<int, kBookColumns> {0, -1, 1, -1, 2}));
}

} // namespace
