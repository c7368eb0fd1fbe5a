/*
 * Tests the automation object against a fake player, together with the date conversion it relies
 * on and the client count that ends the program. The fixture puts a book with two sessions into
 * the fake; each test then sets the fake's answers, calls the core and checks the result code, the
 * error site and what reached the player. Several refusals share a result code, so the site is
 * what tells them apart.
 */
#include "CoreFakes.h"
#include "CoreModule.h"
#include "HvPlayerCore.h"
#include "OleDate.h"
#include "TimeText.h"
#include "player/bookmarks/BookTestUtil.h"
#include "CommandIds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace {

// Each date is converted both ways against the same calendar fields. For -1.25 the whole part
// gives 1899-12-29 and the quarter day counts forward from that midnight to 06:00, not back from
// it.
TEST(OleDate, KnownDatesBothWaysAndTheRangeEnds)
{
    struct Case {
        double date;
        int y, mo, d, h, mi, s;
    };
    // 2000-01-01 is day 36526; before the epoch the fraction still counts the time of day.
    for (const Case& c : {Case {36526.0, 2000, 1, 1, 0, 0, 0}, Case {36526.5, 2000, 1, 1, 12, 0, 0},
             Case {0.0, 1899, 12, 30, 0, 0, 0}, Case {-1.25, 1899, 12, 29, 6, 0, 0}}) {
        FileTimeFields f;
        f.year = c.y, f.month = c.mo, f.day = c.d, f.hour = c.h, f.minute = c.mi, f.second = c.s;
        uint64_t ft = 0;
        ASSERT_TRUE(FieldsToFileTime(f, ft));
        uint64_t back = 0;
        ASSERT_TRUE(OleDateToFileTime(c.date, &back)) << c.date;
        EXPECT_EQ(back, ft) << c.date;
        double date = 0;
        ASSERT_TRUE(FileTimeToOleDate(ft, &date));
        // The tolerance is in days: 1e-9 of a day is less than a tenth of a millisecond.
        EXPECT_NEAR(date, c.date, 1e-9);
    }
    uint64_t ft = 0;
    // Besides the values that are no numbers of days at all, 3.0e6 days lie past the year 9999 and
    // -700000 before the year 1.
    for (double bad : {double(NAN), double(INFINITY), 3.0e6, -700000.0})
        EXPECT_FALSE(OleDateToFileTime(bad, &ft)) << bad;
}

class CoreTest : public ::testing::Test {
protected:
    // The fake hands the book out only once its recording flag is set, so each test begins as if
    // nothing were open.
    void SetUp() override
    {
        SetRate(host.book, kBps, 2);
        // Two sessions: 10:00-10:01 at 0 s and 11:00-11:01 at 60 s.
        host.book.AddItem(MakeItem(BK_START, 1, 0, ClockAt(10, 0, 0)));
        host.book.AddItem(MakeItem(BK_STOP, 2, 60 * kBps, ClockAt(10, 1, 0)));
        // The second session starts at the very byte where the first stops: the 59 minutes between
        // them on the clock take no room in the recording.
        host.book.AddItem(MakeItem(BK_START, 3, 60 * kBps, ClockAt(11, 0, 0)));
        host.book.AddItem(MakeItem(BK_STOP, 4, 120 * kBps, ClockAt(11, 1, 0)));
        g_MessErr.Clear();
    }
    // The core's own error, kept apart from g_MessErr. Tests search this text for a site instead
    // of comparing it whole.
    std::string Site() const { return core.m_Err.GetPoint(); }
    // Goes through ClockAt, as the book's events do, so that both fall on the same day.
    static double Date(int h, int m, int s)
    {
        double d = 0;
        FileTimeToOleDate(ClockAt(h, m, s), &d);
        return d;
    }

    FakePlayerHost host;
    std::recursive_mutex lock;
    // Declared after the host and the lock it is given, so it is built after them and destroyed
    // before them.
    CHvPlayerCore core {host, lock};
};

TEST_F(CoreTest, AnUnusablePlayerRefusesWhatNeedsIt)
{
    host.usable = false;
    struct Case {
        const char* member;
        std::function<HRESULT()> call;
        const char* site;
    };
    for (const Case& c : {Case {"OpenFile", [&] { return core.OpenFile("/etc/hostname"); }, "YR3DKRLKWDYJFKC"},
             Case {"CloseFile", [&] { return core.CloseFile(false); }, "BM70Z2FF0YR9LZR"},
             Case {"StartPlay", [&] { return core.StartPlay(false); }, "AVOPKOTRVK6MOWH"},
             Case {"StopPlay", [&] { return core.StopPlay(); }, "4L4OCR4HPLU0424"}}) {
        EXPECT_EQ(c.call(), E_ABORT) << c.member;
        EXPECT_NE(Site().find(c.site), std::string::npos) << c.member << ": " << Site();
    }
    // The refusal has to come before the player is asked to do anything.
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(CoreTest, OpenFileChecksTheNameAndReportsTheViewsResult)
{
    const std::string folder = std::filesystem::temp_directory_path().string();
    // The folder exists, so the refusal shows that a name must lead to a file and not just to
    // something present.
    EXPECT_EQ(core.OpenFile(folder), E_INVALIDARG);
    EXPECT_NE(Site().find("XUPKX780GH3VH5W"), std::string::npos);
    std::string ext;
    ASSERT_EQ(core.ErrorInfoExt(&ext), S_OK);
    EXPECT_NE(ext.find(folder), std::string::npos) << "the folder's name is in the report";
    EXPECT_EQ(core.OpenFile(""), E_INVALIDARG);

    const std::string file = folder + "/hvkcore-open.hvk";
    // The content does not matter, as the fake never reads it, but the name has to pass the core's
    // own check.
    std::ofstream(file) << "x";
    // The view's three outcomes map to three results: 0 to E_ABORT, below 0 to E_FAIL with the
    // view's error in the extended text, above 0 to S_OK.
    host.openResult = 0;
    EXPECT_EQ(core.OpenFile(file), E_ABORT);
    EXPECT_NE(Site().find("BACBQT0K1TCG2I1"), std::string::npos);
    host.openResult = -1;
    EXPECT_EQ(core.OpenFile(file), E_FAIL);
    EXPECT_NE(core.m_Err.GetTextExt().find("FAKEOPEN"), std::string::npos) << "the view's error is told";
    host.openResult = 1;
    EXPECT_EQ(core.OpenFile(file), S_OK);
    std::string name;
    EXPECT_EQ(core.NameFile(&name), S_OK);
    // The name comes from the player, whose fixed answer differs from the path opened above.
    EXPECT_EQ(name, "/rec/hearing.hvk");
    EXPECT_EQ(core.NameFile(nullptr), E_INVALIDARG);
    std::filesystem::remove(file);
}

TEST_F(CoreTest, PlayAndStopFollowTheCommandRules)
{
    // Without a recording the result is E_POINTER, which differs from the E_ABORT of a disabled
    // command below.
    EXPECT_EQ(core.StartPlay(true), E_POINTER) << "no recording";
    host.recording = true;
    host.disabled = {Cmd::kPlay};
    EXPECT_EQ(core.StartPlay(true), E_ABORT);
    EXPECT_NE(Site().find("U6J18IDV8ZCFPGO"), std::string::npos);
    host.disabled.clear();
    EXPECT_EQ(core.StartPlay(false), S_OK);
    EXPECT_TRUE(host.moves.empty()) << "from the current position";
    bool playing = false;
    EXPECT_EQ(core.Playing(&playing), S_OK);
    EXPECT_TRUE(playing);
    host.disabled = {Cmd::kStop};
    EXPECT_EQ(core.StopPlay(), E_ABORT);
    host.disabled.clear();
    EXPECT_EQ(core.StopPlay(), S_OK);
    EXPECT_FALSE(host.playing);
    EXPECT_EQ(core.StartPlay(true), S_OK);
    // Passing true moves to 0 seconds before playing; the earlier start with false made no move,
    // so this is the only one.
    EXPECT_EQ(host.moves, std::vector<double> {0.0});
    host.startResult = 0;
    // The command is enabled but the player does not start. The result equals that of a disabled
    // command, and only the site differs.
    EXPECT_EQ(core.StartPlay(false), E_ABORT);
    EXPECT_NE(Site().find("H9E7HTT9Z6XRJ2M"), std::string::npos);
}

TEST_F(CoreTest, CloseWithTheAppRequestsTheCloseEvenWithoutARecording)
{
    // Nothing is open to close, yet the request to end the program still succeeds and is posted
    // once.
    EXPECT_EQ(core.CloseFile(true), S_OK);
    EXPECT_TRUE(core.IsCloseRequested());
    EXPECT_EQ(host.closesPosted, 1);
    host.recording = true;
    host.disabled = {Cmd::kClose};
    EXPECT_EQ(core.CloseFile(false), E_ABORT);
    EXPECT_NE(Site().find("1U2ZG2VX81PI3SF"), std::string::npos);
    host.disabled.clear();
    EXPECT_EQ(core.CloseFile(false), S_OK);
    EXPECT_FALSE(host.recording);
}

// A box the view would show during a call is caught by the object (the application hands it
// over while the call flag is up): the call fails with the box's text, a question as refused,
// an error with its own error; the next call starts clean.
TEST_F(CoreTest, ABoxDuringACallEndsItWithTheBoxsText)
{
    const std::string file = (std::filesystem::temp_directory_path() / "hvkcore-box.hvk").string();
    std::ofstream(file) << "x";
    int flagSeen = 0;
    struct Case {
        const char* what;
        std::function<void()> box;
        std::function<HRESULT()> call;
        HRESULT result;
        const char* text;
    };
    // Kept outside the case table because the callbacks capture it by reference and run later, in
    // the loop.
    CMessError damaged;
    const Case cases[] = {
        {"an error box in the open",
            [&] {
                damaged.SetError("DAMAGEDREC", 13, "The recording is damaged.");
                core.CatchError(damaged);
            },
            [&] { return core.OpenFile(file); }, E_FAIL, "The recording is damaged."},
        {"a question in the close", [&] { core.CatchMessage("Save changes to hearing.hvk?", true); },
            [&] {
                // Set just before the call, because a successful open or close in an earlier case
                // changes the flag.
                host.recording = true;
                return core.CloseFile(false);
            },
            E_ABORT, "Save changes to hearing.hvk?"},
        {"an error message in the play start", [&] { core.CatchMessage("The device is busy.", false); },
            [&] {
                host.recording = true;
                return core.StartPlay(false);
            },
            E_FAIL, "The device is busy."},
    };
    for (const Case& c : cases) {
        host.duringView = [&] {
            // Adding up the flag checks two things at once: a total of 1 means the view ran once
            // and the flag was up when it did.
            flagSeen += core.IsCallActive();
            c.box();
        };
        flagSeen = 0;
        // The fake itself reports success in all three cases, so the failure comes only from the
        // caught box.
        EXPECT_EQ(c.call(), c.result) << c.what;
        EXPECT_EQ(flagSeen, 1) << c.what << ": the view ran with the call flag up";
        std::string text;
        core.ErrorInfo(&text);
        EXPECT_EQ(text, c.text) << c.what;
        EXPECT_EQ(core.IsCallActive(), 0);
    }
    // The callback is dropped first, so the open below raises no box of its own.
    host.duringView = nullptr;
    host.recording = false;
    EXPECT_EQ(core.OpenFile(file), S_OK) << "nothing caught is left for the next call";
    std::filesystem::remove(file);
}

TEST_F(CoreTest, SessionsAndTheirTimes)
{
    long n = -1;
    CoreVariant from, to;
    EXPECT_EQ(core.Sessions(&n), S_OK);
    EXPECT_EQ(n, 0) << "no recording";
    // With no recording even index 0 is accepted and gives the date 0; the index is held to the
    // range 0 to Sessions - 1 only once a recording is open.
    EXPECT_EQ(core.SessionTime(0, &from, &to), S_OK);
    EXPECT_EQ(from.date, 0.0);
    host.recording = true;
    EXPECT_EQ(core.Sessions(&n), S_OK);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(core.SessionTime(1, &from, &to), S_OK);
    EXPECT_NEAR(from.date, Date(11, 0, 0), 1e-9);
    EXPECT_NEAR(to.date, Date(11, 1, 0), 1e-9);
    EXPECT_EQ(core.SessionTime(2, &from, &to), E_INVALIDARG) << "index equal to Sessions";
    EXPECT_NE(Site().find("5O6S6303W7YC6OX"), std::string::npos);
    EXPECT_EQ(core.SessionTime(-1, &from, &to), E_INVALIDARG);
}

TEST_F(CoreTest, PositionAndSetPosition)
{
    CoreVariant now;
    EXPECT_EQ(core.Position(&now), S_OK);
    EXPECT_EQ(now.kind, CoreVariant::Kind::Date);
    EXPECT_EQ(now.date, 0.0) << "no recording";
    host.recording = true;
    host.clockKnown = true;
    host.clock = ClockAt(10, 0, 30);
    EXPECT_EQ(core.Position(&now), S_OK);
    EXPECT_NEAR(now.date, Date(10, 0, 30), 1e-9);

    const CoreVariant inside = CoreVariant::Date(Date(11, 0, 15));
    EXPECT_EQ(core.SetPosition(&inside), S_OK);
    ASSERT_EQ(host.moves.size(), 1u);
    // 11:00:15 is 15 seconds into the second session, which starts at 60 seconds, so the move goes
    // to 75.
    EXPECT_DOUBLE_EQ(host.moves.back(), 75.0);
    // Between the sessions: the nearest position before, reported as E_INVALIDARG.
    const CoreVariant between = CoreVariant::Date(Date(10, 30, 0));
    // 10:30 lies after the first session's end at 10:01, so the player is moved to that end, 60
    // seconds. The move is made although the call returns an error.
    EXPECT_EQ(core.SetPosition(&between), E_INVALIDARG);
    EXPECT_DOUBLE_EQ(host.moves.back(), 60.0);
    EXPECT_NE(Site().find("0US6QPTKUP63NR7"), std::string::npos);
    // Not a date, or no date at all: refused, nothing moves.
    CoreVariant text;
    text.kind = CoreVariant::Kind::Other;
    EXPECT_EQ(core.SetPosition(&text), E_INVALIDARG);
    const CoreVariant invalid = CoreVariant::Date(NAN);
    EXPECT_EQ(core.SetPosition(&invalid), E_INVALIDARG);
    // Still the moves to 75 and 60 from above: neither refused value added one.
    EXPECT_EQ(host.moves.size(), 2u);
}

TEST(CoreModule, TheLastClientEndsOnlyAProgramTheUserDoesNotHold)
{
    FakePlayerHost host;
    CCoreModule module(host);
    EXPECT_EQ(module.Lock(), 1);
    EXPECT_EQ(module.Unlock(), 0);
    EXPECT_EQ(host.closesPosted, 0) << "the user runs the program: it keeps running";
    host.userControl = false;
    // With two clients the first release only lowers the count; the close is posted when it
    // reaches 0.
    module.Lock();
    module.Lock();
    module.Unlock();
    EXPECT_EQ(host.closesPosted, 0);
    module.Unlock();
    EXPECT_EQ(host.closesPosted, 1);
    host.mainWindow = false;
    module.Lock();
    module.Unlock();
    // There is no main window to close, so the program is told to quit directly.
    EXPECT_EQ(host.quits, 1);
    EXPECT_EQ(module.Unlock(), 0) << "never below 0";
}

} // namespace
