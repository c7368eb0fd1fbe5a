// The forward reader on a recording that is still being recorded, and on a network file whose
// connection drops for a moment.
#include "PlayReadFwd.h"
#include "WaveOutFmtQuery.h"
#include "WorkPlay.h"

#include "PlayReadTestData.h"
#include "WorkServices.h"
#include "player/workfile/FakeNetFile.h"
#include "player/workfile/LiveRecorder.h"

#include <chrono>
#include <thread>

namespace {

using namespace playtest;

class PlayReadOnline : public ::testing::Test {
protected:
    void SetUp() override
    {
        hvktest::App();
        InstallWorkPlayback();
        opts.PutInt("OnlineDelay", 4000);
    }
    // video: the recorder has added a video stream, whose play slot is `video`.
    void Open(IVPlayVideo* video = nullptr)
    {
        rec->AppendAndPublish(1);
        wf = std::make_unique<CWorkFile>(nullptr);
        wf->SetOptions(&opts);
        ASSERT_TRUE(wf->OpenWFile(rec->Path(), true, 2, false)) << g_MessErr.GetText();
        ASSERT_TRUE(wf->bOnline);
        if (video) {
            CVideoFilePrm prm(0);
            prm.m_nWidth = 320, prm.m_nHeight = 240, prm.m_nFrameRate = 10;
            ASSERT_TRUE(wf->AddVideoStream(0, &prm));
            wf->videoPlay[0] = std::make_unique<CVPlayProc>();
            wf->videoPlay[0]->bActive = true;
            wf->videoPlay[0]->pVideo = video;
            wf->play->bVideoPlay = true;
        }
        rd = std::make_unique<CPlayReadFwd>(*wf, [this](uint32_t, const uint8_t* d, uint32_t len, double t) {
            if (handed == 0)
                firstTime = t;
            handed += len;
            EXPECT_EQ(std::count(d, d + len, uint8_t(0x33)), long(len));
            return true;
        });
        rd->Start(0, 0, 0);
    }
    // What the play loop does until the reader has caught up with the recorder: drain, then
    // read.
    void Pump()
    {
        for (int i = 0; i < 2000; ++i) {
            ASSERT_GE(rd->DrainOnline(), 0) << g_MessErr.GetText();
            const int r = rd->ReadForward();
            ASSERT_GE(r, 0) << g_MessErr.GetText();
            if (r == 0 && rd->IsShort())
                return;
        }
        FAIL() << "the reader never caught up";
    }
    // Drains without reading, as the play loop does while the decoded blocks last.
    void Drain()
    {
        for (int i = 0; i < 100 && rd->IsOnlineQueued(); ++i)
            ASSERT_GE(rd->DrainOnline(), 0) << g_MessErr.GetText();
    }
    TestOpts opts;
    std::unique_ptr<hvktest::LiveRecorder> rec
        = std::make_unique<hvktest::LiveRecorder>(hvktest::TempFilePath("online-", "rec.hvk"));
    std::unique_ptr<CWorkFile> wf;
    std::unique_ptr<CPlayReadFwd> rd;
    uint64_t handed = 0;
    double firstTime = -1;
};

constexpr uint64_t kSec = hvktest::LiveRecorder::kBytesPerSec;

// What was handed of the audio written: all of it but the last bytes, too few to tell a
// record's header from audio while the recorder may still add to them.
void ExpectAllBut(uint64_t handed, double seconds)
{
    const auto all = uint64_t(seconds * kSec);
    EXPECT_LE(handed, all);
    EXPECT_GE(handed + 20, all);
}

TEST_F(PlayReadOnline, PlaysOnlyOnceTheQueueSpansTheOnlineDelay)
{
    Open();
    Pump();
    EXPECT_EQ(handed, 0u);
    EXPECT_TRUE(rd->IsOnlineQueued());
    rec->AppendSeconds(2); // 3 s: still short of the 4 s delay
    Pump();
    EXPECT_EQ(handed, 0u);
    rec->AppendSeconds(2); // 5 s
    Pump();
    Drain();
    ExpectAllBut(handed, 5);
    EXPECT_NEAR(firstTime, 0.0, 1e-9);
    // The reader moved the data end as far as it read.
    EXPECT_EQ(wf->GetEndXPos(true), handed);
}

TEST_F(PlayReadOnline, AfterAShortageTheDelayIsBuiltAgain)
{
    Open();
    rec->AppendSeconds(4.5);
    Pump();
    Drain();
    ExpectAllBut(handed, 5.5);
    // Caught up: new audio waits in the queue again until it spans the delay.
    const uint64_t before = handed;
    rec->AppendSeconds(1);
    Pump();
    Drain();
    EXPECT_EQ(handed, before);
    rec->AppendSeconds(4);
    Pump();
    Drain();
    ExpectAllBut(handed, 10.5);
}

// A picture of a recording in progress waits with the audio around it in the queue: it is
// handed on when the queue hands on that audio, not the online delay ahead of it.
TEST_F(PlayReadOnline, APictureWaitsWithItsAudio)
{
    FakeVideo video;
    uint64_t audioBefore = 0; // audio handed when the picture went on
    video.onFrame = [&](const VPlayFrame&) { audioBefore = handed; };
    Open(&video);
    rec->AppendBytes(FrameRecord(std::vector<uint8_t>(100, 0x55), true)); // at 1 s
    rec->AppendSeconds(2);
    Pump();
    EXPECT_EQ(handed, 0u);
    EXPECT_TRUE(video.shown.empty()) << "the picture went on while its audio waits";
    EXPECT_EQ(rd->OnlineVideoCount(), 1u);
    rec->AppendSeconds(2); // 5 s: the queue spans the delay
    Pump();
    Drain();
    ExpectAllBut(handed, 5);
    ASSERT_EQ(video.shown.size(), 1u);
    EXPECT_NEAR(video.shown[0].time, 1.0, 1e-3);
    // Within one read of the audio before it.
    EXPECT_NEAR(double(audioBefore), double(kSec), 0.1 * kSec);
    wf->videoPlay[0].reset();
}

// Reads fail with error 33 for a while: the reader waits with the file-access lock free, and a
// stop ends the wait.
class DroppingNetFile : public FakeNetFile {
public:
    using FakeNetFile::FakeNetFile;
    static inline std::atomic<int> failures {0};
    static inline std::atomic<int> failed {0};
    uint32_t Read(void* b, uint32_t n) override
    {
        if (failures > 0) {
            if (failures != kForever)
                --failures;
            ++failed;
            auto* e = new COneErrInfo;
            e->SetError("NET", 33, "connection dropped", "");
            throw e;
        }
        return FakeNetFile::Read(b, n);
    }
    static constexpr int kForever = 1 << 30;
    static inline std::atomic<uint64_t> rate {0};
    void SetPlayRate(uint64_t bytesPerSec) override { rate = bytesPerSec; }
};

std::string g_backing;
std::unique_ptr<IWorkNetFile> MakeDroppingNet(const std::string& url)
{
    return std::make_unique<DroppingNetFile>(g_backing, url);
}

class PlayReadNet : public ::testing::Test {
protected:
    void SetUp() override
    {
        hvktest::App();
        InstallWorkPlayback();
        // 6 s of two channels.
        local = std::make_unique<TwoChnlRecording>(Frames(0, 6 * kFrames), false);
        g_backing = local->path;
        SetWorkNetFileFactory(MakeDroppingNet);
        wf = std::make_unique<CWorkFile>(nullptr, true, "http://server/rec/net.hvk");
        SetWorkNetFileFactory(nullptr);
        wf->SetOptions(&opts);
        ASSERT_TRUE(wf->OpenIWFile(false)) << g_MessErr.GetText();
        rd = std::make_unique<CPlayReadFwd>(*wf, [this](uint32_t bit, const uint8_t*, uint32_t len, double) {
            got[bit] += len;
            return true;
        });
        rd->Start(0, 0, 0);
    }
    void TearDown() override { DroppingNetFile::failures = 0; }
    TestOpts opts;
    std::unique_ptr<TwoChnlRecording> local;
    std::unique_ptr<CWorkFile> wf;
    std::unique_ptr<CPlayReadFwd> rd;
    std::map<uint32_t, uint64_t> got;
};

TEST_F(PlayReadNet, RetriesWithTheFileAccessLockFree)
{
    DroppingNetFile::failed = 0;
    // The reads fail until another user of the file has had it, then twice more: however late
    // that user comes, the reader is still retrying when it does.
    DroppingNetFile::failures = DroppingNetFile::kForever;
    std::atomic<int> failedWhenTaken {-1};
    std::thread other([&] {
        // Another user of the file gets it while the reader waits to try again.
        while (DroppingNetFile::failed == 0)
            std::this_thread::yield();
        std::lock_guard lock(wf->csFile);
        failedWhenTaken = DroppingNetFile::failed.load();
        DroppingNetFile::failures = 2;
    });
    EXPECT_EQ(rd->ReadForward(), 1) << g_MessErr.GetText();
    other.join();
    EXPECT_GE(failedWhenTaken.load(), 1);
    // Taken between two attempts, not after the last.
    EXPECT_EQ(DroppingNetFile::failed.load(), failedWhenTaken.load() + 2);
    EXPECT_GT(got[1], 0u);
}

TEST_F(PlayReadNet, ReportsStreamBytesPerSecondOfAudioToTheBlockCache)
{
    DroppingNetFile::rate = 0;
    while (rd->ReadForward() == 1)
        ;
    EXPECT_TRUE(rd->IsEnd()) << g_MessErr.GetText();
    EXPECT_EQ(got[1], 6u * 16000);
    EXPECT_EQ(DroppingNetFile::rate.load(), 32000u); // both channels' bytes a second
}

TEST_F(PlayReadNet, StopEndsTheWait)
{
    DroppingNetFile::failures = DroppingNetFile::kForever;
    std::thread stopper([&] {
        while (DroppingNetFile::failed < 3)
            std::this_thread::yield();
        wf->play->bStopRequested = true;
    });
    DroppingNetFile::failed = 0;
    EXPECT_EQ(rd->ReadForward(), 0);
    stopper.join();
    EXPECT_TRUE(got.empty());
}

// What the start tells the network file: the direction, and where the play reads from, before
// the block cache may read ahead again.
class StartNetFile : public FakeNetFile {
public:
    using FakeNetFile::FakeNetFile;
    void SetOnline(bool on) override { online = on; }
    void SetPlayBackwards(bool b) override { backwards = b ? 1 : 0; }
    uint64_t Seek(int64_t o, int origin) override
    {
        if (online)
            lastOnlineSeek = o;
        return FakeNetFile::Seek(o, origin);
    }
    static inline std::atomic<bool> online {false};
    static inline std::atomic<int> backwards {-1};
    static inline std::atomic<int64_t> lastOnlineSeek {-1};
};

std::unique_ptr<IWorkNetFile> MakeStartNet(const std::string& url)
{
    return std::make_unique<StartNetFile>(g_backing, url);
}

TEST(PlayStartNet, TheFileLearnsTheDirectionAndTheReadPosition)
{
    hvktest::App();
    InstallWorkPlayback();
    InstallWaveOutFmtQuery();
    CWorkPlay::SetWaveOutOpener({});
    ::setenv("HVK_WAVE_OUT", "null", 1);
    TestOpts opts;
    TwoChnlRecording local(Frames(0, 2 * kFrames), false);
    g_backing = local.path;
    SetWorkNetFileFactory(MakeStartNet);
    CWorkFile wf(nullptr, true, "http://server/rec/start.hvk");
    SetWorkNetFileFactory(nullptr);
    wf.SetOptions(&opts);
    ASSERT_TRUE(wf.OpenIWFile(false)) << g_MessErr.GetText();
    CWorkPlay* eng = CWorkPlay::Of(wf);
    wf.play->dCurSec = 0.5;
    DescPlayDev dev;
    dev.nDevId = 0;
    dev.strName = "null";
    ASSERT_EQ(eng->StartWPlay(&dev, 1.0, 0, 0, nullptr), 1) << g_MessErr.GetText();
    EXPECT_EQ(StartNetFile::backwards.load(), 0);
    EXPECT_FALSE(StartNetFile::online.load());
    EXPECT_EQ(StartNetFile::lastOnlineSeek.load(), int64_t(wf.nDataOffset) + wf.play->nPlayXPos);
    eng->StopPlay(0);
}

} // namespace
