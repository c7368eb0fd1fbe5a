// The player view's video windows over the sample recording with video (made by mksample):
// outputs made at opening, windows opened and closed with their outputs, the remembered set.
#include "AppTestApp.h"
#include "GraphPlay.h"
#include "MainOpt.h"
#include "MainView.h"
#include "VideoFrame.h"
#include "VideoSurfaceFactory.h"
#include "ViewFakes.h"
#include "WorkVPlay.h"
#include "player/settings/OptStoreEnv.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

class ViewPanesTest : public OptStoreEnv {
public:
    void SetUp() override
    {
        OptStoreEnv::SetUp();
        AppTestApp();
        SetVideoSurfaceFactory(&surfaces);
        g_MessErr.Clear();
        dir = fs::temp_directory_path() / ("panes-" + std::to_string(getpid()));
        fs::create_directories(dir);
        view = std::make_unique<CMainView>(opts, host, player, longOp);
        view->SetModifiersForTest(false, false);
        view->OnInitialUpdate();
    }
    void TearDown() override
    {
        view.reset();
        SetVideoSurfaceFactory(nullptr);
        fs::remove_all(dir);
        OptStoreEnv::TearDown();
    }
    std::string VideoSample()
    {
        const std::string p = (dir / "video.hvk").string();
        const std::string cmd = std::string(HVK_MKSAMPLE) + " --video '" + p + "' >/dev/null 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        return p;
    }

    VideoSurfaceFactory surfaces;
    fs::path dir;
    CMainOpt opts;
    FakeViewHost host;
    FakeViewPlayer player;
    CWorkFile::LongOp longOp;
    std::unique_ptr<CMainView> view;
};

} // namespace

TEST_F(ViewPanesTest, OpeningMakesTheOutputAndShowsTheWindow)
{
    opts.SetOptInt("ViewShowVideo", 1 << 7); // a stream the recording lacks
    ASSERT_EQ(view->OpenLocalFile(VideoSample(), false), 1) << g_MessErr.GetText();
    auto* out = dynamic_cast<CWorkVPlay*>(view->VideoOuts()[0].get());
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(out->HasGraph()) << out->OwnErr().GetText();
    EXPECT_NE(out->DecoderSet(), nullptr) << "H.264 goes through a decoder";
    EXPECT_EQ(out->GetPictureSize(), (VideoSize {320, 240}));
    EXPECT_TRUE(view->IsVideoWndOpen(0)) << "the remembered set names no stream of the recording: all open";
    EXPECT_EQ(view->WorkFile()->videoOut[0], out);
    EXPECT_TRUE(view->WorkFile()->IsVideoShown(0));
    EXPECT_EQ(opts.GetOptInt("ViewShowVideo"), 1);
}

TEST_F(ViewPanesTest, ToggleRefusesIndexesPastTheTableAndStreamsTheRecordingLacks)
{
    ASSERT_EQ(view->OpenLocalFile(VideoSample(), false), 1);
    EXPECT_FALSE(view->ToggleVideoWnd(32));
    EXPECT_FALSE(view->ToggleVideoWnd(-1));
    EXPECT_FALSE(view->ToggleVideoWnd(31));
    EXPECT_FALSE(view->IsVideoWndOpen(31));
}

TEST_F(ViewPanesTest, ClosingTheLastWindowKeepsItsBit)
{
    opts.SetOptBool("ViewAutoVideo", false);
    ASSERT_EQ(view->OpenLocalFile(VideoSample(), false), 1);
    EXPECT_FALSE(view->IsVideoWndOpen(0));
    ASSERT_TRUE(view->ToggleVideoWnd(0));
    ASSERT_TRUE(view->IsVideoWndOpen(0));
    EXPECT_NE(view->VideoFrame(0)->GetVideoWnd(), nullptr);
    ASSERT_TRUE(view->ToggleVideoWnd(0));
    EXPECT_FALSE(view->IsVideoWndOpen(0));
    EXPECT_FALSE(view->WorkFile()->IsVideoShown(0));
    EXPECT_EQ(opts.GetOptInt("ViewShowVideo"), 1);
    view->ToggleAllVideo();
    EXPECT_TRUE(view->IsVideoWndOpen(0));
    view->ToggleAllVideo();
    EXPECT_FALSE(view->IsVideoWndOpen(0));
    EXPECT_EQ(opts.GetOptInt("ViewShowVideo"), 1);
}

TEST_F(ViewPanesTest, ClosingTheRecordingClosesItsWindows)
{
    ASSERT_EQ(view->OpenLocalFile(VideoSample(), false), 1);
    ASSERT_TRUE(view->IsVideoWndOpen(0));
    view->CloseFile(0, 1, 0);
    EXPECT_FALSE(view->IsVideoWndOpen(0));
    EXPECT_EQ(view->VideoOuts()[0], nullptr);
}
