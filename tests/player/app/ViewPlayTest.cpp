// Playback control from the player view: the report of what ended a play, the speed steps,
// the slider scales, the stored last position, the selection bounds, the played channels and
// the foot pedals, against the playback recorder.
#include "AppMsgEvent.h"
#include "CommandIds.h"
#include "MainOptFolders.h"
#include "ViewPlayFixture.h"
#include "ViewRecovery.h"
#include "player/workfile/LiveRecorder.h"

#include <QAbstractButton>

#include <fstream>
#include <functional>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Compares only the leading characters. A text shorter than the start gives false, not an
// exception, since position 0 is valid for every string.
bool StartsWith(const std::string& text, const std::string& start)
{
    return text.compare(0, start.size(), start) == 0;
}

// Adds nothing to the fixture; it gives the tests their suite name and the pedal rows a type to
// take.
class ViewPlay : public ViewPlayFixture { };

// ---- what ended a play

enum class Kind { Local, ListenOnly, Network, WebHeld };

// One way a play can end: the code is what the player reports at the stop, the kind decides how
// the recording is opened, and the remaining fields are what the user should see.
struct StopRow {
    const char* name;
    int code;
    Kind kind;
    const char* errorStart; // the error box's text begins so; null: no error box
    // The words "Playback failed." appear in a message box of the host, not in its list of errors.
    bool infoBox;
    bool closed;
    // With 1 the question also says that another user edited the file; with 0 only the part about
    // continuing to work with the file is expected.
    int reopen; // the reopen question that follows (0 or 1), -1 none
};

// The codes 1223, 1129 and 409 appear twice, each time with another kind of recording. The pairs
// show that the special treatment depends on how the recording was opened and that a local one
// gets the plain error.
const StopRow kStopRows[] = {
    {"cancelled wait of a network recording is no error", 1223, Kind::Network, nullptr, false, false, -1},
    {"1223 of a local recording is shown", 1223, Kind::Local, "Playback failed.", false, false, -1},
    {"an overwritten listen-only recording closes", 1129, Kind::ListenOnly, "The file has been overwritten and closed.",
        false, true, -1},
    {"1129 of a local recording is shown", 1129, Kind::Local, "Playback failed.", false, false, -1},
    {"edited on the server: reopen, nothing shown", 409, Kind::WebHeld, nullptr, false, true, 1},
    {"409 of a local recording is shown", 409, Kind::Local, "Playback failed.", false, false, -1},
    {"38 is only an information", 38, Kind::Local, nullptr, true, false, -1},
    {"a network failure closes", 64, Kind::Local, "A network error has occurred.", false, true, -1},
    {"404 on the server is shown, then reopened", 404, Kind::WebHeld, "Playback failed.", false, true, 0},
};

class ViewStopTable : public ViewPlayFixture, public ::testing::WithParamInterface<StopRow> { };

TEST_P(ViewStopTable, TheFirstErrorOfThePlayDecidesWhatTheStopShows)
{
    const StopRow& row = GetParam();
    // Declared outside the branch so that the recorder lives on through the start and the stop of
    // the play.
    std::unique_ptr<hvktest::LiveRecorder> live;
    const std::string path = Recording("stop.hvk");
    if (row.kind == Kind::ListenOnly) {
        live = std::make_unique<hvktest::LiveRecorder>((dir / "live.hvk").string());
        live->AppendSeconds(2);
        opts.SetOptBool("OnlineOpen", 1);
        Open(live->Path());
    } else if (row.kind == Kind::Network || row.kind == Kind::WebHeld) {
        // The two network kinds are opened alike and differ only in this flag, set after the
        // opening and before the start.
        OpenNet(path).bWebEditing = row.kind == Kind::WebHeld;
    } else {
        Open(path);
    }
    ASSERT_NE(view->WorkFile(), nullptr);
    ASSERT_EQ(view->StartPlay(0, 0, 0), 1);
    // Set only after the start has succeeded, so the code belongs to the stop.
    player.stopErr = row.code;
    view->StopPlay();
    // Delivers what the stop has queued before the boxes and the recording are looked at.
    Run();
    EXPECT_FALSE(view->IsPlaying());
    if (row.errorStart) {
        ASSERT_EQ(host.errors.size(), 1u);
        EXPECT_TRUE(StartsWith(host.errors[0], row.errorStart)) << host.errors[0];
    } else {
        // The streamed text is evaluated only when the expectation fails, and then the list has a
        // first element.
        EXPECT_TRUE(host.errors.empty()) << host.errors[0];
    }
    EXPECT_EQ(host.HasBox("Playback failed."), row.infoBox);
    EXPECT_EQ(view->WorkFile() == nullptr, row.closed);
    EXPECT_EQ(host.HasBox("edited by another user"), row.reopen == 1);
    EXPECT_EQ(host.HasBox("To continue working with the file"), row.reopen >= 0);
    // The flag lives in a global object, so left set it would affect how errors after this play
    // are kept.
    EXPECT_FALSE(g_MessErr.GetKeepFirst()) << "the first-error rule ends with the play";
}

// The instances are numbered by row, so a failure under index 0 belongs to the first row of the
// table.
INSTANTIATE_TEST_SUITE_P(Codes, ViewStopTable, ::testing::ValuesIn(kStopRows));

TEST_F(ViewPlay, AFailingDeviceGivesAClearErrorAndAStoppedView)
{
    Open(Recording("dev.hvk"));
    // The failure comes from the player itself, so the start gets past the view's own checks and
    // the view then has to undo its playing state: no timer, Play enabled, plain status.
    player.startOk = false;
    player.startErr = 31;
    EXPECT_EQ(view->StartPlay(0, 0, 0), -1);
    EXPECT_FALSE(view->IsPlaying());
    EXPECT_FALSE(view->IsRefreshTimerActive());
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(host.errors[0], "The device failed.");
    EXPECT_TRUE(view->Control(Cmd::kPlay)->isEnabled()) << "Play can be pressed again";
    EXPECT_EQ(view->StatusMode(), CMainView::kStatusWord);
}

TEST_F(ViewPlay, PlayIsRefusedWithoutARecording)
{
    // 0 means refused without an error; a device that fails gives -1.
    EXPECT_EQ(view->StartPlay(0, 0, 0), 0);
    EXPECT_EQ(player.starts, 0);
}

// An access failure at the stop keeps edits that cannot be saved any more in a recovery file,
// says where, and offers it when the recording is opened again.
TEST_F(ViewPlay, UnsavedEditsSurviveAnAccessFailureAtTheStop)
{
    const std::string backing = Recording("net.hvk");
    CWorkFile& wf = OpenNet(backing);
    wf.info.SetText("A note written before the network went away.");
    ASSERT_TRUE(wf.IsModified());
    // Copied while the recording is open. The stop closes it, and the reference wf must not be
    // used after that.
    const std::string name = wf.GetWFileName();
    ASSERT_EQ(view->StartPlay(0, 0, 0), 1);
    player.stopErr = 64;
    view->StopPlay();
    ASSERT_EQ(view->WorkFile(), nullptr) << "the recording is closed";
    ASSERT_EQ(host.errors.size(), 1u);
    const std::string& text = host.errors[0];
    EXPECT_TRUE(StartsWith(text, "A network error has occurred.")) << text;
    const std::string kept = CViewRecovery::Find(name);
    ASSERT_FALSE(kept.empty()) << text;
    EXPECT_NE(text.find(kept), std::string::npos) << "the message names the file";
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(kept.rfind((dir / "data").string(), 0), 0u) << "in the user's data folder";
    std::stringstream xml;
    xml << std::ifstream(kept).rdbuf();
    EXPECT_NE(xml.str().find("A note written before"), std::string::npos) << xml.str();
    // The file holds the user's notes in plain text, so other accounts must not be able to read
    // it.
    EXPECT_EQ(fs::status(kept).permissions() & fs::perms::others_read, fs::perms::none);

    // Old boxes are dropped so that the check below can be met only by the offer of the new
    // opening.
    host.boxes.clear();
    host.answers = {ViewBox::kIdNo};
    OpenNet(backing);
    EXPECT_TRUE(host.HasBox(kept)) << "offered at the next open";
    EXPECT_FALSE(fs::exists(kept)) << "declined: removed";
}

// The kept changes offered at the next open are applied when the user says yes: the notes and
// the bookmarks come back as unsaved edits, and the file is gone; a cancelled offer keeps it.
TEST_F(ViewPlay, KeptEditsAreAppliedAtTheNextOpen)
{
    const std::string backing = Recording("net.hvk");
    CWorkFile& wf = OpenNet(backing);
    wf.info.SetText("A note written before the network went away.");
    // The id is kept to find the same bookmark again in the recording opened later, after this
    // object is gone.
    const uint32_t id = wf.book.AddBookmark(8000, 0, true, "Judge", 0);
    ASSERT_NE(id, 0u);
    const std::string name = wf.GetWFileName();
    ASSERT_EQ(view->StartPlay(0, 0, 0), 1);
    player.stopErr = 64;
    view->StopPlay();
    ASSERT_EQ(view->WorkFile(), nullptr);
    const std::string kept = CViewRecovery::Find(name);
    ASSERT_FALSE(kept.empty());

    // First round: a cancelled offer must leave both sides alone, the file on disk and the opened
    // recording, whose notes stay empty.
    host.answers = {ViewBox::kIdCancel};
    OpenNet(backing);
    EXPECT_TRUE(fs::exists(kept)) << "cancelled: kept for later";
    EXPECT_TRUE(view->WorkFile()->info.GetText().empty());
    // Closed so that the next OpenNet makes the offer afresh, this time answered with yes.
    view->CloseFile(0, 0, 0);

    host.answers = {ViewBox::kIdYes};
    // The list already holds the error from the failed stop, so the check at the end compares
    // counts and does not expect an empty list.
    const size_t errors = host.errors.size();
    CWorkFile& again = OpenNet(backing);
    EXPECT_FALSE(fs::exists(kept)) << "applied: removed";
    EXPECT_EQ(again.info.GetText(), "A note written before the network went away.");
    EXPECT_TRUE(again.book.FindItem(id).has_value()) << "the kept bookmark is back";
    EXPECT_TRUE(again.IsModified()) << "to be saved as any edit";
    EXPECT_EQ(host.errors.size(), errors);
}

// A damaged recovery file changes nothing and says why.
TEST_F(ViewPlay, ADamagedRecoveryFileIsNotApplied)
{
    const std::string path = Recording("local.hvk");
    CWorkFile& wf = Open(path);
    // Asks for the path at which a recovery file of this recording would be looked for, while the
    // recording is still open to give its name.
    const std::string file = CViewRecovery::PathFor(wf.GetWFileName());
    view->CloseFile(0, 0, 0);
    // Nothing has been kept in this test, so the folder may not exist yet.
    fs::create_directories(fs::path(file).parent_path());
    // The end tag of the outermost element is missing, so the text is not well-formed, though the
    // bookmark entry inside is complete. Applying it piece by piece could already change the
    // recording, which IsModified would show. The temporary stream is closed at the end of the
    // statement, before the opening.
    std::ofstream(file) << "<HvkRecovery><Bookmarks><Root><bmLst><bm DELETE=\"1\"/></bmLst></Root></Bookmarks>";
    host.answers = {ViewBox::kIdYes};
    host.errors.clear();
    CWorkFile& opened = Open(path);
    EXPECT_FALSE(opened.IsModified());
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_TRUE(fs::exists(file)) << "kept: it could not be applied";
}

// The same code 64 as in the network tests, but here the file is local and can still be written:
// the recording closes, no recovery file appears, and the error box does not speak of anything
// that could not be done.
TEST_F(ViewPlay, AnEditedRecordingThatCanStillBeSavedIsSavedAtTheFailure)
{
    const std::string path = Recording("local.hvk");
    CWorkFile& wf = Open(path);
    wf.info.SetText("kept in the recording");
    ASSERT_EQ(view->StartPlay(0, 0, 0), 1);
    player.stopErr = 64;
    view->StopPlay();
    EXPECT_EQ(view->WorkFile(), nullptr);
    EXPECT_TRUE(CViewRecovery::Find(path).empty()) << "saved, nothing to recover";
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(host.errors[0].find("could not"), std::string::npos) << host.errors[0];
}

// ---- speed, sliders, last position

struct SpeedRow {
    // The speed set before the command; each row sets its own, so no row depends on the result of
    // the one before.
    double from;
    int cmd;
    double to;
};

// Speeds run from 0.5 to 3.0. Two rows start at a limit and stay there; two would cross it and are
// held: 2.95 + 0.1 is 3.05 and gives 3.0, and 0.55 - 0.1 is 0.45 and gives 0.5.
TEST_F(ViewPlay, SpeedStepsStayWithinTheirLimitsAndRoundUpTheirCut)
{
    opts.SetOptDouble("PlaySpeedPlus", 0.1);
    opts.SetOptDouble("PlaySpeedMinus", 0.1);
    CWorkFile& wf = Open(Recording("speed.hvk"));
    const SpeedRow rows[] = {
        {0.5, Cmd::kSlower, 0.5},
        {3.0, Cmd::kFaster, 3.0},
        {1.7, Cmd::kNormalSpeed, 1.0},
        {0.6, Cmd::kNormalSpeed, 1.0},
        {1.0, Cmd::kFaster, 1.1},
        {1.2, Cmd::kSlower, 1.1}, // 1.0999.. would be cut to 1.09 without the 0.0049
        {2.95, Cmd::kFaster, 3.0},
        {0.55, Cmd::kSlower, 0.5},
    };
    for (const SpeedRow& r : rows) {
        wf.play->dSpeed = r.from;
        player.speeds.clear();
        view->ChangeSpeed(r.cmd);
        // Exactly one call is expected even when the speed does not change, as in the rows that
        // start at a limit.
        ASSERT_EQ(player.speeds.size(), 1u);
        EXPECT_DOUBLE_EQ(player.speeds[0].first, r.to) << r.from << " " << r.cmd;
        // The flag is false for a lasting change of speed; the fast forward pedal sends true with
        // its passing speeds.
        EXPECT_FALSE(player.speeds[0].second) << "the new normal speed";
    }
}

TEST(ViewSliders, LevelsAndVolumeMapOntoTheSliders)
{
    // The scale has two straight halves, 10 to 100 below the middle and 100 to 1000 above it.
    // Level 55 is halfway through the first, (55 - 10) / 90, and gives 25; level 550 is halfway
    // through the second, (550 - 100) / 900, and gives 75. Levels outside are held at the ends.
    struct {
        int level, pos;
    } levels[] = {{10, 0}, {55, 25}, {100, 50}, {550, 75}, {1000, 100}, {5, 0}, {2000, 100}};
    for (const auto& l : levels)
        EXPECT_EQ(CMainView::ChLevToSlider(l.level, 0, 100), l.pos) << l.level;
    // On a slider from 10 to 30, level 100 lands in the middle again, now at 20.
    EXPECT_EQ(CMainView::ChLevToSlider(100, 10, 30), 20);
    EXPECT_EQ(CMainView::VolToSlider(0xFFFF, 100), 0) << "full volume at the top";
    EXPECT_EQ(CMainView::VolToSlider(0, 100), 100);
    EXPECT_EQ(CMainView::VolToSlider(0x8000, 100), 50);
}

TEST_F(ViewPlay, TheVolumeSliderGivesBackTheVolumeItShows)
{
    for (int v : {0, 0x8000, 0xFFFF}) {
        view->SetVolSlider(v);
        // One of 100 slider steps covers 0xFFFF / 100 = 655 volume units, so rounding to a
        // position loses up to about half of that. With whole-number division the tolerance is 327
        // + 1 = 328.
        EXPECT_NEAR(view->GetVolumeFromSlider(), v, 0xFFFF / 100 / 2 + 1);
    }
    // Full volume has to come back exactly, not just within the tolerance, or showing the slider
    // would lower it.
    view->SetVolSlider(0xFFFF);
    EXPECT_EQ(view->GetVolumeFromSlider(), 0xFFFF);
}

TEST_F(ViewPlay, TheLastPositionIsStoredInWholeSeconds)
{
    opts.SetOptBool("PlayLastPosUse", 1);
    CWorkFile& wf = Open(Recording("last.hvk"));
    ASSERT_EQ(view->StartPlay(0, 0, 0), 1);
    // 12.6 seconds is rounded to 13, not cut to 12, and GetLastPos gives it in thousandths: 13000.
    wf.play->dCurSec = 12.6;
    view->StopPlay();
    EXPECT_EQ(GetLastPos(opts, wf.GetWFileName()), 13000);
    EXPECT_TRUE(view->Control(Cmd::kPlay)->isEnabled());
    EXPECT_FALSE(view->IsRefreshTimerActive());
}

// ---- the selection

struct SelRow {
    const char* name;
    bool sel;
    // Used only when sel is true; otherwise the loop clears the selection first.
    double bgn, end; // the selection before
    double cur;
    // which is 1 for the beginning and 2 for the end. With shift 0 the bound is set to the current
    // position; with 1 it is moved by delta.
    int which, shift;
    // Counts backwards: -8 moves a beginning at 5 to 13, and 8 moves an end at 10 to 2.
    double delta;
    bool selAfter;
    double bgnAfter, endAfter;
};

TEST_F(ViewPlay, SelectionBoundsDragEachOtherAndStayWithinTheRecording)
{
    CWorkFile& wf = Open(Recording("sel.hvk", 20));
    // Setting and shifting treat crossed bounds differently. An end set to 3 with the beginning at
    // 5 makes the selection start at 0, while an end shifted to 2 pulls the beginning to 2 and
    // leaves an empty selection. The last row shows that a shift alone does not create a
    // selection.
    const SelRow rows[] = {
        {"beginning without a selection runs to the end", false, 0, 0, 5, 1, 0, 0, true, 5, 20},
        {"end without a selection starts at 0", false, 0, 0, 5, 2, 0, 0, true, 0, 5},
        {"a beginning past the end drags the end", true, 5, 10, 0, 1, 0, 0, true, 0, 10},
        {"setting the end below the beginning starts at 0", true, 5, 10, 3, 2, 0, 0, true, 0, 3},
        {"shifted beginning drags the end", true, 5, 10, 0, 1, 1, -8, true, 13, 13},
        {"shifted end drags the beginning", true, 5, 10, 0, 2, 1, 8, true, 2, 2},
        {"beginning held at the length", true, 5, 10, 0, 1, 1, -100, true, 20, 20},
        {"end held at 0", true, 5, 10, 0, 2, 1, 100, true, 0, 0},
        {"no shift without a selection", false, 0, 0, 0, 1, 1, -3, false, 0, 0},
    };
    for (const SelRow& r : rows) {
        if (r.sel)
            wf.SetPlaySel(r.bgn, r.end);
        else
            wf.ClearPlaySel();
        wf.play->dCurSec = r.cur;
        view->SetSelBound(r.which, r.shift, r.delta);
        EXPECT_EQ(wf.bPlaySel, r.selAfter) << r.name;
        EXPECT_DOUBLE_EQ(wf.dPlaySelBgn, r.bgnAfter) << r.name;
        EXPECT_DOUBLE_EQ(wf.dPlaySelEnd, r.endAfter) << r.name;
    }
    // Both bounds lie outside the 20 seconds and are held at 0 and 20.
    view->SetSelection(-4, 50);
    EXPECT_DOUBLE_EQ(wf.dPlaySelBgn, 0);
    EXPECT_DOUBLE_EQ(wf.dPlaySelEnd, 20);
    view->SetSelection(8, 3);
    EXPECT_DOUBLE_EQ(wf.dPlaySelEnd, 8) << "the end raised to the start";
}

// ---- channels

TEST_F(ViewPlay, AChannelTheRecordingLacksMeansAllChannels)
{
    // Bit 12 is not among the eight channels of mask 0xFF, so opening puts the option back to -1,
    // which stands for all channels.
    opts.SetOptInt("PlayChnls", 1 << 12);
    Open(Recording("eight.hvk", 2, 0xFF));
    EXPECT_EQ(opts.GetOptInt("PlayChnls"), -1);
    EXPECT_TRUE(qobject_cast<QAbstractButton*>(view->Control(Cmd::kPlayAll))->isChecked());

    // Bit 5 is in the mask, so the choice outlasts the opening and also reaches the player.
    opts.SetOptInt("PlayChnls", 1 << 5);
    view->CloseFile(0, 0, 1);
    Open(Recording("eight2.hvk", 2, 0xFF));
    EXPECT_EQ(opts.GetOptInt("PlayChnls"), 1 << 5);
    EXPECT_EQ(player.masks.back(), 1 << 5);
    // The channel buttons have consecutive ids from 1019 for channel 0, so channel 5 is 1024.
    EXPECT_TRUE(qobject_cast<QAbstractButton*>(view->Control(1019 + 5))->isChecked());
}

// ---- pedals

struct PedalRow {
    // before does the presses and may change options or check states in between; check looks at
    // the player and the view afterwards.
    const char* name;
    int func;
    std::function<void(ViewPlay&)> before;
    std::function<void(ViewPlay&)> check;
};

// Works the first pedal, the one to which the loop below gives the row's function: state 1 is
// down, 0 is up.
void Press(ViewPlay& t, int state)
{
    t.view->OnFootPedal(state, 0);
}

// The numbers expected here come from the options set in the loop of the test: steps of 3 and 4
// seconds, 1.5 back after a stop, 2 back after fast forward, and speeds of 0.8 and 2.5.
const PedalRow kPedalRows[] = {
    {"step back", 1, [](ViewPlay& t) { Press(t, 1), Press(t, 0); },
        [](ViewPlay& t) {
            // One move for press and release together: the release of a step pedal adds nothing.
            EXPECT_EQ(t.player.gotos, (std::vector<std::pair<int, double>> {{2, -3.0}}));
        }},
    {"step forward", 5, [](ViewPlay& t) { Press(t, 1), Press(t, 0); },
        [](ViewPlay& t) {
            EXPECT_EQ(t.player.gotos, (std::vector<std::pair<int, double>> {{2, 4.0}}));
        }},
    {"a step of 0 does not move", 1,
        [](ViewPlay& t) {
            // Runs after the loop has set the step to 3 and the recording is open, so the pedal
            // has to read the option at the press.
            t.opts.SetOptDouble("FCBackStep", 0);
            Press(t, 1);
        },
        [](ViewPlay& t) { EXPECT_TRUE(t.player.gotos.empty()); }},
    {"reverse play while held", 2,
        [](ViewPlay& t) {
            Press(t, 1);
            EXPECT_TRUE(t.view->IsPlaying());
            Press(t, 0);
        },
        [](ViewPlay& t) {
            // The first value is the speed from FCBackSpeed; the second is 1 for reverse and 0 in
            // the rows that play forwards.
            EXPECT_EQ(t.player.startArgs, (std::vector<std::tuple<double, int, int>> {{0.8, 1, 1}}));
            EXPECT_FALSE(t.view->IsPlaying());
        }},
    {"reverse while playing restarts backwards", 2,
        [](ViewPlay& t) {
            t.view->StartPlay(0, 0, 0);
            Press(t, 1);
            // The press only stops the forward play; the backward start is queued and comes when
            // Run delivers the events. Checked at once, the view is therefore not playing.
            EXPECT_FALSE(t.view->IsPlaying());
            t.Run();
        },
        [](ViewPlay& t) {
            EXPECT_TRUE(t.view->IsPlaying());
            EXPECT_EQ(std::get<1>(t.player.startArgs.back()), 1);
            EXPECT_FALSE(t.view->WorkFile()->bAPauseUse);
        }},
    {"play while held stops and steps back", 3, [](ViewPlay& t) { Press(t, 1), Press(t, 0); },
        [](ViewPlay& t) {
            EXPECT_EQ(t.player.startArgs, (std::vector<std::tuple<double, int, int>> {{0.0, 0, 1}}));
            EXPECT_EQ(t.player.stops, 1);
            // Stepping back by FCStopStep after the stop lets the next press repeat the last
            // moment.
            EXPECT_EQ(t.player.gotos, (std::vector<std::pair<int, double>> {{2, -1.5}}));
        }},
    {"play while held resumes a pause", 3,
        [](ViewPlay& t) {
            t.view->StartPlay(0, 0, 0);
            // Set by hand, so the press meets a paused play. It has to go through the player's
            // pause call; a second start would raise starts to 2.
            t.view->WorkFile()->play->bPaused = true;
            Press(t, 1);
        },
        [](ViewPlay& t) {
            EXPECT_EQ(t.player.pauseCallers, (std::vector<int> {2}));
            EXPECT_EQ(t.player.starts, 1);
        }},
    {"play, pause on release", 6, [](ViewPlay& t) { Press(t, 1), Press(t, 0); },
        [](ViewPlay& t) {
            // A paused play still counts as playing; this is what sets function 6 apart from
            // function 3, which stops on release.
            EXPECT_TRUE(t.view->IsPlaying());
            EXPECT_TRUE(t.view->WorkFile()->play->bPaused.load());
            EXPECT_EQ(t.player.pauseCallers, (std::vector<int> {2}));
            EXPECT_EQ(t.player.gotos, (std::vector<std::pair<int, double>> {{2, -1.5}}));
        }},
    {"fast forward from the stop stops and steps back", 4, [](ViewPlay& t) { Press(t, 1), Press(t, 0); },
        [](ViewPlay& t) {
            EXPECT_EQ(t.player.startArgs, (std::vector<std::tuple<double, int, int>> {{2.5, 0, 1}}));
            EXPECT_FALSE(t.view->IsPlaying());
            EXPECT_EQ(t.player.gotos, (std::vector<std::pair<int, double>> {{2, -2.0}}));
        }},
    {"fast forward while playing pauses at normal speed", 4,
        [](ViewPlay& t) {
            t.view->StartPlay(0, 0, 0);
            Press(t, 1), Press(t, 0);
        },
        [](ViewPlay& t) {
            // The press speeds the running play up and the release sets 1.0 again before the
            // pause. Nothing is restarted, unlike fast forward from the stop, which starts the
            // player at 2.5.
            EXPECT_EQ(t.player.speeds, (std::vector<std::pair<double, bool>> {{2.5, true}, {1.0, true}}));
            EXPECT_TRUE(t.view->IsPlaying());
            EXPECT_TRUE(t.view->WorkFile()->play->bPaused.load());
        }},
    {"an unknown function does nothing", 9, [](ViewPlay& t) { Press(t, 1), Press(t, 0); },
        [](ViewPlay& t) {
            EXPECT_EQ(t.player.starts + t.player.stops + t.player.pauses, 0);
            EXPECT_TRUE(t.player.gotos.empty());
        }},
};

TEST_F(ViewPlay, PedalFunctionsOnPressAndRelease)
{
    const std::string path = Recording("pedal.hvk", 20);
    for (const PedalRow& r : kPedalRows) {
        SCOPED_TRACE(r.name);
        // Closing comes before the recorder is replaced, since some rows leave a play running and
        // the calls made in ending it must not count for the next row. In the first round nothing
        // is open.
        view->CloseFile(0, 0, 1);
        // Assigned in place, so the player object handed to the view stays the same and only its
        // records start afresh.
        player = FakeViewPlayer();
        const int32_t funcs[5] = {r.func, 0, 0, 0, 0};
        opts.SetOptIntArray("FCPedalFunc", funcs, 5);
        opts.SetOptDouble("FCBackStep", 3);
        opts.SetOptDouble("FCForwStep", 4);
        opts.SetOptDouble("FCStopStep", 1.5);
        opts.SetOptDouble("FCForwBack", 2);
        opts.SetOptDouble("FCBackSpeed", 0.8);
        opts.SetOptDouble("FCForwSpeed", 2.5);
        opts.SetOptBool("PlayLastPosUse", 0);
        // The middle of the 20 seconds leaves room for steps either way.
        Open(path).play->dCurSec = 10;
        r.before(*this);
        r.check(*this);
    }
}

// Mask 0x7 has three channels, so from -1 the presses give 1, 2 and 4, one bit at a time, and the
// fourth returns to -1. Function 7 sits on the second pedal, hence the index 1 in the calls.
TEST_F(ViewPlay, TheNextChannelPedalWalksThroughTheChannelsAndBackToAll)
{
    const int32_t funcs[5] = {1, 7, 0, 0, 0};
    opts.SetOptIntArray("FCPedalFunc", funcs, 5);
    opts.SetOptInt("PlayChnls", -1);
    Open(Recording("three.hvk", 2, 0x7));
    std::vector<int32_t> seen;
    for (int i = 0; i < 4; ++i) {
        view->OnFootPedal(1, 1);
        view->OnFootPedal(0, 1);
        seen.push_back(opts.GetOptInt("PlayChnls"));
    }
    EXPECT_EQ(seen, (std::vector<int32_t> {1, 2, 4, -1}));
    EXPECT_EQ(player.masks.back(), -1);
}

TEST_F(ViewPlay, PedalsNeedARecording)
{
    // Function 3 starts a play when a recording is open, as the table above shows, so the count of
    // 0 here is due to the missing recording.
    const int32_t funcs[5] = {3, 0, 0, 0, 0};
    opts.SetOptIntArray("FCPedalFunc", funcs, 5);
    view->OnFootPedal(1, 0);
    EXPECT_EQ(player.starts, 0);
}

// ---- speech options and the start's settings

TEST_F(ViewPlay, TheStartHandsTheEngineItsSettingsInOrder)
{
    opts.SetOptBool("SpeechUse", 1);
    opts.SetOptInt("SpeechReduc", 7);
    opts.SetOptInt("PlayChnls", 1);
    CWorkFile& wf = Open(Recording("set.hvk"));
    // Opening has already sent a channel mask to the player; without this the list would hold more
    // than the start's own.
    player.masks.clear();
    ASSERT_EQ(view->StartPlay(1.5, 0, 0), 1);
    ASSERT_EQ(player.speech.size(), 1u);
    EXPECT_EQ(player.speech[0][0], 1);
    EXPECT_EQ(player.speech[0][1], 7);
    EXPECT_EQ(player.gains, (std::vector<std::pair<bool, int>> {{false, 0}}));
    EXPECT_EQ(player.masks, (std::vector<int32_t> {1}));
    EXPECT_EQ(player.levelSets, 1);
    EXPECT_EQ(std::get<0>(player.startArgs[0]), 1.5);
    EXPECT_TRUE(view->IsRefreshTimerActive());
    EXPECT_EQ(view->StatusMode(), CMainView::kStatusBlink);
    // The message is only queued here and handled in Run. The second entry shows that the speech
    // options are sent again during the play, without a new start.
    PostAppMsg(view.get(), Msg::SpeechOpt);
    Run();
    EXPECT_EQ(player.speech.size(), 2u);
    (void)wf;
}

} // namespace

namespace {

TEST_F(ViewPlay, ChannelButtonsShowTheChannelsPlayed)
{
    opts.SetOptInt("PlayChnls", -1);
    // With joining off, pressing a channel's button selects that channel alone; 1020 is the second
    // channel, so the mask becomes 0x2.
    opts.SetOptBool("PlayJoined", 0);
    Open(Recording("btn.hvk", 2, 0x7));
    // Asks the button itself, so the checks compare what the user sees with the stored option.
    auto checked = [this](int id) { return qobject_cast<QAbstractButton*>(view->Control(id))->isChecked(); };
    view->DoCommand(1020, true); // the second channel alone
    EXPECT_EQ(opts.GetOptInt("PlayChnls"), 0x2);
    EXPECT_TRUE(checked(1020));
    EXPECT_FALSE(checked(Cmd::kPlayAll));
    view->DoCommand(Cmd::kPlayAll, true);
    EXPECT_EQ(opts.GetOptInt("PlayChnls"), -1);
    EXPECT_TRUE(checked(Cmd::kPlayAll));
    EXPECT_FALSE(checked(1020)) << "all channels: no single button";
}

} // namespace
