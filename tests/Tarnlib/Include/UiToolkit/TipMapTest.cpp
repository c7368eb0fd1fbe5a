/*
 * Checks the tool tip helpers: cutting text to a number of characters, command tips made from
 * string, shortcut and parameter, the place of a tracking tip in the work area, and the row tips
 * of a list. The fixture loads the accelerators and hot keys first and then gives the tip map
 * pointers to both. TestTips supplies the mapping between commands and tip ids that the map looks
 * up.
 */
#include "AccelTable.h"
#include "CommandIds.h"
#include "HotKeys.h"
#include "ListCtrlToolTip.h"
#include "MainHotKeys.h"
#include "StringTable.h"
#include "TipMap.h"
#include "TrackingToolTip.h"
#include "DpiInfo.h"
#include "UiTestApp.h"

#include <QHeaderView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

constexpr int kFirst = 58368, kLast = 58459;
constexpr int kOpen = 57601, kLong = Cmd::kAPauseUse, kNoTip = Cmd::kAPauseSet;

// 82 characters in 83 bytes: a limit of 79 counted in bytes would end in the middle of the é.
const std::string kLongTip = std::string(78, 'a') + "\xC3\xA9" + "bbb"; // é at characters 79
const StrTableEntry kStrings[] = {
    {58370, "Play", nullptr},
    {58371, "Open %s", nullptr},
    {58372, kLongTip.c_str(), nullptr},
};
// The strings are registered as this constant is initialised, before the tests run. The table
// holds bare pointers, so kLongTip must stay defined above it and live as long.
const bool kRegistered = RegisterStringTable(kStrings, std::size(kStrings));

class TestTips : public CTipMap {
public:
    // Both directions search the same pairs, and 0 stands for no match.
    int GetCmdFromTipId(int id) const override
    {
        for (auto [c, t] : kPairs)
            if (t == id)
                return c;
        return 0;
    }
    int GetTipIdFromCmd(int cmd) const override
    {
        for (auto [c, t] : kPairs)
            if (c == cmd)
                return t;
        return 0;
    }

private:
    // The last two pairs are there for the failing cases: 58373 is within kFirst to kLast but has
    // no string, 60000 lies above kLast.
    static constexpr std::pair<int, int> kPairs[]
        = {{Cmd::kPlay, 58370}, {kOpen, 58371}, {kLong, 58372}, {kNoTip, 58373}, {1, 60000}};
};

struct TipMapTest : ::testing::Test {
    void SetUp() override
    {
        (void)kRegistered;
        TestApp();
        accel.Load({{FVIRTKEY | FCONTROL, 'P', Cmd::kPlay}, {FVIRTKEY | FCONTROL, 'L', kLong}});
        const auto table = MainFrameHotKeys();
        hotKeys.Init(kHotKeysOption, table.data(), static_cast<uint32_t>(table.size()));
        const std::vector<uint32_t> none;
        hotKeys.Load(&none);
        frame = std::make_unique<QWidget>();
        hotKeys.RegisterAll(frame.get()); // refused offscreen: tips show no hot key
        // The map is given the addresses of accel and hotKeys; both are declared before tips and
        // so are destroyed after it.
        tips.Init(kFirst, kLast, &accel, &hotKeys);
    }
    CAccelTable accel;
    CHotKeys hotKeys;
    std::unique_ptr<QWidget> frame;
    TestTips tips;
};

TEST(CutToChars, NeverCutsInsideACharacter)
{
    struct Case {
        std::string text;
        size_t max;
        std::string want;
    };
    // The limit counts whole UTF-8 sequences: 2 keeps the a and the two-byte é, three bytes in
    // all, and 1 keeps the full three-byte euro sign.
    const Case cases[] = {{"abc", 5, "abc"}, {"abc", 2, "ab"}, {"a\xC3\xA9z", 2, "a\xC3\xA9"}, {"a\xC3\xA9z", 1, "a"},
        {"\xE2\x82\xAC\xE2\x82\xAC", 1, "\xE2\x82\xAC"}, {"", 0, ""}};
    for (const Case& c : cases)
        EXPECT_EQ(CutToChars(c.text, c.max), c.want) << c.text << " " << c.max;
}

TEST_F(TipMapTest, TipsCarryTheShortcutAndOnlyARegisteredHotKey)
{
    ASSERT_EQ(hotKeys.GetRegStateOfId(2), -1);
    ASSERT_NE(tips.GetTip(Cmd::kPlay), nullptr);
    EXPECT_STREQ(tips.GetTip(Cmd::kPlay), "Play (Ctrl+P)");
    EXPECT_STREQ(tips.GetTip(kNoTip), ""); // in range, no string: an empty slot
    EXPECT_EQ(tips.GetTip(1), nullptr);    // tip id outside the range
    EXPECT_EQ(tips.GetTip(4711), nullptr);
}

TEST_F(TipMapTest, LongTipsAreCutAt79CharactersOnCharacterBoundaries)
{
    // 78 letters, é, then " (Ctrl+L)": the cut keeps the whole é and drops the details.
    const std::string tip = tips.GetTip(kLong);
    EXPECT_EQ(tip, std::string(78, 'a') + "\xC3\xA9");

    tips.SetTipParam(kOpen, std::string(200, 'x'));
    // "Open " takes 5 of the 79 characters, which leaves 74 for the parameter.
    EXPECT_EQ(std::string(tips.GetTip(kOpen)), "Open " + std::string(74, 'x'));
    tips.SetTipParam(kOpen, "case.hvk");
    EXPECT_STREQ(tips.GetTip(kOpen), "Open case.hvk");
    tips.SetTipParam(kOpen, "%s%n"); // the parameter is text, never a format
    EXPECT_STREQ(tips.GetTip(kOpen), "Open %s%n");
}

TEST(TrackingToolTip, StaysInsideTheWorkArea)
{
    const QRect work(0, 0, 1000, 700);
    // The tip hangs 20 pixels times the scale below the point: 120, then 130 at 1.5. In the third
    // case it would reach x 1150 and y 750, so it is moved back to 1000 - 200 = 800 and 700 - 40 =
    // 660.
    EXPECT_EQ(TrackedTipPos({100, 100}, {200, 40}, work, 1.0f), QPoint(100, 120));
    EXPECT_EQ(TrackedTipPos({100, 100}, {200, 40}, work, 1.5f), QPoint(100, 130));
    EXPECT_EQ(TrackedTipPos({950, 690}, {200, 40}, work, 1.0f), QPoint(800, 660));

    TestApp();
    QWidget owner;
    CTrackingToolTip tip;
    tip.TrackPosition({1, 1}); // nothing made yet: ignored
    ASSERT_EQ(tip.Create(&owner, "", "00:01:02"), 1);
    tip.TrackPosition({10, 10});
    EXPECT_EQ(tip.Window()->pos().y(), 10 + static_cast<int>(20 * CDpiInfo::ScreenScale()));
    tip.Destroy();
    EXPECT_EQ(tip.Window(), nullptr);
}

TEST(ListCtrlToolTip, EveryCellOfARowGivesTheRowsTip)
{
    TestApp();
    CListCtrlToolTip list([](int index) { return index == 0 ? std::string("Judge: Smith\r\n") : std::string(); });
    list.InsertColumn(0, "Name", 80);
    list.InsertColumn(1, "Date", 80);
    for (int i = 0; i < 2; ++i) {
        // The list is the item's parent and deletes it.
        auto* item = new QTreeWidgetItem(&list, QStringList {"a", "b"});
        (void)item;
        list.SetItemDataInt(i, i == 0 ? 0 : 7); // the second row names no result
    }
    // A stretched last column would fill the width of the list; now the columns end at 160, x = 90
    // falls in the second one and there is room to hit beyond them.
    list.header()->setStretchLastSection(false);
    list.resize(300, 200);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    const QRect row0 = list.visualItemRect(list.topLevelItem(0));
    QRect cell;
    int column = -1;
    EXPECT_EQ(list.HitTestCell(QPoint(90, row0.center().y()), &cell, &column), 0);
    EXPECT_EQ(column, 1);
    EXPECT_EQ(cell.left(), 80);
    EXPECT_EQ(list.HitTestCell(QPoint(list.header()->length() + 5, row0.center().y()), &cell, &column),
        -1); // past the columns
    EXPECT_NE(CListCtrlToolTip::ToolId(0, 0), CListCtrlToolTip::ToolId(0, 1));
    EXPECT_EQ(list.GetRowTip(0), "Judge: Smith\r\n");
    EXPECT_EQ(list.GetRowTip(1), "");
    // The -1 of a missed hit test can thus be passed on as a row and gives an empty tip.
    EXPECT_EQ(list.GetRowTip(-1), "");
}

} // namespace
