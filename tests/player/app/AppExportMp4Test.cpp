// The MPEG-4 export as the program runs it: the dialog's choices in the job, through the
// engine's launcher, over a recording the project's writer made with one H.264 stream. Each
// choice shows in what is written: one combined picture goes through the media file writer,
// separate tracks through the engine's own assembly, and the reversible form adds the
// native-information file, which with the MP4 rebuilds the recording byte for byte.
#include "AppExportEngine.h"
#include "CodecFixtures.h"
#include "MainOpt.h"
#include "MessError.h"
#include "OffscreenApp.h"
#include "WorkFile.h"
#include "player/export/ExpTestPictures.h"
#include "player/export/ExpTestShell.h"
#include "player/mp4writer/HvknReader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

const codecfx::SharedFixtureDir& Recording()
{
    static const codecfx::SharedFixtureDir dir("app-mp4 rec.hvk " + std::string(HVK_MKSAMPLE),
        [](auto& d) { return codecfx::Run(std::string(HVK_MKSAMPLE) + " --video '" + d.File("rec.hvk") + "'"); });
    return dir;
}

uint32_t Be32(const std::vector<uint8_t>& b, size_t o)
{
    return uint32_t(b[o]) << 24 | uint32_t(b[o + 1]) << 16 | uint32_t(b[o + 2]) << 8 | b[o + 3];
}

// The top-level boxes of a file: type and start.
std::vector<std::pair<std::string, size_t>> TopBoxes(const std::vector<uint8_t>& f)
{
    std::vector<std::pair<std::string, size_t>> out;
    for (size_t at = 0; at + 8 <= f.size();) {
        uint64_t size = Be32(f, at);
        if (size == 1 && at + 16 <= f.size())
            size = uint64_t(Be32(f, at + 8)) << 32 | Be32(f, at + 12);
        if (size < 8 || at + size > f.size())
            break;
        out.emplace_back(std::string(f.begin() + long(at) + 4, f.begin() + long(at) + 8), at);
        at += size_t(size);
    }
    return out;
}

class AppExportMp4 : public ::testing::Test {
protected:
    void SetUp() override
    {
        hvktest::OffscreenApp("AppTests");
        if (!codecfx::Run("command -v ffprobe && command -v ffmpeg"))
            GTEST_SKIP() << "ffprobe or ffmpeg missing";
        ASSERT_TRUE(Recording().Made());
        dir = fs::temp_directory_path() / ("app-mp4-" + std::to_string(getpid()));
        fs::create_directories(dir);
        // A copy of its own, so the rebuilt file is compared with what the export read.
        rec = (dir / "rec.hvk").string();
        fs::copy_file(Recording().File("rec.hvk"), rec, fs::copy_options::overwrite_existing);
        wf = std::make_unique<CWorkFile>(nullptr);
        wf->SetOptions(&opts);
        ASSERT_TRUE(wf->OpenWFile(rec, false, 0, false)) << g_MessErr.GetText();
        if (!wf->videoTabl[0]) {
            wf.reset();
            GTEST_SKIP() << "no H.264 encoder: the sample has no video";
        }
        g_MessErr.Clear();
    }
    void TearDown() override
    {
        wf.reset();
        fs::remove_all(dir);
    }
    // The job as the view hands it on after the dialog: stream 0, 16-bit PCM of the recording.
    ExportJob Job(const std::string& name) const
    {
        ExportJob job;
        job.path = (dir / name).string();
        job.videoStreams = {0};
        job.videoSel.count = 1, job.videoSel.mask = 1;
        job.videoSel.ResetInsets();
        job.pcmRate = 8000, job.pcmChannels = 1;
        return job;
    }
    int Run(const ExportJob& job, ExportOp op = ExportOp::Mp4)
    {
        CAppExportEngine engine;
        ExportProgress progress;
        progress.cancelled = [] { return false; };
        return engine.Run(op, *wf, job, progress, nullptr);
    }

    CMainOpt opts;
    std::unique_ptr<CWorkFile> wf;
    fs::path dir;
    std::string rec;
};

TEST_F(AppExportMp4, TheDialogsLayoutChoicesDecideWhatIsWritten)
{
    struct Case {
        const char* name;
        bool separate, reversible;
        const char* brand; // the file's major brand: the media file writer's, or the assembly's
    };
    const Case cases[] = {
        {"combined.mp4", false, false, "isom"},
        {"tracks.mp4", true, false, "mp42"},
        {"reversible.mp4", true, true, "mp42"},
    };
    for (const Case& c : cases) {
        ExportJob job = Job(c.name);
        job.videoSel.multiStream = c.separate, job.videoSel.reversible = c.reversible;
        g_MessErr.Clear();
        ASSERT_EQ(1, Run(job)) << c.name << ": " << g_MessErr.GetText();
        EXPECT_EQ("aac,h264,",
            exptest::Shell(
                "ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" + job.path + "' | tr '\\n' ','"))
            << c.name;
        EXPECT_EQ("", exptest::Shell("ffmpeg -v error -xerror -i '" + job.path + "' -f null - 2>&1")) << c.name;
        const std::vector<uint8_t> f = codecfx::ReadAll(job.path);
        ASSERT_GT(f.size(), 12u);
        EXPECT_EQ(c.brand, std::string(f.begin() + 8, f.begin() + 12)) << c.name;
        const fs::path hvkn = fs::path(job.path).replace_extension(".hvkn");
        EXPECT_EQ(c.reversible, fs::exists(hvkn)) << c.name;
    }
}

// What the program's MPEG-4 export gives for the reversible form: the MP4 and its
// native-information file put the recording back together, every byte of it.
TEST_F(AppExportMp4, TheReversibleFormRebuildsTheRecording)
{
    ExportJob job = Job("whole.mp4");
    job.videoSel.multiStream = 1, job.videoSel.reversible = 1;
    ASSERT_EQ(1, Run(job)) << g_MessErr.GetText();
    const std::vector<uint8_t> f = codecfx::ReadAll(job.path);
    const hvkntest::Parsed p
        = hvkntest::Parse(hvkntest::ReadAll(fs::path(job.path).replace_extension(".hvkn").string()));
    ASSERT_EQ(f.size(), p.mp4Length);
    size_t mdat = 0;
    for (const auto& [type, at] : TopBoxes(f))
        if (type == "mdat")
            mdat = at;
    ASSERT_NE(0u, mdat);
    ASSERT_EQ(mdat + 8, p.mdatOffset);
    const std::vector<uint8_t> media(f.begin() + long(p.mdatOffset), f.begin() + long(mdat + Be32(f, mdat)));
    EXPECT_EQ(codecfx::ReadAll(rec), hvkntest::Rebuild(p, media));
    // A part of the recording cannot be reversible: refused before anything is written.
    ExportJob part = Job("part.mp4");
    part.videoSel.multiStream = 1, part.videoSel.reversible = 1;
    part.endSec = 2;
    EXPECT_EQ(-1, Run(part));
    EXPECT_FALSE(fs::exists(part.path));
}

// The dialog's web player: beside the MP4 its page and the "Metadata" folder with the page's
// own script, whose file name is the MP4's.
TEST_F(AppExportMp4, TheWebPlayerComesBesideTheMp4)
{
    CWorkFile::SetWebPlaybackTemplate(std::string(HVK_TEST_SOURCE_DIR) + "/data/WebPlayback");
    ExportJob job = Job("web.mp4");
    job.webPlayer = true;
    const int res = Run(job);
    CWorkFile::SetWebPlaybackTemplate({});
    ASSERT_EQ(1, res) << g_MessErr.GetText();
    EXPECT_EQ("", exptest::Shell("ffmpeg -v error -xerror -i '" + job.path + "' -f null - 2>&1"));
    EXPECT_TRUE(fs::exists(dir / "web.htm"));
    const std::vector<uint8_t> script = codecfx::ReadAll((dir / "Metadata" / "js" / "web.metadata.js").string());
    EXPECT_NE(std::string::npos, std::string(script.begin(), script.end()).find("var g_VqpFileName = 'web.mp4';"));
}

// Encoded again (the option of the export settings), an AVI with the recording's codec and an
// MP4 show the recorded pictures: each decoded picture is the copied AVI's of the same number.
TEST_F(AppExportMp4, EncodedAgainAnAviAndAnMp4ShowTheRecordedPictures)
{
    const auto hashes = [](const std::string& path) {
        return exptest::Shell("ffmpeg -v error -i '" + path + "' -map 0:v -f framemd5 - | grep -v '^#'");
    };
    // Two seconds: the twenty pictures the comparison takes.
    const auto twoSeconds = [this](const char* name) {
        ExportJob job = Job(name);
        job.endSec = 2;
        return job;
    };
    const ExportJob copied = twoSeconds("copied.avi");
    ASSERT_EQ(1, Run(copied, ExportOp::Media)) << g_MessErr.GetText();
    const std::vector<std::string> recorded = exptest::PlanarPictures(copied.path);
    opts.SetOptBool("ExpVideoReEnc", true);
    const std::pair<ExportOp, const char*> kinds[] = {{ExportOp::Media, "again.avi"}, {ExportOp::Mp4, "again.mp4"}};
    for (const auto& [op, name] : kinds) {
        SCOPED_TRACE(name);
        const ExportJob job = twoSeconds(name);
        g_MessErr.Clear();
        ASSERT_EQ(1, Run(job, op)) << g_MessErr.GetText();
        EXPECT_NE(hashes(job.path), hashes(copied.path)) << "copied, not encoded again";
        exptest::ExpectRecordedPictures(job.path, recorded);
    }
}

} // namespace
