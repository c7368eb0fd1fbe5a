// A recording still being recorded plays through the start, the play thread and the file
// device: when the play catches up with the recorder the main frame is asked to show the
// online-wait dialog, and to hide it once audio reaches the decode-ahead workers again.
#include "PlayTestUtil.h"
#include "WaveOutFmtQuery.h"
#include "player/workfile/LiveRecorder.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

namespace {

using namespace playtest;

// Stands where the main frame stands: keeps the online-wait requests (wParam, lParam).
class WaitFrame : public QObject {
public:
    std::vector<std::pair<intptr_t, intptr_t>> waits;
    bool event(QEvent* e) override
    {
        AcceptCrossThread();
        if (e->type() != WorkMsgEvent::EventType())
            return QObject::event(e);
        const auto* m = static_cast<WorkMsgEvent*>(e);
        if (m->nMsg == WMUSER_OnlineWait)
            waits.emplace_back(m->wParam, m->lParam);
        return true;
    }
};

bool WaitLong(const std::function<bool()>& cond)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (cond())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return cond();
}

class PlayOnlineWait : public ::testing::Test {
protected:
    void SetUp() override
    {
        hvktest::App();
        InstallWorkPlayback();
        InstallWaveOutFmtQuery();
        CWorkPlay::SetWaveOutOpener({});
        ::setenv("HVK_WAVE_OUT", "null", 1);
        ::setenv("HVK_WAVE_PACE", "0", 1);
        opts.PutInt("OnlineDelay", 0);
        opts.PutInt("LowCutUse", 0);
        opts.PutInt("ToneUse", 0);
        g_MessErr.Clear();
    }
    void TearDown() override
    {
        if (eng)
            eng->StopPlay(0);
        wf.reset();
        ::unsetenv("HVK_WAVE_PACE");
    }
    TestOpts opts;
    WaitFrame frame;
    hvktest::LiveRecorder rec {hvktest::TempFilePath("onlinewait-", "rec.hvk")};
    std::unique_ptr<CWorkFile> wf;
    CWorkPlay* eng = nullptr;
};

TEST_F(PlayOnlineWait, CatchingUpShowsTheWaitAndNewAudioHidesIt)
{
    rec.AppendAndPublish(6);
    wf = std::make_unique<CWorkFile>(nullptr);
    wf->SetOptions(&opts);
    wf->pFrame = &frame;
    ASSERT_TRUE(wf->OpenWFile(rec.Path(), true, 2, false)) << g_MessErr.GetText();
    ASSERT_TRUE(wf->bOnline);
    // The footer reader makes the recorded length known.
    ASSERT_TRUE(WaitLong([&] { return wf->GetEndSec(true) > 5; }));
    eng = CWorkPlay::Of(*wf);
    DescPlayDev dev;
    dev.nDevId = 0;
    dev.strName = "null";
    ASSERT_EQ(eng->StartWPlay(&dev, 1.0, 0, 0, nullptr), 1) << g_MessErr.GetText();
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

} // namespace
