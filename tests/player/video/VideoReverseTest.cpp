// Backward play with video: the sample recording's numbered H.264 pictures go through the
// backward reader, the real decoders and the stream's play process while the audio engine
// plays backward to a driven device, one audio block at a time. Each shown picture is told by
// its decoded bytes; its time is compared with the audio position at the moment it is shown.
#include "player/playback/DrivenWaveOut.h"
#include "player/video/NullSurface.h"
#include "VPlayProc.h"
#include "VideoSamplePlay.h"
#include "WorkMsg.h"
#include "WorkWnd.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>

namespace {

using namespace playtest;

constexpr double kFrameSec = 0.1; // the sample's 10 pictures a second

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
    // Whether the picture due at the audio position, when decoded, is the one shown last:
    // backwards, the earliest decoded picture at or after that position.
    bool ShowsTheDuePicture(double audio)
    {
        std::lock_guard lock(m_m);
        double due = -1;
        for (const auto& [bytes, time] : m_times)
            if (time >= audio - 1e-6 && (due < 0 || time < due))
                due = time;
        return due < 0 || (!shown.empty() && shown.back().time <= due + 1e-6);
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

TEST_F(VideoReverseTest, PicturesShowInDescendingTimeInStepWithTheAudio)
{
    DrivenWaveOut device;
    ASSERT_NO_FATAL_FAILURE(OpenSample());
    if (IsSkipped())
        return;

    // From 3.45 s back to the start: three runs of pictures, the first entered in its middle.
    // Each block plays once the audio clock has moved and the picture due by it, when decoded,
    // is shown.
    const double from = 3.45;
    wf->play->dCurSec = from;
    ASSERT_NO_FATAL_FAILURE(Start(true));
    while (wf->play->bPlaying)
        ASSERT_TRUE(device.Step([&](const CVPlayProc::SyncPos& before) {
            const double audio = CVPlayProc::GetSyncPos().dAudio;
            return !wf->play->bPlaying || (audio != before.dAudio && out->ShowsTheDuePicture(audio));
        })) << "at audio "
            << CVPlayProc::GetSyncPos().dAudio;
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
    // In step with the audio: every picture shows within a picture's duration and an audio
    // block of its time.
    ASSERT_FALSE(offsets.empty());
    for (size_t i = 0; i < offsets.size(); ++i)
        EXPECT_LE(offsets[i], kFrameSec + DrivenWaveOut::kBlockSec) << "picture at " << shown[i].time << " s";
}

} // namespace
