// What the media file writer makes of the picture and the audio, read back by ffprobe and
// ffmpeg: AVI encoded again with the recording's codec, the size limit on AVI and WMV, the
// frame-rate limit and a blacked-out span of a Windows Media picture (on the demonstration
// recording with its H.264 stream), and the decoded audio of a recording whose third channel
// joins half-way: AVI's PCM equals the test's own mix, WMA's decodes like ffmpeg's encoding
// of the same PCM with the same encoder and bit rate.
#include "CodecFixtures.h"
#include "ExpDataProc.h"
#include "ExpMp4Prm.h"
#include "HvkMeta.h"
#include "ExpTestData.h"
#include "ExpTestMedia.h"
#include "ExpTestShell.h"
#include "HvkPtc.h"
#include "MainOpt.h"
#include "MessError.h"
#include "WFmtUtil.h"
#include "WmProfile.h"
#include "WmWriterProfile.h"
#include "VStrmSelPrm.h"
#include "WorkFile.h"
#include "Tarnlib/Include/Core/CoreTestLog.h"
#include "player/workfile/WorkTestLoop.h"
#include "player/workfile/WorkTestRecording.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using exptest::Shell;

namespace {

const codecfx::SharedFixtureDir& VideoRecording()
{
    static const codecfx::SharedFixtureDir dir("media-export rec.hvk " + std::string(HVK_MKSAMPLE),
        [](auto& d) { return codecfx::Run(std::string(HVK_MKSAMPLE) + " --video '" + d.File("rec.hvk") + "'"); });
    return dir;
}

std::string WriterProbe(const std::string& path, const std::string& what)
{
    return Shell("ffprobe -v error " + what + " -of default=nw=1:nk=1 '" + path + "' 2>&1");
}

std::string DecodedMd5(const std::string& path)
{
    return Shell("ffmpeg -v error -i '" + path + "' -f s16le - | md5sum | cut -c1-32");
}

class MediaWriterDir : public ::testing::Test {
protected:
    void SetUp() override
    {
        hvktest::App();
        dir = fs::temp_directory_path() / ("expwriter-" + std::to_string(getpid()));
        fs::create_directories(dir);
        g_MessErr.Clear();
    }
    void TearDown() override
    {
        wf.reset();
        std::error_code ec;
        if (!dir.empty())
            fs::remove_all(dir, ec);
        g_MessErr.Clear();
    }
    void Open(const std::string& path)
    {
        wf = std::make_unique<CWorkFile>(nullptr);
        wf->SetOptions(&opts);
        ASSERT_TRUE(wf->OpenWFile(path, false, 0, false)) << g_MessErr.GetText();
    }
    std::string Path(const std::string& name) const { return (dir / name).string(); }

    CMainOpt opts;
    std::unique_ptr<CWorkFile> wf;
    fs::path dir;
};

class MediaWriterVideo : public MediaWriterDir {
protected:
    void SetUp() override
    {
        MediaWriterDir::SetUp();
        ASSERT_TRUE(VideoRecording().Made());
        Open(VideoRecording().File("rec.hvk"));
        if (!wf->videoTabl[0])
            GTEST_SKIP() << "no H.264 encoder: the sample has no video";
        if (exptest::WmProfileText(true).empty())
            GTEST_SKIP() << "this FFmpeg has no Windows Media encoders";
    }
};

TEST_F(MediaWriterVideo, ReencodedAndSizeLimitedFilesHoldTheirPicture)
{
    struct Case {
        const char* name;
        bool wm, reenc;
        int maxX, maxY;
        const char* codecs;
        int width, height;
    } cases[] = {
        {"reenc.avi", false, true, 0, 0, "pcm_s16le\nh264\n", 320, 240},
        // 320 x 240 into 160 x 120, each side cut to a multiple of 16 (a copied AVI keeps its size).
        {"small.avi", false, true, 160, 120, "pcm_s16le\nh264\n", 160, 112},
        {"small.wmv", true, false, 160, 120, "wmav2\nwmv2\n", 160, 112},
    };
    for (const Case& c : cases) {
        opts.SetOptBool("ExpVideoReEnc", c.reenc);
        opts.SetOptInt("ExpVideoSizeMaxX", c.maxX ? c.maxX : 1920);
        opts.SetOptInt("ExpVideoSizeMaxY", c.maxY ? c.maxY : 1088);
        CWorkFile::ExpMediaPrm p;
        p.path = Path(c.name);
        p.endSec = 2;
        if (c.wm)
            p.profile = exptest::WmProfileText(true);
        ASSERT_EQ(1, wf->ExportMedia(p)) << c.name << ": " << g_MessErr.GetText();
        EXPECT_EQ(c.codecs, WriterProbe(p.path, "-show_entries stream=codec_name")) << c.name;
        EXPECT_EQ(std::to_string(c.width) + "\n" + std::to_string(c.height) + "\n",
            WriterProbe(p.path, "-select_streams v -show_entries stream=width,height"))
            << c.name;
        EXPECT_NEAR(20,
            std::atoi(
                WriterProbe(p.path, "-count_frames -select_streams v -show_entries stream=nb_read_frames").c_str()),
            2)
            << c.name;
        EXPECT_EQ("", Shell("ffmpeg -v error -i '" + p.path + "' -f null - 2>&1")) << c.name;
    }
    // Encoded again, the video has a key frame every second ("ExpVCMKeyInSec").
    const std::string flags = WriterProbe(Path("reenc.avi"), "-select_streams v -show_entries packet=flags");
    EXPECT_GE(std::count(flags.begin(), flags.end(), 'K'), 2) << flags;
}

// The decoded picture n of a file in a raw pixel format.
std::string DecodedPicture(const std::string& path, int n, const char* pixFmt)
{
    return Shell("ffmpeg -v error -i '" + path + "' -vf \"select=eq(n\\," + std::to_string(n)
        + ")\" -vsync 0 -frames:v 1 -f rawvideo -pix_fmt " + pixFmt + " - 2>/dev/null");
}

// The n-th decoded picture's brightest grey level.
int PeakOfFrame(const std::string& path, int n)
{
    int peak = -1;
    for (char ch : DecodedPicture(path, n, "gray"))
        peak = std::max(peak, int(uint8_t(ch)));
    return peak;
}

TEST_F(MediaWriterVideo, BlackedOutSpanAndFrameRateLimitOfAWindowsMediaPicture)
{
    ExportArea::structExpPos pos;
    ExportArea::structExpEmpty none;
    ASSERT_TRUE(wf->InitExpPos(0, 2, 0, &pos, &none, nullptr, &g_MessErr));
    CWmWriterProfile profile;
    CWmProfile wm(&g_MessErr);
    ASSERT_TRUE(wm.ProfileFromText(exptest::WmProfileText(true), &profile));
    const auto run = [&](const std::string& path, const ExportArea::structExpEmpty* black, uint32_t rate) {
        CMessError err;
        CExpDataProc proc(&err, 0, &wf->book, &wf->ptc);
        wf->InitExpDataProc(&proc);
        const uint32_t record[3] = {320, 240, rate};
        proc.SetVideoSize(true, record);
        const WmStreamCfg* a = profile.Find(WmMajor::Audio);
        const WAVEFORMATEX pcm = WFmtPcm(a->format.channels, int(a->format.sampleRate), 16);
        const int res = proc.ExpMedia(path, pcm, &profile, nullptr, -1, 1, pos, black, false, {});
        EXPECT_EQ(1, res) << err.GetText();
    };
    // From 0.5 s to 1.2 s of the output the picture is black, and from 1.8 s on to 2.3 s, past
    // the two seconds of audio; the numbered pictures around them keep their white digits.
    ExportArea::structExpEmpty black;
    black.start = {0.5, 1.8}, black.length = {0.7, 0.5};
    const std::string dark = Path("black.wmv");
    run(dark, &black, 10);
    for (int n : {6, 9, 11, 19, 22})
        EXPECT_LT(PeakOfFrame(dark, n), 40) << "frame " << n;
    for (int n : {2, 14, 16})
        EXPECT_GT(PeakOfFrame(dark, n), 150) << "frame " << n;
    EXPECT_NEAR(23,
        std::atoi(WriterProbe(dark, "-count_frames -select_streams v -show_entries stream=nb_read_frames").c_str()), 1);
    // A frame-rate limit of 5 leaves every other picture of the 10 per second.
    const std::string slow = Path("slow.wmv");
    run(slow, nullptr, 5);
    EXPECT_NEAR(10,
        std::atoi(WriterProbe(slow, "-count_frames -select_streams v -show_entries stream=nb_read_frames").c_str()), 1);
    EXPECT_EQ("", Shell("ffmpeg -v error -i '" + slow + "' -f null - 2>&1"));
}

// An MP4 encoded again under a frame-rate limit of 5 keeps every other picture of the 10 a
// second, each shown for the same time.
TEST_F(MediaWriterVideo, FrameRateLimitOfAnMp4KeepsEvenIntervals)
{
    ExportArea::structExpPos pos;
    ExportArea::structExpEmpty none;
    ASSERT_TRUE(wf->InitExpPos(0, 2, 0, &pos, &none, nullptr, &g_MessErr));
    CMessError err;
    CExpDataProc proc(&err, 0, &wf->book, &wf->ptc);
    wf->InitExpDataProc(&proc);
    const uint32_t record[3] = {320, 240, 5};
    proc.SetVideoSize(true, record);
    CExpMp4Prm mp4;
    mp4.count = 1, mp4.mask = 1;
    mp4.ResetInsets();
    mp4.reencode = true;
    const std::string path = Path("slow.mp4");
    ASSERT_EQ(1, proc.ExpMedia(path, WFmtPcm(2, 22050, 16), nullptr, &mp4, -1, 1, pos, &none, false, {}))
        << err.GetText();
    EXPECT_EQ("aac\nh264\n", WriterProbe(path, "-show_entries stream=codec_name"));
    std::istringstream times(WriterProbe(path, "-select_streams v -show_entries packet=pts_time"));
    std::vector<double> pts;
    for (std::string line; std::getline(times, line);)
        pts.push_back(std::atof(line.c_str()));
    std::sort(pts.begin(), pts.end());
    EXPECT_NEAR(10, int(pts.size()), 1);
    // The restrictor takes the picture after one at time 0 too (a last time of 0 counts as
    // none yet); from there on every picture is shown for 0.2 s.
    for (size_t k = 2; k < pts.size(); ++k)
        EXPECT_NEAR(0.2, pts[k] - pts[k - 1], 0.002) << "picture " << k;
    EXPECT_EQ("", Shell("ffmpeg -v error -i '" + path + "' -f null - 2>&1"));
}

// An AVI encoded again takes the quality the recorder gave the stream.
TEST_F(MediaWriterVideo, ReencodedAviTakesTheStreamsQuality)
{
    opts.SetOptBool("ExpVideoReEnc", true);
    std::vector<int> bytes;
    for (int quality : {5, 95}) {
        wf->videoTabl[0]->m_nQuality = quality;
        CWorkFile::ExpMediaPrm p;
        p.path = Path("q" + std::to_string(quality) + ".avi");
        p.endSec = 2;
        ASSERT_EQ(1, wf->ExportMedia(p)) << quality << ": " << g_MessErr.GetText();
        std::istringstream sizes(WriterProbe(p.path, "-select_streams v -show_entries packet=size"));
        int sum = 0;
        for (std::string line; std::getline(sizes, line);)
            sum += std::atoi(line.c_str());
        bytes.push_back(sum);
    }
    // The sample's flat pictures, which come to the encoder as the decoder's own planes, need
    // few bits at any quality: the higher one still spends half as much again.
    EXPECT_GT(bytes[1], bytes[0] * 3 / 2);
}

// The debug-log lines written since the first `from` lines, as one text.
std::string LinesSince(FakeDebugLog& log, size_t from)
{
    std::string text;
    const std::vector<std::string> lines = log.Lines();
    for (size_t i = from; i < lines.size(); ++i)
        text += lines[i];
    return text;
}

// The MP4 export's choice between passing the recorded H.264 frames through and encoding them
// again, read from its log line and from the writer's line of the combined picture (the
// sample's stream has a key frame every second): a whole range passes through; the option
// forces encoding; a begin further after its key frame than the look-back encodes a combined
// picture again, but not a track of its own, whose stream is probed instead.
TEST_F(MediaWriterVideo, Mp4ReencodeDecisionByItsLogLines)
{
    struct Case {
        const char* name;
        bool option, separate;
        int begin, lookBackMs;
        const char* decision;
        const char* writer; // the combined picture's writer line; null: a track of its own
    } const cases[] = {
        {"whole", false, false, 0, 2000, "separate=0, reencode=0, probe=0x0", "reenc=no"},
        {"option", true, false, 0, 2000, "separate=0, reencode=1, probe=0x0", "reenc=yes"},
        {"within", false, false, 2, 2000, "separate=0, reencode=0, probe=0x0", "reenc=no"},
        {"far", false, false, 2, 0, "separate=0, reencode=1, probe=0x0", "reenc=yes"},
        {"track", false, true, 0, 2000, "separate=1, reencode=0, probe=0x1", nullptr},
        {"trackFar", false, true, 2, 0, "separate=1, reencode=0, probe=0x1", nullptr},
    };
    FakeDebugLog log;
    g_MessErr.SetProt(&log, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opts.SetOptBool("ExpVideoReEnc", c.option);
        const size_t before = log.Lines().size();
        CVStrmSelPrm sel;
        sel.count = 1, sel.mask = 1, sel.multiStream = c.separate ? 1 : 0;
        sel.ResetInsets();
        const std::string path = Path(std::string(c.name) + ".mp4");
        ASSERT_EQ(1,
            wf->ExportMp4(
                path, WFmtToBytes(WFmtPcm(1, 22050, 16)), sel, -1, c.begin, -1, c.lookBackMs, 4, 1, false, nullptr))
            << g_MessErr.GetText();
        const std::string lines = LinesSince(log, before);
        EXPECT_NE(lines.find(std::string("ExportMp4: streams=0x1, selected=1, ") + c.decision), std::string::npos)
            << lines;
        if (c.writer) {
            EXPECT_NE(lines.find(std::string("Q70, prfl=66=Baseline, ") + c.writer), std::string::npos) << lines;
        }
        EXPECT_EQ("aac\nh264\n", WriterProbe(path, "-show_entries stream=codec_name"));
        EXPECT_EQ("", Shell("ffmpeg -v error -i '" + path + "' -f null - 2>&1"));
    }
    g_MessErr.SetProt(nullptr, nullptr);
}

// The AVI export keeps the recorded frames of one continuous stream that starts close to its
// key frame, and encodes them again for the user's choice or a begin further after its key
// frame than the look-back ("ExpDeltaPos"); its log line shows which.
TEST_F(MediaWriterVideo, AviCopyOrEncodeDecisionByItsLogLine)
{
    struct Case {
        const char* name;
        bool option;
        int begin, lookBackMs;
        bool reencode;
    } const cases[] = {
        {"whole", false, 0, 2000, false},
        {"option", true, 0, 2000, true},
        {"within", false, 2, 2000, false},
        {"far", false, 2, 0, true},
    };
    FakeDebugLog log;
    g_MessErr.SetProt(&log, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opts.SetOptBool("ExpVideoReEnc", c.option);
        opts.SetOptInt("ExpDeltaPos", c.lookBackMs);
        const size_t before = log.Lines().size();
        CWorkFile::ExpMediaPrm p;
        p.path = Path(std::string(c.name) + ".avi");
        p.startSec = c.begin;
        ASSERT_EQ(1, wf->ExportMedia(p)) << g_MessErr.GetText();
        const std::string lines = LinesSince(log, before);
        EXPECT_NE(lines.find(std::string("ExportMedia: streams=0x1, reencode=") + (c.reencode ? "1" : "0")),
            std::string::npos)
            << lines;
        EXPECT_EQ("pcm_s16le\nh264\n", WriterProbe(p.path, "-show_entries stream=codec_name"));
        EXPECT_EQ("", Shell("ffmpeg -v error -i '" + p.path + "' -f null - 2>&1"));
    }
    g_MessErr.SetProt(nullptr, nullptr);
}

int16_t JoinSmpl(int chnl, int i)
{
    return int16_t((i * (chnl + 2) * 97 + chnl * 7000) % 30000 - 15000);
}

// 8 kHz 16-bit PCM: channels 1 and 2 throughout, channel 3 (bit 4) joins at frame 2000 of
// 4000 through a layout record.
class MediaWriterAudio : public MediaWriterDir {
protected:
    static constexpr int kFrames = 4000, kJoin = 2000;
    void SetUp() override
    {
        MediaWriterDir::SetUp();
        std::vector<uint8_t> d;
        auto frames = [&](int from, int to, int chnls) {
            for (int i = from; i < to; ++i)
                for (int c = 0; c < chnls; ++c)
                    exptest::Put16(d, JoinSmpl(c, i));
        };
        frames(0, kJoin, 2);
        HvkPtcItem it;
        it.nChnlMask = 4;
        it.strName = it.strChnlName = "Interpreter";
        it.positions.push_back({1, int64_t(kJoin) * 2, int64_t(d.size()), true});
        std::string why;
        ASSERT_TRUE(exptest::PutChannelStart(d, it, &why)) << why;
        frames(kJoin, kFrames, 3);
        const std::string rec = Path("join.hvk");
        structHvkTabl t;
        t.nAudioLen = kFrames * 2, t.nPosStep = 1, t.items = {{0, 0}};
        HvkPtcList ptc {it};
        COneErrInfo e;
        ASSERT_TRUE(hvktest::WriteRecording(rec, hvktest::PcmMeta(3), t, d.data(), d.size(), &ptc, &e)) << e.GetText();
        opts.SetOptInt("PlayMethMix", 0); // the integer mean
        Open(rec);
    }
    // The test's own mix: the integer mean of the channels present at each frame.
    static std::vector<uint8_t> OwnMix()
    {
        std::vector<uint8_t> m;
        for (int i = 0; i < kFrames; ++i) {
            const int n = i < kJoin ? 2 : 3;
            int sum = 0;
            for (int c = 0; c < n; ++c)
                sum += JoinSmpl(c, i);
            exptest::Put16(m, sum / n);
        }
        return m;
    }
};

TEST_F(MediaWriterAudio, AviPcmIsTheOwnMixAndWmaDecodesLikeFfmpegsEncoding)
{
    CWorkFile::ExpMediaPrm avi;
    avi.path = Path("mix.avi");
    ASSERT_EQ(1, wf->ExportMedia(avi)) << g_MessErr.GetText();
    EXPECT_EQ("pcm_s16le\n", WriterProbe(avi.path, "-show_entries stream=codec_name"));
    const std::vector<uint8_t> mix = OwnMix();
    const std::string raw = Path("mix.raw");
    std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char*>(mix.data()), long(mix.size()));
    EXPECT_EQ(Shell("md5sum '" + raw + "' | cut -c1-32"), DecodedMd5(avi.path));

    const std::string text = exptest::WmProfileText(false);
    if (text.empty())
        GTEST_SKIP() << "this FFmpeg has no Windows Media encoders";
    CWmWriterProfile profile;
    CWmProfile wm(&g_MessErr);
    ASSERT_TRUE(wm.ProfileFromText(text, &profile));
    const WmStreamCfg* a = profile.Find(WmMajor::Audio);
    ASSERT_NE(nullptr, a);
    CWorkFile::ExpMediaPrm wma;
    wma.path = Path("mix.wma");
    wma.profile = text;
    ASSERT_EQ(1, wf->ExportMedia(wma)) << g_MessErr.GetText();
    // The same PCM: the range's WAV export in the format the profile encodes.
    CWorkFile::ExpWavPrm wav;
    wav.path = Path("same.wav");
    wav.waveFmt = WFmtToBytes(WFmtPcm(a->format.channels, int(a->format.sampleRate), 16));
    ASSERT_EQ(1, wf->ExportWavBook(wav)) << g_MessErr.GetText();
    const std::string ref = Path("ref.wma");
    Shell("ffmpeg -v error -i '" + wav.path + "' -c:a wmav2 -b:a " + std::to_string(a->bitRate) + " -f asf '" + ref
        + "' 2>&1");
    ASSERT_TRUE(fs::exists(ref));
    EXPECT_EQ(std::to_string(a->bitRate) + "\n", WriterProbe(wma.path, "-show_entries stream=bit_rate"));
    EXPECT_EQ(DecodedMd5(ref), DecodedMd5(wma.path));
}

// Recordings of uncompressed 160 x 120 streams at 10 frames per second over one second of
// 8 kHz audio, each frame of one colour.
class MediaWriterRgb : public MediaWriterDir {
protected:
    static constexpr int kW = 160, kH = 120, kRate = 8000;
    using Bgr = std::array<uint8_t, 3>;
    static constexpr Bgr kBlue {200, 0, 0}, kRed {0, 0, 200};
    // One key frame of stream s.
    static void PutFrame(std::vector<uint8_t>& d, uint8_t s, Bgr bgr)
    {
        std::vector<uint8_t> pic(size_t(kW * 3 * kH));
        for (size_t i = 0; i < pic.size(); ++i)
            pic[i] = bgr[i % 3];
        PutFrameBytes(d, s, pic);
    }
    static void PutFrameBytes(std::vector<uint8_t>& d, uint8_t s, const std::vector<uint8_t>& bytes)
    {
        auto put32 = [&](uint32_t v) {
            for (int k = 0; k < 4; ++k)
                d.push_back(uint8_t(v >> (8 * k)));
        };
        const uint32_t size = uint32_t(bytes.size());
        exptest::PutTag(d, "cadr#bgn");
        put32(29 + size + 8), put32(0), put32(5);
        const uint8_t ext[5] = {1, 0, s, 0, 0};
        d.insert(d.end(), ext, ext + 5);
        put32(size);
        d.insert(d.end(), bytes.begin(), bytes.end());
        exptest::PutTag(d, "cadr#end");
    }
    // An uncompressed stream (compression 0), or one of the codec's FOURCC.
    static HvkVideoStrm Stream(uint32_t fourcc = 0)
    {
        HvkVideoStrm v;
        v.nResX = kW, v.nResY = kH, v.nBits = 24, v.nRate = 10, v.strCodec = fourcc ? "Xvid" : "RGB";
        v.dwFourCC = fourcc;
        v.bmi.assign(40, 0);
        const uint32_t head[] = {40, kW, kH};
        std::memcpy(v.bmi.data(), head, sizeof head);
        v.bmi[12] = 1, v.bmi[14] = 24;
        std::memcpy(v.bmi.data() + 16, &fourcc, 4);
        const uint32_t image = kW * 3 * kH;
        std::memcpy(v.bmi.data() + 20, &image, 4);
        return v;
    }
    // gaps: the streams belong to a channel that comes and goes ("VPTC").
    void Write(const std::vector<uint8_t>& d, uint32_t chnls, int streamCount, const HvkPtcList* ptc, bool gaps = false,
        uint32_t fourcc = 0)
    {
        CHvkMeta meta = hvktest::PcmMeta(chnls);
        HvkVideoStrmList streams;
        for (int s = 0; s < streamCount; ++s) {
            streams.items.push_back(Stream(fourcc));
            streams.items.back().bVptc = gaps ? 1 : 0;
        }
        meta.SetVideoStrms(streams);
        structHvkTabl t;
        t.nAudioLen = kRate * 2, t.nPosStep = 1, t.items = {{0, 0}};
        COneErrInfo e;
        const std::string rec = Path("rgb.hvk");
        ASSERT_TRUE(hvktest::WriteRecording(rec, meta, t, d.data(), d.size(), ptc, &e)) << e.GetText();
        opts.SetOptInt("PlayMethMix", 0);
        Open(rec);
    }
    static std::array<int, 3> Rgb(const std::string& pic, int x, int y)
    {
        const size_t o = (size_t(y) * kW + size_t(x)) * 3;
        return {uint8_t(pic[o]), uint8_t(pic[o + 1]), uint8_t(pic[o + 2])};
    }
};

// Stream 0 blue, stream 1 red, both throughout.
class MediaWriterInset : public MediaWriterRgb {
protected:
    void SetUp() override
    {
        MediaWriterRgb::SetUp();
        if (!codecfx::HaveEncoder("libx264"))
            GTEST_SKIP() << "no libx264";
        std::vector<uint8_t> d;
        for (int i = 0; i < kRate; ++i) {
            if (i % 800 == 0)
                for (uint8_t s = 0; s < 2; ++s)
                    PutFrame(d, s, s == 0 ? kBlue : kRed);
            exptest::Put16(d, (i * 37) % 2000 - 1000);
        }
        Write(d, 1, 2, nullptr);
    }
};

TEST_F(MediaWriterInset, InsetSitsInItsCornerWithAWhiteBorder)
{
    ExportArea::structExpPos pos;
    ExportArea::structExpEmpty none;
    ASSERT_TRUE(wf->InitExpPos(0, -1, 0, &pos, &none, nullptr, &g_MessErr));
    CMessError err;
    CExpDataProc proc(&err, 0, &wf->book, &wf->ptc);
    wf->InitExpDataProc(&proc);
    ASSERT_EQ(2, proc.GetVideoCnt());
    CExpMp4Prm mp4;
    mp4.count = 2, mp4.mask = 3;
    mp4.ResetInsets();
    mp4.insetOf[0] = 1; // stream 1 inside stream 0, bottom left, size class 0
    mp4.reencode = true;
    const std::string path = Path("pip.mp4");
    ASSERT_EQ(1, proc.ExpMedia(path, WFmtPcm(1, 8000, 16), nullptr, &mp4, -1, 3, pos, &none, false, {}))
        << err.GetText();
    EXPECT_EQ("160\n120\n", WriterProbe(path, "-select_streams v -show_entries stream=width,height"));
    const std::string rgb = DecodedPicture(path, 0, "rgb24");
    ASSERT_EQ(size_t(kW * kH * 3), rgb.size());
    auto at = [&](int x, int y) { return Rgb(rgb, x, y); };
    // The inset is 66 x 48 (0.42 of the width, made even), its picture from (1, 71) to
    // (67, 119), its border one pixel around it.
    const auto host = at(120, 30), inset = at(30, 95), border = at(30, 70);
    EXPECT_GT(host[2], 150) << "blue host";
    EXPECT_LT(host[0], 60);
    EXPECT_GT(inset[0], 150) << "red inset";
    EXPECT_LT(inset[2], 60);
    EXPECT_GT(border[1], 150) << "white border";
    EXPECT_EQ("", Shell("ffmpeg -v error -i '" + path + "' -f null - 2>&1"));
}

// Two streams in an AVI are one tiled picture: encoded again, whatever the recorded frames.
TEST_F(MediaWriterInset, AviOfTwoStreamsIsEncodedAgain)
{
    FakeDebugLog log;
    g_MessErr.SetProt(&log, nullptr);
    CWorkFile::ExpMediaPrm p;
    p.path = Path("two.avi");
    const int res = wf->ExportMedia(p);
    g_MessErr.SetProt(nullptr, nullptr);
    ASSERT_EQ(1, res) << g_MessErr.GetText();
    EXPECT_NE(LinesSince(log, 0).find("ExportMedia: streams=0x3, reencode=1"), std::string::npos) << LinesSince(log, 0);
    EXPECT_EQ("", Shell("ffmpeg -v error -i '" + p.path + "' -f null - 2>&1"));
}

// Channel 1 throughout; channel 2, the interpreter with stream 0, joins at 0.5 s, and the
// stream's blue frames begin with it.
class MediaWriterJoin : public MediaWriterRgb {
protected:
    void SetUp() override
    {
        // Before the base makes a plain application.
        if (!exptest::GuiApp())
            GTEST_SKIP() << "the text is drawn with fonts, which need the GUI application (run alone, as ctest does)";
        MediaWriterRgb::SetUp();
        std::vector<uint8_t> d;
        const int join = kRate / 2;
        for (int i = 0; i < join; ++i)
            exptest::Put16(d, (i * 37) % 2000 - 1000);
        HvkPtcItem it;
        it.nChnlMask = 2, it.nVideoNumb = 0, it.nVideoStrm = 0;
        it.pVideo = std::make_unique<HvkVideoStrm>(Stream());
        it.strName = it.strChnlName = "Interpreter";
        it.positions.push_back({1, int64_t(join) * 2, int64_t(d.size()), true});
        std::string why;
        ASSERT_TRUE(exptest::PutChannelStart(d, it, &why)) << why;
        for (int i = join; i < kRate; ++i) {
            if (i % 800 == 0)
                PutFrame(d, 0, kBlue);
            exptest::Put16(d, (i * 37) % 2000 - 1000);
            exptest::Put16(d, 500);
        }
        HvkPtcList ptc {it};
        // The stream has gaps: it is shown only while its channel is present.
        Write(d, 1, 1, &ptc, true);
        ASSERT_EQ(1, wf->videoTabl[0]->m_nFlag);
    }
    // Before the join (picture 2): white text on black, no blue; after it (picture 8): the
    // stream's blue picture, exactly or, encoded again, nearly.
    void ExpectTitleThenBlue(const std::string& path, int tolerance)
    {
        const std::string before = DecodedPicture(path, 2, "rgb24"), after = DecodedPicture(path, 8, "rgb24");
        ASSERT_EQ(size_t(kW * kH * 3), before.size());
        ASSERT_EQ(before.size(), after.size());
        int white = 0, blue = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const auto c = Rgb(before, x, y);
                white += c[0] > 200 && c[1] > 200 && c[2] > 200;
                blue += c[2] > 150 && c[0] < 60;
            }
        EXPECT_GT(white, 20);
        EXPECT_EQ(0, blue);
        const auto c = Rgb(after, 80, 60);
        EXPECT_NEAR(0, c[0], tolerance);
        EXPECT_NEAR(0, c[1], tolerance);
        EXPECT_NEAR(200, c[2], tolerance);
    }
};

TEST_F(MediaWriterJoin, StreamShowsItsChannelIsNotActiveUntilTheChannelJoins)
{
    CWorkFile::ExpMediaPrm p;
    p.path = Path("join.avi");
    ASSERT_EQ(1, wf->ExportMedia(p)) << g_MessErr.GetText();
    EXPECT_EQ("pcm_s16le\nrawvideo\n", WriterProbe(p.path, "-show_entries stream=codec_name"));
    EXPECT_EQ("", Shell("ffmpeg -v error -i '" + p.path + "' -f null - 2>&1"));
    ExpectTitleThenBlue(p.path, 0);
}

// The MP4 with a track per stream takes the same active spans: the stream's track shows its
// title until the channel joins, five title pictures from 0 s and the stream's five from
// 0.5 s, as long as the audio.
TEST_F(MediaWriterJoin, SeparateTrackMp4ShowsTheTitleUntilTheChannelJoins)
{
    if (!codecfx::HaveEncoder("libx264"))
        GTEST_SKIP() << "no libx264";
    ExportArea::structExpPos pos;
    ExportArea::structExpEmpty none;
    ASSERT_TRUE(wf->InitExpPos(0, -1, 0, &pos, &none, nullptr, &g_MessErr));
    CMessError err;
    CExpDataProc proc(&err, 0, &wf->book, &wf->ptc);
    wf->InitExpDataProc(&proc);
    CExpMp4Prm mp4;
    mp4.count = 1, mp4.mask = 1, mp4.multiStream = 1;
    mp4.reencode = true;
    const std::string path = Path("join.mp4");
    ASSERT_EQ(1, proc.ExpMedia(path, WFmtPcm(1, 8000, 16), nullptr, &mp4, -1, 1, pos, &none, false, {}))
        << err.GetText();
    EXPECT_EQ("aac\nh264\n", WriterProbe(path, "-show_entries stream=codec_name"));
    EXPECT_EQ("", Shell("ffmpeg -v error -i '" + path + "' -f null - 2>&1"));
    ExpectTitleThenBlue(path, 40);
    EXPECT_EQ("0.000000\n0.100000\n0.200000\n0.300000\n0.400000\n0.500000\n0.600000\n0.700000\n0.800000\n0.900000\n",
        Shell("ffprobe -v error -select_streams v -show_entries packet=pts_time -of csv=p=0 '" + path + "' | sort -n"));
    EXPECT_EQ("1.000000\n", WriterProbe(path, "-select_streams v -show_entries stream=duration"));
    // The channel's first picture is the stream's own.
    const auto first = Rgb(DecodedPicture(path, 5, "rgb24"), 80, 60);
    EXPECT_NEAR(200, first[2], 40);
}

// One Xvid stream of 5 key frames a second where its description says 10: the copied AVI
// fills the missing pictures with frames of one zero byte, within the audio's budget.
class MediaWriterXvid : public MediaWriterRgb {
protected:
    void SetUp() override
    {
        MediaWriterRgb::SetUp();
        const std::string pattern = Path("f%d.m4v");
        if (!codecfx::HaveEncoder("mpeg4")
            || !codecfx::Run("ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=5 -frames:v 5 -c:v mpeg4 "
                             "-g 1 -f image2 '"
                + pattern + "'"))
            GTEST_SKIP() << "no MPEG-4 part 2 encoder";
        std::vector<uint8_t> d;
        for (int i = 0; i < kRate; ++i) {
            if (i % (kRate / 5) == 0)
                PutFrameBytes(d, 0, codecfx::ReadAll(Path("f" + std::to_string(i / (kRate / 5) + 1) + ".m4v")));
            exptest::Put16(d, (i * 37) % 2000 - 1000);
        }
        Write(d, 1, 1, nullptr, false, 'X' | 'V' << 8 | 'I' << 16 | 'D' << 24);
    }
    std::vector<int> PacketSizes(const std::string& path) const
    {
        std::istringstream lines(WriterProbe(path, "-select_streams v -show_entries packet=size"));
        std::vector<int> sizes;
        for (std::string line; std::getline(lines, line);)
            sizes.push_back(std::atoi(line.c_str()));
        return sizes;
    }
    // The pictures among the packets (repeats are one byte), in order.
    static std::vector<int> PictureSizes(std::vector<int> sizes)
    {
        sizes.erase(std::remove(sizes.begin(), sizes.end(), 1), sizes.end());
        return sizes;
    }
    std::vector<int> RecordedSizes() const
    {
        std::vector<int> sizes;
        for (int k = 1; k <= 5; ++k)
            sizes.push_back(int(fs::file_size(Path("f" + std::to_string(k) + ".m4v"))));
        return sizes;
    }
};

TEST_F(MediaWriterXvid, CopiedAviRepeatsWithOneByteFrames)
{
    CWorkFile::ExpMediaPrm p;
    p.path = Path("xvid.avi");
    ASSERT_EQ(1, wf->ExportMedia(p)) << g_MessErr.GetText();
    EXPECT_EQ("pcm_s16le\nmpeg4\n", WriterProbe(p.path, "-show_entries stream=codec_name"));
    const std::vector<int> sizes = PacketSizes(p.path);
    const int ones = int(std::count(sizes.begin(), sizes.end(), 1));
    // The recorded pictures as they were, and one second of audio at 10 frames a second: the
    // repeats make up the difference.
    EXPECT_EQ(RecordedSizes(), PictureSizes(sizes));
    EXPECT_GE(ones, 4);
    EXPECT_LE(int(sizes.size()), 10);
}

// The recorded pictures are copied unless the user asks for encoding; a copy keeps its size
// under a smaller size limit (only encoded pictures are made smaller).
TEST_F(MediaWriterXvid, CopiedOrEncodedAgainByTheChoice)
{
    struct Case {
        const char* name;
        bool reencOption;
        int maxX, maxY;
        bool copied;
        const char* size;
    } cases[] = {
        {"copy.avi", false, 1920, 1088, true, "160\n120\n"},
        {"option.avi", true, 1920, 1088, false, "160\n120\n"},
        {"smaller.avi", false, 80, 60, true, "160\n120\n"},
    };
    for (const Case& c : cases) {
        opts.SetOptBool("ExpVideoReEnc", c.reencOption);
        opts.SetOptInt("ExpVideoSizeMaxX", c.maxX);
        opts.SetOptInt("ExpVideoSizeMaxY", c.maxY);
        CWorkFile::ExpMediaPrm p;
        p.path = Path(c.name);
        ASSERT_EQ(1, wf->ExportMedia(p)) << c.name << ": " << g_MessErr.GetText();
        EXPECT_EQ(c.copied, RecordedSizes() == PictureSizes(PacketSizes(p.path))) << c.name;
        EXPECT_EQ(c.size, WriterProbe(p.path, "-select_streams v -show_entries stream=width,height")) << c.name;
    }
}

} // namespace
