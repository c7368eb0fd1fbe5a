// The program as the application tests start it: a configuration root of its own with the
// installation record, the box funnel taken by a fake, another-instance check answered by a
// fake, and the application object; Start runs its start-up and takes the main frame.
#pragma once
#include "AppFakes.h"
#include "AppTestApp.h"
#include "InstallRecord.h"
#include "MainApp.h"
#include "MainFrame.h"
#include "MessError.h"
#include "TempConfigRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

class ProgramTestEnv : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("XDG_RUNTIME_DIR", config.Dir().c_str(), 1);
        AppTestApp();
        g_MessErr.Clear();
        CMainApp::SetBoxUi(&ui);
        ASSERT_TRUE(WriteInstallRecord(CAppInfo(), config.Dir(), nullptr));
        static char prog[] = "hvplayer";
        static char* argv[] = {prog, nullptr};
        app = std::make_unique<CMainApp>(1, argv);
        app->SetInstances(std::make_unique<FakeInstances>());
    }
    void TearDown() override
    {
        app.reset();
        CMainApp::SetBoxUi(nullptr);
    }
    void Start()
    {
        ASSERT_TRUE(app->InitInstance());
        frame = app->m_pMainWnd;
        opt = app->m_pMainOpt;
    }

    TempConfigRoot config;
    FakeBoxUi ui;
    std::unique_ptr<CMainApp> app;
    CMainFrame* frame = nullptr;
    CMainOpt* opt = nullptr;
};
