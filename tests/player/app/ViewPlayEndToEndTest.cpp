// The view plays the demonstration recording through the real playback engine into the WAV
// file device; sox, an independent reader, checks what was heard.
#include "HvkBase.h"
#include "IFile.h"
#include "IFileOpen.h"
#include "MainOptFolders.h"
#include "ViewPlayFixture.h"
#include "ViewPlayerEngine.h"
#include "WaveOutFmtQuery.h"
#include "WorkPlay.h"
#include "CodecFixtures.h"
#include "CommandIds.h"
#include "OneErrInfo.h"
#include "WaitUntil.h"
#include "player/net/RangeServer.h"
#include "player/workfile/LiveRecorder.h"
#include "player/workfile/SealedTestRecording.h"

#include <QLabel>

#include <fcntl.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>

namespace {

std::string Shell(const std::string& cmd)
{
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
            out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

// The RMS amplitude (0..1) sox reports for a span of the file.
double Rms(const std::string& wav, double from, double length)
{
    const std::string out
        = Shell("sox '" + wav + "' -n trim " + std::to_string(from) + " " + std::to_string(length) + " stat 2>&1");
    const size_t at = out.find("RMS     amplitude:");
    return at == std::string::npos ? -1 : std::stod(out.substr(at + 18));
}

// Where two sample lists first differ (the shorter length when one begins the other).
size_t FirstDiff(const std::vector<int16_t>& a, const std::vector<int16_t>& b)
{
    return size_t(
        std::mismatch(a.begin(), a.begin() + long(std::min(a.size(), b.size())), b.begin()).first - a.begin());
}

// The recording's channels as its file holds them (interleaved 16-bit frames), mixed as the
// average mix does: the sum of a frame's samples over the channel count, truncated.
std::vector<int16_t> AverageOfChannels(const std::string& path)
{
    CHvkBase hvk;
    COneErrInfo err;
    EXPECT_TRUE(hvk.Open(nullptr, path, 64, nullptr, &err)) << err.GetText();
    const int n = int(hvk.GetMeta().m_audio.nChnlCount);
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> data(size_t(hvk.GetDataLength()));
    in.seekg(std::streamoff(hvk.GetDataStart()));
    in.read(reinterpret_cast<char*>(data.data()), std::streamsize(data.size()));
    std::vector<int16_t> mix;
    for (size_t at = 0; n > 0 && at + size_t(2 * n) <= data.size(); at += size_t(2 * n)) {
        int32_t sum = 0;
        for (int c = 0; c < n; ++c)
            sum += int16_t(data[at + size_t(2 * c)] | data[at + size_t(2 * c) + 1] << 8);
        mix.push_back(int16_t(sum / n));
    }
    return mix;
}

class ViewPlayEndToEnd : public ViewPlayFixture {
public:
    void SetUp() override
    {
        wav = (std::filesystem::temp_directory_path() / ("viewplay-e2e-" + std::to_string(getpid()) + ".wav")).string();
        std::filesystem::remove(wav);
        ::setenv("HVK_WAVE_OUT", ("file:" + wav).c_str(), 1);
        ::setenv("HVK_WAVE_PACE", "4", 1);
        InstallWorkPlayback();
        InstallWaveOutFmtQuery();
        ViewPlayFixture::SetUp();
        NewEngineView();
        opts.SetOptBool("SpeechUse", 0);
        opts.SetOptBool("PlayLastPosUse", 1);
        opts.SetOptBool("PlayAPauseUse", 0);
    }
    // The view over the real playback engine.
    void NewEngineView()
    {
        view.reset();
        view = std::make_unique<CMainView>(opts, host, engine, longOp);
        view->OnInitialUpdate();
    }
    void TearDown() override
    {
        view.reset();
        SetWorkPlayback(nullptr);
        ::setenv("HVK_WAVE_OUT", "null", 1);
        ::unsetenv("HVK_WAVE_PACE");
        std::filesystem::remove(wav);
        ViewPlayFixture::TearDown();
    }
    std::string Sample()
    {
        const std::string p = (dir / "sample.hvk").string();
        EXPECT_EQ(std::system((std::string(HVK_MKSAMPLE) + " '" + p + "' >/dev/null 2>&1").c_str()), 0);
        return p;
    }
    // The position the view shows ("hh:mm:ss.d ").
    double ShownSec()
    {
        int h = 0, m = 0;
        double sec = 0;
        const std::string t = view->findChild<QLabel*>("ctrl1012")->text().toStdString();
        return std::sscanf(t.c_str(), "%d:%d:%lf", &h, &m, &sec) == 3 ? h * 3600 + m * 60 + sec : -1;
    }
    // Runs the view's events until the shown position passes the time (false after 20 s).
    bool PlayPast(double sec)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (ShownSec() > sec && view->IsPlaying())
                return true;
            if (!view->IsPlaying())
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // Home, then Play, through the view's commands, until the play ends at the recording's
    // end; what the device received.
    std::vector<int16_t> PlayAllFromHome()
    {
        view->DoCommand(Cmd::kHome, false);
        view->DoCommand(Cmd::kPlay, false);
        EXPECT_TRUE(view->IsPlaying()) << (host.errors.empty() ? "" : host.errors[0]);
        EXPECT_TRUE(WaitUntil([&] { return !view->IsPlaying(); }, 30000));
        codecfx::WavParts parts;
        std::vector<int16_t> s;
        if (codecfx::ReadWav(wav, parts))
            for (size_t i = 0; i + 1 < parts.data.size(); i += 2)
                s.push_back(int16_t(parts.data[i] | parts.data[i + 1] << 8));
        return s;
    }
    // Compares the capture sample by sample: the filters and the gain control that change
    // every sample are off.
    void PlainStages()
    {
        opts.SetOptBool("LowCutUse", 0);
        opts.SetOptBool("ToneUse", 0);
        opts.SetOptInt("PlayMethMix", 0);
        opts.SetOptBool("SpeechAgcUse", 0);
    }

    CViewPlayerEngine engine;
    std::string wav;
};

TEST_F(ViewPlayEndToEnd, PlaysTheSampleIntoTheFileDeviceAndStops)
{
    CWorkFile& wf = Open(Sample());
    ASSERT_EQ(view->StartPlay(0, 0, 0), 1) << (host.errors.empty() ? "" : host.errors[0]) << " " << host.boxes.size();
    EXPECT_FALSE(view->Control(Cmd::kPlay)->isEnabled());
    ASSERT_TRUE(PlayPast(2.0)) << (host.errors.empty() ? "" : host.errors[0]);
    const double at = wf.play->dCurSec.load();
    view->StopPlay();
    EXPECT_FALSE(view->IsPlaying());
    EXPECT_TRUE(view->Control(Cmd::kPlay)->isEnabled()) << "Play is enabled again";
    EXPECT_TRUE(host.errors.empty()) << host.errors[0];
    EXPECT_EQ(GetLastPos(opts, wf.GetWFileName()), int32_t(std::floor(at + 0.5)) * 1000);
    const double played = std::stod(Shell("sox --i -D '" + wav + "'"));
    EXPECT_GE(played, 2.0) << "the played span";
    EXPECT_LE(played, at + 1.5) << "no more than was played and what the device held";
    const double rms = Rms(wav, 0, 2);
    EXPECT_GT(rms, 0) << "the room's noise";
    EXPECT_LT(rms, 0.01) << "before anyone speaks";
}

// Played through the view's Play, the sample's three channels reach the device as their
// average, sample by sample, from the first to the last (the stages that change samples off).
TEST_F(ViewPlayEndToEnd, PlayGivesTheMixOfTheSamplesChannels)
{
    PlainStages();
    const std::string path = Sample();
    Open(path);
    ASSERT_EQ(view->GetViewState().chnlCount, 3);
    const std::vector<int16_t> mix = AverageOfChannels(path);
    ASSERT_FALSE(mix.empty());
    const std::vector<int16_t> got = PlayAllFromHome();
    EXPECT_EQ(got.size(), mix.size());
    EXPECT_TRUE(got == mix) << "differs from sample " << FirstDiff(got, mix);
    EXPECT_TRUE(host.errors.empty()) << host.errors[0];
}

TEST_F(ViewPlayEndToEnd, TheSecondChannelAloneIsSilentOutsideItsSpeakersTurn)
{
    // The judge speaks from 4 s, the plaintiff's attorney from 7.5 s (3 s each, 0.5 s apart).
    opts.SetOptInt("PlayChnls", 0x2);
    Open(Sample());
    ASSERT_EQ(view->GoToPoint(0, 4.5), 1);
    ASSERT_EQ(view->StartPlay(0, 0, 0), 1);
    ASSERT_TRUE(PlayPast(8.8));
    view->StopPlay();
    EXPECT_TRUE(host.errors.empty()) << host.errors[0];
    EXPECT_LT(Rms(wav, 0.2, 2.5), 0.01) << "the judge's turn is not heard on the second channel";
    EXPECT_GT(Rms(wav, 3.3, 0.8), 0.03) << "the attorney's turn is";
}

TEST_F(ViewPlayEndToEnd, AFailingDeviceGivesAClearErrorAndAStoppedView)
{
    ::setenv("HVK_WAVE_OUT", "file:/nonexistent-folder/out.wav", 1);
    Open(Sample());
    EXPECT_EQ(view->StartPlay(0, 0, 0), -1);
    EXPECT_FALSE(view->IsPlaying());
    EXPECT_TRUE(view->Control(Cmd::kPlay)->isEnabled());
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_FALSE(host.errors[0].empty());
    EXPECT_EQ(view->StatusMode(), CMainView::kStatusWord);
}

// The open steps without a user to ask: nothing is saved, nobody answers a logon.
class SilentOpenUi : public IIFileOpenUi {
public:
    bool LogonPrompt(const std::string&, std::string*, std::string*, bool*) override { return false; }
    bool ConfirmPlainCredentials(const std::string&) override { return false; }
    uint64_t NowMs() override { return 0; }
    void SleepMs(uint32_t) override { }
};

// The sample opened by URL over https, read through the block cache, sounds as it does from
// disk: every sample the device received is the same.
TEST_F(ViewPlayEndToEnd, OverHttpsTheSamplePlaysAsFromDisk)
{
    PlainStages();
    const std::string path = Sample();
    Open(path);
    const std::vector<int16_t> local = PlayAllFromHome();
    ASSERT_FALSE(local.empty());
    view->CloseFile(0, 0, 0);
    std::filesystem::remove(wav);

    std::ifstream in(path, std::ios::binary);
    CRangeServer srv(
        {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}, CLoopbackHttpServer::Mode::Tls);
    CIFileHttp::Defaults http;
    http.caFile = srv.Server().CaFile();
    CIFileHttp::SetDefaults(http);
    SetWorkNetFileFactory(&CIFile::MakeNetFile);
    host.urlDialog = [](CWorkFile& wf, const std::string& url) {
        SilentOpenUi ui;
        CIFileOpenProc proc(ui, wf, false, 5000, false);
        const std::atomic<bool> cancelled {false};
        return proc.OpenSteps(url, cancelled, &g_MessErr) == 1 ? 1 : 0;
    };
    ASSERT_EQ(view->OpenUrlFile("hvk" + srv.Url(), {}), 1) << g_MessErr.GetText();
    ASSERT_NE(dynamic_cast<CIFile*>(view->WorkFile()->pIFile.get()), nullptr);
    const std::vector<int16_t> net = PlayAllFromHome();
    EXPECT_EQ(net.size(), local.size());
    EXPECT_TRUE(net == local) << "differs from sample " << FirstDiff(net, local);
    EXPECT_TRUE(host.errors.empty()) << host.errors[0];
    view->CloseFile(0, 0, 0);
    SetWorkNetFileFactory(nullptr);
    CIFileHttp::SetDefaults({});
}

// A protected recording of 4 s, sealed from 1 s to 3 s: the area begins well within the
// first read-ahead of a play from the start (the shortest sealed area is two seconds, as
// seal marks in neighbouring whole seconds merge).
class ViewPlaySealed : public ViewPlayEndToEnd {
public:
    void SetUp() override
    {
        ViewPlayEndToEnd::SetUp();
        PlainStages();
        ASSERT_NO_FATAL_FAILURE(rec.Seal(view.get()));
    }
    hvktest::SealableRecording rec {
        (std::filesystem::temp_directory_path() / ("viewplay-sealed-" + std::to_string(getpid()) + ".hvk")).string(),
        8000, 16000};
};

TEST_F(ViewPlaySealed, WithThePasswordEverySecondIsHeard)
{
    opts.SetSecurPass(true, "secret");
    CWorkFile& wf = Open(rec.path);
    EXPECT_TRUE(wf.bPassword);
    EXPECT_EQ(host.passDialogs, 0);
    const std::vector<int16_t> got = PlayAllFromHome();
    EXPECT_EQ(got.size(), rec.All().size());
    EXPECT_TRUE(got == rec.All()) << "differs from sample " << FirstDiff(got, rec.All());
    EXPECT_TRUE(host.errors.empty()) << host.errors[0];
}

TEST_F(ViewPlaySealed, WithoutThePasswordThePlainSecondsAreHeardAndTheSealedOneSkipped)
{
    opts.SetSecurPass(true, "wrong");
    CWorkFile& wf = Open(rec.path);
    EXPECT_EQ(host.passDialogs, 1) << "the password is asked for";
    EXPECT_FALSE(wf.bPassword);
    const std::vector<int16_t> got = PlayAllFromHome();
    EXPECT_EQ(got.size(), rec.Plain().size());
    EXPECT_TRUE(got == rec.Plain()) << "differs from sample " << FirstDiff(got, rec.Plain());
    EXPECT_TRUE(host.errors.empty()) << host.errors[0];
}

// An automation client's open asks for no password (no dialog may wait on a call): the
// recording opens locked, and its play skips the sealed area as without the password.
TEST_F(ViewPlaySealed, AnAutomationOpenAsksNothingAndPlaysLocked)
{
    opts.SetSecurPass(true, "secret");
    host.automation = true;
    CWorkFile& wf = Open(rec.path);
    host.automation = false;
    EXPECT_EQ(host.passDialogs, 0);
    EXPECT_FALSE(wf.bPassword);
    const std::vector<int16_t> got = PlayAllFromHome();
    EXPECT_TRUE(got == rec.Plain()) << got.size() << " samples, differ from " << FirstDiff(got, rec.Plain());
}

// A recording in progress, written by a recorder that follows the recorders' protocol: byte 7
// of the file locked for the whole recording, audio appended and the footer stream rewritten
// while the view plays it. Two seconds are there when it is opened.
class ViewPlayInProgress : public ViewPlayEndToEnd {
public:
    static constexpr uint32_t kSec = hvktest::LiveRecorder::kBytesPerSec;
    void SetUp() override
    {
        ViewPlayEndToEnd::SetUp();
        PlainStages();
        opts.SetOptInt("Strm2ReadInterval", 20);
        rec = std::make_unique<hvktest::LiveRecorder>((dir / "live.hvk").string());
        rec->AppendAndPublish(2.0);
        fd = ::open(rec->Path().c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        struct flock fl { };
        fl.l_type = F_WRLCK, fl.l_whence = SEEK_SET, fl.l_start = 7, fl.l_len = 1;
        ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &fl), 0);
    }
    void TearDown() override
    {
        ViewPlayEndToEnd::TearDown();
        if (fd >= 0)
            ::close(fd);
        rec.reset();
    }
    double WrittenSec() const { return double(rec->DataLen()) / kSec; }
    // The recorder's next step: a quarter of a second more, up to the seconds given.
    void KeepAhead(double upTo)
    {
        if (WrittenSec() < upTo)
            rec->AppendAndPublish(0.25);
    }

    std::unique_ptr<hvktest::LiveRecorder> rec;
    int fd = -1;
};

// The view's play of the recording while the recorder goes on: what reached the device.
std::vector<int16_t> PlayWhileRecording(ViewPlayInProgress& t)
{
    CWorkFile& wf = t.Open(t.rec->Path());
    EXPECT_TRUE(wf.bOnline);
    EXPECT_TRUE(wf.bLocked);
    const uint64_t twoSec = 2 * ViewPlayInProgress::kSec;
    EXPECT_TRUE(WaitUntil([&] { return wf.GetDataEnd(true) == twoSec; }))
        << "the data end the footer gives: " << wf.GetDataEnd(true);
    const double from = wf.play->dCurSec.load();
    t.view->DoCommand(Cmd::kPlay, false);
    EXPECT_TRUE(t.view->IsPlaying()) << (t.host.errors.empty() ? "" : t.host.errors[0]);
    const bool passed = WaitUntil(
        [&] {
            t.KeepAhead(8.0);
            return wf.play->dCurSec.load() > from + 2.0 || !t.view->IsPlaying();
        },
        30000);
    EXPECT_TRUE(passed && t.view->IsPlaying())
        << "played to " << wf.play->dCurSec.load() << " of " << t.WrittenSec() << " s written";
    t.view->StopPlay();
    EXPECT_TRUE(t.host.errors.empty()) << t.host.errors[0];
    codecfx::WavParts parts;
    std::vector<int16_t> got;
    EXPECT_TRUE(codecfx::ReadWav(t.wav, parts));
    for (size_t i = 0; i + 1 < parts.data.size(); i += 2)
        got.push_back(int16_t(parts.data[i] | parts.data[i + 1] << 8));
    return got;
}

// With speech processing off the queue lags the live data by the online delay alone (the
// speech stage's back length counted in kept the play waiting for data the recorder had not
// written yet).
TEST_F(ViewPlayInProgress, OpensListenOnlyWithTheFootersValuesAndPlaysWhatTheRecorderAppends)
{
    const std::vector<int16_t> got = PlayWhileRecording(*this);
    EXPECT_GT(got.size(), size_t(2 * 8000)) << "what the recorder appended while it played";
}

// The recording reserves slots for the 31 channels above its one: none of them is described,
// so none is padded with silence and mixed in (0x3333 arrived as 409, a 32nd).
TEST_F(ViewPlayInProgress, TheRecordersSamplesReachTheDeviceUnchanged)
{
    const std::vector<int16_t> got = PlayWhileRecording(*this);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(std::count(got.begin(), got.end(), int16_t(0x3333)), std::ptrdiff_t(got.size()))
        << "only the recorder's samples; the first " << got.front();
}

// The recorder has let go of its file (it stopped, or the file was copied while it ran): read
// as a finished recording the file has no end, and the box says why it is refused.
TEST_F(ViewPlayInProgress, AnUnheldRecordingInProgressIsRefusedWithTheReason)
{
    ::close(fd);
    fd = -1;
    EXPECT_NE(view->OpenLocalFile(rec->Path(), false), 1);
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_NE(host.errors[0].find("The recording is still in progress"), std::string::npos) << host.errors[0];
    EXPECT_EQ(view->WorkFile(), nullptr);
}

} // namespace
