// The analyser's dialog offscreen: the fields of the open recording, what the boxes enable,
// a run with its progress and summary, and closing while a run goes on.
#include "ButtonStyle.h"
#include "FileAnalyzDlg.h"
#include "MessError.h"
#include "Tarnlib/Include/Files/TempDir.h"
#include "WaitUntil.h"
#include "player/diag/AnalyzFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "OffscreenApp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

QApplication& TestApp()
{
    return hvktest::OffscreenApp("DiagUiTests");
}

struct Box {
    std::string text;
    uint32_t type;
};

class FileAnalyzDlgTest : public testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        const AnalyzFixture f = AnalyzFixture::Clean();
        std::ofstream(Src(), std::ios::binary)
            .write(reinterpret_cast<const char*>(f.b.data()), std::streamsize(f.b.size()));
        env.strProduct = "Halvern Player";
        env.strOpenFile = Src();
        env.box = [this](const std::string& text, uint32_t type) {
            boxes.push_back({text, type});
            if (dlg)
                idleAtBox.push_back(dlg->StartStopButton()->text() == "Start" && dlg->ProgressBar()->isHidden());
            return answer;
        };
        env.errorBox = [this] { ++errorBoxes; };
    }
    std::string Src() const { return dir.Path("hearing.hvk"); }

    TempDir dir;
    AnalyzDlgEnv env;
    std::vector<Box> boxes;
    int answer = 6; // Yes
    int errorBoxes = 0;
    CFileAnalyzDlg* dlg = nullptr;
    // Per box: whether the dialog already showed its idle state.
    std::vector<bool> idleAtBox;
};

TEST_F(FileAnalyzDlgTest, OpensOnTheOpenRecordingWithBothBoxesUnticked)
{
    CFileAnalyzDlg dlg(nullptr, env);
    EXPECT_EQ(dlg.windowTitle(), "Analyze HVK File");
    EXPECT_EQ(dlg.SourceEdit()->text().toStdString(), Src());
    EXPECT_FALSE(dlg.UseLogBox()->isChecked());
    EXPECT_FALSE(dlg.UseFooterBox()->isChecked());
    EXPECT_FALSE(dlg.LogEdit()->isEnabled());
    EXPECT_FALSE(dlg.BrowseButton(1)->isEnabled());
    EXPECT_TRUE(dlg.BrowseButton(0)->isEnabled());
    EXPECT_EQ(dlg.StartStopButton()->text(), "Start");
    EXPECT_TRUE(dlg.ProgressBar()->isHidden());

    dlg.UseFooterBox()->setChecked(true);
    EXPECT_EQ(dlg.FooterEdit()->text().toStdString(), dir.Path("hearing_footer.dat"));
    EXPECT_TRUE(dlg.FooterEdit()->isEnabled());
    EXPECT_EQ(dlg.BrowseButton(2)->Image().toImage(), CFileAnalyzDlg::BrowseIcon(true).toImage());
    // Unticked again: the name goes, the edit and its button are disabled with the grey icon.
    dlg.UseFooterBox()->setChecked(false);
    EXPECT_TRUE(dlg.FooterEdit()->text().isEmpty());
    EXPECT_FALSE(dlg.FooterEdit()->isEnabled());
    EXPECT_FALSE(dlg.BrowseButton(2)->isEnabled());
    EXPECT_EQ(dlg.BrowseButton(2)->Image().toImage(), CFileAnalyzDlg::BrowseIcon(false).toImage());
}

TEST_F(FileAnalyzDlgTest, ARunShowsProgressAndEndsWithTheSummary)
{
    CFileAnalyzDlg dlg(nullptr, env);
    this->dlg = &dlg;
    dlg.Controller().SetBlockSize(512);
    dlg.UseLogBox()->setChecked(true);
    EXPECT_EQ(dlg.LogEdit()->text().toStdString(), dir.Path("hearing.txt"));
    dlg.StartStopButton()->click();
    EXPECT_EQ(dlg.StartStopButton()->text(), "Stop");
    EXPECT_FALSE(dlg.SourceEdit()->isEnabled());
    EXPECT_FALSE(dlg.UseLogBox()->isEnabled());
    EXPECT_FALSE(dlg.ProgressBar()->isHidden());
    ASSERT_TRUE(WaitUntil([&] { return !boxes.empty(); }));
    EXPECT_NE(boxes.back().text.find("Control sum:   passed"), std::string::npos) << boxes.back().text;
    EXPECT_EQ(boxes.back().type, 0x40u); // information
    EXPECT_EQ(idleAtBox, std::vector<bool>({true}));
    EXPECT_EQ(dlg.StartStopButton()->text(), "Start");
    EXPECT_TRUE(dlg.ProgressBar()->isHidden());
    EXPECT_TRUE(dlg.SourceEdit()->isEnabled());
    EXPECT_GT(dlg.ProgressBar()->maximum(), 1);
    EXPECT_TRUE(std::filesystem::exists(dir.Path("hearing.txt")));
}

TEST_F(FileAnalyzDlgTest, AShortFileSumsUpWithTheErrorIcon)
{
    std::ofstream(Src(), std::ios::binary | std::ios::trunc) << "HVK";
    CFileAnalyzDlg dlg(nullptr, env);
    dlg.StartStopButton()->click();
    ASSERT_TRUE(WaitUntil([&] { return !boxes.empty(); }));
    EXPECT_NE(boxes.back().text.find("integrity:   failed\r\nSynchronization:   n/a\r\nControl sum:   n/a"),
        std::string::npos)
        << boxes.back().text;
    EXPECT_EQ(boxes.back().type, 0x10u); // error
}

TEST_F(FileAnalyzDlgTest, ClosingAsksWhileARunGoesOn)
{
    // A recording long enough that the run is still going when the user closes.
    AnalyzFixture f(21);
    f.Format();
    f.BeginData();
    for (int i = 0; i < 400; ++i) {
        f.Frame(0, i % 10 == 0);
        f.Audio(0.05);
    }
    f.EndData();
    f.Tail();
    std::ofstream(Src(), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(f.b.data()), std::streamsize(f.b.size()));
    CFileAnalyzDlg dlg(nullptr, env);
    dlg.Controller().SetBlockSize(64);
    dlg.UseLogBox()->setChecked(true);
    dlg.show();
    // The run's end reaches the dialog only through its event loop, so the run counts as going
    // on until then: No keeps it and the dialog, Yes stops it and closes.
    answer = 7;
    dlg.StartStopButton()->click();
    ASSERT_TRUE(dlg.Controller().IsRunning());
    dlg.reject();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(dlg.Controller().IsRunning());
    answer = 6;
    dlg.reject();
    EXPECT_FALSE(dlg.Controller().IsRunning());
    EXPECT_FALSE(dlg.isVisible());
    ASSERT_EQ(boxes.size(), 2u);
    for (const Box& b : boxes) {
        EXPECT_EQ(b.text, "Do you want to interrupt the current operation?");
        EXPECT_EQ(b.type, 0x24u);
    }
    // The stopped run's end arrives later and changes nothing.
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes.size(), 2u);
}

} // namespace
