// The view form's geometry: level rows, paging buttons, spread channel buttons and the scroll
// height for each channel count, and the panels shown and hidden with the controls below moved.
#include "CommandIds.h"
#include "ViewLayout.h"

#include <gtest/gtest.h>

using namespace ViewForm;

namespace {

constexpr int kRow = CViewLayout::kLevRowHeight;

// The form as the initial update leaves it for the panels, then laid out for the channels.
CViewLayout Initial(const ViewPanels& p, int maxChnlIndex, bool assistive = false)
{
    // The panels are set first and the channel controls laid out last. maxChnlIndex is the highest
    // zero-based channel, so 8 channels pass 7 and no channels pass -1. The true arguments mark
    // the initial set-up; tests that change a finished form pass false there.
    CViewLayout f = CViewLayout::Form(assistive);
    f.ShowPlayChPanel(p.playCh, true, p);
    f.ShowRecLv1Panel(p.recLv1, true, p);
    f.ShowRecLv2Panel(p.recLv2, true, p);
    f.ShowSelectPanel(p.select, true, p);
    f.LayoutChnlCtrls(maxChnlIndex, true, p, kRow, kRow);
    return f;
}

// What one channel count must lead to. The table below fills the fields by position, so a new
// field has to go into each row at the same place.
struct LayoutRow {
    int channels;
    // Level rows follow the channel count but stay within 8 and 16: 2 channels still get 8 rows,
    // 32 channels get 16 and page.
    int rows;
    // The level panels page above 16 channels, the channel buttons above 8.
    bool recLvPaged, playChPaged;
    int buttonWidth;
    int scrollRecLv1, scrollRecLv2; // with that panel shown
};

// The counts sit on both sides of the limits, 8 and 9, 16 and 17. Panel 1 grows by 20 for each row
// past 8, so 12 channels give 384 + 4 * 20 = 464. Panel 2 has two columns and grows by 20 for each
// row past 4 in a column: 12 channels need 6, so 308 + 2 * 20 = 348. With 15 or 16 channels a
// column needs 8 rows, hence the same 388.
const LayoutRow kLayoutRows[] = {
    {1, 8, false, false, 53, 384, 308},
    {2, 8, false, false, 53, 384, 308},
    {8, 8, false, false, 53, 384, 308},
    {9, 9, false, true, 47, 404, 328},
    {12, 12, false, true, 47, 464, 348},
    {15, 15, false, true, 47, 524, 388},
    {16, 16, false, true, 47, 544, 388},
    {17, 16, true, true, 47, 544, 388},
    {32, 16, true, true, 47, 544, 388},
};

class ViewLayoutRows : public ::testing::TestWithParam<LayoutRow> { };

// Lays out the form with level panel 1 shown and panel 2 hidden, and compares it with the table.
TEST_P(ViewLayoutRows, RecLv1Panel)
{
    const LayoutRow& r = GetParam();
    const ViewPanels p {true, true, false, true};
    const CViewLayout f = Initial(p, r.channels - 1);
    EXPECT_EQ(f.RecLvRows(), r.rows);
    EXPECT_EQ(f.RecLvPaged(), r.recLvPaged);
    EXPECT_EQ(f.PlayChPaged(), r.playChPaged);
    EXPECT_EQ(f.ScrollHeight(), r.scrollRecLv1);
    EXPECT_EQ(f.Rect(kRecLv1Bmp).height(), r.rows * kRow);
    // The reset button stands below the rows and moves down one row height for each row past 8.
    EXPECT_EQ(f.Rect(kResetLevel).top(), 352 + (r.rows - 8) * kRow);
    // Runs over all 16 possible rows, so a row left visible beyond the used ones fails as well.
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(f.IsVisible(kChLevSlider + i), i < r.rows) << i;
        EXPECT_EQ(f.IsVisible(kRecLv1Label + i), i < r.rows) << i;
        // Lines run between rows, so 8 rows have 7 lines.
        EXPECT_EQ(f.IsVisible(kChLevLine + i), i < r.rows - 1) << i;
    }
    for (int id : {kRecLv1Prev, kRecLv1Next})
        EXPECT_EQ(f.IsVisible(id), r.recLvPaged);
    // The hidden panel's paging buttons must stay hidden even at 17 and 32 channels, where level
    // paging is on.
    for (int id : {kRecLv2Prev, kRecLv2Next, kRecLv2Group})
        EXPECT_FALSE(f.IsVisible(id));
    for (int id : {kChnlPrev, kChnlNext})
        EXPECT_EQ(f.IsVisible(id), r.playChPaged);
    // The channel buttons fill the room left of the paging buttons or of the mixed-mode box.
    const int right = f.Rect(r.playChPaged ? kChnlPrev : kJoined).left();
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(f.Rect(kChnlBtn + i).width(), r.buttonWidth);
        // Buttons start at 64 with a gap of 2. At width 53 the last one starts at 64 + 7 * 55 =
        // 449, at width 47 at 64 + 7 * 49 = 407.
        EXPECT_EQ(f.Rect(kChnlBtn + i).left(), 64 + i * (r.buttonWidth + 2));
    }
    EXPECT_LE(f.Rect(kChnlBtn + 7).right(), right);
}

// The same channel counts with level panel 2 shown in place of panel 1.
TEST_P(ViewLayoutRows, RecLv2Panel)
{
    const LayoutRow& r = GetParam();
    const ViewPanels p {true, false, true, true};
    const CViewLayout f = Initial(p, r.channels - 1);
    EXPECT_EQ(f.ScrollHeight(), r.scrollRecLv2);
    // Panel 2 sits where panel 1 does.
    EXPECT_EQ(f.Rect(kRecLv2Group).top(), f.Rect(kRecLv1Group).top());
    // Rounds up, so an odd row count still fits: 9 rows give 5 per column, 15 give 8.
    const int perColumn = (r.rows + 1) / 2;
    EXPECT_EQ(f.Rect(kRecLv2Bmp1).height(), perColumn * kRow);
    // Both columns show the same number of labels, so 9 rows show 10 labels.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(f.IsVisible(kRecLv2Label1 + i), i < perColumn) << i;
        EXPECT_EQ(f.IsVisible(kRecLv2Label2 + i), i < perColumn) << i;
    }
    for (int id : {kRecLv2Prev, kRecLv2Next})
        EXPECT_EQ(f.IsVisible(id), r.recLvPaged);
    // Paged, the second column ends before the paging buttons.
    EXPECT_EQ(f.Rect(kRecLv2Bmp2).x() + f.Rect(kRecLv2Bmp2).width(), r.recLvPaged ? 552 : 584);
    EXPECT_FALSE(f.IsVisible(kChLevSlider));
}

// Names each case by its channel count, such as ch9, so a failure tells which layout broke.
INSTANTIATE_TEST_SUITE_P(Channels, ViewLayoutRows, ::testing::ValuesIn(kLayoutRows),
    [](const auto& info) { return "ch" + std::to_string(info.param.channels); });

// Controls in a row take the widths their texts want while the row has room for them all;
// otherwise the narrow keep theirs and the wide share what is left.
TEST(ViewLayout, FitWidthsGivesEachTextItsWidthWhereTheRowHoldsThem)
{
    // Spare room is shared evenly: 166 - 160 leaves 6, so each of three texts gets 2 more. A
    // remainder goes to the first ones, as 2 left over three texts gives 11, 11, 10. When room is
    // short, the texts of 20 keep their width and 240 - 40 = 200 is split between the two wide
    // ones.
    struct Case {
        const char* name;
        std::vector<int> wanted;
        int room;
        std::vector<int> widths;
    } cases[] = {
        {"room to spare, shared out", {40, 100, 20}, 166, {42, 102, 22}},
        {"the rest one by one", {10, 10, 10}, 32, {11, 11, 10}},
        {"the wide share what is left", {20, 200, 150, 20}, 240, {20, 100, 100, 20}},
        {"all too wide", {90, 90}, 100, {50, 50}},
        {"no room", {30}, 0, {0}},
        {"nothing to place", {}, 50, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CViewLayout::FitWidths(c.wanted, c.room), c.widths) << c.name;
}

// An index of -1 must still give the smallest form of 8 rows, without paging.
TEST(ViewLayout, NoChannelsLaysOutOnePage)
{
    const ViewPanels p {true, true, false, false};
    const CViewLayout f = Initial(p, -1);
    EXPECT_EQ(f.RecLvRows(), 8);
    EXPECT_FALSE(f.PlayChPaged());
}

TEST(ViewLayout, BackToFewerChannelsRestoresTheForm)
{
    const ViewPanels p {true, false, true, false};
    // A form laid out directly for 8 channels is the reference for one that went through 32 first.
    const CViewLayout eight = Initial(p, 7);
    CViewLayout f = Initial(p, 31);
    // The first call changes the layout and returns true. The second finds the same channels
    // already laid out and returns false.
    EXPECT_TRUE(f.LayoutChnlCtrls(7, false, p, kRow, kRow));
    EXPECT_FALSE(f.LayoutChnlCtrls(7, false, p, kRow, kRow));
    EXPECT_EQ(f.ScrollHeight(), eight.ScrollHeight());
    // Compares each control of the reference, so a position or visibility left over from the paged
    // layout shows up.
    for (const auto& [id, c] : eight.Ctrls()) {
        EXPECT_EQ(f.Rect(id), c.rect) << id;
        EXPECT_EQ(f.IsVisible(id), c.visible) << id;
    }
}

TEST(ViewLayout, SelectionPanelMovesEverythingBelowAndBack)
{
    const ViewPanels p {true, true, false, true};
    CViewLayout f = Initial(p, 7);
    // The copy is independent of f and keeps the starting geometry for both comparisons.
    const CViewLayout before = f;
    const int height = 38; // position slider's bottom to the selection group's bottom
    f.ShowSelectPanel(false, false, p);
    EXPECT_FALSE(f.IsVisible(kSelGroup));
    EXPECT_FALSE(f.IsVisible(kSelToolBar));
    // One or more controls from each group below the selection panel. Panel 2 is hidden here and
    // must move too, or it would appear at the old height when shown later.
    for (int id :
        {kPlay, Cmd::kFaster, kStepCombo, kPlayChGroup, kChnlBtn + 3, kRecLv1Group, kChLevSlider, kRecLv2Group})
        EXPECT_EQ(f.Rect(id).top(), before.Rect(id).top() - height) << id;
    // The position slider stands above the panel and must stay where it is.
    EXPECT_EQ(f.Rect(kPosSlider), before.Rect(kPosSlider));
    EXPECT_EQ(f.Rect(1014), before.Rect(1014));
    EXPECT_EQ(f.ScrollHeight(), before.ScrollHeight() - height);
    // Showing the panel has to undo exactly what hiding did, or the form would drift with each
    // toggle.
    f.ShowSelectPanel(true, false, p);
    for (const auto& [id, c] : before.Ctrls()) {
        EXPECT_EQ(f.Rect(id), c.rect) << id;
        EXPECT_EQ(f.IsVisible(id), c.visible) << id;
    }
    EXPECT_EQ(f.ScrollHeight(), before.ScrollHeight());
}

TEST(ViewLayout, PlayChannelsPanelMovesTheLevelPanels)
{
    const ViewPanels p {true, true, false, false};
    // Index 11 means 12 channels, so the paging buttons are in use and must go and come back with
    // the panel.
    CViewLayout f = Initial(p, 11);
    const CViewLayout before = f;
    f.ShowPlayChPanel(false, false, p);
    const int height = 40; // Play button's bottom to the group's bottom
    EXPECT_FALSE(f.IsVisible(kChnlPrev));
    EXPECT_EQ(f.Rect(kRecLv1Group).top(), before.Rect(kRecLv1Group).top() - height);
    EXPECT_EQ(f.Rect(kResetLevel).top(), before.Rect(kResetLevel).top() - height);
    EXPECT_EQ(f.ScrollHeight(), before.ScrollHeight() - height);
    f.ShowPlayChPanel(true, false, p);
    EXPECT_TRUE(f.IsVisible(kChnlPrev)); // 12 channels page
    EXPECT_EQ(f.Rect(kRecLv1Group), before.Rect(kRecLv1Group));
}

TEST(ViewLayout, SwitchingLevelPanelsKeepsTheScrollHeight)
{
    ViewPanels p {true, true, false, false};
    CViewLayout f = Initial(p, 7);
    const int lv1 = f.ScrollHeight();
    f.ShowRecLv1Panel(false, false, p);
    // Hiding panel 1 was given the old panel state; the new state has to be in place before panel
    // 2 is shown.
    p = {true, false, true, false};
    f.ShowRecLv2Panel(true, false, p);
    // Panel 1 takes 184 away and panel 2 adds 108. The difference of 76 is also that of the
    // table's 8-channel row, 384 - 308.
    EXPECT_EQ(f.ScrollHeight(), lv1 - 184 + 108);
    EXPECT_TRUE(f.IsVisible(kRecLv2Label1 + 3));
    // 8 channels fill 4 rows per column, so index 3 is the last label in use.
    EXPECT_FALSE(f.IsVisible(kRecLv2Label1 + 4));
    EXPECT_FALSE(f.IsVisible(kChLevSlider));
}

// ---- the assistive form's value texts

// The visible controls of a panel whose rectangles meet the one of id.
std::vector<int> Overlaps(const CViewLayout& f, const std::vector<int>& panel, int id)
{
    std::vector<int> hits;
    for (int other : panel) {
        // The group frames the panel; the lines run under the rows.
        if (other == id || !f.IsVisible(other) || other == kRecLv1Group || other == kRecLv2Group
            || (other >= kChLevLine && other < kChLevLine + 16))
            continue;
        if (f.Rect(other).intersects(f.Rect(id)))
            hits.push_back(other);
    }
    // An empty list means the control is clear of the panel's other visible controls.
    return hits;
}

TEST(ViewLayout, OnlyTheAssistiveFormHasValueTexts)
{
    const CViewLayout plain = CViewLayout::Form(), assistive = CViewLayout::Form(true);
    // Takes the first and last text of panel 1 and the outer ends of panel 2's two columns.
    for (int id : {kRecLv1Value, kRecLv1Value + 15, kRecLv2Value1, kRecLv2Value2 + 7}) {
        EXPECT_FALSE(plain.Has(id)) << id;
        EXPECT_TRUE(assistive.Has(id)) << id;
    }
}

// The parameter is the channel count.
class AssistiveValues : public ::testing::TestWithParam<int> { };

TEST_P(AssistiveValues, EachUsedRowShowsItsValueClearOfTheOtherControls)
{
    const int channels = GetParam();
    // Each level panel is shown in turn, with the other one hidden.
    for (const ViewPanels& p : {ViewPanels {true, true, false, true}, ViewPanels {true, false, true, true}}) {
        const CViewLayout f = Initial(p, channels - 1, true);
        // rows counts the rows of panel 1, r those of one column in panel 2.
        const int rows = f.RecLvRows(), r = f.RecLv2Rows();
        for (int i = 0; i < 16; ++i) {
            const int id = kRecLv1Value + i;
            EXPECT_EQ(f.IsVisible(id), p.recLv1 && i < rows) << channels << " row " << i;
            // Right of the row's picture, on the row's line.
            EXPECT_GE(f.Rect(id).left(), f.Rect(kRecLv1Bmp).right()) << id;
            EXPECT_EQ(f.Rect(id).top(), f.Rect(kRecLv1Label + i).top()) << id;
            // Overlaps matter only while the panel is shown. Texts of unused rows are checked too,
            // though they are hidden.
            if (p.recLv1) {
                EXPECT_TRUE(Overlaps(f, CViewLayout::RecLv1Ids(), id).empty()) << channels << " " << id;
            }
        }
        for (int i = 0; i < 8; ++i) {
            for (int id : {kRecLv2Value1 + i, kRecLv2Value2 + i}) {
                EXPECT_EQ(f.IsVisible(id), p.recLv2 && i < r) << channels << " " << id;
                if (p.recLv2) {
                    EXPECT_TRUE(Overlaps(f, CViewLayout::RecLv2Ids(), id).empty()) << channels << " " << id;
                }
            }
            // From left to right the order is first picture, its values, second labels, then
            // second picture, its values and the group's edge. This is checked with the panel
            // hidden as well.
            EXPECT_GE(f.Rect(kRecLv2Value1 + i).left(), f.Rect(kRecLv2Bmp1).right());
            EXPECT_LE(f.Rect(kRecLv2Value1 + i).right(), f.Rect(kRecLv2Label2 + i).left());
            EXPECT_GE(f.Rect(kRecLv2Value2 + i).left(), f.Rect(kRecLv2Bmp2).right());
            EXPECT_LE(f.Rect(kRecLv2Value2 + i).right(), f.Rect(kRecLv2Group).right());
        }
    }
}

// Covers both sides of the limits at 8 and 16, and 15 as an odd count that leaves one column place
// over.
INSTANTIATE_TEST_SUITE_P(Channels, AssistiveValues, ::testing::Values(1, 8, 9, 15, 16, 17, 32));

} // namespace
