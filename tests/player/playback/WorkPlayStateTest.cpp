// The play state around a play: the workers made on open, the video buffer sizing, the
// network reader's state, the network look-up that keeps play commands off, and the services
// of the data layer the engine reads (area counts, frame information of video records).
#include "HvkInBand.h"
#include "IntermReusFile.h"
#include "PlayTestUtil.h"
#include "STLHelper.h"
#include "SpeechPlay.h"
#include "VPlayProc.h"
#include "WorkChnl.h"
#include "player/workfile/FakeNetFile.h"

#include <QEventLoop>
#include <QTimer>

#include <bit>
#include <chrono>
#include <thread>

using namespace playtest;

namespace {

TEST(PlayState, OneWorkerPerChannelBitInBitOrder)
{
    hvktest::App();
    InstallWorkPlayback();
    const std::string path = TempPath("mask");
    // 0x10B has the bits 0x1, 0x2, 0x8 and 0x100, so four workers are expected, lowest bit first.
    const uint32_t mask = 0x10B;
    {
        // The writing objects have their own block and are gone before the file is opened for
        // play.
        CHvkMeta meta = hvktest::PcmMeta(mask);
        CHvkBase b;
        CHvkDock dock;
        COneErrInfo err;
        ASSERT_TRUE(b.WriteFile(path, 2100, meta, dock, nullptr, &err)) << err.GetText();
        structHvkTabl t;
        t.nAudioLen = 16000, t.nPosStep = 1, t.items = {{0, 0}};
        hvktest::SetTabl(b, t);
        // 16000 bytes for each of the four channels, 64000 in all.
        std::vector<uint8_t> audio(16000 * std::popcount(mask), 0);
        ASSERT_TRUE(b.AppendAudio(audio.data(), audio.size(), &err)) << err.GetText();
    }
    {
        CWorkFile wf(nullptr);
        ASSERT_TRUE(wf.OpenWFile(path, false, 0, false)) << g_MessErr.GetText();
        std::vector<uint32_t> bits;
        for (const auto& w : wf.play->chnls)
            bits.push_back(w->GetChnlBit());
        EXPECT_EQ(bits, (std::vector<uint32_t> {0x1, 0x2, 0x8, 0x100}));
        // The index counts the channels present, not the bit position: 0x8 is bit 3 but the third
        // worker, index 2. An absent bit (0x4) and a mask of two bits (0x3) both give -1.
        EXPECT_EQ(wf.GetChnlIndex(0x8), 2);
        EXPECT_EQ(wf.GetChnlIndex(0x4), -1);
        EXPECT_EQ(wf.GetChnlIndex(0x3), -1);
        EXPECT_NE(CWorkPlay::Of(wf), nullptr);
    }
    std::remove(path.c_str());
}

TEST(PlayState, AreaCountsBySize)
{
    constexpr uint64_t MiB = 1024 * 1024;
    // The upper limits belong to the smaller count: 50 MiB still gives 4 areas, one byte more
    // gives 5. The count does not grow steadily, as it falls from 7 to 6 just above 400 MiB and is
    // 11 at 700 MiB.
    const std::pair<uint64_t, int> cases[] = {{0, 4}, {50 * MiB, 4}, {50 * MiB + 1, 5}, {100 * MiB, 5}, {200 * MiB, 6},
        {400 * MiB, 7}, {400 * MiB + 1, 6}, {700 * MiB, 11}};
    for (const auto& [size, areas] : cases)
        EXPECT_EQ(AreaCountForSize(size), areas) << size;
}

TEST(PlayState, FrameInformationByVersion)
{
    // The last two bytes are one little-endian number, 0x1234. Newer versions use more of the
    // record: one byte at 400, two at 500, three at 1000 and all five at 1700.
    const uint8_t info[5] = {1, 2, 3, 0x34, 0x12};
    struct Case {
        uint32_t version;
        HvkCadrInfo want;
    } cases[] = {{400, {1, 0, 0, 0}}, {500, {1, 2, 0, 0}}, {1000, {1, 2, 3, 0}}, {1700, {1, 2, 3, 0x1234}}};
    for (const Case& c : cases) {
        HvkCadrInfo got;
        ReadCadrInfo(&got, info, sizeof info, c.version);
        EXPECT_EQ(got.bKey, c.want.bKey) << c.version;
        EXPECT_EQ(got.bFlag2, c.want.bFlag2) << c.version;
        EXPECT_EQ(got.nStream, c.want.nStream) << c.version;
        EXPECT_EQ(got.nValue, c.want.nValue) << c.version;
    }
    HvkCadrInfo shortInfo;
    // Version 1700 would use five bytes, but the length of 2 ends the read before nStream, the
    // third.
    ReadCadrInfo(&shortInfo, info, 2, 1700);
    EXPECT_EQ(shortInfo.nStream, 0) << "bytes it lacks read as zero";
}

// Keeps the buffer parameters it is given and returns 7, a value the test can recognise when
// InitVPlayBuf hands it back.
class RecordingVideo : public IVPlayVideo {
public:
    int InitPlay(const VPlayBufPrm& p) override
    {
        prm = p;
        return 7;
    }
    void StopPlay() override { }
    void PauseDecoders(bool) override { }
    void PauseGraph(bool) override { }
    void Stop() override { }
    VPlayBufPrm prm;
};

// Adds nothing to the play fixture; the stage and network tests below run on it as well.
class VideoBuf : public PlayFixture { };

TEST_F(VideoBuf, FrameBufferIsSizedFromTheStream)
{
    auto prm = std::make_unique<CVideoFilePrm>(0);
    prm->m_nWidth = 320, prm->m_nHeight = 240, prm->m_nFrameRate = 25;
    prm->SetBitmapInfo(CBitmapInfo::Create(0, 320, -240, 24)); // a top-down frame
    wf->videoTabl[0] = std::move(prm);
    EXPECT_EQ(eng->InitVPlayBuf(0), 0) << "no play slot";
    RecordingVideo video;
    wf->videoPlay[0] = std::make_unique<CVPlayProc>();
    // The slot points to a local object, which is why the slot is emptied before the test ends.
    wf->videoPlay[0]->pVideo = &video;
    EXPECT_EQ(eng->InitVPlayBuf(0), 7);
    EXPECT_TRUE(wf->videoPlay[0]->bActive);
    // 960 bytes a row, 240 rows; 2 s of 25 frames: 11.5 MB in 4 areas of 13 frames.
    const uint32_t frame = 960 * 240;
    // 50 frames of 230400 bytes are 11520000 bytes, under the 50 MiB limit, hence 4 areas. 50 / 4
    // = 12.5 is rounded up to 13 frames an area.
    EXPECT_EQ(video.prm.nAreas, 4);
    EXPECT_EQ(video.prm.nAreaSize, 13 * frame);
    EXPECT_EQ(video.prm.nAreasInMem, 3);
    // Two areas of 13 frames. At 25 frames a second they last 1040 ms, and the delay below is 50
    // ms less, 990.
    EXPECT_EQ(video.prm.nFramesAhead, 26);
    EXPECT_EQ(video.prm.nDecDelayMs, 26 * 1000 / 25 - 50);
    EXPECT_FALSE(video.prm.bBackwards);
    // One block is a single sample at 8000 Hz.
    EXPECT_NEAR(video.prm.dBlockSec, 1 / 8000.0, 1e-12);
    wf->videoPlay[0].reset();
    wf->videoTabl[0].reset();
}

TEST_F(VideoBuf, StageDelaysLengthenTheStopReadDistance)
{
    std::string text;
    double still = 0;
    // Without stages the limit is 1 + 1.95 + 0.1 = 3.05 s, of which 1 s is reported through the
    // last argument.
    EXPECT_NEAR(wf->GetPlayLimit(nullptr, &text, &still), 1 + 65 * 0.03 + 0.1, 1e-9);
    EXPECT_NEAR(still, 1.0, 1e-9);
    CSpeechPlay speech;
    const WAVEFORMATEX pcm = WFmtPcm(1, 8000, 16);
    speech.Speech_Init(&pcm, int(kBlock), 30000, 4000, 5000);
    speech.Speech_SetParam(1, 800, 1, 1);
    // The delay is asked of the stage itself, so the sums below hold whatever these parameters
    // make of it.
    const double d = speech.Speech_GetDelaySec();
    eng->SetStages(&speech, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(eng->pSpeech, &speech);
    EXPECT_NEAR(wf->GetPlayLimit(nullptr, &text, &still), 1 + d + 65 * 0.03 + 0.1, 1e-9);
    EXPECT_NEAR(still, 1 + d, 1e-9);
    EXPECT_NE(text.find(FormatStr("+sh%.2f", d)), std::string::npos) << text;
    wf->play->bBackwards = true; // backward play has no speech stage
    EXPECT_NEAR(wf->GetPlayLimit(nullptr, &text, &still), 1 + 65 * 0.03 + 0.1, 1e-9);
    wf->play->bBackwards = false;
    // The stage is a local object and the engine holds its address, so it is taken out before the
    // test ends.
    eng->ClearStages();
    EXPECT_EQ(wf->pSpeechStage, nullptr);
}

class StateNetFile : public FakeNetFile {
public:
    using FakeNetFile::FakeNetFile;
    int GetState() const override { return state; }
    uint32_t Read(void* b, uint32_t n) override
    {
        // Slow enough that the look-up's wait runs the event loop.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return FakeNetFile::Read(b, n);
    }
    std::atomic<int> state {0};
    std::atomic<int> onlineSets {0};
    // Counts the calls without looking at the flag, so switching on and then off makes two.
    void SetOnline(bool) override { ++onlineSets; }
};

class StatusView : public QObject {
public:
    int status = 0;
    bool event(QEvent* e) override
    {
        AcceptCrossThread();
        // The type is checked first because the cast is valid for a WorkMsgEvent alone.
        if (e->type() == WorkMsgEvent::EventType() && static_cast<WorkMsgEvent*>(e)->nMsg == WMUSER_UpdateStatus)
            ++status;
        return true;
    }
};

TEST_F(VideoBuf, NetworkReaderStateIsToldOnChangeOnly)
{
    StatusView view;
    wf->pView = &view;
    auto net = std::make_unique<StateNetFile>(rec->path, "https://example.invalid/r.hvk");
    // The work file takes ownership below; this pointer serves to steer and inspect the reader
    // while pIFile holds it.
    StateNetFile* n = net.get();
    wf->pIFile = std::move(net);
    // The first look counts as a change and is told, the second finds the same state and stays
    // silent, and state 2 is told again: two messages in all.
    eng->CheckIFileState();
    eng->CheckIFileState();
    n->state = 2;
    eng->CheckIFileState();
    // The messages wait in the queue of this thread, so they are delivered here before being
    // counted.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(view.status, 2);
    // The view is a local object and the work file outlives it.
    wf->pView = nullptr;
}

TEST_F(VideoBuf, PlayCommandsAreRefusedDuringTheNetworkLookUp)
{
    auto net = std::make_unique<StateNetFile>(rec->path, "https://example.invalid/r.hvk");
    StateNetFile* n = net.get();
    wf->pIFile = std::move(net);
    StartPlay(3.0);
    eng->PlayReset();
    // The look-up waits for the file while the work file's data lock is held elsewhere, so
    // its wait runs the event loop: the lock is let go once the pause was tried inside it (or
    // after a bounded time, and the test fails instead of hanging).
    std::atomic<bool> locked {false}, tried {false};
    std::thread holder([&] {
        std::lock_guard g(wf->csFile);
        locked = true;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!tried && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    // The holder must own the lock before PlayContinue is called, or the look-up could finish
    // without having to wait.
    while (!locked)
        std::this_thread::yield();
    // These start with the failing values, so the test fails if the inner callback does not run in
    // time.
    bool sawBusy = false, pausedInside = true;
    int result = -1;
    QEventLoop loop;
    // The outer callback queues the inner one and then stays inside PlayContinue on the same
    // thread. The inner one can therefore run during the look-up only if its wait handles events,
    // which is the moment the pause is tried.
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(0, [&] {
            sawBusy = eng->IsBusy();
            eng->PlayPause(0);
            pausedInside = wf->play->bPaused;
            tried = true;
        });
        result = eng->PlayContinue(-1);
        loop.quit();
    });
    loop.exec();
    // The holder uses locals of this test by reference, so it has to end before they do.
    holder.join();
    EXPECT_EQ(result, 1) << g_MessErr.GetText();
    EXPECT_TRUE(sawBusy);
    EXPECT_FALSE(pausedInside) << "a pause during the look-up is refused";
    EXPECT_FALSE(eng->IsBusy());
    EXPECT_EQ(n->onlineSets, 2) << "online while the positions are looked up, then off";
    EXPECT_FALSE(wf->play->bHold);
}

} // namespace
