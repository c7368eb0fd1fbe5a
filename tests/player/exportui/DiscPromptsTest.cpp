// The burn's disc prompts offscreen: their results, the eject button that shows only with
// drives, and a failed ejection that keeps the prompt open.
#include "BurnEjectDlg.h"
#include "ExpUiBox.h"
#include "ExportUiTestApp.h"
#include "InsDiskDlg.h"
#include "MainOpt.h"
#include "MessError.h"
#include "player/settings/OptStoreEnv.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Opens normally but refuses each lock with code 5, so an ejection stops at the lock step. The
// remaining steps would succeed, which leaves the lock as the sole cause of failure.
struct BusyDevice : hvk::platform::IVolumeControl {
    uint32_t Open(const std::string&) override { return 0; }
    uint32_t Lock() override { return 5; }
    uint32_t Dismount() override { return 0; }
    uint32_t AllowRemoval() override { return 0; }
    uint32_t Eject() override { return 0; }
    void Close() override { }
};

class DiscPromptsTest : public OptStoreEnv {
protected:
    void SetUp() override
    {
        OptStoreEnv::SetUp();
        TestApp();
        opts = std::make_unique<CMainOpt>();
        // Replaces the real message box, which would block an offscreen run. An error's own text
        // is recorded in preference to the plain text.
        SetExpBoxFn([this](QWidget*, ExpBoxKind, const std::string& text, CMessError* err) {
            boxes.push_back(err ? err->GetText() : text);
            return true;
        });
    }
    void TearDown() override
    {
        // The box function captures this fixture, so it has to be gone before the fixture is.
        SetExpBoxFn(nullptr);
        g_MessErr.Clear();
        opts.reset();
        OptStoreEnv::TearDown();
    }
    // Runs the prompt modally and closes it with its close box.
    static int ExecAndClose(QDialog& dlg)
    {
        // Queued before exec, so the close is handled by the dialog's own event loop. After exec
        // it would come too late, since exec returns only once the dialog has closed.
        QTimer::singleShot(0, &dlg, [&dlg] { dlg.close(); });
        return dlg.exec();
    }
    std::unique_ptr<CMainOpt> opts;
    std::vector<std::string> boxes;
};

} // namespace

TEST_F(DiscPromptsTest, CloseBoxGivesTwoAndButtonsTheirResults)
{
    CInsDiskDlg insert(nullptr, "Please insert a blank disc.");
    EXPECT_EQ(insert.MessageLabel()->text(), "Please insert a blank disc.");
    EXPECT_EQ(insert.windowTitle(), "Insert Disk");
    EXPECT_EQ(ExecAndClose(insert), 2);

    CBurnEjectDlg next(nullptr, "Disc 1 is done.", "/dev/sr0", *opts);
    EXPECT_EQ(ExecAndClose(next), 2);
    QTimer::singleShot(0, &next, [&next] {
        for (QPushButton* b : next.findChildren<QPushButton*>())
            if (b->text() == "Resume Burning")
                b->click();
    });
    EXPECT_EQ(next.exec(), 1);
}

TEST_F(DiscPromptsTest, EjectButtonOnlyWithDrives)
{
    CBurnEjectDlg none(nullptr, "message", "", *opts);
    // A child widget reports itself visible only when its window is shown, so without this the
    // check below would pass for the wrong reason.
    none.show();
    EXPECT_FALSE(none.EjectButton()->isVisible());
    CBurnEjectDlg some(nullptr, "message", "/dev/sr0", *opts);
    some.show();
    EXPECT_TRUE(some.EjectButton()->isVisible());
}

TEST_F(DiscPromptsTest, FailedEjectShowsTheErrorAndKeepsThePrompt)
{
    // The 10000 ms lock timeout is divided by the tries: 10000 / 2 gives one pause of 5000 ms,
    // with no pause after the last try.
    opts->SetOptInt("EjectLockRetries", 2);
    CBurnEjectDlg dlg(nullptr, "Disc 1 is done.", "/dev/sr0", *opts);
    std::vector<int> waits;
    dlg.SetEjectControl([] { return std::make_unique<BusyDevice>(); }, [&](int ms) { waits.push_back(ms); });
    dlg.show();
    dlg.EjectButton()->click();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Cannot eject CD/DVD because it is being used by another program.");
    EXPECT_TRUE(dlg.isVisible()) << "the user can still resume or cancel";
    EXPECT_EQ(dlg.result(), 0);
    EXPECT_EQ(waits, std::vector<int> {5000});
}

TEST(DiscPromptIconTest, LargerOnDenseScreens)
{
    // A ratio of 1.5 still gets the small icon.
    EXPECT_EQ(CInsDiskDlg::IconSide(1.0), 32);
    EXPECT_EQ(CInsDiskDlg::IconSide(1.5), 32);
    EXPECT_EQ(CInsDiskDlg::IconSide(2.0), 48);
}
