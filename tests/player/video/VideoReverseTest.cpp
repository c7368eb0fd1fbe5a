// Backward play with video: the sample recording's numbered H.264 pictures go through the
// backward reader, the real decoders and the stream's play process while the audio engine
// plays backward to the null device in real time. Each shown picture is told by its decoded
// bytes; its time is compared with the audio position at the moment it is shown.
#include "player/video/NullSurface.h"
#include "VPlayProc.h"
#include "VideoSamplePlay.h"
#include "WorkMsg.h"
#include "WorkWnd.h"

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

class VideoReverseTest : public videotest::SamplePlayTest<NotingOut> {
protected:
    VideoReverseTest() : SamplePlayTest(factory) { }
    NullFactory factory;
};

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

TEST_F(VideoReverseTest, PicturesShowInDescendingTimeInStepWithTheAudio)
{
    ASSERT_NO_FATAL_FAILURE(OpenSample());
    if (IsSkipped())
        return;

    // From 3.45 s back to the start: three runs of pictures, the first entered in its middle.
    const double from = 3.45;
    wf->play->dCurSec = from;
    ASSERT_NO_FATAL_FAILURE(Start(true));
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
