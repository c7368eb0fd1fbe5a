#include "AppTestApp.h"
#include "GenAdvDlg.h"
#include "MessError.h"
#include "PathUtil.h"
#include "player/options/OptTestHost.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

class GenAdvTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppTestApp();
        g_MessErr.Clear();
        values.foldTempType = 1;
        values.foldTempThis = fs::temp_directory_path().string();
        values.useIeProxy = 1;
    }
    void TearDown() override { g_MessErr.Clear(); }
    std::unique_ptr<CGenAdv> Open(std::function<bool()> associate = {})
    {
        return std::make_unique<CGenAdv>(nullptr, host, values, std::move(associate));
    }

    FakeHost host;
    GenAdvValues values;
};

TEST_F(GenAdvTest, ShowsThePageValuesAndFollowsTheMode)
{
    auto dlg = Open();
    EXPECT_EQ(dlg->SystemFolder()->text().toStdString(), GetTempFolder());
    EXPECT_TRUE(dlg->SystemFolder()->isReadOnly());
    EXPECT_TRUE(dlg->ThisRadio()->isChecked());
    EXPECT_EQ(dlg->FolderEdit()->text().toStdString(), values.foldTempThis);
    EXPECT_TRUE(dlg->FolderEdit()->isEnabled());
    EXPECT_TRUE(dlg->BrowseButton()->isEnabled());
    EXPECT_EQ(dlg->BrowseButton()->toolTip(), "Browse");
    EXPECT_TRUE(dlg->ProxyBox()->isChecked());

    dlg->SystemRadio()->click();
    EXPECT_FALSE(dlg->FolderEdit()->isEnabled());
    EXPECT_FALSE(dlg->BrowseButton()->isEnabled());
    dlg->ProxyBox()->click();
    dlg->accept();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_EQ(dlg->Values().foldTempType, 0);
    EXPECT_EQ(dlg->Values().useIeProxy, 0);
    EXPECT_TRUE(host.boxes.empty());
}

TEST_F(GenAdvTest, NoTipsWhileTheUserTurnedThemOff)
{
    host.app.SetOptBool("ViewShowTips", 0);
    EXPECT_TRUE(Open()->BrowseButton()->toolTip().isEmpty());
}

TEST_F(GenAdvTest, AnEmptyFolderKeepsTheDialogOpen)
{
    auto dlg = Open();
    dlg->FolderEdit()->setText("   ");
    dlg->accept();
    EXPECT_NE(dlg->result(), QDialog::Accepted);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0], "The folder cannot be empty.");
}

TEST_F(GenAdvTest, ANewFolderIsAskedAboutOnce)
{
    const std::string folder = (fs::temp_directory_path() / "hvk-genadv-missing-folder").string();
    fs::remove_all(folder);
    auto dlg = Open();
    dlg->FolderEdit()->setText(QString::fromStdString("  " + folder + " "));
    host.answers = {kIdCancel};
    dlg->accept();
    EXPECT_NE(dlg->result(), QDialog::Accepted);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_NE(host.boxes[0].find("The folder \"" + folder + "\" does not exist."), std::string::npos);

    host.answers = {kIdOk};
    dlg->accept();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_EQ(host.boxes.size(), 2u);
    EXPECT_EQ(dlg->Values().foldTempThis, folder);
    EXPECT_EQ(dlg->Values().tempCreate, 1);
    EXPECT_EQ(dlg->Values().tempAsked, folder);
    EXPECT_FALSE(fs::exists(folder)); // the page creates it when the options are saved

    // Asked once: the same folder in other letters is not asked about again.
    values = dlg->Values();
    auto again = Open();
    QString upper = QString::fromStdString(folder);
    upper.replace("missing", "MISSING");
    again->FolderEdit()->setText(upper);
    again->accept();
    EXPECT_EQ(again->result(), QDialog::Accepted);
    EXPECT_EQ(host.boxes.size(), 2u);
}

TEST_F(GenAdvTest, AssociationReportsItsOutcome)
{
    auto ok = Open([] { return true; });
    ok->AssocButton()->click();
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0], "The operation completed successfully.");

    struct Case {
        uint32_t code;
        const char* text;
    };
    for (const Case& c : {Case {5,
                              "You don't have permission to change the parameter \"Associate program with HVK "
                              "files\"."},
             Case {2, "no such folder"}}) {
        auto failing = Open([&c] {
            g_MessErr.SetError("TESTASSOC000001", c.code, "no such folder");
            return false;
        });
        host.errors.clear();
        host.points.clear();
        failing->AssocButton()->click();
        ASSERT_EQ(host.errors.size(), 1u);
        EXPECT_EQ(host.errors[0], c.text);
        EXPECT_NE(host.points[0].find("KYN4G9A0MM3D4Q7"), std::string::npos);
    }
}

// A picture of the dialog for a look, when asked for (HVK_SHOT_DIR).
TEST_F(GenAdvTest, Picture)
{
    const char* dir = std::getenv("HVK_SHOT_DIR");
    if (!dir)
        GTEST_SKIP();
    auto dlg = Open();
    dlg->show();
    QApplication::processEvents();
    EXPECT_TRUE(dlg->grab().save(QString::fromStdString((fs::path(dir) / "GenAdvDlg.png").string())));
}

} // namespace
