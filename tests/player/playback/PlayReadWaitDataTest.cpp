// A play that waits for data: the copy of a protected recording that another application is
// still recording is shorter than its footer's data end; the forward reader plays what is
// there and waits for the rest instead of taking the stream for truncated.
#include "PlayReadFwd.h"

#include "PlayReadTestData.h"
#include "WaveOutFmtQuery.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

namespace {

using namespace playtest;

class PlayReadWaitDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        hvktest::App();
        InstallWorkPlayback();
        rec = std::make_unique<TwoChnlRecording>(Frames(0, kFrames), false);
        std::ifstream in(rec->path, std::ios::binary);
        whole.assign(std::istreambuf_iterator<char>(in), {});
        wf = std::make_unique<CWorkFile>(nullptr);
        wf->SetOptions(&opts);
        ASSERT_TRUE(wf->OpenWFile(rec->path, false, 0, false)) << g_MessErr.GetText();
        rd = std::make_unique<CPlayReadFwd>(*wf, [this](uint32_t bit, const uint8_t* d, uint32_t len, double) {
            got[bit].insert(got[bit].end(), d, d + len);
            return true;
        });
        rd->Start(0, 0, 0);
    }
    // The file as far as a data position (a frame cut when odd).
    void CutAt(uint64_t dataPos) { std::filesystem::resize_file(rec->path, wf->nDataOffset + dataPos); }
    void Grow()
    {
        std::fstream out(rec->path, std::ios::binary | std::ios::in | std::ios::out);
        out.write(reinterpret_cast<const char*>(whole.data()), std::streamsize(whole.size()));
    }
    // Reads while data comes; the last result.
    int ReadOn()
    {
        int r = 0;
        for (int i = 0; i < 10000 && (r = rd->ReadForward()) == 1;)
            ++i;
        return r;
    }
    TestOpts opts;
    std::unique_ptr<TwoChnlRecording> rec;
    std::vector<char> whole;
    std::unique_ptr<CWorkFile> wf;
    std::unique_ptr<CPlayReadFwd> rd;
    std::map<uint32_t, std::vector<uint8_t>> got;
};

TEST_F(PlayReadWaitDataTest, ShortFileIsWaitedForUntilItReachesTheDataEnd)
{
    wf->play->bWaitForData = true;
    CutAt(3000 * 4 + 2); // in the middle of frame 3000
    EXPECT_EQ(ReadOn(), 0) << g_MessErr.GetText();
    EXPECT_TRUE(rd->IsShort());
    EXPECT_FALSE(rd->IsEnd());
    // The last few bytes wait for the record or frame they may begin.
    const uint32_t frames = uint32_t(got[1].size() / 2);
    EXPECT_GE(frames, 2990u);
    EXPECT_EQ(got[1], Chnl(1, 0, frames));
    EXPECT_TRUE(wf->play->bWaitForData);
    // Waiting reads nothing more and fails nothing.
    EXPECT_EQ(rd->ReadForward(), 0);
    EXPECT_EQ(got[1].size(), frames * 2u);

    Grow();
    EXPECT_EQ(ReadOn(), 0) << g_MessErr.GetText();
    EXPECT_TRUE(rd->IsEnd());
    EXPECT_EQ(got[1], Chnl(1, 0, kFrames));
    EXPECT_EQ(got[2], Chnl(2, 0, kFrames));
    EXPECT_FALSE(wf->play->bWaitForData);
}

TEST_F(PlayReadWaitDataTest, StopEndsTheWait)
{
    wf->play->bWaitForData = true;
    CutAt(1000 * 4);
    EXPECT_EQ(ReadOn(), 0);
    wf->play->bStopRequested = true;
    EXPECT_EQ(rd->ReadForward(), 0);
    EXPECT_EQ(got[1], Chnl(1, 0, uint32_t(got[1].size() / 2)));
    EXPECT_LE(got[1].size(), 2000u);
}

TEST_F(PlayReadWaitDataTest, WithoutTheFlagAShortFileIsTruncated)
{
    CutAt(3000 * 4 + 2);
    g_MessErr.Clear();
    EXPECT_EQ(ReadOn(), -1);
    EXPECT_EQ(g_MessErr.GetCode(), 30u);
    EXPECT_NE(g_MessErr.GetPoint().find("4AKHV5SZ45TS8C3"), std::string::npos) << g_MessErr.FormatInfo(true, false);
}

// The whole road: the start notes that the locked copy is short, the play plays what is there,
// waits, and plays on to the end once the copy has grown.
TEST(PlayWaitData, LockedCopyPlaysOnOnceItHasGrown)
{
    hvktest::App();
    InstallWorkPlayback();
    InstallWaveOutFmtQuery();
    CWorkPlay::SetWaveOutOpener({});
    const std::string wav = TempPath("wait") + ".wav";
    ::setenv("HVK_WAVE_OUT", ("file:" + wav).c_str(), 1);
    ::setenv("HVK_WAVE_PACE", "0", 1);
    g_MessErr.Clear();
    TwoChnlRecording rec(Frames(0, kFrames), true);
    std::vector<char> whole;
    {
        std::ifstream in(rec.path, std::ios::binary);
        whole.assign(std::istreambuf_iterator<char>(in), {});
    }
    TestOpts opts;
    StopView view;
    {
        CWorkFile wf(&view);
        wf.SetOptions(&opts);
        ASSERT_TRUE(wf.OpenWFile(rec.path, false, 0, false)) << g_MessErr.GetText();
        ASSERT_TRUE(wf.IsProtected());
        // Locked by its recorder and read as it stands, not followed (so the work file opens
        // one too old to be followed).
        wf.bLocked = true;
        ASSERT_FALSE(wf.bOnline);
        std::filesystem::resize_file(rec.path, wf.nDataOffset + 2000 * 4);
        CWorkPlay* eng = CWorkPlay::Of(wf);
        ASSERT_NE(eng, nullptr);
        view.engine = eng;
        DescPlayDev dev;
        dev.nDevId = 0;
        dev.strName = "capture";
        ASSERT_EQ(eng->StartWPlay(&dev, 1.0, 0, 0, nullptr), 1) << g_MessErr.GetText();
        EXPECT_TRUE(wf.play->bWaitForData);
        // What is there plays; then the play waits instead of failing.
        EXPECT_FALSE(hvktest::WaitFor([&] { return !wf.play->bPlaying; }, std::chrono::milliseconds(300)))
            << g_MessErr.GetText();
        {
            std::fstream out(rec.path, std::ios::binary | std::ios::in | std::ios::out);
            out.write(whole.data(), std::streamsize(whole.size()));
        }
        EXPECT_TRUE(hvktest::WaitFor([&] { return !wf.play->bPlaying; }, std::chrono::seconds(60)));
        eng->StopPlay(0);
        EXPECT_FALSE(wf.play->bWaitForData);
        EXPECT_EQ(g_MessErr.GetCode(), 0u) << g_MessErr.GetText();
        EXPECT_NEAR(wf.play->dCurSec.load(), wf.GetEndSec(true), 0.05);
    }
    // The whole second was heard.
    EXPECT_NEAR(double(std::filesystem::file_size(wav) - 44), 2.0 * kFrames, 2.0 * kFrames * 0.1);
    ::setenv("HVK_WAVE_OUT", "null", 1);
    ::unsetenv("HVK_WAVE_PACE");
    std::remove(wav.c_str());
}

} // namespace
