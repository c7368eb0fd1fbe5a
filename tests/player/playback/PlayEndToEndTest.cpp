// A recording plays from end to end through the start, the play thread, the workers and the
// file device with a clock that does not wait: what the device receives is checked against
// the mix of the recorded samples, or by its properties where stages change the samples.
#include "PlayTestUtil.h"
#include "BlockMix.h"
#include "HvkPtc.h"
#include "WorkKey.h"
#include "WaveOutFmtQuery.h"
#include "player/workfile/FakeNetFile.h"
#include "player/workfile/SealedTestRecording.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

namespace {

using namespace playtest;

constexpr uint32_t kRate = 8000;

// Stands where the player's view stands: a stop request is answered by the stop.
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
class PlayEndToEndTest : public CaptureTest {
protected:
    void SetUp() override
    {
        CaptureTest::SetUp();
        opts.PutInt("PlayMethMix", 0); // plain mixing: the average
    }
    void TearDown() override
    {
        CaptureTest::TearDown();
        if (!path.empty())
            std::remove(path.c_str());
    }
    // A test that compares the capture with the recorded samples one by one turns the
    // filters off: they change every sample (the stages have tests of their own that play
    // with every stage on).
    void CompareSamples()
    {
        opts.PutInt("LowCutUse", 0);
        opts.PutInt("ToneUse", 0);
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

    void Seal(const hvktest::SealableRecording& rec);
    // Ends one case of a test that plays several: the play, the recording and the capture.
    void EndCase()
    {
        if (eng)
            eng->StopPlay(0);
        eng = nullptr;
        wf.reset();
        std::remove(wav.c_str());
    }

    std::string path;
};

// The recorded samples of every channel, by channel bit number.
std::vector<std::vector<int16_t>> RecordedChannels(CWorkFile& wf)
{
    const uint64_t len = wf.GetEndXPos(true);
    std::vector<uint8_t> data(static_cast<size_t>(len), 0);
    EXPECT_EQ(wf.ReadFileAt(wf.nDataOffset, uint32_t(len), data.data()), len);
    const int n = std::popcount(wf.nChnlMask);
    std::vector<std::vector<int16_t>> ch(32);
    for (size_t at = 0; at + 2 * size_t(n) <= data.size();)
        for (uint32_t m = wf.nChnlMask; m; m &= m - 1, at += 2)
            ch[size_t(std::countr_zero(m))].push_back(int16_t(data[at] | data[at + 1] << 8));
    return ch;
}

// The average of the channels of the mask at each sample.
int16_t Average(const std::vector<std::vector<int16_t>>& ch, uint32_t mask, size_t i)
{
    int sum = 0, n = 0;
    for (uint32_t m = mask; m; m &= m - 1, ++n)
        sum += ch[size_t(std::countr_zero(m))][i];
    return int16_t(sum / n);
}

TEST_F(PlayEndToEndTest, CaptureOfTheSampleRecordingIsTheMixOfTheChosenChannels)
{
    CompareSamples();
    path = HVK_SAMPLE_RECORDING;
    struct Case {
        const char* name;
        uint32_t playMask;
        bool stereo;
    } cases[] = {{"average of all", ~0u, false}, {"second alone", 2, false}, {"stereo placement", ~0u, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opts.PutInt("PlayStereo", c.stereo ? 1 : 0);
        Open();
        const auto ch = RecordedChannels(*wf);
        const size_t n = ch[0].size();
        ASSERT_GT(n, kRate);
        wf->play->nChnlPlayMask = c.playMask;
        const std::vector<int16_t> got = PlayToStop();
        int left = 0, right = 0;
        wf->GetStereoChnls(&left, &right);
        std::vector<int16_t> want;
        for (size_t i = 0; i < n; ++i) {
            if (c.stereo) {
                want.push_back(Average(ch, uint32_t(left), i));
                want.push_back(Average(ch, uint32_t(right), i));
            } else {
                want.push_back(Average(ch, c.playMask & wf->nChnlMask, i));
            }
        }
        ASSERT_EQ(got.size(), want.size());
        const auto diff = std::mismatch(got.begin(), got.end(), want.begin());
        EXPECT_TRUE(diff.first == got.end())
            << "first difference at sample " << (diff.first - got.begin()) << " of " << got.size() << ": got "
            << (diff.first == got.end() ? 0 : *diff.first) << " want " << (diff.first == got.end() ? 0 : *diff.second)
            << " next got " << (diff.first + 1 < got.end() ? diff.first[1] : 0) << " want "
            << (diff.first + 1 < got.end() ? diff.second[1] : 0);
        EXPECT_EQ(view.stops.load(), 1);
        // The play ends at the end of the recording.
        EXPECT_DOUBLE_EQ(wf->play->dCurSec.load(), wf->GetEndSec(true));
        eng->StopPlay(0);
        eng = nullptr;
        wf.reset();
        view.stops = 0;
        std::remove(wav.c_str());
    }
    path.clear(); // not ours to remove
}

// The option "PlayNeedFreq" makes the device play at that rate; without it, at the recording's.
TEST_F(PlayEndToEndTest, TheRequiredRateOptionSetsTheDevicesRate)
{
    Write(std::vector<uint8_t>(kRate * 2, 0), 1, kRate * 2);
    for (const uint32_t need : {0u, 48000u, 0u}) {
        SCOPED_TRACE(need);
        opts.PutInt("PlayNeedFreq", int(need));
        Open();
        PlayToStop();
        std::ifstream in(wav, std::ios::binary);
        uint8_t head[28] = {};
        ASSERT_TRUE(in.read(reinterpret_cast<char*>(head), sizeof head));
        const uint32_t rate = head[24] | head[25] << 8 | head[26] << 16 | uint32_t(head[27]) << 24;
        EXPECT_EQ(rate, need ? need : kRate);
        EndCase();
    }
}

TEST_F(PlayEndToEndTest, BackwardPlayRunsFromTheEndToTheStartReversed)
{
    path = HVK_SAMPLE_RECORDING;
    Open();
    const auto ch = RecordedChannels(*wf);
    const size_t n = ch[0].size();
    wf->play->dCurSec = wf->GetEndSec(true);
    ASSERT_EQ(Start(1.0, 1), 1) << g_MessErr.GetText();
    ASSERT_TRUE(WaitLong([&] { return !wf->play->bPlaying; }));
    eng->StopPlay(0);
    const std::vector<int16_t> got = WavSamples(wav);
    EXPECT_EQ(view.stops.load(), 1);
    EXPECT_LT(wf->play->dCurSec.load(), 0.1) << "the play ends at the start";
    // The whole recording, within a block at either end.
    EXPECT_NEAR(double(got.size()), double(n), double(kRate) * 0.1);
    // The first sound heard is the recording's end, reversed: the last 100 samples of the mix
    // appear in the capture's first block in reverse order.
    std::vector<int16_t> tail;
    for (size_t i = n - 100; i < n; ++i)
        tail.push_back(Average(ch, wf->nChnlMask, i));
    std::reverse(tail.begin(), tail.end());
    const size_t window = std::min<size_t>(got.size(), kRate / 5);
    EXPECT_NE(
        std::search(got.begin(), got.begin() + long(window), tail.begin(), tail.end()), got.begin() + long(window));
    path.clear();
}

// ---- sealed areas -------------------------------------------------------------------------

using hvktest::SealableRecording;

int16_t Unique(size_t i)
{
    return hvktest::SealTestSample(i);
}

// Seals the middle part of the recording, as the recorder's user does with the password.
void PlayEndToEndTest::Seal(const SealableRecording& rec)
{
    path = rec.path;
    rec.Seal(&view);
}

// A sealed area from 2 s to 4 s, locked: the play hears exactly the plain audio before and
// after it; none of what was read or queued before the area is lost.
TEST_F(PlayEndToEndTest, ALockedSealedAreaNearTheStartIsSkippedKeepingThePlainAudio)
{
    CompareSamples();
    SealableRecording rec(TempPath("seal"), 2 * kRate, 2 * kRate);
    ASSERT_NO_FATAL_FAILURE(Seal(rec));
    Open();
    std::vector<int16_t> want;
    for (size_t i = 0; i < 3 * rec.kPart; ++i)
        if (i < rec.kPart || i >= 2 * rec.kPart)
            want.push_back(Unique(i));
    const std::vector<int16_t> got = PlayToStop();
    EXPECT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want);
    EXPECT_DOUBLE_EQ(wf->play->dCurSec.load(), wf->GetEndSec(true));
    path.clear();
}

// A sealed area one second after the start is met within the first read-ahead: the play
// holds at the end of what was read, skips, and the workers resumed behind the area are not
// taken for done by the end of the data met before the skip.
TEST_F(PlayEndToEndTest, ASealedAreaWithinTheFirstReadAheadPlaysTheAudioBehindIt)
{
    CompareSamples();
    SealableRecording rec(TempPath("seal"), kRate, 2 * kRate);
    ASSERT_NO_FATAL_FAILURE(Seal(rec));
    Open();
    const std::vector<int16_t> got = PlayToStop();
    EXPECT_EQ(got.size(), rec.Plain().size());
    EXPECT_TRUE(got == rec.Plain());
    path.clear();
}

TEST_F(PlayEndToEndTest, SealedAreaIsSkippedLockedAndPlaysDecipheredUnlocked)
{
    CompareSamples();
    SealableRecording rec(TempPath("seal"), 2 * kRate, 2 * kRate);
    ASSERT_NO_FATAL_FAILURE(Seal(rec));
    std::vector<int16_t> all;
    for (size_t i = 0; i < 3 * rec.kPart; ++i)
        all.push_back(Unique(i));

    Open();
    const int key = wf->CheckWPassword("secret");
    ASSERT_TRUE(key == WKEY_RIGHT || key == WKEY_RIGHT_SEALED) << key;
    EXPECT_TRUE(PlayToStop() == all);
    eng = nullptr;
    wf.reset();
    std::remove(wav.c_str());

    LogCapture log;
    Open();
    if (!eng->skipPlayArea) {
        // Stands in for the seek code: play goes on behind the area.
        eng->skipPlayArea = [&](int) {
            eng->PlayReset();
            wf->play->dCurSec = 4.0;
            eng->PlayContinue(int64_t(rec.end));
        };
    }
    const std::vector<int16_t> got = PlayToStop();
    const std::vector<int16_t> sealed(all.begin() + long(rec.kPart), all.begin() + long(2 * rec.kPart));
    const std::vector<int16_t> last(all.begin() + long(2 * rec.kPart), all.end());
    EXPECT_EQ(std::search(got.begin(), got.end(), sealed.begin(), sealed.begin() + 64), got.end());
    ASSERT_GE(got.size(), last.size());
    EXPECT_TRUE(std::equal(last.begin(), last.end(), got.end() - long(last.size())))
        << "captured " << got.size() << ", B found at "
        << std::search(got.begin(), got.end(), last.begin(), last.begin() + 64) - got.begin();
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + 800, all.begin()));
    // The play's debug log is written: its limits, the workers, the skip and the device.
    for (const char* line : {"PlayLimit: StopRead=", "WCHx01: ", "Skip play area: ", "WFILE: WaveOutStopPlay_proc<<"})
        EXPECT_TRUE(log.Has(line)) << line;
    path.clear();
}

// ---- changes while playing ------------------------------------------------------------------

// A level of the mix: (level x s +/- 49) / 100, toward zero.
int Level(int s, int level)
{
    const int v = level * s;
    return v >= 1 ? (v + 49) / 100 : (v - 49) / 100;
}

TEST_F(PlayEndToEndTest, ChangesWhilePlayingShowFromTheNextBlock)
{
    CompareSamples();
    constexpr size_t n = kRate * 3;
    using Mix = std::function<int16_t(size_t)>;
    const Mix both = [](size_t i) { return int16_t((Chnl1(i) + Chnl2(i)) / 2); };
    struct Case {
        const char* name;
        std::function<void(CWorkPlay&, CWorkFile&)> change;
        Mix after;
        double jumpTo; // < 0: the play goes on where it is
    } cases[] = {
        {"channels", [](CWorkPlay& e, CWorkFile&) { e.SetChnlPlay(1); }, [](size_t i) { return Chnl1(i); }, -1},
        {"level",
            [](CWorkPlay& e, CWorkFile&) {
                std::vector<int> lv(32, 100);
                lv[1] = 50;
                e.SetChLevPlaying(lv.data());
            },
            [](size_t i) { return int16_t((Chnl1(i) + Level(Chnl2(i), 50)) / 2); }, -1},
        {"position",
            [](CWorkPlay& e, CWorkFile& f) {
                e.PlayReset();
                f.play->dCurSec = 2.5;
                e.PlayContinue(-1);
            },
            both, 2.5},
    };
    // Eight times faster than heard, not unpaced: an unpaced play may end before the change
    // can come at one second.
    ::setenv("HVK_WAVE_PACE", "8", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write(TwoChnlFrames(0, n), 3, n * 2);
        Open();
        ASSERT_EQ(Start(), 1) << g_MessErr.GetText();
        bool changed = false;
        size_t from = 0; // the sample the play went on from
        EXPECT_TRUE(WaitLong([&] {
            if (!changed && wf->play->dCurSec >= 1.0) {
                changed = true;
                c.change(*eng, *wf);
                // The reading goes on from before it when the speech stage looks back.
                from = size_t(wf->play->nPlayAPos) / 2 + size_t(std::llround(wf->play->dPreRoll * kRate));
            }
            return !wf->play->bPlaying;
        }));
        eng->StopPlay(0);
        ASSERT_TRUE(changed);
        if (c.jumpTo >= 0) {
            EXPECT_EQ(from, size_t(c.jumpTo * kRate));
        }
        const std::vector<int16_t> got = WavSamples(wav);
        // What played before the change, then the changed mix from where the play went on. A
        // block the device had taken but not yet reported played when the change came may
        // stand between them.
        size_t split = 0;
        while (split < got.size() && got[split] == both(split))
            ++split;
        ASSERT_GT(split, kRate / 2);
        size_t d = split;
        const auto changedAt = [&](size_t k) {
            for (size_t j = 0; j < 64; ++j)
                if (k + j >= got.size() || got[k + j] != c.after(from + j))
                    return false;
            return true;
        };
        while (d <= split + 2 * 240 && !changedAt(d))
            ++d;
        ASSERT_LE(d, split + 2 * 240) << "split " << split << ", from " << from;
        EXPECT_EQ(got.size(), d + n - from);
        for (size_t i = d; i < got.size(); ++i)
            ASSERT_EQ(got[i], c.after(from + i - d)) << i;
        eng = nullptr;
        wf.reset();
        std::remove(path.c_str());
        std::remove(wav.c_str());
    }
}

// The mixing method is read once per play, and again once a setter says the options changed
// (the view does so after the options dialog): from then on the mix is no longer the average.
TEST_F(PlayEndToEndTest, AChangedMixingMethodIsTakenOnceTheOptionsAreSaidChanged)
{
    // Long enough that the change comes well before the last blocks are mixed: the device
    // and the decoded queues hold a few seconds ahead of the played position.
    constexpr size_t n = kRate * 10;
    const auto both = [](size_t i) { return int16_t((Chnl1(i) + Chnl2(i)) / 2); };
    ::setenv("HVK_WAVE_PACE", "8", 1);
    Write(TwoChnlFrames(0, n), 3, n * 2);
    Open();
    ASSERT_EQ(Start(), 1) << g_MessErr.GetText();
    bool changed = false;
    EXPECT_TRUE(WaitLong([&] {
        if (!changed && wf->play->dCurSec >= 0.2) {
            changed = true;
            opts.PutInt("PlayMethMix", 1); // the limiter
            eng->SetSpeechOpt(0, 0, 0, 0);
        }
        return !wf->play->bPlaying;
    }));
    eng->StopPlay(0);
    ASSERT_TRUE(changed);
    const std::vector<int16_t> got = WavSamples(wav);
    ASSERT_EQ(got.size(), n);
    size_t averaged = 0;
    for (size_t i = n - 2 * kRate; i < n; ++i)
        averaged += got[i] == both(i);
    // The limiter rounds otherwise than the average: in the last two seconds not every sample
    // is the average's.
    EXPECT_LT(averaged, size_t(2 * kRate));
}

// ---- speed and speech: properties, not samples ----------------------------------------------

// n samples of a 440 Hz tone at the rate, 16-bit, at a level of 8000.
std::vector<uint8_t> Tone440(size_t n, uint32_t rate)
{
    std::vector<uint8_t> tone;
    for (size_t i = 0; i < n; ++i) {
        const auto v = int16_t(std::lround(8000 * std::sin(2 * M_PI * 440.0 * double(i) / rate)));
        tone.push_back(uint8_t(v & 0xFF));
        tone.push_back(uint8_t(uint16_t(v) >> 8));
    }
    return tone;
}

double Rms(const std::vector<int16_t>& s, size_t from, size_t to)
{
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += double(s[i]) * s[i];
    return to > from ? std::sqrt(sum / double(to - from)) : 0.0;
}

TEST_F(PlayEndToEndTest, SpeedChangesTheDurationAndSpeechKeepsItAndTheLevel)
{
    constexpr size_t n = kRate * 4;
    const std::vector<uint8_t> tone = Tone440(n, kRate);
    const double sourceRms = 8000 / std::sqrt(2.0);
    struct Case {
        const char* name;
        double speed;
        int speech;
    } cases[] = {{"half speed", 0.5, 0}, {"three times", 3.0, 0}, {"speech stage", 1.0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write(tone, 1, n * 2);
        opts.PutInt("SpeechUse", c.speech);
        Open();
        eng->SetSpeechOpt(c.speech, 800, 0, 0);
        const std::vector<int16_t> got = PlayToStop(c.speed);
        // The stretch hands out its last overlap at the end: up to a block more.
        const double want = double(n) / c.speed;
        EXPECT_NEAR(double(got.size()), want, want * 0.03 + kRate * 0.03);
        ASSERT_GT(got.size(), size_t(kRate / 2));
        const size_t edge = got.size() / 8;
        const double level = Rms(got, edge, got.size() - edge) / sourceRms;
        if (c.speech) {
            // Noise reduction takes some of a steady tone away, never more than half, and
            // adds nothing.
            EXPECT_GT(level, 0.5);
            EXPECT_LT(level, 0.95);
        } else {
            EXPECT_NEAR(level, 1.0, 0.25);
        }
        EXPECT_DOUBLE_EQ(wf->play->dCurSec.load(), wf->GetEndSec(true));
        EndCase();
        std::remove(path.c_str());
    }
}

// Every stage on (low-cut, speech, tone) at the rates recordings come in: the whole
// recording reaches the device, at its level.
TEST_F(PlayEndToEndTest, EveryStageOnPlaysTheWholeRecordingAtEveryRate)
{
    for (const uint32_t rate : {8000u, 16000u, 22050u, 44100u, 48000u}) {
        SCOPED_TRACE(rate);
        const size_t n = 2 * size_t(rate);
        const std::vector<uint8_t> tone = Tone440(n, rate);
        CHvkMeta meta = hvktest::PcmMeta(1);
        const uint32_t bytes = 2 * rate;
        meta.m_audio.wfmt = {1, 0, 1, 0, uint8_t(rate), uint8_t(rate >> 8), uint8_t(rate >> 16), 0, uint8_t(bytes),
            uint8_t(bytes >> 8), uint8_t(bytes >> 16), 0, 2, 0, 16, 0, 0, 0};
        path = TempPath("stages");
        WritePcmRecording(path, meta, n * 2, tone);
        opts.PutInt("LowCutUse", 1);
        opts.PutInt("ToneUse", 1);
        opts.PutInt("ToneLevel", 6);
        opts.PutInt("SpeechUse", 1);
        Open();
        eng->SetSpeechOpt(1, 800, 1, 1);
        const std::vector<int16_t> got = PlayToStop();
        // The whole recording, within a play block.
        EXPECT_NEAR(double(got.size()), double(n), rate * 0.03);
        ASSERT_GT(got.size(), n / 2);
        const size_t edge = got.size() / 8;
        const double level = Rms(got, edge, got.size() - edge) / (8000 / std::sqrt(2.0));
        EXPECT_GT(level, 0.3);
        EXPECT_LT(level, 2.0);
        EXPECT_DOUBLE_EQ(wf->play->dCurSec.load(), wf->GetEndSec(true));
        EndCase();
        std::remove(path.c_str());
    }
}

// With the options as they come (low-cut and speech on), the last samples of the recording,
// a short block, play too.
TEST_F(PlayEndToEndTest, TheShortLastBlockPlaysWithTheStagesAsTheyCome)
{
    path = HVK_SAMPLE_RECORDING;
    Open();
    const size_t n = RecordedChannels(*wf)[0].size();
    const std::vector<int16_t> got = PlayToStop();
    ASSERT_NE(n % (wf->play->nBlockBytes / 2), 0u) << "the sample must end in a short block";
    EXPECT_EQ(got.size(), n);
    path.clear();
}

// The last block's accounting on the device thread and the end of the play on the play
// thread both set the played position: the end is set only once the last block is
// accounted, so it is never overwritten by the position before that block.
TEST_F(PlayEndToEndTest, TheEndPositionIsSetAfterTheLastBlockIsAccounted)
{
    const auto spinUntil = [](auto cond, int ms) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!cond() && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        return cond();
    };
    // Played in real time, so that the test can step in before the last block is done.
    ::setenv("HVK_WAVE_PACE", "1", 1);
    Write(std::vector<uint8_t>(9600, 0), 1, 9600);
    for (int attempt = 0; attempt < 5; ++attempt) {
        Open();
        auto& ps = *wf->play;
        const double end = wf->GetEndSec(true);
        ASSERT_EQ(Start(), 1) << g_MessErr.GetText();
        ASSERT_TRUE(spinUntil([&] { return ps.dCurSec.load() > end - 0.04; }, 30000));
        // Holding the stop-state lock stops the device thread between counting the last
        // block played and moving the position by it. No events run meanwhile: their
        // handlers take the lock too.
        std::unique_lock hold(ps.csStopState);
        const bool late = ps.nQueuedBlocksPoll.load() == 0;
        if (!late) {
            ASSERT_TRUE(spinUntil(
                [&] {
                    std::lock_guard q(ps.csPlayOut);
                    return ps.nQueuedBlocks == 0;
                },
                5000));
            // While the last block is not accounted, nothing else moves the position.
            EXPECT_FALSE(spinUntil([&] { return ps.dCurSec.load() == end; }, 300));
        }
        hold.unlock();
        ASSERT_TRUE(WaitLong([&] { return !ps.bPlaying; }));
        EXPECT_DOUBLE_EQ(ps.dCurSec.load(), end);
        eng->StopPlay(0);
        eng = nullptr;
        wf.reset();
        if (!late)
            return;
    }
    GTEST_SKIP() << "the test came too late to the last block five times";
}

// ---- a stop during the network look-up ----------------------------------------------------

// A stop while the start looks its position up on the server (the look-up's wait runs the
// event loop) cancels the start, once or twice pressed: nothing is left running, and the
// next start plays. The start is from the middle of the recording, where the look-up walks
// the data (near either end it is reckoned without a read and would not wait at all).
TEST_F(PlayEndToEndTest, AStopDuringTheNetworkLookUpCancelsTheStart)
{
    constexpr int kSeconds = 3;
    Write(std::vector<uint8_t>(kRate * 2 * kSeconds, 0), 1, kRate * 2 * kSeconds);
    for (const int stops : {1, 2}) {
        SCOPED_TRACE(stops);
        Open();
        ASSERT_GE(wf->nVerMajor * 100 + wf->nVerMinor, 300) << "a version whose look-up reads the data";
        wf->pIFile = std::make_unique<FakeNetFile>(path, "https://example.invalid/r.hvk");
        wf->play->dCurSec = 1.5;
        // The look-up reads the file under its data lock: held here, the look-up blocks until
        // the last stop lets it go, or a bounded time passes (the test then fails, not hangs).
        std::mutex m;
        std::condition_variable cv;
        bool locked = false, release = false, timedOut = false, reading = false;
        wf->SetDataReadHook([&] {
            std::lock_guard g(m);
            reading = true;
            cv.notify_all();
        });
        std::thread holder([&] {
            std::lock_guard file(wf->csFile);
            std::unique_lock g(m);
            locked = true;
            cv.notify_all();
            timedOut = !cv.wait_for(g, std::chrono::seconds(30), [&] { return release; });
        });
        {
            std::unique_lock g(m);
            cv.wait(g, [&] { return locked; });
        }
        const auto letGo = [&] {
            std::lock_guard g(m);
            release = true;
            cv.notify_all();
        };
        int result = -1, pressed = 0, pressedInLookUp = 0;
        std::function<void()> press = [&] {
            // The first stop comes once the look-up waits for the data: a cancel before that
            // would end the walk before its first read.
            if (pressed == 0) {
                std::unique_lock g(m);
                EXPECT_TRUE(cv.wait_for(g, std::chrono::seconds(10), [&] { return reading; }))
                    << "the look-up reads the data";
            }
            pressedInLookUp += eng->IsBusy() ? 1 : 0;
            eng->StopPlay(0);
            if (++pressed < stops)
                QTimer::singleShot(0, press);
            else
                letGo();
        };
        QEventLoop loop;
        QTimer::singleShot(0, [&] {
            QTimer::singleShot(0, press);
            result = Start();
            loop.quit();
        });
        loop.exec();
        letGo();
        holder.join();
        EXPECT_FALSE(timedOut) << "the stop never reached the look-up";
        EXPECT_EQ(pressed, stops);
        EXPECT_EQ(pressedInLookUp, stops) << "every stop lands while the look-up waits";
        EXPECT_EQ(result, 0);
        EXPECT_FALSE(wf->play->bPlaying.load());
        EXPECT_FALSE(wf->play->bStopping.load());
        EXPECT_FALSE(wf->play->bLoopActive.load()) << "no play thread runs";
        EXPECT_FALSE(eng->IsBusy());
        // Whatever went wrong above, no play outlives the network file it reads.
        eng->StopPlay(0);
        ASSERT_FALSE(eng->IsPlayThreadRunning());
        // The next start plays the recording to its end.
        wf->pIFile.reset();
        g_MessErr.Clear();
        wf->play->dCurSec = 0;
        EXPECT_EQ(PlayToStop().size(), size_t(kRate * kSeconds));
        eng = nullptr;
        wf.reset();
        std::remove(wav.c_str());
    }
}

// ---- bad input ----------------------------------------------------------------------------

std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST_F(PlayEndToEndTest, DamagedOrTruncatedStreamStopsThePlayWithTheError)
{
    const auto attachment = [](uint64_t len, size_t keep) {
        std::vector<uint8_t> r(16, 0);
        std::memcpy(r.data(), "attx#bgn", 8);
        std::memcpy(r.data() + 8, &len, 8);
        r.resize(keep);
        return r;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> tail;
        const char* site;
    } cases[] = {
        {"record longer than the data", attachment(1ull << 40, 16), "RF1ATTACHLENGTH"},
        {"frame cut off at the end", {0x11, 0x22}, "RF4TRUNCATEDEND"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_MessErr.Clear();
        std::vector<uint8_t> data = TwoChnlFrames(0, kRate);
        data.insert(data.end(), c.tail.begin(), c.tail.end());
        if (c.tail.size() == 16) {
            const auto more = TwoChnlFrames(kRate, 2 * kRate);
            data.insert(data.end(), more.begin(), more.end());
        }
        // The recording claims two seconds of audio either way.
        Write(data, 3, 2 * kRate * 2);
        const std::vector<uint8_t> before = FileBytes(path);
        Open();
        ASSERT_EQ(Start(), 1) << g_MessErr.GetText();
        EXPECT_TRUE(WaitLong([&] { return !wf->play->bPlaying; }));
        EXPECT_EQ(view.stops.load(), 1);
        EXPECT_NE(g_MessErr.GetPoint().find(c.site), std::string::npos) << g_MessErr.GetPoint();
        EXPECT_FALSE(g_MessErr.GetText().empty());
        // What came before the damage played, all but the read that met it (90 ms).
        EXPECT_GE(WavSamples(wav).size(), size_t(kRate * 0.9));
        eng->StopPlay(0);
        eng = nullptr;
        wf.reset();
        EXPECT_TRUE(FileBytes(path) == before);
        view.stops = 0;
        std::remove(path.c_str());
        std::remove(wav.c_str());
    }
}

// ---- a channel that joins later ---------------------------------------------------------------

TEST_F(PlayEndToEndTest, LateChannelIsPaddedIntoAlignment)
{
    CompareSamples();
    // Channel 1 alone, then a channel set record, then both channels.
    constexpr size_t alone = 1000, n = 2 * kRate;
    std::vector<uint8_t> data;
    for (size_t i = 0; i < alone; ++i) {
        const int16_t v = Chnl1(i);
        data.push_back(uint8_t(v & 0xFF));
        data.push_back(uint8_t(uint16_t(v) >> 8));
    }
    const uint64_t at = data.size();
    const char rec[] = "ptch#str\4\0\0\0abcd";
    data.insert(data.end(), rec, rec + 16);
    const auto both = TwoChnlFrames(alone, n);
    data.insert(data.end(), both.begin(), both.end());
    HvkPtcList ptc;
    HvkPtcItem it;
    it.nChnlMask = 2;
    it.positions.push_back({1, int64_t(n), int64_t(at), true});
    ptc.push_back(it);
    path = TempPath("late");
    WritePcmRecording(path, hvktest::PcmMeta(1), n * 2, data, &ptc);
    Open();
    const std::vector<int16_t> got = PlayToStop();
    ASSERT_EQ(got.size(), n);
    // Silence stands for the second channel until it starts.
    for (size_t i = 0; i < n; ++i)
        ASSERT_EQ(got[i], int16_t((Chnl1(i) + (i < alone ? 0 : Chnl2(i))) / 2)) << i;
}

// Eight channels, each with its own pattern, interleaved: the decoded blocks (100 ms portions)
// and the play blocks (30 ms) never line up, so every block is gathered from pieces.
int16_t EightChnlSample(size_t i, int c)
{
    return int16_t(int((i * (13 + 7 * size_t(c)) + 977 * size_t(c)) % 24000) - 12000);
}

// The device receives exactly the mix of the recorded samples, sample for sample, with the
// plain average and with the limiter, however the loop collects and hands on its blocks.
TEST_F(PlayEndToEndTest, EightChannelsPlayAsTheMixOfTheRecordedSamples)
{
    CompareSamples();
    constexpr int kChnls = 8;
    constexpr size_t n = kRate * 3 + 123; // ends in a short block
    std::vector<uint8_t> frames;
    for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < kChnls; ++c) {
            const int16_t v = EightChnlSample(i, c);
            frames.push_back(uint8_t(v & 0xFF));
            frames.push_back(uint8_t(uint16_t(v) >> 8));
        }
    for (const int method : {0, 1}) {
        SCOPED_TRACE(method == 0 ? "average" : "limiter");
        opts.PutInt("PlayMethMix", method);
        Write(frames, (1u << kChnls) - 1, n * 2);
        Open();
        // The mix of the whole recording in one go: the limiter works sample by sample, so
        // the blocks of the play give the same.
        std::vector<std::vector<uint8_t>> ch(kChnls);
        std::vector<MixSlot> chnlSlots;
        for (int c = 0; c < kChnls; ++c) {
            for (size_t i = 0; i < n; ++i) {
                const int16_t v = EightChnlSample(i, c);
                ch[size_t(c)].push_back(uint8_t(v & 0xFF));
                ch[size_t(c)].push_back(uint8_t(uint16_t(v) >> 8));
            }
            chnlSlots.push_back({1u << c, ch[size_t(c)].data(), uint32_t(2 * n)});
        }
        MixLimiterSettings lmtr;
        lmtr.limiterDb = opts.GetOptInt("LmtrCTreshLmtr"), lmtr.gateDb = opts.GetOptInt("LmtrCTreshGate");
        lmtr.attackMs = opts.GetOptInt("LmtrCAttack"), lmtr.releaseMs = opts.GetOptInt("LmtrCRelease");
        lmtr.gateType = opts.GetOptBool("LmtrCUseGate") ? opts.GetOptInt("LmtrCTypeGate") + 1 : 0;
        CBlockMix mix(WFmtPcm(1, int(kRate), 16), lmtr);
        MixChoice choice;
        choice.method = method;
        std::vector<uint8_t> mixed;
        ASSERT_EQ(mix.Mix(chnlSlots, choice, mixed), 2 * n);
        const std::vector<int16_t> got = PlayToStop();
        ASSERT_EQ(got.size(), n);
        for (size_t i = 0; i < n; ++i)
            ASSERT_EQ(got[i], int16_t(mixed[2 * i] | mixed[2 * i + 1] << 8)) << "sample " << i;
        EndCase();
        std::remove(path.c_str());
    }
}

} // namespace
