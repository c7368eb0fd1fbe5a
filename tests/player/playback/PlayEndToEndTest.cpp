// A recording plays from end to end through the start, the play thread, the workers and the
// file device with a clock that does not wait: what the device receives is checked against
// the mix of the recorded samples, or by its properties where stages change the samples.
#include "PlayTestUtil.h"
#include "WaveOutFmtQuery.h"

#include <QCoreApplication>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>

namespace {

using namespace playtest;

constexpr uint32_t kRate = 8000;

// Stands where the player's view stands: a stop request is answered by the stop.
class StopView : public QObject {
public:
    CWorkPlay* engine = nullptr;
    std::atomic<int> stops {0};
    bool event(QEvent* e) override
    {
        AcceptCrossThread();
        if (e->type() != WorkMsgEvent::EventType())
            return QObject::event(e);
        if (static_cast<WorkMsgEvent*>(e)->nMsg == WMUSER_PlayStop && engine) {
            ++stops;
            engine->StopPlay(0);
        }
        return true;
    }
};

int16_t Chnl1(size_t i)
{
    return int16_t(int(i * 37 % 16000) - 8000);
}
int16_t Chnl2(size_t i)
{
    return int16_t(int(i * 91 % 20000) - 10000);
}

// Frames of two channels, samples i from..to.
std::vector<uint8_t> TwoChnlFrames(size_t from, size_t to)
{
    std::vector<uint8_t> b;
    for (size_t i = from; i < to; ++i)
        for (int16_t v : {Chnl1(i), Chnl2(i)}) {
            b.push_back(uint8_t(v & 0xFF));
            b.push_back(uint8_t(uint16_t(v) >> 8));
        }
    return b;
}

std::vector<int16_t> WavSamples(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> f {std::istreambuf_iterator<char>(in), {}};
    std::vector<int16_t> s;
    for (size_t at = 12; at + 8 <= f.size();) {
        const uint32_t len = f[at + 4] | f[at + 5] << 8 | f[at + 6] << 16 | uint32_t(f[at + 7]) << 24;
        if (std::memcmp(&f[at], "data", 4) == 0) {
            for (size_t i = at + 8; i + 1 < f.size() && i + 1 < at + 8 + len; i += 2)
                s.push_back(int16_t(f[i] | f[i + 1] << 8));
            break;
        }
        at += 8 + len + (len & 1);
    }
    return s;
}

// Waits while the posted events run, for up to a minute: plays take their own time.
bool WaitLong(const std::function<bool()>& cond)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (cond())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return cond();
}

class PlayEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        hvktest::App();
        InstallWorkPlayback();
        InstallWaveOutFmtQuery();
        CWorkPlay::SetWaveOutOpener({});
        wav = TempPath("capture") + ".wav";
        ::setenv("HVK_WAVE_OUT", ("file:" + wav).c_str(), 1);
        ::setenv("HVK_WAVE_PACE", "0", 1);
        // Plain mixing: the average, no filters.
        opts.PutInt("PlayMethMix", 0);
        opts.PutInt("LowCutUse", 0);
        opts.PutInt("ToneUse", 0);
        g_MessErr.Clear();
    }
    void TearDown() override
    {
        if (eng)
            eng->StopPlay(0);
        wf.reset();
        ::setenv("HVK_WAVE_OUT", "null", 1);
        ::unsetenv("HVK_WAVE_PACE");
        std::remove(wav.c_str());
        if (!path.empty())
            std::remove(path.c_str());
    }
    void Write(const std::vector<uint8_t>& data, uint32_t mask, uint64_t audioLen)
    {
        path = TempPath("e2e");
        WritePcmRecording(path, hvktest::PcmMeta(mask), audioLen, data);
    }
    void Open()
    {
        wf = std::make_unique<CWorkFile>(&view);
        wf->SetOptions(&opts);
        ASSERT_TRUE(wf->OpenWFile(path, false, 0, false)) << g_MessErr.GetText();
        eng = CWorkPlay::Of(*wf);
        ASSERT_NE(eng, nullptr);
        view.engine = eng;
    }
    int Start(double speed = 1.0, int backwards = 0)
    {
        DescPlayDev dev;
        dev.nDevId = 0;
        dev.strName = "capture";
        return eng->StartWPlay(&dev, speed, backwards, 0, nullptr);
    }
    // Plays to the stop and returns what the device received.
    std::vector<int16_t> PlayToStop(double speed = 1.0)
    {
        EXPECT_EQ(Start(speed), 1) << g_MessErr.GetText();
        EXPECT_TRUE(WaitLong([&] { return !wf->play->bPlaying; }));
        eng->StopPlay(0);
        return WavSamples(wav);
    }

    TestOpts opts;
    StopView view;
    std::string wav, path;
    std::unique_ptr<CWorkFile> wf;
    CWorkPlay* eng = nullptr;
};

TEST_F(PlayEndToEndTest, CaptureIsTheMixOfTheChosenChannels)
{
    constexpr size_t n = kRate * 3 + 123; // the last block is a short one
    struct Case {
        const char* name;
        uint32_t playMask;
        bool stereo;
    } cases[] = {{"average of both", ~0u, false}, {"second alone", 2, false}, {"stereo placement", ~0u, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write(TwoChnlFrames(0, n), 3, n * 2);
        opts.PutInt("PlayStereo", c.stereo ? 1 : 0);
        Open();
        wf->play->nChnlPlayMask = c.playMask;
        const std::vector<int16_t> got = PlayToStop();
        std::vector<int16_t> want;
        int left = 0, right = 0;
        wf->GetStereoChnls(&left, &right);
        for (size_t i = 0; i < n; ++i) {
            if (c.stereo) {
                ASSERT_EQ(left, 1);
                ASSERT_EQ(right, 2);
                want.push_back(Chnl1(i));
                want.push_back(Chnl2(i));
            } else if (c.playMask == 2) {
                want.push_back(Chnl2(i));
            } else {
                want.push_back(int16_t((Chnl1(i) + Chnl2(i)) / 2));
            }
        }
        ASSERT_EQ(got.size(), want.size());
        EXPECT_TRUE(got == want);
        EXPECT_EQ(view.stops.load(), 1);
        // The play ends at the end of the recording.
        EXPECT_DOUBLE_EQ(wf->play->dCurSec.load(), wf->GetEndSec(true));
        eng->StopPlay(0);
        eng = nullptr;
        wf.reset();
        view.stops = 0;
        std::remove(path.c_str());
        std::remove(wav.c_str());
    }
}

} // namespace
