// The AVI and Windows Media writers on one second of a tone and 64 x 48 pictures: what
// ffprobe reads back, the frame count after the stop (the encoders are flushed), and the
// failures before and after the file is set up.
#include "BmpInfo.h"
#include "MessError.h"
#include "VideoWriterAvi.h"
#include "VideoWriterWmv.h"
#include "WmProfile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

std::string Shell(const std::string& cmd)
{
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

std::string Probe(const std::string& path, const std::string& what)
{
    return Shell("ffprobe -v error " + what + " -of default=nw=1 '" + path + "' 2>&1");
}

class VideoWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = std::filesystem::temp_directory_path() / ("vwr-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        bmi = CBitmapInfo::Create(0, 64, 48, 24);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // 1 s: ten audio blocks of 0.1 s, each followed by its frame.
    void Feed(CVideoWriter& w, bool video)
    {
        std::vector<uint8_t> pcm(1600);
        std::vector<uint8_t> frame(size_t(CBitmapInfo::Stride(64, 24)) * 48);
        for (int b = 0; b < 10; ++b) {
            for (size_t i = 0; i < 800; ++i) {
                const int16_t v = int16_t(8000 * std::sin(double(b * 800 + int(i)) * 0.2));
                pcm[2 * i] = uint8_t(v), pcm[2 * i + 1] = uint8_t(uint16_t(v) >> 8);
            }
            ASSERT_EQ(1, w.PutAudioData(pcm.data(), 1600, b / 10.0, (b + 1) / 10.0)) << err.GetText();
            std::fill(frame.begin(), frame.end(), uint8_t(20 * b));
            ASSERT_EQ(
                video ? 1 : 0, w.PutVideoFrame(frame.data(), uint32_t(frame.size()), b / 10.0, (b + 1) / 10.0, true))
                << err.GetText();
        }
    }
    std::filesystem::path dir;
    BmiBytes bmi;
    CMessError err;
    const WAVEFORMATEX pcm = WFmtPcm(1, 8000, 16);
};

TEST_F(VideoWriterTest, AviStoresPcmAndPictures)
{
    const std::string path = (dir / "a.avi").string();
    CVideoWriterAvi w(&err, 0);
    ASSERT_TRUE(w.BuildGraph(path, &pcm, &bmi, 10)) << err.GetText();
    EXPECT_EQ(-1, w.PutAudioData(nullptr, 0, 0, 0)); // not running yet
    err.Clear();
    ASSERT_TRUE(w.StartGraph()) << err.GetText();
    Feed(w, true);
    ASSERT_TRUE(w.StopGraph()) << err.GetText();
    EXPECT_EQ("codec_name=pcm_s16le\ncodec_name=rawvideo\n", Probe(path, "-show_entries stream=codec_name"));
    EXPECT_EQ("nb_frames=10\n", Probe(path, "-select_streams v -show_entries stream=nb_frames"));
    EXPECT_EQ("", Shell("ffmpeg -v error -i '" + path + "' -f null - 2>&1"));
}

// A disk with no space left (the file is /dev/full behind a link): the failure says so, as the
// other exports say it, with the file's name.
TEST_F(VideoWriterTest, FullDiskIsToldAsAFullDisk)
{
    const std::string path = (dir / "full.avi").string();
    std::filesystem::create_symlink("/dev/full", path);
    CVideoWriterAvi w(&err, 0);
    w.SetShownName("hearing.avi");
    ASSERT_TRUE(w.BuildGraph(path, &pcm, &bmi, 10)) << err.GetText();
    bool ok = w.StartGraph();
    std::vector<uint8_t> audio(1600), frame(size_t(CBitmapInfo::Stride(64, 24)) * 48);
    for (int b = 0; ok && b < 100; ++b)
        ok = w.PutAudioData(audio.data(), 1600, b / 10.0, (b + 1) / 10.0) == 1
            && w.PutVideoFrame(frame.data(), uint32_t(frame.size()), b / 10.0, (b + 1) / 10.0, true) == 1;
    ok = ok && w.StopGraph();
    EXPECT_FALSE(ok);
    EXPECT_EQ(err.GetText(), "The disk has no space left for hearing.avi.");
    EXPECT_EQ(err.GetCode(), 112u);
}

TEST_F(VideoWriterTest, WindowsMediaEncodesByItsProfile)
{
    CWmProfile wm(&err);
    ASSERT_TRUE(wm.InitCodecs(0, 1, 0));
    if (wm.WmaCodecs().empty() || wm.WmvCodecs().empty())
        GTEST_SKIP() << "this FFmpeg has no Windows Media encoders";
    wm.SetVideoSize(64, 48, 10);
    const std::string text = "wma=" + ClsidToStr(wm.WmaCodecs()[0]->subtype)
        + ";wmafmt=;wmv=WMV2;quality=100;buffer=3000;streamq=100;keyspacing=1000;size=64x48;rate=10;";
    CWmWriterProfile video, audio;
    ASSERT_TRUE(wm.ProfileFromText(text, &video)) << err.GetText();
    // The format the default pick chooses is 16 kHz mono or so; the writer needs that rate.
    const WmStreamCfg& a = *video.Find(WmMajor::Audio);
    const WAVEFORMATEX fmt = WFmtPcm(a.format.channels, int(a.format.sampleRate), 16);
    struct Case {
        const char* name;
        const CWmWriterProfile* profile;
        bool withVideo;
        const char* codecs;
    } cases[] = {{"v.wmv", &video, true, "codec_name=wmav2\ncodec_name=wmv2\n"}};
    for (const Case& c : cases) {
        const std::string path = (dir / c.name).string();
        CVideoWriterWmv w(&err, 0, c.profile);
        ASSERT_TRUE(w.BuildGraph(path, &fmt, c.withVideo ? &bmi : nullptr, 10)) << err.GetText();
        ASSERT_TRUE(w.StartGraph()) << err.GetText();
        std::vector<uint8_t> pcm(size_t(fmt.nAvgBytesPerSec / 10));
        std::vector<uint8_t> frame(size_t(CBitmapInfo::Stride(64, 24)) * 48, 90);
        for (int b = 0; b < 10; ++b) {
            ASSERT_EQ(1, w.PutAudioData(pcm.data(), uint32_t(pcm.size()), b / 10.0, (b + 1) / 10.0));
            ASSERT_EQ(1, w.PutVideoFrame(frame.data(), uint32_t(frame.size()), b / 10.0, (b + 1) / 10.0, false));
        }
        ASSERT_TRUE(w.StopGraph()) << err.GetText();
        EXPECT_EQ(c.codecs, Probe(path, "-show_entries stream=codec_name"));
        EXPECT_EQ("TAG:language=eng\n", Probe(path, "-select_streams a -show_entries stream_tags=language"));
        // Every frame given is in the file once the encoder has been flushed.
        EXPECT_EQ(
            "nb_read_frames=10\n", Probe(path, "-count_frames -select_streams v -show_entries stream=nb_read_frames"));
        EXPECT_EQ("", Shell("ffmpeg -v error -i '" + path + "' -f null - 2>&1"));
    }
    // A profile of audio alone takes no video, and a missing audio format builds nothing.
    ASSERT_TRUE(wm.ProfileFromText("wma=" + ClsidToStr(wm.WmaCodecs()[0]->subtype) + ";", &audio));
    CVideoWriterWmv w(&err, 0, &audio);
    EXPECT_FALSE(w.BuildGraph((dir / "x.wmv").string(), &fmt, &bmi, 10));
    EXPECT_EQ("U9L5B9IY5J69SAU", err.GetPoint().substr(0, 15));
    err.Clear();
    EXPECT_FALSE(w.BuildGraph((dir / "x.wmv").string(), nullptr, nullptr, 10));
    EXPECT_FALSE(w.IsBuilt());
    EXPECT_FALSE(std::filesystem::exists(dir / "x.wmv"));
}

} // namespace
