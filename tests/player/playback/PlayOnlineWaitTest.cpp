// A recording still being recorded plays through the start, the play thread and the file
// device: when the play catches up with the recorder the main frame is asked to show the
// online-wait dialog, and to hide it once audio reaches the decode-ahead workers again.
#include "PlayTestUtil.h"
#include "WaveOutFmtQuery.h"
#include "player/workfile/LiveRecorder.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

namespace {

using namespace playtest;

// Samples of the captured WAV file.
size_t WavSampleCount(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> f {std::istreambuf_iterator<char>(in), {}};
    for (size_t at = 12; at + 8 <= f.size();) {
        const uint32_t len = f[at + 4] | f[at + 5] << 8 | f[at + 6] << 16 | uint32_t(f[at + 7]) << 24;
        if (std::memcmp(&f[at], "data", 4) == 0)
            return std::min<size_t>(len, f.size() - at - 8) / 2;
        at += 8 + len + (len & 1);
    }
    return 0;
}

class PlayOnlineWait : public CaptureTest {
protected:
    void SetUp() override
    {
        CaptureTest::SetUp();
        opts.PutInt("OnlineDelay", 0);
    }
    void OpenAndStart()
    {
        wf = std::make_unique<CWorkFile>(&frame);
        wf->SetOptions(&opts);
        wf->pFrame = &frame;
        ASSERT_TRUE(wf->OpenWFile(rec.Path(), true, 2, false)) << g_MessErr.GetText();
        ASSERT_TRUE(wf->bOnline);
        // The footer reader makes the recorded length known.
        ASSERT_TRUE(WaitLong([&] { return wf->GetEndSec(true) > 5; }));
        eng = CWorkPlay::Of(*wf);
        frame.engine = eng;
        DescPlayDev dev;
        dev.nDevId = 0;
        dev.strName = "capture";
        ASSERT_EQ(eng->StartWPlay(&dev, 1.0, 0, 0, nullptr), 1) << g_MessErr.GetText();
    }
    StopView& frame = view; // stands where the main frame stands too
    hvktest::LiveRecorder rec {hvktest::TempFilePath("onlinewait-", "rec.hvk")};
};

TEST_F(PlayOnlineWait, CatchingUpShowsTheWaitAndNewAudioHidesIt)
{
    rec.AppendAndPublish(6);
    OpenAndStart();
    // A local recording in progress: lParam 0.
    ASSERT_TRUE(WaitLong([&] { return !frame.waits.empty(); })) << g_MessErr.GetText();
    EXPECT_EQ(frame.waits.front(), (std::pair<intptr_t, intptr_t> {1, 0}));
    EXPECT_TRUE(wf->play->bPlaying);
    // The recorder goes on: once the queue spans the delay again the audio plays and the
    // dialog goes.
    rec.AppendAndPublish(6);
    ASSERT_TRUE(WaitLong([&] { return frame.waits.size() >= 2; })) << g_MessErr.GetText();
    EXPECT_EQ(frame.waits[1], (std::pair<intptr_t, intptr_t> {0, 0}));
    EXPECT_FALSE(wf->bFileUnavail);
}

TEST_F(PlayOnlineWait, AudioStillQueuedWhenTheRecordingEndsIsPlayed)
{
    rec.AppendAndPublish(6);
    OpenAndStart();
    ASSERT_TRUE(WaitLong([&] { return !frame.waits.empty(); })) << g_MessErr.GetText();
    // One more second, then the recorder ends the data: the second waits in the online queue
    // (the delay is built up again after the shortage) and plays all the same.
    rec.AppendSeconds(1);
    {
        // The end record, and the start of what the recorder writes after the data.
        const char tail[] = "data#endmeta\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0";
        std::ofstream(rec.Path(), std::ios::binary | std::ios::app).write(tail, sizeof tail - 1);
    }
    ASSERT_TRUE(WaitLong([&] { return !wf->play->bPlaying; })) << g_MessErr.GetText();
    eng->StopPlay(0);
    EXPECT_NEAR(double(WavSampleCount(wav)), 7.0 * 8000, 0.03 * 8000 * 2);
}

} // namespace
