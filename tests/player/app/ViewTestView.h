// A player view with the application's boxes and playback replaced by recorders, and
// recordings of any channel mask written by the project's writer.
#pragma once
#include "AppTestApp.h"
#include "MainOpt.h"
#include "MainView.h"
#include "ViewFakes.h"
#include "player/settings/OptStoreEnv.h"
#include "player/workfile/WorkTestRecording.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>

// Each test gets its own options, recorders and scratch directory, but no view until NewView is
// called, so a test can set options first. The view is declared after the objects it is built
// from, and members are destroyed in reverse order, so it goes before them.
class ViewTestView : public OptStoreEnv {
public:
    void SetUp() override
    {
        OptStoreEnv::SetUp();
        AppTestApp();
        g_MessErr.Clear();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id, suite and test name keep tests that run at the same time in separate
        // directories. Parameterized names contain slashes, which would otherwise be read as
        // directory levels.
        std::string name = "viewctl-" + std::to_string(getpid()) + "-" + info->test_suite_name() + "-" + info->name();
        for (char& c : name)
            if (c == '/')
                c = '_';
        dir = std::filesystem::temp_directory_path() / name;
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override
    {
        // The view goes first, before the recordings it may have opened are deleted and before the
        // base class takes down the options store.
        view.reset();
        std::filesystem::remove_all(dir);
        OptStoreEnv::TearDown();
    }
    void NewView()
    {
        // Assigning alone would build the new view while the old one still lives; the reset makes
        // sure only one exists at a time.
        view.reset();
        view = std::make_unique<CMainView>(opts, host, player, longOp);
        view->SetModifiersForTest(false, false);
        view->OnInitialUpdate();
    }
    // A recording of one second of the channels of the mask; names[i] names the i-th present
    // channel when given.
    std::string Recording(uint32_t mask, const std::vector<HvkChnlDesc>& names = {})
    {
        const std::string p = (dir / ("rec" + std::to_string(++m_count) + ".hvk")).string();
        CHvkMeta meta = hvktest::PcmMeta(mask);
        for (size_t i = 0; i < names.size() && i < meta.m_audio.chnls.size(); ++i)
            meta.m_audio.chnls[i] = names[i];
        int n = 0;
        // Clearing the lowest set bit on each pass counts the channels: 0x7 takes three passes,
        // which gives 48000 bytes of zeros below.
        for (uint32_t m = mask; m; m &= m - 1)
            ++n;
        structHvkTabl t;
        const uint64_t bytes = uint64_t(n) * 16000;
        t.nAudioLen = bytes, t.nPosStep = 1, t.items = {{0, 0}};
        const std::vector<uint8_t> data(size_t(bytes), 0);
        COneErrInfo err;
        EXPECT_TRUE(hvktest::WriteRecording(p, meta, t, data.data(), data.size(), nullptr, &err)) << err.GetText();
        return p;
    }
    void Open(uint32_t mask, const std::vector<HvkChnlDesc>& names = {})
    {
        // A failed ASSERT leaves only this helper, not the calling test, which runs on with the
        // failure recorded.
        ASSERT_EQ(view->OpenLocalFile(Recording(mask, names), false), 1) << (host.errors.empty() ? "" : host.errors[0]);
    }

    std::filesystem::path dir;
    CMainOpt opts;
    FakeViewHost host;
    FakeViewPlayer player;
    CWorkFile::LongOp longOp;
    std::unique_ptr<CMainView> view;

private:
    int m_count = 0;
};
