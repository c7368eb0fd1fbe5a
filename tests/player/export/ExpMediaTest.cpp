// The media exports of the demonstration recording with its H.264 stream (made once per test
// run): AVI with the video passed through, WMV and WMA encoded, MP4 with its web player;
// ffprobe and ffmpeg read what was written. And the refusals: cancel, the reversible form of
// a part of the recording.
#include "CodecFixtures.h"
#include "ExpMetaXml.h"
#include "ExpTestMedia.h"
#include "ExpTestPictures.h"
#include "ExpTestShell.h"
#include "MainOpt.h"
#include "MessError.h"
#include "VStrmSelPrm.h"
#include "WFmtUtil.h"
#include "WmProfile.h"
#include "WorkFile.h"
#include "player/workfile/SealedTestRecording.h"
#include "player/workfile/WorkTestLoop.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

const codecfx::SharedFixtureDir& Recording()
{
    static const codecfx::SharedFixtureDir dir("media-export rec.hvk " + std::string(HVK_MKSAMPLE),
        [](auto& d) { return codecfx::Run(std::string(HVK_MKSAMPLE) + " --video '" + d.File("rec.hvk") + "'"); });
    return dir;
}

std::string Probe(const std::string& path, const std::string& what)
{
    return exptest::Shell("ffprobe -v error " + what + " -of default=nw=1:nk=1 '" + path + "' 2>&1");
}

double ProbeNumber(const std::string& path, const std::string& what)
{
    return std::atof(Probe(path, what).c_str());
}

class ExpMediaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        hvktest::App();
        ASSERT_TRUE(Recording().Made());
        dir = fs::temp_directory_path() / ("expmedia-" + std::to_string(getpid()));
        fs::create_directories(dir);
        wf = std::make_unique<CWorkFile>(nullptr);
        wf->SetOptions(&opts);
        ASSERT_TRUE(wf->OpenWFile(Recording().File("rec.hvk"), false, 0, false)) << g_MessErr.GetText();
        if (!wf->videoTabl[0]) {
            wf.reset();
            GTEST_SKIP() << "no H.264 encoder: the sample has no video";
        }
        g_MessErr.Clear();
    }
    void TearDown() override
    {
        wf.reset();
        if (!getenv("KEEP"))
            fs::remove_all(dir);
    }
    CWorkFile::ExpMediaPrm Prm(const std::string& name)
    {
        CWorkFile::ExpMediaPrm p;
        p.path = (dir / name).string();
        p.endSec = 3;
        return p;
    }
    CMainOpt opts;
    std::unique_ptr<CWorkFile> wf;
    fs::path dir;
};

TEST_F(ExpMediaTest, AviKeepsTheRecordedVideoAndTheMixedPcm)
{
    const CWorkFile::ExpMediaPrm p = Prm("a.avi");
    ASSERT_EQ(1, wf->ExportMedia(p)) << g_MessErr.GetText();
    EXPECT_EQ("pcm_s16le\nh264\n", Probe(p.path, "-show_entries stream=codec_name"));
    // Three seconds of audio, with the frames of ten per second.
    EXPECT_NEAR(3.0, ProbeNumber(p.path, "-show_entries format=duration"), 0.15);
    EXPECT_NEAR(30, ProbeNumber(p.path, "-select_streams v -show_entries stream=nb_frames"), 2);
    EXPECT_EQ("", exptest::Shell("ffmpeg -v error -i '" + p.path + "' -f null - 2>&1"));
}

TEST_F(ExpMediaTest, WindowsMediaFilesEncodeAudioAndVideo)
{
    if (exptest::WmProfileText(true).empty())
        GTEST_SKIP() << "this FFmpeg has no Windows Media encoders";
    struct Case {
        const char* name;
        bool video;
        const char* codecs;
    } cases[] = {{"v.wmv", true, "wmav2\nwmv2\n"}, {"a.wma", false, "wmav2\n"}};
    for (const Case& c : cases) {
        CWorkFile::ExpMediaPrm p = Prm(c.name);
        p.profile = exptest::WmProfileText(c.video);
        ASSERT_EQ(1, wf->ExportMedia(p)) << c.name << ": " << g_MessErr.GetText();
        EXPECT_EQ(c.codecs, Probe(p.path, "-show_entries stream=codec_name")) << c.name;
        EXPECT_NEAR(3.0, ProbeNumber(p.path, "-show_entries format=duration"), 0.4) << c.name;
        if (c.video) {
            EXPECT_NEAR(
                30, ProbeNumber(p.path, "-count_frames -select_streams v -show_entries stream=nb_read_frames"), 2);
        }
        EXPECT_EQ("", exptest::Shell("ffmpeg -v error -i '" + p.path + "' -f null - 2>&1")) << c.name;
    }
}

TEST_F(ExpMediaTest, CancelledExportLeavesNoFile)
{
    CWorkFile::ExpMediaPrm p = Prm("c.avi");
    wf->GetLongOp().bCancel = true;
    EXPECT_EQ(0, wf->ExportMedia(p));
    wf->GetLongOp().bCancel = false;
    EXPECT_FALSE(fs::exists(p.path));
}

TEST_F(ExpMediaTest, Mp4WithItsWebPlayer)
{
    CWorkFile::SetWebPlaybackTemplate(std::string(HVK_TEST_SOURCE_DIR) + "/data/WebPlayback");
    CVStrmSelPrm sel;
    sel.count = 1, sel.mask = 1;
    sel.ResetInsets();
    const std::string mp4 = (dir / "m.mp4").string();
    const WAVEFORMATEX pcm = WFmtPcm(2, 22050, 16);
    ASSERT_EQ(1, wf->ExportMp4(mp4, WFmtToBytes(pcm), sel, -1, 0, 3, 2000, 4, 1, true, nullptr)) << g_MessErr.GetText();
    EXPECT_EQ("aac\nh264\n", Probe(mp4, "-show_entries stream=codec_name"));
    EXPECT_NEAR(3.0, ProbeNumber(mp4, "-select_streams a -show_entries stream=duration"), 0.2);
    EXPECT_EQ("", exptest::Shell("ffmpeg -v error -i '" + mp4 + "' -f null - 2>&1"));
    EXPECT_TRUE(fs::exists(dir / "m.htm"));
    EXPECT_TRUE(fs::exists(dir / "Metadata" / "js" / "player.js"));
    EXPECT_FALSE(fs::exists(dir / "Metadata" / "WebPlayback.htm"));
    std::ifstream js(dir / "Metadata" / "js" / "m.metadata.js");
    std::stringstream text;
    text << js.rdbuf();
    EXPECT_NE(std::string::npos, text.str().find("var g_VqpFileName = 'm.mp4';"));
    EXPECT_NE(std::string::npos, text.str().find("var g_VqpHvxData = '<?xml"));
    // The reversible form of a part of the recording is refused before anything is written.
    sel.reversible = 1;
    EXPECT_EQ(-1, wf->ExportMp4((dir / "r.mp4").string(), WFmtToBytes(pcm), sel, -1, 0, 3, 2000, 4, 1, false, nullptr));
    EXPECT_NE(std::string::npos, g_MessErr.GetText().find("whole recording"));
    EXPECT_FALSE(fs::exists(dir / "r.mp4"));
    CWorkFile::SetWebPlaybackTemplate({});
}

// The hashes of a file's decoded pictures, one per picture.
std::set<std::string> PictureHashes(const std::string& path)
{
    std::istringstream lines(exptest::Shell(
        "ffmpeg -v error -i '" + path + "' -map 0:v -f framemd5 - | grep -v '^#' | awk -F', *' '{print $NF}'"));
    std::set<std::string> out;
    for (std::string h; std::getline(lines, h);)
        out.insert(h);
    return out;
}

// An MP4 with a track of its own per stream, from a key frame on: the recorded H.264 frames
// pass through, so its pictures are the recording's as the AVI export, which copies the
// frames, shows them.
TEST_F(ExpMediaTest, SeparateTracksPassTheRecordedVideoThrough)
{
    const CWorkFile::ExpMediaPrm avi = Prm("copied.avi");
    ASSERT_EQ(1, wf->ExportMedia(avi)) << g_MessErr.GetText();
    CVStrmSelPrm sel;
    sel.count = 1, sel.mask = 1, sel.multiStream = 1;
    sel.ResetInsets();
    const std::string mp4 = (dir / "tracks.mp4").string();
    ASSERT_EQ(1, wf->ExportMp4(mp4, WFmtToBytes(WFmtPcm(1, 22050, 16)), sel, -1, 0, 3, 2000, 4, 1, false, nullptr))
        << g_MessErr.GetText();
    EXPECT_EQ("", exptest::Shell("ffmpeg -v error -xerror -i '" + mp4 + "' -f null - 2>&1"));
    const std::set<std::string> copied = PictureHashes(avi.path), tracks = PictureHashes(mp4);
    ASSERT_GE(tracks.size(), 20u);
    for (const std::string& h : tracks)
        EXPECT_EQ(copied.count(h), 1u) << "a picture encoded again: " << h;
}

// An MP4 encoded again shows the recording's pictures, in one track with the sound and in a
// track of its own: each decoded picture is the copied AVI's picture of the same number in
// brightness and colour, and differs from the next one's digits.
TEST_F(ExpMediaTest, Mp4EncodedAgainShowsTheRecordedPictures)
{
    const CWorkFile::ExpMediaPrm avi = Prm("copied.avi");
    ASSERT_EQ(1, wf->ExportMedia(avi)) << g_MessErr.GetText();
    const std::vector<std::string> recorded = exptest::PlanarPictures(avi.path);
    ASSERT_GE(recorded.size(), 19u);
    opts.SetOptBool("ExpVideoReEnc", true);
    for (const int separate : {0, 1}) {
        SCOPED_TRACE(separate ? "a track of its own" : "one track");
        CVStrmSelPrm sel;
        sel.count = 1, sel.mask = 1, sel.multiStream = separate;
        sel.ResetInsets();
        const std::string mp4 = (dir / ("again" + std::to_string(separate) + ".mp4")).string();
        ASSERT_EQ(1, wf->ExportMp4(mp4, WFmtToBytes(WFmtPcm(1, 22050, 16)), sel, -1, 0, 2, 2000, 4, 1, false, nullptr))
            << g_MessErr.GetText();
        EXPECT_NE(PictureHashes(mp4), PictureHashes(avi.path)) << "passed through, not encoded again";
        exptest::ExpectRecordedPictures(mp4, recorded);
    }
}

// The value of var name = '...'; read back as a script reads it.
bool ScriptValue(const std::string& script, const std::string& name, std::string* out)
{
    const std::string head = "var " + name + " = '";
    size_t i = script.find(head);
    if (i == std::string::npos)
        return false;
    out->clear();
    for (i += head.size(); i < script.size(); ++i) {
        const char c = script[i];
        if (c == '\'') {
            return script.compare(i, 2, "';") == 0;
        }
        if (uint8_t(c) < 0x20)
            return false; // a raw control character ends a script string
        if (c != '\\') {
            out->push_back(c);
            continue;
        }
        const char e = script[++i];
        if (e == 'r' || e == 'n')
            out->push_back(e == 'r' ? '\r' : '\n');
        else if (e == 'u') {
            const unsigned v = unsigned(std::stoul(script.substr(i + 1, 4), nullptr, 16));
            i += 4;
            if (v < 0x80)
                out->push_back(char(v));
            else // U+2028 and U+2029
                *out += std::string("\xE2\x80") + char(0x80 | (v & 0x3F));
        } else
            out->push_back(e);
    }
    return false;
}

TEST_F(ExpMediaTest, WebPlayerScriptKeepsHostileTextInItsString)
{
    CWorkFile::SetWebPlaybackTemplate(std::string(HVK_TEST_SOURCE_DIR) + "/data/WebPlayback");
    structHvkFNote notes;
    wf->hvk.GetFNote(&notes);
    const std::string hostile = "it's ';alert(1);// </script> \\ a\xE2\x80\xA8"
                                "b\x01\r\nend";
    notes.strNote = hostile;
    wf->hvk.SetFNote(notes);
    Exp::_ExpMetaData rec;
    rec.strFile = (dir / "w.mp4").string();
    ASSERT_TRUE(wf->MakeWebPlayback(&wf->book, &rec)) << g_MessErr.GetText();
    std::ifstream js(dir / "Metadata" / "js" / "w.metadata.js", std::ios::binary);
    std::stringstream text;
    text << js.rdbuf();
    const std::string script = text.str();
    EXPECT_EQ(std::string::npos, script.find("\xE2\x80\xA8"));
    std::string value;
    for (const char* name : {"g_VqpProductShort", "g_VqpProductFull", "g_VqpCopyright", "g_VqpFileName"})
        EXPECT_TRUE(ScriptValue(script, name, &value)) << name;
    ASSERT_TRUE(ScriptValue(script, "g_VqpHvxData", &value));
    EXPECT_EQ(0u, value.find("<?xml"));
    // The note comes back whole, the line separator included.
    EXPECT_NE(std::string::npos, value.find("alert(1);//"));
    EXPECT_NE(std::string::npos,
        value.find("a\xE2\x80\xA8"
                   "b"));
    // A second export beside the first keeps the first one's script.
    rec.strFile = (dir / "w2.mp4").string();
    ASSERT_TRUE(wf->MakeWebPlayback(&wf->book, &rec)) << g_MessErr.GetText();
    EXPECT_TRUE(fs::exists(dir / "Metadata" / "js" / "w.metadata.js"));
    EXPECT_TRUE(fs::exists(dir / "w2.htm"));
    // No bookmark model or no MP4 name: nothing made and nothing recorded.
    g_MessErr.Clear();
    rec.strFile.clear();
    EXPECT_FALSE(wf->MakeWebPlayback(&wf->book, &rec));
    EXPECT_FALSE(wf->MakeWebPlayback(nullptr, &rec));
    EXPECT_FALSE(g_MessErr.IsError());
    CWorkFile::SetWebPlaybackTemplate({});
}

// Sealed audio in an MP4 (8 kHz, 1 s plain, 2 s sealed, 1 s plain): deciphered only when the
// recording is unlocked and the mode unseals; otherwise the sealed part is cut out, so the
// decoded AAC is as long as the plain parts, and a range inside it has no data.
TEST(ExpMediaSealed, Mp4UnsealsOnlyAnUnlockedRecordingInModeThree)
{
    hvktest::App();
    const fs::path dir = fs::temp_directory_path() / ("expmedia-sealed-" + std::to_string(getpid()));
    fs::create_directories(dir);
    hvktest::SealableRecording rec((dir / "sealed.hvk").string(), 8000, 16000);
    rec.Seal(nullptr);
    struct Case {
        bool unlock;
        int mode;
        bool all;
    } const cases[] = {{true, 3, true}, {false, 3, false}, {true, 0, false}};
    CMainOpt opts;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "unlock " << c.unlock << " mode " << c.mode);
        CWorkFile wf(nullptr);
        wf.SetOptions(&opts);
        ASSERT_TRUE(wf.OpenWFile(rec.path, false, 0, false)) << g_MessErr.GetText();
        if (c.unlock) {
            ASSERT_EQ(wf.CheckWPassword("secret"), WKEY_RIGHT_SEALED);
        }
        CVStrmSelPrm none;
        none.ResetInsets();
        const std::string path = (dir / "sealed.m4a").string();
        g_MessErr.Clear();
        ASSERT_EQ(
            1, wf.ExportMp4(path, WFmtToBytes(WFmtPcm(1, 8000, 16)), none, -1, 0, -1, 2000, c.mode, 1, false, nullptr))
            << g_MessErr.GetText();
        EXPECT_EQ("aac\n", Probe(path, "-show_entries stream=codec_name"));
        const double decoded
            = std::atof(exptest::Shell("ffmpeg -v error -i '" + path + "' -f s16le -ac 1 -ar 8000 - | wc -c").c_str())
            / 2;
        // Within one AAC frame of what is due.
        EXPECT_NEAR(double(c.all ? rec.All().size() : rec.Plain().size()), decoded, 1024);
        // A range inside the sealed part has nothing left to export when it stays sealed: the
        // export fails with the reason and leaves no file.
        fs::remove(path);
        g_MessErr.Clear();
        EXPECT_EQ(c.all ? 1 : -1,
            wf.ExportMp4(path, WFmtToBytes(WFmtPcm(1, 8000, 16)), none, -1, 2, 3, 2000, c.mode, 1, false, nullptr));
        if (!c.all) {
            EXPECT_EQ("There is no data to export because sealed segments are skipped.", g_MessErr.GetText());
            EXPECT_FALSE(fs::exists(path));
        }
    }
    g_MessErr.Clear();
    fs::remove_all(dir);
}

} // namespace
