// Backward play with video: the sample recording's numbered H.264 pictures go through the
// backward reader, the real decoders and the stream's play process while the audio engine
// plays backward to the null device in real time. Each shown picture is told by its decoded
// bytes; its time is compared with the audio position at the moment it is shown.
#include "player/video/NullSurface.h"
#include "GraphPlay.h"
#include "VPlayProc.h"
#include "VideoPlayInstall.h"
#include "VideoTestApp.h"
#include "WorkFile.h"
#include "WorkMsg.h"
#include "WorkPlay.h"
#include "WaveOutFmtQuery.h"
#include "WorkVPlay.h"
#include "WorkWnd.h"
#include "player/playback/PlayTestUtil.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>

namespace {

using namespace playtest;

constexpr double kFrameSec = 0.1; // the sample's 10 pictures a second
constexpr double kBlockSec = 0.03;

using videotest::NullFactory;

// The stream's output, noting the time of every decoded picture and, for every picture
// shown, that time and the audio position.
class NotingOut : public CWorkVPlay {
public:
    using CWorkVPlay::CWorkVPlay;
    struct Shown {
        double time, audio;
    };
    bool StartDecode(const structDecDelayPrm& prm, VidFrameCallback sink, void* ctx) override
    {
        m_sink = sink, m_ctx = ctx;
        return CWorkVPlay::StartDecode(prm, &Decoded, this);
    }
    void ShowFrame(const uint8_t* data, uint32_t size, double start, double end, bool sync) override
    {
        if (data && size) {
            const double a = CVPlayProc::GetSyncPos().dAudio;
            std::lock_guard lock(m_m);
            const auto it = m_times.find(Key(data, size));
            shown.push_back({it == m_times.end() ? -1.0 : it->second, a});
        }
        CWorkVPlay::ShowFrame(data, size, start, end, sync);
    }
    std::vector<Shown> Taken()
    {
        std::lock_guard lock(m_m);
        return shown;
    }

private:
    static std::string Key(const uint8_t* p, uint32_t n) { return std::string(reinterpret_cast<const char*>(p), n); }
    static int Decoded(const structVidFrame* f, void* self, CMessError* err)
    {
        auto* me = static_cast<NotingOut*>(self);
        if (f && f->pData && f->nSize) {
            std::lock_guard lock(me->m_m);
            me->m_times[Key(f->pData, f->nSize)] = f->dTime;
        }
        return me->m_sink(f, me->m_ctx, err);
    }
    VidFrameCallback m_sink = nullptr;
    void* m_ctx = nullptr;
    std::mutex m_m;
    std::map<std::string, double> m_times;
    std::vector<Shown> shown;
};

// Stands where the player's view stands: a stop request is answered by the stop.
CVideoFPrm StreamPrm(const CWorkFile& wf, const WorkVideoPrm& prm)
{
    CVideoFPrm p;
    p.SetBitmapInfo(prm.bmi);
    p.m_nWidth = prm.nWidth, p.m_nHeight = prm.nHeight, p.m_nFrameRate = prm.nRate;
    p.m_nFormatVersion = int(wf.nVerMajor * 100 + wf.nVerMinor);
    return p;
}

class VideoReverseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VideoTestApp();
        SetVideoSurfaceFactory(&factory);
        InstallWorkPlayback();
        InstallWaveOutFmtQuery();
        CWorkPlay::SetWaveOutOpener({});
        InstallVideoPlay();
        ::setenv("HVK_WAVE_OUT", "null", 1);
        g_MessErr.Clear();
    }
    void TearDown() override
    {
        if (eng)
            eng->StopPlay(0);
        if (wf)
            wf->videoOut.fill(nullptr);
        out.reset();
        wf.reset();
        SetVideoSurfaceFactory(nullptr);
    }

    NullFactory factory;
    playtest::TestOpts opts;
    StopView view;
    std::unique_ptr<CWorkFile> wf;
    std::unique_ptr<NotingOut> out;
    CWorkPlay* eng = nullptr;
};

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

TEST_F(VideoReverseTest, PicturesShowInDescendingTimeInStepWithTheAudio)
{
    wf = std::make_unique<CWorkFile>(&view);
    wf->SetOptions(&opts);
    ASSERT_TRUE(wf->OpenWFile(std::string(HVK_TEST_BINARY_DIR) + "/sample/court-sample-video.hvk", false, 0, false))
        << g_MessErr.GetText();
    if (wf->GetVideoCnt() == 0)
        GTEST_SKIP() << "the sample was made without an H.264 encoder";
    const WorkVideoPrm* prm = wf->GetVideoPrm(0);
    ASSERT_NE(prm, nullptr);
    out = std::make_unique<NotingOut>(nullptr, 0, &opts, std::string());
    ASSERT_TRUE(out->Init(GraphEventPrm(), StreamPrm(*wf, *prm))) << g_MessErr.GetText();
    wf->videoOut[0] = out.get();
    wf->SetVideoShown(0, true);
    eng = CWorkPlay::Of(*wf);
    ASSERT_NE(eng, nullptr);
    view.engine = eng;

    // From 3.45 s back to the start: three runs of pictures, the first entered in its middle.
    const double from = 3.45;
    wf->play->dCurSec = from;
    DescPlayDev dev;
    dev.nDevId = 0;
    dev.strName = "null";
    ASSERT_EQ(eng->StartWPlay(&dev, 1.0, 1, 0, wf->videoOut.data()), 1) << g_MessErr.GetText();
    ASSERT_TRUE(WaitLong([&] { return !wf->play->bPlaying; })) << g_MessErr.GetText();
    eng->StopPlay(0);

    const auto shown = out->Taken();
    std::vector<double> offsets;
    std::vector<int> numbers;
    double last = from + kFrameSec;
    for (const auto& s : shown) {
        ASSERT_GE(s.time, 0) << "a picture shown that was never decoded";
        EXPECT_LE(s.time, from + 1e-6) << "a picture after the start position";
        EXPECT_LT(s.time, last) << "shown out of its order";
        last = s.time;
        numbers.push_back(int(std::lround(s.time / kFrameSec)));
        offsets.push_back(std::abs(s.time - s.audio));
    }
    // Every picture of the runs that another run follows is shown: 3.4 s down to 1.0 s. (The
    // decoder's frame threads hold the last pictures of the earliest run until its end.)
    for (int n = int(from / kFrameSec); n >= 10; --n)
        EXPECT_EQ(std::count(numbers.begin(), numbers.end(), n), 1) << "picture at " << n * kFrameSec << " s";
    // In step with the audio: a picture shows within a picture's duration and an audio block
    // of its time; the maximum gets one more picture's duration for a loaded machine.
    ASSERT_FALSE(offsets.empty());
    const double bound = kFrameSec + kBlockSec;
    EXPECT_LE(Median(offsets), bound);
    EXPECT_LE(*std::max_element(offsets.begin(), offsets.end()), bound + kFrameSec);
}

} // namespace
