// The tool tips of the player view: a text for every control, the texts made on demand
// (pages, speed steps, pause, mixed mode, channels), the statics with tips of their own, the
// switch "ViewShowTips", and the status area's resting word.
#include "AccelTable.h"
#include "CommandIds.h"
#include "HotKeys.h"
#include "MainTipMap.h"
#include "StringTable.h"
#include "TimeText.h"
#include "ViewTestView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QToolTip>

namespace {

class ViewTipsTest : public ViewTestView {
public:
    void SetUp() override
    {
        ViewTestView::SetUp();
        opts.SetOptBool("ViewShowSelect", true);
        NewView();
    }
    QWidget* Ctrl(int id) const { return view->findChild<QWidget*>(QString("ctrl%1").arg(id)); }
};

TEST(MainTipMap, EveryTipAndDescriptionHasItsText)
{
    CMainTipMap map;
    int tips = 0;
    for (int id = CMainTipMap::kTipBegin + 1; id < CMainTipMap::kTipEnd; ++id) {
        const int cmd = map.GetCmdFromTipId(id);
        if (cmd == 0)
            continue;
        ++tips;
        EXPECT_NE(FindStr(unsigned(id)), nullptr) << id;
        EXPECT_EQ(map.GetTipIdFromCmd(cmd), id) << cmd;
        if (const int desc = map.GetDescIdFromCmd(cmd)) {
            EXPECT_NE(FindStr(unsigned(desc)), nullptr) << cmd;
        }
    }
    EXPECT_GT(tips, 60);
    // Ranges share one tip.
    for (int id : {1020, 1026})
        EXPECT_EQ(map.GetTipIdFromCmd(id), 58398);
    EXPECT_EQ(map.GetTipIdFromCmd(1028), 58399);
    EXPECT_EQ(map.GetTipIdFromCmd(1749), 58405);
    EXPECT_EQ(map.GetTipIdFromCmd(1750), 0);
    // End Seal shares Begin Seal's row of the command table, not its tip.
    EXPECT_EQ(map.GetTipIdFromCmd(Cmd::kSealEnd), 58409);
    EXPECT_EQ(map.GetDescIdFromCmd(Cmd::kSealEnd), 58742);
}

TEST_F(ViewTipsTest, EveryControlOfTheFormHasATip)
{
    Open(0xFFFFF);
    for (QWidget* w : view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const int id = w->property("ctrlId").toInt();
        if (id == 0 || id == 1013) // the cancel button of the status area has none
            continue;
        EXPECT_FALSE(view->OnToolTipText(id).empty()) << id;
    }
}

struct TextRow {
    const char* name;
    int chnlPage, levelPage;
    int id;
    const char* text;
};

const TextRow kTextRows[] = {
    {"ChnlPrevFirstPage", 0, 0, 1027, "Show Channels: --"},
    {"ChnlNextFirstPage", 0, 0, 1028, "Show Channels: 9 - 16"},
    {"ChnlPrevSecondPage", 8, 0, 1027, "Show Channels: 1 - 8"},
    {"ChnlNextLastPage", 24, 0, 1028, "Show Channels: --"},
    {"ChnlPrevLastPage", 24, 0, 1027, "Show Channels: 17 - 24"},
    {"LevelPrevFirst", 0, 0, 1043, "Show Channels: --"},
    {"LevelNextFirst", 0, 0, 1044, "Show Channels: 17 - 32"},
    {"Level2NextFirst", 0, 0, 1050, "Show Channels: 17 - 32"},
    {"LevelPrevSecond", 0, 16, 1049, "Show Channels: 1 - 16"},
    {"LevelNextSecond", 0, 16, 1044, "Show Channels: --"},
    {"LevelSliderFirst", 0, 0, 1734, "Change Level of Channel 1"},
    {"LevelSliderSecond", 0, 16, 1749, "Change Level of Channel 32"},
    {"Pause", 0, 0, Cmd::kPause, "Pause"},
    {"SpeedUpAtOne", 0, 0, Cmd::kFaster, "Increase Speed with Step 0.5"},
    {"SpeedDownAtOne", 0, 0, Cmd::kSlower, "Decrease Speed with Step 0.1"},
    {"Mixed", 0, 0, Cmd::kJoined, "Click to Enable Mixed Mode"},
    {"Frame", 0, 0, Cmd::kPlay, "Play"},
    {"Combo", 0, 0, 1011, "Step Value"},
};

class ViewTipTexts : public ViewTipsTest, public ::testing::WithParamInterface<TextRow> { };

TEST_P(ViewTipTexts, GeneratedText)
{
    const TextRow& r = GetParam();
    Open(0xFFFFFFFF);
    view->SelectChnlPage(r.chnlPage);
    view->SetRecLvPage(r.levelPage);
    EXPECT_EQ(view->OnToolTipText(r.id), r.text);
}

INSTANTIATE_TEST_SUITE_P(
    Ids, ViewTipTexts, ::testing::ValuesIn(kTextRows), [](const auto& info) { return std::string(info.param.name); });

TEST_F(ViewTipsTest, PausedAndMixedModeTexts)
{
    Open(1);
    view->WorkFile()->play->bPaused = true;
    EXPECT_EQ(view->OnToolTipText(Cmd::kPause), "Continue");
    opts.SetOptBool("PlayJoined", true);
    EXPECT_EQ(view->OnToolTipText(Cmd::kJoined), "Click to Disable Mixed Mode");
}

TEST_F(ViewTipsTest, ChannelButtonsNameTheirChannel)
{
    Open(0x7, {{"Judge", "bench"}, {"", ""}, {std::string(100, 'w'), ""}});
    EXPECT_EQ(view->OnToolTipText(1019), "Playing Channel Judge (bench)");
    EXPECT_EQ(view->OnToolTipText(1020), "Playing Channel 2");
    // A channel not in the recording is named by its number.
    EXPECT_EQ(view->OnToolTipText(1026), "Playing Channel 8");
    // Every text is cut to 79 characters.
    const std::string longTip = view->OnToolTipText(1021);
    EXPECT_EQ(longTip.size(), 79u);
    EXPECT_EQ(longTip.rfind("Playing Channel www", 0), 0u);
}

TEST_F(ViewTipsTest, FirstPageChannelButtonsNameTheKeysOfTheirCommands)
{
    CAccelTable accel;
    accel.Load({{FVIRTKEY | FCONTROL, '1', Cmd::kChnlFirst}, {FVIRTKEY | FSHIFT | FALT, '3', Cmd::kChnlFirst + 2},
        {FVIRTKEY, '9', 1019}});
    // A hot key the display has not taken is no key to name.
    const HotKeyDefault defaults[] = {{14, 0x0631, 58606, Cmd::kChnlFirst}};
    CHotKeys hotKeys;
    hotKeys.Init("HKValue", defaults, 1);
    hotKeys.Load(nullptr);
    view->SetKeyTables(&accel, &hotKeys);
    Open(0xFFFF, {{"Judge", "bench"}});
    const std::string ctrl1
        = AppendTextDetails(false, "Playing Channel Judge (bench)", accel.GetKeyText(Cmd::kChnlFirst), "");
    ASSERT_NE(ctrl1, "Playing Channel Judge (bench)");
    EXPECT_EQ(view->OnToolTipText(1019), ctrl1);
    EXPECT_EQ(view->OnToolTipText(1020), "Playing Channel 2") << "a command without keys adds nothing";
    EXPECT_EQ(view->OnToolTipText(1021),
        AppendTextDetails(false, "Playing Channel 3", accel.GetKeyText(Cmd::kChnlFirst + 2), ""));
    // The second page's buttons are no channel commands: no keys, and not those of the button ids.
    view->SelectChnlPage(8);
    EXPECT_EQ(view->OnToolTipText(1019), "Playing Channel 9");
    view->SelectChnlPage(0);
    EXPECT_EQ(view->OnToolTipText(1019), ctrl1);
    // Without the frame's tables the tip names no keys.
    view->SetKeyTables(nullptr, nullptr);
    EXPECT_EQ(view->OnToolTipText(1019), "Playing Channel Judge (bench)");
}

TEST_F(ViewTipsTest, TipsSwitchedOff)
{
    opts.SetOptBool("ViewShowTips", false);
    EXPECT_EQ(view->OnToolTipText(Cmd::kPlay), "");
    EXPECT_EQ(view->OnToolTipText(1027), "");
}

TEST_F(ViewTipsTest, StaticsWithTipsOfTheirOwn)
{
    std::string text;
    QRect rect;
    const auto hit = [&](int id) {
        text.clear();
        return view->OnToolHitTest(Ctrl(id)->geometry().center(), &rect, &text);
    };
    EXPECT_EQ(hit(1054), 1054);
    EXPECT_EQ(text, "Beginning of Selection");
    EXPECT_EQ(rect, Ctrl(1054)->geometry());
    EXPECT_EQ(hit(1056), 1056);
    EXPECT_EQ(text, "Size Selection");
    EXPECT_EQ(hit(1047), 1047);
    EXPECT_EQ(text, "Recording Level");
    // A channel label whose text the refresh has not filled has no tip.
    EXPECT_EQ(hit(1718), 0);
    view->SetCtrlTip(1718, "Judge (bench)");
    EXPECT_EQ(hit(1718), 1718);
    EXPECT_EQ(text, "Judge (bench)");
    // A control is hit with no text of its own: the text comes on request.
    EXPECT_EQ(hit(Cmd::kPlay), Cmd::kPlay);
    EXPECT_EQ(text, "");
}

TEST_F(ViewTipsTest, ToolTipEventShowsTheTip)
{
    view->resize(view->minimumSize());
    view->show();
    QWidget* play = Ctrl(Cmd::kPlay);
    QHelpEvent e(QEvent::ToolTip, play->geometry().center(), view->mapToGlobal(play->geometry().center()));
    QApplication::sendEvent(view.get(), &e);
    EXPECT_EQ(QToolTip::text(), "Play");
    QToolTip::hideText();
}

TEST_F(ViewTipsTest, StatusWordReturnsAfterAMessage)
{
    view->ShowStatusMsg("Saved.");
    auto* status = view->findChild<QLabel*>("status");
    EXPECT_EQ(status->text(), "Saved.");
    // What the status timer does after its 5 s.
    view->ShowStatusMsg({});
    EXPECT_EQ(status->text(), "Stopped");
    EXPECT_TRUE(status->isVisibleTo(view.get()));
    EXPECT_EQ(view->StatusMode(), CMainView::kStatusWord);
    // Right of the action label, inside the status group by the label's margin.
    const QRect label = Ctrl(1031)->geometry(), group = Ctrl(1016)->geometry();
    const int margin = label.left() - group.left();
    EXPECT_EQ(status->geometry().left(), label.right() + 1 + margin);
    EXPECT_EQ(status->geometry().right(), group.right() - margin);
    EXPECT_EQ(status->geometry().top(), label.top());
}

} // namespace
