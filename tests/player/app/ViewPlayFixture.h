// The player view over small recordings of the project's writer, with boxes, dialogs and
// playback replaced by the recorders of ViewFakes.h: what the play and refresh tests share.
#pragma once
#include "AppTestApp.h"
#include "ImageSet.h"
#include "MainOpt.h"
#include "MainView.h"
#include "ViewFakes.h"
#include "player/settings/OptStoreEnv.h"
#include "player/workfile/FakeNetFile.h"
#include "player/workfile/WorkTestRecording.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

// Members are public because the table rows of the tests work on the fixture from plain functions
// and lambdas.
class ViewPlayFixture : public OptStoreEnv {
public:
    void SetUp() override
    {
        OptStoreEnv::SetUp();
        AppTestApp();
        InstallImageSetIcons();
        g_MessErr.Clear();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string leaf = std::string(info->test_suite_name()) + "-" + info->name();
        // The names of parameterized tests hold slashes, as in "Codes/ViewStopTable", which would
        // turn the one folder name into nested folders.
        for (char& c : leaf)
            if (c == '/')
                c = '_';
        // The process id and the test's name keep parallel runs apart; what an earlier process
        // with the same id left behind is removed before use.
        dir = std::filesystem::temp_directory_path() / ("viewplay-" + std::to_string(getpid()) + "-" + leaf);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "data");
        // The old value is copied before setenv can invalidate the pointer from getenv. An unset
        // variable is kept as an empty string, which TearDown turns back into unset.
        m_oldData = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
        setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        NewView();
    }
    void TearDown() override
    {
        // The view goes first, while the factory, the data folder and the option store it was
        // built over are still there.
        view.reset();
        SetWorkNetFileFactory(nullptr);
        if (m_oldData.empty())
            unsetenv("XDG_DATA_HOME");
        else
            setenv("XDG_DATA_HOME", m_oldData.c_str(), 1);
        std::filesystem::remove_all(dir);
        OptStoreEnv::TearDown();
    }
    void NewView()
    {
        // Without this reset the assignment below would build the new view before destroying the
        // old one, and both would share the host and the player for a moment.
        view.reset();
        view = std::make_unique<CMainView>(opts, host, player, longOp);
        view->SetModifiersForTest(false, false);
        // The lambda reads the member at each call, so a test moves the view's time by changing
        // it.
        view->SetClockForTest([this] { return now; });
        view->OnInitialUpdate();
    }
    // A complete recording of 8 kHz PCM with the channels of the mask, silent.
    std::string Recording(const char* name, int seconds = 20, uint32_t mask = 1)
    {
        const std::string p = (dir / name).string();
        int chnls = 0;
        // Each round clears the lowest set bit: 0x7 becomes 0x6, 0x4, then 0, which makes three
        // channels.
        for (uint32_t m = mask; m; m &= m - 1)
            ++chnls;
        structHvkTabl t;
        // 8000 samples of 2 bytes make 16000 bytes a second for each channel; 20 seconds of one
        // channel are 320000 bytes.
        const uint64_t bytes = uint64_t(seconds) * 16000 * uint64_t(chnls);
        t.nAudioLen = bytes, t.nPosStep = 1, t.items = {{0, 0}};
        const std::vector<uint8_t> data(size_t(bytes), 0);
        COneErrInfo err;
        EXPECT_TRUE(hvktest::WriteRecording(p, hvktest::PcmMeta(mask), t, data.data(), data.size(), nullptr, &err))
            << err.GetText();
        return p;
    }
    CWorkFile& Open(const std::string& path)
    {
        EXPECT_EQ(view->OpenLocalFile(path, false), 1) << (host.errors.empty() ? "" : host.errors[0]);
        return *view->WorkFile();
    }
    // A network recording read from a local file through the fake reader.
    CWorkFile& OpenNet(const std::string& backing)
    {
        // Static, so that the factory lambda needs no capture; it reads the path when a file is
        // made.
        s_backing = backing;
        SetWorkNetFileFactory([](const std::string& url) -> std::unique_ptr<IWorkNetFile> {
            return std::make_unique<FakeNetFile>(s_backing, url);
        });
        host.urlDialog = [](CWorkFile& wf, const std::string&) { return wf.OpenIWFile(false) ? 1 : 0; };
        EXPECT_EQ(view->OpenUrlFile("hvkhttp://court.example/net.hvk", {}), 1);
        return *view->WorkFile();
    }
    void Run() { QCoreApplication::processEvents(); }

    static inline std::string s_backing;
    std::filesystem::path dir;
    CMainOpt opts;
    FakeViewHost host;
    FakeViewPlayer player;
    CWorkFile::LongOp longOp;
    // Declared after the options, host and player, so it is destroyed before them even if TearDown
    // did not reset it.
    std::unique_ptr<CMainView> view;
    uint64_t now = 100000;

private:
    std::string m_oldData;
};
