// The wave output of a play on a device with a manual clock: what played blocks do to the
// position, automatic pause, selection stop and the notification tone, and how reset, close
// and the restart check treat the device.
#include "PlayTestUtil.h"
#include "STLHelper.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

using namespace playtest;

namespace {

class WaveOutPlay : public PlayFixture { };

TEST_F(WaveOutPlay, TimeMovesOnlyBySourceBytesOfPlayedRecords)
{
    StartPlay();
    ASSERT_TRUE(Write(3));
    EXPECT_FALSE(wf->play->bFirstPlayed);
    EXPECT_EQ(wf->play->dCurSec, 0.0) << "written is not played";
    ASSERT_TRUE(PlayBlocks(1));
    EXPECT_TRUE(wf->play->bFirstPlayed);
    EXPECT_NEAR(wf->play->dCurSec, 0.03, 1e-9);
    EXPECT_FALSE(wf->play->bUnderrun);
    // A block covering 100 recording bytes moves the time by their length, whatever it holds.
    ASSERT_TRUE(Write(1, 100));
    ASSERT_TRUE(PlayBlocks(3));
    EXPECT_NEAR(wf->play->dCurSec, 0.09 + 100 / 16000.0, 1e-9);
    EXPECT_TRUE(wf->play->bUnderrun) << "the queue ran empty";
    EXPECT_EQ(eng->GetBufsInUse(), 0);
}

TEST_F(WaveOutPlay, ResetReturnsEveryRecordWithoutMovingTime)
{
    StartPlay(1.0);
    ASSERT_TRUE(Write(10));
    ASSERT_TRUE(PlayBlocks(2));
    eng->PlayReset();
    EXPECT_EQ(eng->GetBufsInUse(), 0);
    EXPECT_EQ(wf->play->nQueuedBlocks, 0);
    EXPECT_NEAR(wf->play->dCurSec, 1.06, 1e-9);
    EXPECT_TRUE(wf->play->bHold) << "held until the continue";
    EXPECT_FALSE(Write(1)) << "a writer gives up while held";
    EXPECT_EQ(eng->PlayContinue(-1), 1);
    EXPECT_FALSE(wf->play->bHold);
    EXPECT_TRUE(Write(1));
}

TEST_F(WaveOutPlay, ResetWhileStoppingDoesNothing)
{
    StartPlay();
    ASSERT_TRUE(Write(4));
    wf->play->bStopping = true;
    eng->PlayReset();
    EXPECT_FALSE(wf->play->bHold);
    EXPECT_EQ(eng->GetBufsInUse(), 4);
    wf->play->bStopping = false;
}

TEST_F(WaveOutPlay, DeviceThatNeverReturnsRecordsIsLeftAfterTheLimit)
{
    opts.PutInt("PlayWaitStop", 200);
    StartPlay();
    ASSERT_TRUE(Write(3));
    clock->hangOnDrop = true;
    const auto t0 = std::chrono::steady_clock::now();
    eng->CloseWaveOut();
    const auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_LT(took, std::chrono::seconds(2));
    EXPECT_FALSE(eng->IsWaveOutOpen());
    // The stop that follows reports the hanging device.
    EXPECT_EQ(g_MessErr.GetCode(), 1460u);
    EXPECT_NE(g_MessErr.GetText().find("did not stop within 200 ms"), std::string::npos) << g_MessErr.GetText();
    g_MessErr.Clear();
    // The writer left behind may still hold the old records; a new open gets a table of its own.
    clock->hangOnDrop = false;
    ASSERT_EQ(eng->OpenWaveOut(), 1) << g_MessErr.GetText();
    EXPECT_EQ(eng->GetBufsInUse(), 0);
    EXPECT_TRUE(Write(2));
}

struct RestartCase {
    bool paused;
    bool holdAfter; // a pause keeps its hold; a play is reset and continued
};

TEST_F(WaveOutPlay, SilentDeviceIsReopenedAfterCheckPlayed)
{
    for (const RestartCase c : {RestartCase {false, false}, RestartCase {true, true}}) {
        SCOPED_TRACE(c.paused ? "paused" : "playing");
        opts.PutInt("PlayCheckPlayed", 1000);
        clock->opens = 0;
        StartPlay(2.0);
        ASSERT_TRUE(Write(3));
        wf->play->bPaused = c.paused;
        wf->play->bHold = c.paused;
        eng->PlayCheckPlayed();
        EXPECT_EQ(clock->opens, 1) << "not before the limit";
        clock->Advance(1000);
        eng->PlayCheckPlayed();
        EXPECT_EQ(clock->opens, 1) << "the limit itself is not past";
        clock->Advance(1);
        eng->PlayCheckPlayed();
        EXPECT_EQ(clock->opens, 2);
        EXPECT_TRUE(eng->IsWaveOutOpen());
        EXPECT_EQ(eng->GetBufsInUse(), 0) << "the old device's records came back";
        EXPECT_EQ(wf->play->bHold.load(), c.holdAfter);
        EXPECT_NEAR(wf->play->dCurSec, 2.0, 1e-9);
        wf->play->bPaused = false;
        wf->play->bHold = false;
        eng->CloseWaveOut();
    }
}

TEST_F(WaveOutPlay, AutomaticPauseAt4951AndResume)
{
    wf->SetOptions(&opts);
    opts.SetOptBool("PlayAPauseUse", 1);
    opts.SetOptDouble("PlayAPausePlay", 5.0);
    opts.SetOptDouble("PlayAPauseSize", 0.2);
    opts.SetOptDouble("PlayAPauseStep", 1.0);
    StartPlay(2.0);
    ASSERT_TRUE(wf->bAPauseUse);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(Write(55));
        ASSERT_TRUE(PlayBlocks(55));
    }
    EXPECT_FALSE(wf->play->bPaused) << "4.95 s played";
    ASSERT_TRUE(Write(1, 16)); // one more millisecond: 4.951 s
    ASSERT_TRUE(PlayBlocks(1));
    ASSERT_TRUE(wf->play->bPaused);
    // Stepped back by the automatic step from 2 + 4.951 s.
    EXPECT_NEAR(wf->play->dCurSec, 2.0 + 4.951 - 1.0, 1e-6);
    EXPECT_TRUE(hvktest::WaitFor([&] { return !wf->play->bPaused; })) << "resumed after the pause size";
    EXPECT_FALSE(wf->play->bHold);
    EXPECT_EQ(wf->dAPausePlayed, 0.0);
}

struct SelCase {
    const char* name;
    bool option;
    bool backwards;
    double start;
    int blocksBeforeStop; // -1: never stops within the blocks played
};

TEST_F(WaveOutPlay, SelectionStopsOnTheLaterCrossingOnly)
{
    const SelCase cases[] = {
        {"forward, first block crosses the start", true, false, 1.99, 34},
        {"option off", false, false, 1.99, -1},
        {"backward, first block crosses the end", true, true, 3.01, 34},
    };
    for (const SelCase& c : cases) {
        SCOPED_TRACE(c.name);
        opts.PutInt("PlaySelectStop", c.option);
        StartPlay(c.start, c.backwards);
        wf->SetPlaySel(2.0, 3.0);
        int played = 0;
        while (played < 40 && !wf->play->bStopRequested) {
            ASSERT_TRUE(Write(1));
            ASSERT_TRUE(PlayBlocks(1));
            ++played;
        }
        if (c.blocksBeforeStop < 0) {
            EXPECT_FALSE(wf->play->bStopRequested);
        } else {
            EXPECT_TRUE(wf->play->bStopRequested);
            EXPECT_EQ(played, c.blocksBeforeStop);
        }
        wf->ClearPlaySel();
        eng->CloseWaveOut();
    }
}

// One play of the recording's blocks in the play loop's place: the trace of position,
// automatic pause, resume and the stop at the selection's end.
TEST_F(WaveOutPlay, TraceOfPositionPauseAndSelectionStop)
{
    opts.SetOptBool("PlayAPauseUse", 1);
    opts.SetOptDouble("PlayAPausePlay", 1.5);
    opts.SetOptDouble("PlayAPauseSize", 0.1);
    opts.SetOptDouble("PlayAPauseStep", 0.5);
    opts.PutInt("PlaySelectStop", 1);
    StartPlay(1.0);
    wf->SetPlaySel(1.0, 2.5);
    std::vector<std::string> trace;
    bool wasPaused = false;
    for (int i = 0; i < 200 && !wf->play->bStopRequested; ++i) {
        if (wf->play->bPaused) {
            ASSERT_TRUE(hvktest::WaitFor([&] { return !wf->play->bPaused; }));
            trace.push_back(FormatStr("resume %.2f", wf->play->dCurSec.load()));
            continue;
        }
        ASSERT_TRUE(Write(1));
        ASSERT_TRUE(PlayBlocks(1));
        if (wf->play->bPaused && !wasPaused)
            trace.push_back(FormatStr("pause %.2f", wf->play->dCurSec.load()));
        wasPaused = wf->play->bPaused;
    }
    trace.push_back(FormatStr("stop %.2f", wf->play->dCurSec.load()));
    // The pause comes once 1.5 s less 0.049 s have played (49 blocks: at 2.47 s) and steps
    // back to 1.97 s; after the resume the block from 2.48 to 2.51 s crosses the selection's
    // end, and playback stops with it accounted.
    EXPECT_EQ(trace, (std::vector<std::string> {"pause 1.97", "resume 1.97", "stop 2.51"}));
}

TEST_F(WaveOutPlay, StaleMessagesOfAnEndedPlayAreIgnored)
{
    opts.SetOptBool("PlayAPauseUse", 1);
    StartPlay(1.0);
    const uint32_t no = wf->play->nPlayNo;
    PostWorkMsg(wf->GetWnd(), WMUSER_PlayedPos, 480, 480, no - 1);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(wf->dAPausePlayed, 0.0);
    PostWorkMsg(wf->GetWnd(), WMUSER_PlayedPos, 480, 480, no);
    QCoreApplication::sendPostedEvents();
    EXPECT_NEAR(wf->dAPausePlayed, 0.03, 1e-9);
}

TEST_F(WaveOutPlay, BlocksPlayedBeforeTheWindowLooksGoInOneMessage)
{
    opts.SetOptBool("PlayAPauseUse", 1);
    opts.SetOptDouble("PlayAPausePlay", 60.0);
    StartPlay(1.0);
    ASSERT_TRUE(Write(5));
    const int before = wf->play->nQueuedBlocksPoll;
    clock->Play(5 * kBlock / 2);
    // Waited for without the event loop: the window handles nothing meanwhile.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (wf->play->nQueuedBlocksPoll + 5 > before && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_LE(wf->play->nQueuedBlocksPoll + 5, before);
    {
        std::lock_guard stop(wf->play->csStopState); // the last callback has posted
    }
    {
        std::lock_guard g(wf->play->csPlayedPos);
        EXPECT_TRUE(wf->play->bPlayedPosPosted) << "the first block's message waits";
        EXPECT_EQ(wf->play->nPlayedSrc, 4u * kBlock) << "the others wait with it";
    }
    Settle();
    EXPECT_NEAR(wf->dAPausePlayed, 0.15, 1e-9) << "every block counted once";
    EXPECT_NEAR(wf->play->dCurSec, 1.15, 1e-9);
    ASSERT_TRUE(Write(1));
    ASSERT_TRUE(PlayBlocks(1));
    EXPECT_NEAR(wf->dAPausePlayed, 0.18, 1e-9) << "the next block posts again";
}

// The play loop ends a play once the polled count is down to nothing: a block written while
// the device thread accounts the one before it is still counted when that accounting ends,
// so the end cannot come before that block has moved the position.
TEST_F(WaveOutPlay, ABlockWrittenWhileTheLastIsAccountedKeepsThePolledCount)
{
    StartPlay();
    ASSERT_TRUE(Write(1));
    {
        // Holding the stop-state lock stops the device thread between counting the block
        // played and moving the position by it.
        std::unique_lock hold(wf->play->csStopState);
        clock->Play(kBlock / 2);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        const auto counted = [&] {
            std::lock_guard q(wf->play->csPlayOut);
            return wf->play->nQueuedBlocks == 0;
        };
        while (!counted() && std::chrono::steady_clock::now() < end)
            std::this_thread::yield();
        ASSERT_TRUE(counted());
        ASSERT_TRUE(Write(1));
    }
    // The position moves inside the accounting, which holds the lock until it has ended.
    ASSERT_TRUE(hvktest::WaitFor([&] { return wf->play->dCurSec > 0.0; }));
    Settle();
    EXPECT_NEAR(wf->play->dCurSec, 0.03, 1e-9);
    EXPECT_EQ(wf->play->nQueuedBlocksPoll, 1) << "the block written meanwhile is not accounted";
    ASSERT_TRUE(PlayBlocks(1));
    EXPECT_EQ(wf->play->nQueuedBlocksPoll, 0);
    EXPECT_NEAR(wf->play->dCurSec, 0.06, 1e-9);
}

TEST_F(WaveOutPlay, BackwardNeverBelowZero)
{
    StartPlay(0.05, true);
    ASSERT_TRUE(Write(3));
    ASSERT_TRUE(PlayBlocks(3));
    EXPECT_EQ(wf->play->dCurSec, 0.0);
}

struct ToneCase {
    const char* name;
    double bookSec, lastSec, curSec;
    int expect;
};

TEST_F(WaveOutPlay, NotificationToneNotNearTheEdges)
{
    const ToneCase cases[] = {
        {"bookmark passed in the middle", 2.0, 1.9, 2.1, 1},
        {"no bookmark passed", 5.0, 1.9, 2.1, 0},
        {"within half a second of the beginning", 0.2, 0.0, 0.3, 0},
        {"within half a second of the end", 9.8, 9.6, 9.7, 0},
    };
    for (const ToneCase& c : cases) {
        SCOPED_TRACE(c.name);
        StartPlay(c.curSec);
        eng->SetNotifyTone(std::vector<uint8_t>(960, 0x20));
        const uint32_t id = wf->book.AddBookmark(int64_t(wf->SecToPos(c.bookSec)), 0, true, "", 0);
        wf->play->nLastBookCheck = int64_t(wf->SecToPos(c.lastSec));
        EXPECT_EQ(eng->WriteNotifyBeep(0), c.expect);
        EXPECT_EQ(eng->GetBufsInUse(), c.expect ? 1 : 0);
        const uint32_t ids[] = {id};
        wf->book.DeleteItems(ids, 1);
        eng->CloseWaveOut();
    }
}

TEST_F(WaveOutPlay, OneToneAtTheEndOfData)
{
    StartPlay(5.0);
    eng->SetNotifyTone(std::vector<uint8_t>(960, 0x20));
    EXPECT_EQ(eng->WriteNotifyBeep(1), 1);
    EXPECT_EQ(eng->WriteNotifyBeep(1), 0);
    EXPECT_EQ(eng->GetBufsInUse(), 1);
}

// A tone the device no longer takes is a failed write (negative), which stops the play with
// its error; 0 means only that no tone was due.
TEST_F(WaveOutPlay, AToneTheDeviceRefusesIsAFailure)
{
    StartPlay(5.0);
    eng->SetNotifyTone(std::vector<uint8_t>(960, 0x20));
    clock->failWrites = true;
    const std::vector<uint8_t> block(kBlock, 0);
    ASSERT_TRUE(
        hvktest::WaitFor([&] { return eng->WritePlayBlock(block.data(), kBlock, kBlock, nullptr, "TESTSITE") < 0; },
            std::chrono::seconds(10)))
        << "the device has given up";
    g_MessErr.Clear();
    EXPECT_LT(eng->WriteNotifyBeep(1), 0);
    EXPECT_TRUE(g_MessErr.IsError());
    EXPECT_NE(g_MessErr.GetPoint().find("VF84854NS97ZZ43"), std::string::npos) << g_MessErr.GetPoint();
    g_MessErr.Clear();
}

TEST_F(WaveOutPlay, BusyDeviceNamesTheDriver)
{
    CWorkPlay::SetWaveOutOpener([](unsigned, const WaveOutFormat&, WaveOutDone, WaveOutError& e) {
        e.Set(WaveOutErrKind::Busy, -16, "device busy");
        return std::unique_ptr<CWaveOut>();
    });
    wf->play->dev.strName = "Speakers";
    const WAVEFORMATEX pcm = WFmtPcm(1, 8000, 16);
    eng->SetPlayFormat(pcm, pcm);
    EXPECT_EQ(eng->OpenWaveOut(), 0);
    EXPECT_EQ(g_MessErr.GetText(), "The \"Speakers\" audio driver is busy - another application is playing audio.");
    EXPECT_EQ(g_MessErr.GetMsgType(), 0x30u);
    g_MessErr.Clear();
}

// The real backends: the ALSA null PCM and the WAV-file device take a play without a hang.
TEST_F(WaveOutPlay, RealBackendsPlayWithoutHang)
{
    const std::string wav = TempPath("out") + ".wav";
    struct Backend {
        const char* name;
        std::function<std::unique_ptr<IWaveSink>()> make;
    } backends[] = {
        {"alsa null", [] { return MakeWaveSinkAlsa("null"); }},
        {"file", [&] { return MakeWaveSinkFile(wav, 8); }},
    };
    for (const Backend& b : backends) {
        SCOPED_TRACE(b.name);
        CWorkPlay::SetWaveOutOpener([&](unsigned, const WaveOutFormat& f, WaveOutDone done, WaveOutError& e) {
            return CWaveOut::OpenSink(b.make(), f, std::move(done), e);
        });
        StartPlay(1.0);
        ASSERT_TRUE(Write(10));
        EXPECT_TRUE(hvktest::WaitFor([&] { return wf->play->nQueuedBlocksPoll == 0; }));
        Settle();
        EXPECT_NEAR(wf->play->dCurSec, 1.3, 1e-9);
        eng->CloseWaveOut();
    }
    EXPECT_GT(std::filesystem::file_size(wav), 44u + 4000u);
    std::remove(wav.c_str());
}

} // namespace
