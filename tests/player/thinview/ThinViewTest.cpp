// The compact player: its position display's glyphs and layout, the channel box rule, the
// shortcuts, the placement rule, and the row over a fake player.
#include "CommandIds.h"
#include "MainOpt.h"
#include "ShownTexts.h"
#include "StringTable.h"
#include "TempConfigRoot.h"
#include "ThinFrame.h"
#include "ThinHost.h"
#include "ThinPosDisplay.h"
#include "ThinView.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using namespace ThinPos;

namespace {

// Creates the application on the first call and returns the same one afterwards, since a process
// may hold only one. QApplication keeps references to argc and argv, so they are static too. The
// object is never deleted, which keeps its destructor out of the teardown of statics at exit.
QApplication& ThinTestApp()
{
    static int argc = 1;
    static char name[] = "ThinViewTests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Short names keep the expected glyph lists readable; in those lists the digits 0 to 9 stand for
// themselves.
constexpr int C = kColon, D = kDash;

// Stands in for the main window. Tests set the plain fields to choose what the row is told, and
// read posted, applied and closes to see what it asked for. Changing a field notifies nobody, so a
// test must call the view's update method afterwards.
struct FakeThinHost : IThinHost {
    CMainOpt opts;
    bool playing = false, paused = false, open = true;
    double length = 100, pos = 0;
    std::vector<int> posted;
    int closes = 0;
    std::vector<int> applied;
    // The second value is the channel's bit in the play mask, so the third channel has 4, not 3.
    std::vector<Channel> chnls = {{"Judge", 1}, {"Clerk", 2}, {"3", 4}};

    CMainOpt& Options() override { return opts; }
    bool IsCommandEnabled(int) const override { return open; }
    void PostCommand(int id) override { posted.push_back(id); }
    void CloseMain() override { ++closes; }
    bool HasRecording() const override { return open; }
    bool IsPlaying() const override { return playing; }
    bool IsPaused() const override { return paused; }
    double LengthSec() const override { return length; }
    double PlaySec() const override { return pos; }
    // The same step for any argument; it is the 0.25 expected in the speed button's tip.
    double SpeedStep(int) const override { return 0.25; }
    std::vector<Channel> Channels() const override { return chnls; }
    // Only records the mask and leaves the options alone, so a changed PlayChnls option must have
    // been written by the row itself.
    void SetPlayChnls(int mask) override { applied.push_back(mask); }
    bool HasTimeRecords() const override { return false; }
    bool ClockTimeAtPos(uint64_t*) override { return false; }
    void OpenDrop(const QMimeData*) override { }
    QRect MainRect() const override { return QRect(100, 100, 600, 400); }
};

} // namespace

TEST(ThinPosDisplay, TheGlyphsOfElapsedRemainingAndClockTime)
{
    // The leading unit has no padding and hours are left out below one hour: 3723 s is 1:02:03,
    // 725 s is 12:05. Clock time keeps its seconds; on the 12 hour clock 14 becomes 2 with PM and
    // 0 becomes 12 with AM. An unknown clock time gives dashes, two of them in place of AM or PM.
    struct Case {
        const char* name;
        Glyphs g;
        std::vector<int> want;
    } cases[] = {
        {"5 s", TimeGlyphs(5, false), {0, C, 0, 5}},
        {"3723 s", TimeGlyphs(3723, false), {1, C, 0, 2, C, 0, 3}},
        {"12 min", TimeGlyphs(725, false), {1, 2, C, 0, 5}},
        {"36000 s", TimeGlyphs(36000, false), {1, 0, C, 0, 0, C, 0, 0}},
        {"5 s remaining", TimeGlyphs(5, true), {D, 0, C, 0, 5}},
        {"clock 24 h", ClockGlyphs(true, 14, 5, 9, true), {1, 4, C, 0, 5, C, 0, 9}},
        {"clock 24 h morning", ClockGlyphs(true, 7, 30, 0, true), {7, C, 3, 0, C, 0, 0}},
        {"clock 12 h afternoon", ClockGlyphs(true, 14, 5, 9, false), {2, C, 0, 5, C, 0, 9, kP, kM}},
        {"clock 12 h midnight", ClockGlyphs(true, 0, 1, 2, false), {1, 2, C, 0, 1, C, 0, 2, kA, kM}},
        {"clock unknown", ClockGlyphs(false, 0, 0, 0, false), {D, D, C, D, D, C, D, D, D, D}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.g.seq, c.want) << c.name;
}

TEST(ThinPosDisplay, GlyphsArePlacedFromTheRightWithTheirGaps)
{
    const Metrics m; // cell 5, colon 1, dash 3, gap 2, margin 1
    // 0:05 in 100 columns: "5" at 100 - 1 - 5, each further glyph one width and a gap left.
    const std::vector<int> xs = GlyphXs(TimeGlyphs(5, false), m, 100);
    // Worked from the right: the 5 stands at 94, the 0 at 94 - 2 - 5 = 87, the colon at 87 - 2 - 1
    // = 84 and the first 0 at 84 - 2 - 5 = 77.
    EXPECT_EQ(xs, (std::vector<int> {77, 84, 87, 94}));
    // The dash of the remaining time: one cell left of the first glyph, a dash width before a 1.
    EXPECT_EQ(GlyphXs(TimeGlyphs(5, true), m, 100)[0], 77 - 5);
    // Comparing with the same time without its dash isolates the dash's own offset: 3 columns
    // before a leading 1, against 5 before the 0 above.
    EXPECT_EQ(GlyphXs(TimeGlyphs(3723, true), m, 100)[0], GlyphXs(TimeGlyphs(3723, false), m, 100)[0] - 3);
    // "AM" stands two gaps apart.
    const std::vector<int> clock = GlyphXs(ClockGlyphs(true, 9, 0, 0, false), m, 200);
    // Counted from the end, the glyphs are M, A and the last digit. The distance runs from that
    // digit's right edge, its x plus one cell, to the A: 4 columns.
    EXPECT_EQ(clock[clock.size() - 2] - (clock[clock.size() - 3] + m.cell), 2 * m.gap);
    // The result is rounded to the nearest column, so 0.6 gives 1 and 0.4 gives 0; a zero as the
    // last argument gives 0.
    EXPECT_EQ(ProgressColumns(100, 25, 100), 25);
    EXPECT_EQ(ProgressColumns(100, 0.6, 100), 1);
    EXPECT_EQ(ProgressColumns(100, 0.4, 100), 0);
    EXPECT_EQ(ProgressColumns(100, 5, 0), 0);
}

TEST(ThinPosDisplay, TheComposedImageShowsProgressAndGlyphs)
{
    ThinTestApp();
    const Metrics m;
    const QImage strip = GlyphStrip(m);
    const QImage img = Compose(TimeGlyphs(5, false), 30, 100, 15, strip, m);
    // With 30 columns of progress, column 29 is the last coloured one and column 30 the first
    // white one.
    EXPECT_EQ(img.pixel(0, 0), 0xFFC0E0FFu);
    EXPECT_EQ(img.pixel(29, 0), 0xFFC0E0FFu);
    EXPECT_EQ(img.pixel(30, 0), 0xFFFFFFFFu);
    // Column 77 is where the layout test places the first glyph of 0:05. Counting pixels of the
    // exact ink colour shows that something was drawn there without fixing the glyphs' shapes.
    int ink = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 77; x < 100; ++x)
            ink += img.pixel(x, y) == 0xFF000080u;
    EXPECT_GT(ink, 0);
    // Between the end of the progress and the first glyph the background must stay untouched on
    // every row.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 30; x < 77; ++x)
            ASSERT_EQ(img.pixel(x, y), 0xFFFFFFFFu) << x << "," << y;
}

TEST(ThinView, ChannelBoxModesAndShortcuts)
{
    // The box can show one channel or all of them, with -1 for all. A mask of several bits gives
    // its lowest one: 0x0C gives 4 and 0x81 gives 1. A mask with none of the low eight bits, such
    // as 0 or 0x100, gives -1, and so does -1 itself although all its bits are set.
    struct Case {
        int playChnls, data;
    } cases[] = {{-1, -1}, {4, 4}, {0x0C, 4}, {0x100, -1}, {0, -1}, {0x81, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(CThinView::ChnlBoxData(c.playChnls), c.data) << c.playChnls;
    // The modes 0 to 2 form a ring in both directions; a value beyond it, such as 7, leads to 0.
    EXPECT_EQ(CThinView::NextMode(0), 1);
    EXPECT_EQ(CThinView::NextMode(2), 0);
    EXPECT_EQ(CThinView::NextMode(7), 0);
    EXPECT_EQ(CThinView::PrevMode(0), 2);
    EXPECT_EQ(CThinView::PrevMode(1), 0);

    auto cmdOf = [](QKeySequence k) {
        for (const CThinFrame::Accel& a : CThinFrame::Accels())
            if (a.keys == k)
                return a.cmd;
        // A key without a shortcut yields 0, so a missing entry shows up as a mismatch with the
        // expected command.
        return 0;
    };
    EXPECT_EQ(cmdOf(QKeySequence(Qt::CTRL | Qt::Key_P)), Cmd::kPlay);
    EXPECT_EQ(cmdOf(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I)), Cmd::kFaster);
    EXPECT_EQ(cmdOf(QKeySequence(Qt::CTRL | Qt::Key_0)), Cmd::kPlayAll);
    // Digit n stands for channel n, whose command is n - 1 after the first; digit 0 is taken by
    // playing all.
    EXPECT_EQ(cmdOf(QKeySequence(Qt::CTRL | Qt::Key_3)), Cmd::kChnlFirst + 2);
    EXPECT_EQ(cmdOf(QKeySequence(Qt::CTRL | Qt::Key_8)), Cmd::kChnlLast);
    EXPECT_EQ(cmdOf(QKeySequence(Qt::ALT | Qt::Key_F5)), 1626);
    // Adding or removing a shortcut means changing this number as well.
    EXPECT_EQ(CThinFrame::Accels().size(), 21u);
}

TEST(ThinFrame, AStoredPlacementOffEveryScreenOrGarbageGivesAVisibleOne)
{
    const QRect main(100, 100, 600, 400);
    const std::vector<QRect> screens = {QRect(0, 0, 1920, 1080)};
    // A usable rectangle is kept. One that lies off the screens keeps its size, 500 by 30, but
    // moves to the main window's corner. One with a zero or absurd size is dropped whole in favour
    // of the main window's rectangle.
    struct Case {
        const char* name;
        QRect stored, want;
    } cases[] = {
        {"on the screen", QRect(300, 200, 500, 30), QRect(300, 200, 500, 30)},
        {"on a monitor gone", QRect(3000, 200, 500, 30), QRect(100, 100, 500, 30)},
        {"no size", QRect(300, 200, 0, 30), main},
        {"absurd size", QRect(0, 0, 2000000, 30), main},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CThinFrame::Placement(c.stored, main, screens), c.want) << c.name;
    // With the main window off the screens too: its size at the origin.
    EXPECT_EQ(
        CThinFrame::Placement(QRect(3000, 200, 500, 30), QRect(5000, 100, 600, 400), screens), QRect(0, 0, 600, 400));
}

TEST(ThinView, SpeedButtonsStandInForPlayWhilePlayingAndCommandsGoToTheMainWindow)
{
    ThinTestApp();
    TempConfigRoot root;
    // Declared before the frame, which is given a reference to it, so that it is destroyed after
    // the frame.
    FakeThinHost host;
    CThinFrame frame(host);
    frame.show();
    CThinView* v = frame.View();
    // Asks whether the button would be visible if the row were, so the answer does not depend on
    // the window's own state.
    auto shown = [v](int id) { return v->Button(id)->isVisibleTo(v); };
    EXPECT_TRUE(shown(CThinView::kPlay));
    EXPECT_FALSE(shown(CThinView::kIncrease));
    host.playing = true;
    v->UpdateButtons();
    EXPECT_FALSE(shown(CThinView::kPlay));
    for (int id : {CThinView::kDecrease, CThinView::kNormal, CThinView::kIncrease})
        EXPECT_TRUE(shown(id)) << id;
    host.paused = true;
    v->UpdateButtons();
    EXPECT_EQ(v->Button(CThinView::kPause)->toolTip(), "Continue");
    // The paused flag stays set here, so Play comes back because of the playing flag alone.
    host.playing = false;
    v->UpdateButtons();
    EXPECT_TRUE(shown(CThinView::kPlay));

    // A click on a disabled button does nothing; these get through while the fake reports a
    // recording as open, and the posted list keeps their order.
    v->Button(CThinView::kPlay)->click();
    v->Button(CThinView::kUnthin)->click();
    v->OnCommand(Cmd::kChnlFirst + 2);
    EXPECT_EQ(host.posted, (std::vector<int> {Cmd::kPlay, Cmd::kThinView, Cmd::kChnlFirst + 2}));
    // Closing goes through the host's own method and not through a posted command.
    v->Button(CThinView::kClose)->click();
    EXPECT_EQ(host.closes, 1);

    // The channel box: all, then the recorded channels; a choice goes into the option.
    ASSERT_EQ(v->ChnlBox()->count(), 4);
    EXPECT_EQ(v->ChnlBox()->itemText(1), "ch Judge");
    // Entry 3 is the third channel, whose mask is 4. The option must hold that mask, and the host
    // must have been asked exactly once.
    v->ChnlBox()->setCurrentIndex(3);
    EXPECT_EQ(host.opts.GetOptInt("PlayChnls"), 4);
    EXPECT_EQ(host.applied, std::vector<int> {4});
    // No bit of 0x300 belongs to the first eight channels, so the box falls back to its first
    // entry once it reads the option again.
    host.opts.SetOptInt("PlayChnls", 0x300);
    v->SelectChnlBox();
    EXPECT_EQ(v->ChnlBox()->currentIndex(), 0);

    // Remaining time 5 s before the end.
    host.opts.SetOptInt("TVTypePos", 1);
    host.pos = 95;
    v->UpdatePosDisplay();
    EXPECT_EQ(v->ShownGlyphs().seq, (std::vector<int> {D, 0, C, 0, 5}));
    frame.SetCloseMain(false);
}

// The row's tips come from the string table the main window's tips come from, in the program's
// language, and each tip is also its control's name for a screen reader (the buttons show only
// pictures); Pause and the speed buttons' tips follow the play state and the speed step.
TEST(ThinView, TipsAndNamesFollowTheProgramsLanguage)
{
    ThinTestApp();
    TempConfigRoot root;
    FakeThinHost host;
    // Playing and paused together make the Pause button offer to continue from the moment a row is
    // built.
    host.playing = true;
    host.paused = true;
    // Builds a fresh row on each call, so its texts are made in the language set at that time. The
    // result is typed as a plain widget; the cast back in the loop holds because this lambda
    // creates nothing but a CThinFrame.
    auto make = [&host] {
        auto frame = std::make_unique<CThinFrame>(host);
        frame->SetCloseMain(false);
        frame->View()->OnInitialUpdate();
        return std::unique_ptr<QWidget>(std::move(frame));
    };
    // Channel names are the recording's.
    EXPECT_EQ(hvktest::EnglishLeftOvers(make, {"ch Judge", "ch Clerk"}), std::vector<std::string> {});

    // The language is shared by the whole process, and other tests expect English tips. The loop
    // uses only EXPECT checks, which carry on after a failure, so the restoring call at the end is
    // reached; an ASSERT would return before it.
    const StrLanguage before = GetStrLanguage();
    for (StrLanguage lang : {StrLanguage::French, StrLanguage::English}) {
        SetStrLanguage(lang);
        const bool fr = lang == StrLanguage::French;
        const std::unique_ptr<QWidget> frame = make();
        frame->show();
        CThinView* v = static_cast<CThinFrame*>(frame.get())->View();
        EXPECT_EQ(hvktest::NamelessControls(frame.get()), std::vector<std::string> {});
        EXPECT_EQ(v->Button(CThinView::kPause)->accessibleName(), fr ? "Reprendre" : "Continue");
        EXPECT_EQ(v->Button(CThinView::kIncrease)->toolTip(),
            fr ? QString::fromUtf8("Accélérer par pas de 0.25") : "Increase Speed with Step 0.25");
        EXPECT_EQ(v->Button(CThinView::kUnthin)->accessibleName(),
            fr ? "Restaurer la fen\u00eatre principale" : "Restore Main Window");
        EXPECT_EQ(v->ChnlBox()->itemText(0), fr ? "tous can." : "all ch");
        host.paused = false;
        v->UpdateButtons();
        // The word is the same in both languages, so one expected text serves both rounds.
        EXPECT_EQ(v->Button(CThinView::kPause)->toolTip(), "Pause");
        // Set again for the next round, whose new row is expected to start with the tip for
        // continuing.
        host.paused = true;
    }
    SetStrLanguage(before);
}
