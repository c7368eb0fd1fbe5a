// The player view's refresh, status area and progress display; and the level meter's raw
// picture rows as the view shows them.
#include "AppMsgEvent.h"
#include "ChnlLevMeter.h"
#include "CommandIds.h"
#include "DebugProtText.h"
#include "ImageSet.h"
#include "WorkPtc.h"
#include "ViewPlayFixture.h"

#include <QLabel>
#include <QProgressBar>
#include <QPalette>
#include <QSlider>

#include <thread>

namespace {

// Checks what the player view shows by writing state straight into the open work file, its play
// object or the long-operation record, moving the test clock `now`, asking the view to refresh,
// and reading the named labels, slider and bar back. `now` decides when a falling level gives way
// and when a progress bar may appear, so the order of clock steps and refreshes matters. Level
// texts, progress percentages and meter pictures are also checked without a view, through static
// functions and a bare meter. A later fixture rebuilds the view in its assistive form, which adds
// a text for each level row.
class ViewRefresh : public ViewPlayFixture {
public:
    QLabel* Label(const char* name) { return view->findChild<QLabel*>(name); }
    std::string Text(const char* name) { return Label(name)->text().toStdString(); }
    QLabel* StatusText() { return view->findChild<QLabel*>("status"); }
    QProgressBar* Bar() { return view->findChild<QProgressBar*>(); }
};

// ---- level texts

TEST(ViewLevelText, BelowOnePercentWithOneDecimalElseWhole)
{
    // Levels are fractions of 65535. 655 is 0.9995 %, still under one percent, so it keeps its
    // decimal and rounds to "1.0"; 656 is 1.001 % and switches to the whole form. The second
    // argument only adds the percent sign.
    EXPECT_EQ(CMainView::LevelText(0, true), "0 %");
    EXPECT_EQ(CMainView::LevelText(328, true), "0.5 %") << "half a percent";
    EXPECT_EQ(CMainView::LevelText(655, true), "1.0 %") << "still below 1 %";
    EXPECT_EQ(CMainView::LevelText(656, true), "1 %");
    EXPECT_EQ(CMainView::LevelText(52428, true), "80 %");
    EXPECT_EQ(CMainView::LevelText(65535, true), "100 %");
    EXPECT_EQ(CMainView::LevelText(328, false), "0.5");
    EXPECT_EQ(CMainView::LevelText(52428, false), "80");
}

// The hold applies only to a fall that does not reach zero. After 80 % is shown, 20 % is kept back
// at 300 ms and appears at 501 ms; the rise to 60 % and the drop to 0 each show after only 10 ms.
TEST_F(ViewRefresh, AFallingPlayLevelShowsOnlyAfterHalfASecond)
{
    CWorkFile& wf = Open(Recording("lev.hvk"));
    ASSERT_EQ(view->StartPlay(0, 0, 0), 1);
    wf.play->nLastLevel = 52428; // 80 %
    view->UpdateView();
    EXPECT_EQ(Text("ctrl1018"), "80 %");
    wf.play->nLastLevel = 13107; // 20 %
    now += 300;
    view->UpdateView();
    EXPECT_EQ(Text("ctrl1018"), "80 %") << "held";
    now += 201;
    view->UpdateView();
    EXPECT_EQ(Text("ctrl1018"), "20 %");
    wf.play->nLastLevel = 39321; // rising: at once
    now += 10;
    view->UpdateView();
    EXPECT_EQ(Text("ctrl1018"), "60 %");
    wf.play->nLastLevel = 0; // silence: at once
    now += 10;
    view->UpdateView();
    EXPECT_EQ(Text("ctrl1018"), "0 %");
}

// ---- times and the selection

TEST_F(ViewRefresh, TimesShowLengthWithSizePositionAndRemainder)
{
    EXPECT_EQ(Text("ctrl1014"), "");
    const std::string path = Recording("t.hvk", 20);
    CWorkFile& wf = Open(path);
    wf.play->dCurSec = 5;
    view->UpdateView();
    const std::string len = Text("ctrl1014");
    // Searching with a start position of 0 makes this a prefix test. The size in parentheses is
    // checked only by its closing bracket, so a change in the file's byte count does not break the
    // test.
    EXPECT_EQ(len.rfind(SecToTimeText(20, 0, 4) + " sec. (", 0), 0u) << len;
    EXPECT_EQ(len.back(), ')');
    EXPECT_EQ(Text("ctrl1012"), SecToTimeText(5, 1, 8) + " ");
    EXPECT_EQ(Text("ctrl1017"), "-" + SecToTimeText(15, 1, 8) + " ");
    EXPECT_EQ(Text("ctrl1030"), "not available") << "no time records";
    auto* pos = qobject_cast<QSlider*>(view->Control(1000));
    // 5 s of 20 s is a quarter of the slider's range. Adding 0.49 before the cut to int rounds to
    // the nearest step, with an exact half going down.
    EXPECT_EQ(pos->value(), int(pos->maximum() * 0.25 + 0.49));
    // The position is written by hand, so it can lie past the 20 s length. The remainder must then
    // stop at zero, because the minus sign is fixed text in front of it and not the sign of the
    // number.
    wf.play->dCurSec = 25; // beyond the end: no negative remainder
    view->UpdateView();
    EXPECT_EQ(Text("ctrl1017"), "-" + SecToTimeText(0, 1, 8) + " ");
    view->CloseFile(0, 0, 1);
    EXPECT_EQ(Text("ctrl1014"), "");
    EXPECT_EQ(Text("ctrl1012"), "");
    EXPECT_EQ(pos->value(), 0);
}

TEST_F(ViewRefresh, ASelectionOfNoLengthShowsTheClockTextOfZero)
{
    opts.SetOptBool("ViewShowSelect", 1);
    CWorkFile& wf = Open(Recording("s.hvk", 20));
    view->UpdateView();
    // Without a selection the start text is empty while the size still reads as zero. The empty
    // selection at 7 s differs from that only in having a start text and in setting bPlaySel.
    EXPECT_EQ(Text("ctrl1054"), "");
    EXPECT_EQ(Text("ctrl1056"), "size: " + SecToTimeText(0, 0, 4));
    view->SetSelection(7, 7);
    EXPECT_TRUE(wf.bPlaySel);
    EXPECT_EQ(Text("ctrl1054"), SecToTimeText(7, 0, 4));
    EXPECT_EQ(Text("ctrl1056"), "size: " + SecToTimeText(0, 0, 4));
    view->SetSelection(2, 14);
    EXPECT_EQ(Text("ctrl1055"), SecToTimeText(14, 0, 4));
    EXPECT_EQ(Text("ctrl1056"), "size: " + SecToTimeText(12, 0, 4));
}

// ---- status modes

TEST_F(ViewRefresh, StatusModesTakePrecedenceAsTheyShould)
{
    CWorkFile& wf = Open(Recording("st.hvk"));
    EXPECT_EQ(view->StatusMode(), CMainView::kStatusWord);
    EXPECT_EQ(StatusText()->text(), "Stopped");

    // Mode 3: a message for 5 s, then the action word again.
    view->ShowStatusMsg("File is exported.");
    EXPECT_EQ(view->StatusMode(), CMainView::kStatusMessage);
    EXPECT_EQ(StatusText()->text(), "File is exported.");
    // An empty message ends message mode at once. The clock is not moved here, so it is not the 5
    // s running out that brings the action word back.
    view->ShowStatusMsg("");
    EXPECT_EQ(view->StatusMode(), CMainView::kStatusWord);
    EXPECT_EQ(StatusText()->text(), "Stopped");

    // Mode 1: the play icons; a message is not shown meanwhile.
    ASSERT_EQ(view->StartPlay(0, 0, 0), 1);
    EXPECT_EQ(view->StatusMode(), CMainView::kStatusBlink);
    EXPECT_EQ(StatusText()->text(), "Playing");
    EXPECT_FALSE(view->findChild<QLabel*>("iconPlay")->isHidden());
    // The message is dropped and not kept for later: after StopPlay the status is the action word,
    // although the test has not moved the clock past the message's 5 s.
    view->ShowStatusMsg("Jumped");
    EXPECT_EQ(view->StatusMode(), CMainView::kStatusBlink);
    wf.play->dSpeed = 1.5;
    view->UpdateStatusInfo();
    EXPECT_EQ(StatusText()->text(), "Playing with 1.5x speed");
    wf.play->bBackwards = true;
    view->UpdateStatusInfo();
    EXPECT_EQ(StatusText()->text(), "Playing with 1.5x speed (reverse)");
    // Pausing replaces the whole text. Speed 1.5 and the reverse flag are still set, yet neither
    // is mentioned while paused.
    wf.play->bPaused = true;
    view->UpdateStatusInfo();
    EXPECT_EQ(StatusText()->text(), "Paused playing");
    EXPECT_FALSE(view->findChild<QLabel*>("iconVideo")->isHidden()) << "the pause icon in the video icon's place";
    view->StopPlay();
    EXPECT_EQ(view->StatusMode(), CMainView::kStatusWord);
    EXPECT_EQ(StatusText()->text(), "Stopped");

    // Mode 2: a progress keeps its place against playback and messages.
    view->SetLongOpProgress(1, "Exporting");
    view->SetProgressSteps(0, 1);
    // The second argument is the now flag. Without it the bar would stay hidden here, since no
    // time has passed since the operation was announced.
    view->OnProgress(10, 1);
    EXPECT_EQ(view->StatusMode(), CMainView::kStatusProgress);
    EXPECT_FALSE(Bar()->isHidden());
    EXPECT_EQ(StatusText()->text(), "Exporting");
    view->ShowStatusMsg("Jumped");
    ASSERT_EQ(view->StartPlay(0, 0, 0), 1);
    EXPECT_EQ(view->StatusMode(), CMainView::kStatusProgress);
    EXPECT_EQ(StatusText()->text(), "Exporting");
    view->SetLongOpProgress(0, {});
    EXPECT_EQ(view->StatusMode(), CMainView::kStatusWord);
    EXPECT_TRUE(Bar()->isHidden());
}

// ---- progress

TEST(ViewProgress, TheBarRunsFromWhereItAppearedToTheEnd)
{
    // The shown value is (x - base) / (100 - base) in percent, cut to a whole number and kept
    // within 0 to 100. For 50 over a base of 25 that is 25 / 75, so 33. An x below the base gives
    // 0, 150 gives 100, and a base of 100 must give 0 instead of dividing by zero.
    struct {
        double x, base;
        int shown;
    } rows[] = {{25, 25, 0}, {50, 25, 33}, {100, 25, 100}, {10, 25, 0}, {100, 100, 0}, {150, 0, 100}, {40, 0, 40}};
    for (const auto& r : rows)
        EXPECT_EQ(CMainView::ShownProgress(r.x, r.base), r.shown) << r.x << " " << r.base;
}

// Signing, verifying and sealing count their steps through the work file into the view: a
// step begun on the operation's thread lets the posted percents show; the end unhooks it.
TEST_F(ViewRefresh, AWorkFileOperationCountsItsStepsIntoTheProgress)
{
    CWorkFile& wf = Open(Recording("steps.hvk"));
    view->BeginOpProgress("Verifying:", true);
    // 600 ms is past the 500 ms delay, so the only thing still holding the bar back is that no
    // step has begun.
    now += 600;
    view->OnProgress(50, 0);
    EXPECT_FALSE(view->IsProgressShown()) << "no step begun yet";
    // The join makes sure the count is finished before the view's thread goes on, so the next
    // percent cannot race with it.
    std::thread([&] { wf.StepProgressCounters(); }).join();
    view->OnProgress(50, 0);
    ASSERT_TRUE(view->IsProgressShown());
    EXPECT_EQ(StatusText()->text().toStdString(), "Verifying:");
    std::thread([&] { wf.StepProgressCounters(); }).join();
    view->OnProgress(100, 0);
    EXPECT_EQ(Bar()->value(), 100);
    view->EndOpProgress();
    // The work file holds a pointer into the view's counters. It has to be cleared at the end of
    // the operation, or later steps would still be written through it.
    EXPECT_EQ(wf.pProgressCnt1, nullptr) << "the work file no longer counts into the view";
    EXPECT_EQ(host.titlePercents.back(), -1);
}

TEST_F(ViewRefresh, TheProgressBarAppearsAfterHalfASecondOrAtOnceWhenAsked)
{
    view->SetLongOpProgress(1, "Sealing");
    view->OnProgress(50, 0);
    EXPECT_FALSE(view->IsProgressShown()) << "no steps yet";
    // Two steps in all, none finished: 50 % of the first one is (0 + 0.5) / 2, or 25 % overall.
    // That is the value the bar takes as its base when it appears.
    view->SetProgressSteps(0, 2);
    now += 400;
    view->OnProgress(50, 0);
    EXPECT_FALSE(view->IsProgressShown()) << "within 500 ms";
    now += 200;
    view->OnProgress(50, 0);
    ASSERT_TRUE(view->IsProgressShown());
    EXPECT_EQ(Bar()->value(), 0) << "the bar starts where it appears (25 % overall)";
    view->SetProgressSteps(1, 2);
    view->OnProgress(0, 0);
    EXPECT_EQ(Bar()->value(), 33); // 50 % overall over a base of 25
    ASSERT_FALSE(host.titlePercents.empty());
    EXPECT_EQ(host.titlePercents.back(), 33) << "the title shows the bar's percent";
    view->OnProgress(-1, 0);
    EXPECT_EQ(Bar()->value(), 33) << "-1: the last percent";
    // While the operation is paused for the question, percents are ignored, so the bar stays at 33
    // even when 100 arrives. Both fields are put back before the operation is ended.
    longOp.nKind = 1;
    longOp.bPause = true; // the user is asked whether to interrupt
    view->OnProgress(100, 0);
    EXPECT_EQ(Bar()->value(), 33);
    longOp.bPause = false;
    longOp.nKind = 0;
    view->SetLongOpProgress(0, {});
    EXPECT_EQ(Bar()->value(), 0);
    EXPECT_EQ(host.titlePercents.back(), -1) << "the percent leaves the title at the end";

    // The second operation must not inherit the first one's state: its delay starts again, and
    // only the now flag lets the bar show without a clock step.
    view->SetLongOpProgress(1, "Burning");
    view->SetProgressSteps(0, 1);
    view->OnProgress(5, 1);
    EXPECT_TRUE(view->IsProgressShown()) << "at once with the now flag";
}

TEST_F(ViewRefresh, ProgressMessagesFromWorkerThreadsReachTheBar)
{
    view->SetLongOpProgress(1, "Exporting");
    view->SetProgressSteps(0, 1);
    // Worker threads must not touch the widgets, so the percent travels as a posted message and
    // the bar is looked at only after Run(). 40 is the percent and 1 the now flag; as the first
    // value shown, 40 becomes the base and the bar reads 0.
    std::thread worker([this] { PostAppMsg(view.get(), Msg::Progress, 40, 1); });
    worker.join();
    Run();
    EXPECT_TRUE(view->IsProgressShown());
    EXPECT_EQ(Bar()->value(), 0) << "the first value is the base";
}

// ---- the level meter in the view and its raw rows

TEST_F(ViewRefresh, TheViewShowsTheChannelLevelsWhilePlaying)
{
    view->DoCommand(Cmd::kShowRecLv1, true); // level panel 1 in place of panel 2
    CWorkFile& wf = Open(Recording("m.hvk", 2, 0x3));
    ASSERT_EQ(view->StartPlay(0, 0, 0), 1);
    {
        // The levels are shared with the playing side, hence the lock. Its block ends before
        // UpdateView, so the view is free to take csLevels itself.
        std::lock_guard l(wf.play->csLevels);
        wf.playLevels = {65535, 0};
    }
    view->UpdateView();
    const QPixmap pic = Label("ctrl1034")->pixmap();
    ASSERT_FALSE(pic.isNull());
    const QImage img = pic.toImage();
    const int pitch = view->RecLevels1().GetRowPitch();
    // Counts pure green pixels in one pixel row, ignoring alpha. The two rows tested are the
    // middles of the first and second channel rows, at half a pitch and one and a half pitches.
    auto lit = [&img](int y) {
        int n = 0;
        for (int x = 0; x < img.width(); ++x)
            n += (img.pixel(x, y) & 0xFFFFFFu) == 0x00FF00;
        return n;
    };
    EXPECT_GT(lit(pitch / 2), 0) << "channel 1 at full scale";
    EXPECT_EQ(lit(pitch + pitch / 2), 0) << "channel 2 silent";
}

// Runs the inherited helpers against a view built with the assistive flag, the last constructor
// argument. The base SetUp has already made an ordinary view, which is replaced here.
class AssistiveRefresh : public ViewRefresh {
public:
    void SetUp() override
    {
        ViewRefresh::SetUp();
        // The old view goes first. Assigning alone would build the new view while the old one
        // still lives, and both would use the same host, player and long-operation record.
        view.reset();
        view = std::make_unique<CMainView>(opts, host, player, longOp, true);
        // Test modifiers and clock belong to the view object, so the new one needs them again, and
        // before OnInitialUpdate so that nothing there runs on the real ones.
        view->SetModifiersForTest(false, false);
        view->SetClockForTest([this] { return now; });
        view->OnInitialUpdate();
    }
    void SetLevels(CWorkFile& wf, std::vector<int> levels)
    {
        std::lock_guard l(wf.play->csLevels);
        wf.playLevels = std::move(levels);
    }
};

// The ids are those of the first value text of panel 1 and of panel 2. findChild returns null when
// no such label was created, so this tests for absence and not just for hiding.
TEST_F(ViewRefresh, OnlyTheAssistiveFormHasLevelValueTexts)
{
    EXPECT_EQ(Label("ctrl1057"), nullptr);
    EXPECT_EQ(Label("ctrl1750"), nullptr);
}

TEST_F(AssistiveRefresh, PanelOneRowsTellTheirLevelsAndHoldAFallingOne)
{
    view->DoCommand(Cmd::kShowRecLv1, true); // level panel 1 in place of panel 2
    CWorkFile& wf = Open(Recording("m.hvk", 2, 0x3));
    view->UpdateView();
    EXPECT_EQ(Text("ctrl1057"), "0") << "no levels while stopped";
    ASSERT_EQ(view->StartPlay(0, 0, 0), 1);
    SetLevels(wf, {52428, 328});
    view->UpdateView();
    EXPECT_EQ(Text("ctrl1057"), "80");
    EXPECT_EQ(Text("ctrl1058"), "0.5");
    EXPECT_TRUE(Label("ctrl1057")->isEnabled());
    // Two different states: a row inside the panel whose channel is not recorded stays visible but
    // disabled, while a row past the panel's size is hidden.
    EXPECT_FALSE(Label("ctrl1059")->isEnabled()) << "channel 3 is not in the recording";
    // isVisibleTo asks whether the label would show if the view did, so the test does not depend
    // on the window being on screen.
    EXPECT_TRUE(Label("ctrl1057")->isVisibleTo(view.get()));
    EXPECT_FALSE(Label("ctrl1065")->isVisibleTo(view.get())) << "row 9 of an 8-row panel";
    SetLevels(wf, {13107, 0});
    now += 300;
    view->UpdateView();
    EXPECT_EQ(Text("ctrl1057"), "80") << "a falling level is held";
    EXPECT_EQ(Text("ctrl1058"), "0") << "silence shows at once";
    now += 201;
    view->UpdateView();
    EXPECT_EQ(Text("ctrl1057"), "20");
    // The texts stand right of the picture, clear of it.
    EXPECT_GT(Label("ctrl1057")->geometry().left(), Label("ctrl1034")->geometry().right());
}

TEST_F(AssistiveRefresh, PanelTwoColumnsTellTheirOwnChannels)
{
    // Channels 1 and 5: the first rows of the two columns of an 8-channel panel.
    CWorkFile& wf = Open(Recording("m.hvk", 2, 0x11));
    ASSERT_EQ(view->StartPlay(0, 0, 0), 1);
    // Levels are listed by recorded channel and not by channel number. With mask 0x11 the second
    // entry, 40 %, belongs to channel 5 and must land in the second column, whose ids start 8
    // after the first column's.
    SetLevels(wf, {65535, 26214});
    view->UpdateView();
    EXPECT_EQ(Text("ctrl1750"), "100");
    EXPECT_EQ(Text("ctrl1758"), "40");
    EXPECT_TRUE(Label("ctrl1758")->isEnabled());
    EXPECT_FALSE(Label("ctrl1751")->isEnabled()) << "channel 2 is not in the recording";
    EXPECT_TRUE(Label("ctrl1753")->isVisibleTo(view.get()));
    EXPECT_FALSE(Label("ctrl1754")->isVisibleTo(view.get())) << "4 rows per column";
}

// Draws with a meter alone, 40 by 20 pixels with one row, so that pictures can be compared pixel
// by pixel.
class MeterRows : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppTestApp();
        InstallImageSetIcons();
        // A fatal failure in SetUp makes gtest skip the test body, so no test draws with a meter
        // that did not initialise.
        ASSERT_TRUE(meter.Init(40, 20, 1));
    }
    // Row y of the picture, one letter a pixel: G green, Y yellow, R red, . anything else.
    static std::string RowText(const QImage& img, int y)
    {
        std::string s;
        for (int x = 0; x < img.width(); ++x) {
            const uint32_t p = img.pixel(x, y) & 0xFFFFFFu;
            s += p == 0x00FF00 ? 'G' : p == 0xFFFF00 ? 'Y' : p == 0xFF0000 ? 'R' : '.';
        }
        return s;
    }
    CChnlLevMeter meter;
    int levels[32] = {};
};

// Twelve columns can light up: six green, five yellow and one red. 32768 is half the scale and
// lights six of them, all green; 65535 lights all twelve. Pixel row 5 crosses the bar, pixel row 1
// lies above it.
TEST_F(MeterRows, GoldenRowsOfSilenceHalfAndFullScale)
{
    // 40 pixels, a 10-pixel marker: the bar's columns are x = 2, 4, .. 24.
    const struct {
        int level;
        const char* row;
    } rows[] = {
        {0, "........................................"},
        {32768, "..G.G.G.G.G.G..........................."},
        {65535, "..G.G.G.G.G.G.Y.Y.Y.Y.Y.R..............."},
    };
    for (const auto& r : rows) {
        levels[0] = r.level;
        const QImage img = meter.Render(0, 0x1, levels, 0, false);
        ASSERT_FALSE(img.isNull());
        EXPECT_EQ(RowText(img, 5), r.row) << r.level;
        EXPECT_EQ(RowText(img, 1), std::string(40, '.')) << "above the bar";
    }
}

TEST_F(MeterRows, ATextRowShowsTheTextInsteadOfTheBar)
{
    QString texts[32];
    texts[0] = "*not active";
    // Full scale on purpose: if the text did not take the bar's place, bar colours would turn up
    // in the rows.
    levels[0] = 65535;
    const QImage img = meter.Render(0, 0x1, levels, 0, false, texts);
    ASSERT_FALSE(img.isNull());
    bool darkRed = false, white = false;
    for (int y = 0; y < img.height(); ++y) {
        EXPECT_EQ(RowText(img, y).find_first_of("GYR"), std::string::npos) << "no bar in row " << y;
        for (int x = 0; x < img.width(); ++x) {
            const uint32_t p = img.pixel(x, y) & 0xFFFFFFu;
            darkRed |= p == 0xC00000;
            white |= p == 0xFFFFFF;
        }
    }
    EXPECT_TRUE(darkRed && white) << "dark red on white";
}

TEST(MeterClamp, RowsNeverReachPastTheLastChannel)
{
    AppTestApp();
    InstallImageSetIcons();
    CChnlLevMeter meter;
    ASSERT_TRUE(meter.Init(60, 160, 16));
    int levels[32] = {};
    QString texts[32];
    // Channels 28 to 31 are the only ones left, so 4 of the 16 rows have data. The bar and the
    // text are put on two of these, so both kinds of row are drawn next to the limit.
    levels[31] = 65535;
    texts[30] = "x";
    // 16 rows from channel 28 would read 12 entries past the arrays (sanitisers watch).
    const QImage img = meter.Render(28, 0xFFFFFFFFu, levels, 0xFFFFFFFFu, false, texts);
    EXPECT_FALSE(img.isNull());
}

} // namespace

namespace {

// Looks through the pixel band of one meter row for the colour of the channel texts. The height
// check lets the last band be cut off by the picture's edge.
bool RowHasDarkRed(const QImage& img, int top, int pitch)
{
    for (int y = top; y < top + pitch && y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if ((img.pixel(x, y) & 0xFFFFFFu) == 0xC00000)
                return true;
    return false;
}

TEST_F(ViewRefresh, ADescribedChannelThatIsNotSpeakingSaysSo)
{
    view->DoCommand(Cmd::kShowRecLv1, true); // level panel 1 in place of panel 2
    CWorkFile& wf = Open(Recording("ptc.hvk", 4, 0x1));
    // Guards the setup: the channel descriptions used below are tested on a recording of version
    // 20.00 or later.
    ASSERT_GE(wf.nVerMajor * 100 + wf.nVerMinor, 2000u);
    CPtcItem agent;
    // Mask 0x2 is channel 2, while the recording holds only channel 1. The row is therefore known
    // from its description alone.
    agent.nType = 3, agent.strName = "agent", agent.nChnlMask = 0x2;
    agent.positions.push_back({1, 16000, 16000, 1}); // speaks from 1 s
    agent.positions.push_back({2, 48000, 48000, 0}); // to 3 s
    // At 16000 units a second the two positions are 1 s and 3 s. The areas are made before the
    // item is added, so it goes in complete.
    agent.MakeAreas(16000);
    wf.ptc.AddItem(agent);
    const int pitch = view->RecLevels1().GetRowPitch();
    // Playback is never started; writing the position is enough. 0.5 s lies before the speaking
    // area and 2 s inside it, so the text must first be there and then be gone.
    wf.play->dCurSec = 0.5;
    view->UpdateView();
    QImage img = Label("ctrl1034")->pixmap().toImage();
    EXPECT_TRUE(RowHasDarkRed(img, pitch, pitch)) << "silent before its turn";
    EXPECT_FALSE(RowHasDarkRed(img, 0, pitch)) << "a recorded channel has no such text";
    wf.play->dCurSec = 2;
    view->UpdateView();
    img = Label("ctrl1034")->pixmap().toImage();
    EXPECT_FALSE(RowHasDarkRed(img, pitch, pitch)) << "speaking";
}

} // namespace
