// A play of the sample recording with video (court-sample-video.hvk, made by the build) with
// the real engine, decoders and play process on the null device: stream 0 plays through an
// output of the test's own kind, its pictures on the surfaces of the test's factory; the
// view's place answers stop requests.
#pragma once
#include "GraphPlay.h"
#include "VideoPlayInstall.h"
#include "VideoTestApp.h"
#include "WaveOutFmtQuery.h"
#include "WorkFile.h"
#include "WorkPlay.h"
#include "WorkVPlay.h"
#include "player/playback/PlayTestUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace videotest {

template<class Out> class SamplePlayTest : public ::testing::Test {
protected:
    explicit SamplePlayTest(IVideoSurfaceFactory& surfaces) : m_surfaces(surfaces) { }
    void SetUp() override
    {
        VideoTestApp();
        SetVideoSurfaceFactory(&m_surfaces);
        InstallWorkPlayback();
        InstallWaveOutFmtQuery();
        CWorkPlay::SetWaveOutOpener({});
        InstallVideoPlay();
        ::setenv("HVK_WAVE_OUT", "null", 1);
        g_MessErr.Clear();
    }
    void TearDown() override
    {
        Close();
        SetVideoSurfaceFactory(nullptr);
    }
    // Opens the sample with stream 0 shown through a new output; skips the test where the
    // sample has no video.
    void OpenSample()
    {
        wf = std::make_unique<CWorkFile>(&view);
        wf->SetOptions(&opts);
        ASSERT_TRUE(wf->OpenWFile(std::string(HVK_TEST_BINARY_DIR) + "/sample/court-sample-video.hvk", false, 0, false))
            << g_MessErr.GetText();
        if (wf->GetVideoCnt() == 0)
            GTEST_SKIP() << "the sample was made without an H.264 encoder";
        const CVideoFilePrm* prm = wf->GetVideoPrm(0);
        ASSERT_NE(prm, nullptr);
        out = std::make_unique<Out>(nullptr, 0, &opts, std::string());
        ASSERT_TRUE(out->Init(GraphEventPrm(), *prm)) << g_MessErr.GetText();
        wf->videoOut[0] = out.get();
        wf->SetVideoShown(0, true);
        eng = CWorkPlay::Of(*wf);
        ASSERT_NE(eng, nullptr);
        view.engine = eng;
    }
    // Starts the play at the current position on the null device.
    void Start(bool backwards)
    {
        DescPlayDev dev;
        dev.nDevId = 0;
        dev.strName = "null";
        ASSERT_EQ(eng->StartWPlay(&dev, 1.0, backwards ? 1 : 0, 0, wf->videoOut.data()), 1) << g_MessErr.GetText();
    }
    void Close()
    {
        if (eng)
            eng->StopPlay(0);
        eng = nullptr;
        if (wf)
            wf->videoOut.fill(nullptr);
        out.reset();
        wf.reset();
    }

    playtest::TestOpts opts;
    playtest::StopView view;
    std::unique_ptr<CWorkFile> wf;
    std::unique_ptr<Out> out;
    CWorkPlay* eng = nullptr;

private:
    IVideoSurfaceFactory& m_surfaces;
};

} // namespace videotest
