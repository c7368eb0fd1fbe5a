// The Debug dialog and the busy window of the system trace, offscreen.
#include "DebugMainDlg.h"
#include "DebugProt.h"
#include "DebugSysDlg.h"
#include "MainOpt.h"
#include "MessError.h"
#include "TempConfigRoot.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "OffscreenApp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>

namespace fs = std::filesystem;

namespace {

QApplication& App()
{
    return hvktest::OffscreenApp("DiagUiTests");
}

// The report waits for something only the UI thread does while the window is up: the window
// must keep the event loop running, and it cannot be closed meanwhile.
TEST(DebugSysDlg, TheWindowKeepsDispatchingWhileTheReportRuns)
{
    App();
    std::promise<void> uiTurn;
    std::future<void> turned = uiTurn.get_future();
    CDebugSysDlg busy(nullptr, "Product", [&] {
        turned.wait();
        return true;
    });
    bool stayedOpen = false;
    // A zero timer fires only once Run() dispatches events. The attempt to close comes before
    // set_value(), so the report is certainly unfinished when visibility is read. If the window
    // blocked the loop, the test would hang instead of failing an expectation.
    QTimer::singleShot(0, &busy, [&] {
        busy.reject();
        stayedOpen = busy.isVisible();
        uiTurn.set_value();
    });
    EXPECT_TRUE(busy.Run());
    EXPECT_TRUE(stayedOpen);
    EXPECT_FALSE(busy.isVisible());

    // The result of the report is what Run() returns, so a failed report must come through as
    // false.
    CDebugSysDlg failing(nullptr, "Product", [] { return false; });
    EXPECT_FALSE(failing.Run());
}

class DebugMainDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        App();
        // The process id keeps test processes running side by side apart; a folder left by an
        // earlier run with the same id is emptied first.
        m_dir = fs::path(HVK_TEST_BINARY_DIR) / ("debugdlgui-" + std::to_string(::getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        m_log.Setup({}, false, false, 0, 0, 0, 0, false, {}, {}, nullptr, nullptr, nullptr);
        g_MessErr.Clear();
    }
    void TearDown() override
    {
        m_log.Stop(true);
        fs::remove_all(m_dir);
    }
    DebugDlgEnv Env()
    {
        DebugDlgEnv env;
        env.options = &m_opts;
        env.log.log = &m_log;
        env.log.canWriteCommon = [] { return true; };
        env.appDataFolder = (m_dir / "appdata/").string();
        env.caption = "Product";
        env.errorBox = [this] { ++m_errorBoxes; };
        // Answers yes to each question and records it, so a test can tell how often the dialog
        // asked.
        env.ask = [this](const std::string& q) {
            m_questions.push_back(q);
            return true;
        };
        env.sysTrace = [this](const std::string& file) {
            // The job is run after this call has returned, so it holds the file name by value. It
            // notes its thread, and the temporary stream closes the file before true is returned.
            return [this, file] {
                m_traceThread = std::this_thread::get_id();
                std::ofstream(file) << "\r\n====\r\nSTART PROTOCOL x\r\nreport\r\n";
                return true;
            };
        };
        return env;
    }

    // Members are built in this order, so the root is in place before the options are constructed
    // and goes after them.
    TempConfigRoot m_root;
    CMainOpt m_opts;
    CDebugProt m_log;
    fs::path m_dir;
    int m_errorBoxes = 0;
    std::vector<std::string> m_questions;
    std::thread::id m_traceThread;
};

TEST_F(DebugMainDlgTest, EditsDriveTheControlsAndCreateWritesTheReport)
{
    CDebugMainDlg dlg(nullptr, Env());
    EXPECT_EQ(dlg.SysEdit()->text().toStdString(), m_opts.DefOptStr("DebugFile0"));
    EXPECT_FALSE(dlg.UseBox()->isChecked());
    EXPECT_FALSE(dlg.GenEdit()->isEnabled());
    EXPECT_FALSE(dlg.ApplyButton()->isEnabled());
    EXPECT_FALSE(dlg.RestoreButton()->isEnabled());
    EXPECT_TRUE(dlg.ErrorLink()->isHidden());

    // One click on the box must enable the edit and both buttons, all of which were disabled at
    // the start.
    dlg.UseBox()->click();
    EXPECT_TRUE(dlg.GenEdit()->isEnabled());
    EXPECT_TRUE(dlg.ApplyButton()->isEnabled());
    EXPECT_TRUE(dlg.RestoreButton()->isEnabled());

    const std::string sys = (m_dir / "sys.txt").string();
    dlg.SysEdit()->setText(QString::fromStdString(sys));
    dlg.CreateButton()->click();
    ASSERT_EQ(m_questions.size(), 1u);
    EXPECT_TRUE(fs::exists(sys));
    // A default thread id also differs from the current one, so this proves a separate thread only
    // together with the check above that the job wrote its file.
    EXPECT_NE(m_traceThread, std::this_thread::get_id());
    EXPECT_EQ(m_opts.GetOptStr("DebugFile0"), sys);
    EXPECT_NE(dlg.SysSize()->text().toStdString().find("bytes"), std::string::npos);
    EXPECT_EQ(m_errorBoxes, 0);

    // Restore undoes both changes made above: the ticked box and the edited path.
    dlg.RestoreButton()->click();
    EXPECT_FALSE(dlg.UseBox()->isChecked());
    EXPECT_EQ(dlg.SysEdit()->text().toStdString(), m_opts.DefOptStr("DebugFile0"));
}

} // namespace
