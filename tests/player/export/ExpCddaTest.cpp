// Audio-CD track files: where the tracks of a range end (maximum length, the short rest, splits
// at bookmarks of the chosen kinds), the numbers' width, the files on disk read back with
// ffprobe, the bare tracks of burning, and the parameters refused before anything is written.
#include "MainOpt.h"
#include "MessError.h"
#include "Mp3WaveFmt.h"
#include "WFmtUtil.h"
#include "WorkFile.h"
#include "player/workfile/WorkTestLoop.h"
#include "player/workfile/WorkTestRecording.h"

#include "ExpTestShell.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using exptest::Shell;
using Tracks = std::vector<std::pair<int64_t, int64_t>>;

constexpr int64_t kBytesPerSec = 16000; // 8 kHz mono 16-bit

// A six-second recording with bookmarks at 0.5 s and 4.5 s and a docket at 3 s.
class ExpCdda : public ::testing::Test {
protected:
    void SetUp() override
    {
        hvktest::App();
        char tmpl[] = "/tmp/hvk-cdda-XXXXXX";
        dir = mkdtemp(tmpl);
        const std::string rec = (dir / "rec.hvk").string();
        std::vector<uint8_t> data(size_t(kBytesPerSec * 6));
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = uint8_t(i * 37);
        structHvkTabl t;
        t.nAudioLen = data.size(), t.nPosStep = 1, t.items = {{0, 0}};
        ASSERT_TRUE(hvktest::WriteRecording(rec, hvktest::PcmMeta(1), t, data.data(), data.size()));
        wf.SetOptions(&opts);
        ASSERT_TRUE(wf.OpenWFile(rec, false, 0, false)) << g_MessErr.GetText();
        const struct {
            uint32_t kind, num;
            double sec;
        } items[] = {{BK_BOOKMARK, 1, 0.5}, {BK_DOCKET, 1, 3.0}, {BK_BOOKMARK, 2, 4.5}};
        for (const auto& i : items) {
            CBookItem it;
            it.Id = MakeBookId(i.kind, i.num);
            it.Pos = int64_t(i.sec * kBytesPerSec);
            wf.book.AddItem(it);
        }
        g_MessErr.Clear();
    }
    void TearDown() override
    {
        fs::remove_all(dir);
        g_MessErr.Clear();
    }
    CWorkFile::ExpCddaPrm Prm()
    {
        CWorkFile::ExpCddaPrm p;
        p.targetFold = dir.string();
        p.fileTempl = "hearing";
        p.sizeMinS = 1, p.sizeMaxS = 2, p.borderS = 1;
        return p;
    }
    double Duration(const std::string& file)
    {
        return std::atof(Shell("ffprobe -v error -show_entries format=duration -of csv=p=0 " + file).c_str());
    }

    fs::path dir;
    CMainOpt opts;
    CWorkFile wf {nullptr};
};

} // namespace

TEST_F(ExpCdda, TrackEnds)
{
    const struct {
        int64_t start, end, min, max, border;
        bool split;
        uint32_t kinds;
        Tracks want;
    } cases[] = {
        {0, 6000, 1000, 2000, 1000, false, 0, {{0, 2000}, {2000, 4000}, {4000, 6000}}},
        // A rest shorter than the border joins the track before it.
        {0, 6000, 1000, 2500, 1500, false, 0, {{0, 2500}, {2500, 6000}}},
        // A range shorter than the border is one track.
        {0, 3000, 1000, 2000, 4000, false, 0, {{0, 3000}}},
        // Any bookmark: the one before the border does not split the first track.
        {0, 6000, 1000, 10000, 1000, true, 51, {{0, 3000}, {3000, 4500}, {4500, 6000}}},
        // Docket bookmarks only.
        {0, 6000, 1000, 10000, 1000, true, 32, {{0, 3000}, {3000, 6000}}},
        // A split needs the minimum length after the track's start.
        {0, 6000, 2000, 10000, 1000, true, 51, {{0, 3000}, {3000, 6000}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wf.PlanCddaTracks(c.start, c.end, c.min, c.max, c.border, c.split, c.kinds, true), c.want)
            << c.max << " " << c.kinds << " " << c.min;
}

TEST_F(ExpCdda, NumberWidth)
{
    const struct {
        int64_t length, min;
        int width;
    } cases[] = {{95 * 60000, 10 * 60000, 2}, {9 * 60000, 60000, 1}, {10 * 60000, 60000, 2}, {6000, 1000, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(CWorkFile::CddaNumberWidth(c.length, c.min), c.width) << c.length;
}

TEST_F(ExpCdda, TrackFilesOnDiskAndForBurning)
{
    CWorkFile::ExpCddaPrm p = Prm();
    ASSERT_EQ(wf.ExportCDDA(p), 1) << g_MessErr.GetText() << g_MessErr.GetPoint();
    double total = 0;
    for (int i = 1; i <= 3; ++i) {
        const std::string f = (dir / ("hearing__" + std::to_string(i) + ".wav")).string();
        ASSERT_TRUE(fs::exists(f)) << f;
        EXPECT_EQ(Shell("ffprobe -v error -show_entries stream=sample_rate,channels -of csv=p=0 " + f), "44100,2\n");
        total += Duration(f);
    }
    EXPECT_NEAR(total, 6.0, 0.05) << "the tracks cover the range";

    std::vector<std::string> tracks;
    p.fileTempl = "burn";
    p.tracks = &tracks;
    ASSERT_EQ(wf.ExportCDDA(p), 1) << g_MessErr.GetText() << g_MessErr.GetPoint();
    ASSERT_EQ(tracks.size(), 3u);
    int64_t bytes = 0;
    for (const std::string& t : tracks) {
        const auto size = int64_t(fs::file_size(t));
        EXPECT_NEAR(double(size), 2 * 176400, 400) << t;
        EXPECT_EQ(size % 4, 0) << "whole stereo frames";
        std::ifstream f(t, std::ios::binary);
        char head[4] = {};
        f.read(head, 4);
        EXPECT_NE(std::string(head, 4), "RIFF") << "bare CD audio, no header: " << t;
        bytes += size;
        fs::remove(t);
    }
    EXPECT_NEAR(double(bytes), 6 * 176400, 400) << "the bare tracks cover the range";

    // A cancel while burning tracks are made leaves none of them.
    p.report = [this](int) { wf.GetLongOp().bCancel = true; };
    EXPECT_EQ(wf.ExportCDDA(p), 0);
    wf.GetLongOp().bCancel = false;
    EXPECT_TRUE(tracks.empty());
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_NE(e.path().filename().string().rfind("burn", 0), 0u) << e.path();
}

TEST_F(ExpCdda, Mp3TracksAreNamedSo)
{
    WAVEFORMATEX mp3 {};
    ASSERT_TRUE(Mp3WaveFmtInit(mp3, 8000, 16, 1));
    CWorkFile::ExpCddaPrm p = Prm();
    p.sizeMaxS = 10;
    p.waveFmt = WFmtToBytes(mp3);
    ASSERT_EQ(wf.ExportCDDA(p), 1) << g_MessErr.GetText() << g_MessErr.GetPoint();
    const std::string f = (dir / "hearing__1.mp3").string();
    EXPECT_EQ(Shell("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " + f), "mp3\n");
}

TEST_F(ExpCdda, BadParametersWriteNothing)
{
    const struct {
        int min, max;
        std::string templ, folder;
    } cases[]
        = {{0, 2, "t", ""}, {1, 0, "t", ""}, {1, -5, "t", ""}, {1, 2, "", ""}, {1, 2, "t", std::string(600, 'x')}};
    for (const auto& c : cases) {
        CWorkFile::ExpCddaPrm p = Prm();
        p.sizeMinS = c.min, p.sizeMaxS = c.max, p.fileTempl = c.templ;
        if (!c.folder.empty())
            p.targetFold = c.folder;
        g_MessErr.Clear();
        EXPECT_EQ(wf.ExportCDDA(p), -1);
        EXPECT_EQ(g_MessErr.GetCode(), 87u);
    }
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(dir))
        files += e.path().extension() != ".hvk";
    EXPECT_EQ(files, 0u);

    // A template that would leave the folder stays inside it.
    CWorkFile::ExpCddaPrm p = Prm();
    p.sizeMaxS = 10;
    p.fileTempl = "../escape";
    ASSERT_EQ(wf.ExportCDDA(p), 1) << g_MessErr.GetText();
    EXPECT_TRUE(fs::exists(dir / "__escape__1.wav"));
}
