// The attach and import file dialogs: refused extensions keep the attach dialog open, the seal
// box follows the caller, and the import's choices start from their options and are kept as
// soon as a name is accepted.
#include "AttachDlg.h"
#include "BookWndTestHost.h"
#include "ImpKtbDlg.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Runs the attach and import dialogs offscreen against a scratch folder of small files, with the
// last-used folder options pointing there. Type stands in for the user: it selects a file and
// calls accept, after which the tests read the dialog's result, its getters and the host's
// recorded boxes and options. SetUp must fill the folder before a dialog is built, and TearDown
// removes it.
class FileChoiceDlgTest : public BookWndTest {
protected:
    void SetUp() override
    {
        BookWndTest::SetUp();
        // The process id keeps test programs running at the same time apart; remove_all clears
        // what an earlier aborted run with the same id left behind.
        dir = fs::temp_directory_path() / ("attachdlg-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        for (const char* name : {"report.EXE", "README", "notes.pdf", "hearing.ktb"})
            std::ofstream(dir / name) << "x";
        // Joining an empty name gives the path a trailing separator, the form the attach test
        // later compares the option with.
        host.options.SetOptStr("FoldLastAttach", (dir / "").string());
        host.options.SetOptStr("FoldLastKtb", (dir / "").string());
    }
    void TearDown() override
    {
        fs::remove_all(dir);
        BookWndTest::TearDown();
    }
    // The file of the folder chosen (in the list and the name box), then OK.
    template<class Dlg> void Type(Dlg& dlg, const std::string& name)
    {
        dlg.selectFile(QString::fromStdString((dir / name).string()));
        dlg.accept();
    }
    fs::path dir;
};

TEST_F(FileChoiceDlgTest, AttachRefusesProgramsAndTakesNotesAndSeal)
{
    CAttachDlg dlg(host, true, false);
    dlg.show();
    ASSERT_NE(dlg.NameBox(), nullptr);
    Type(dlg, "report.EXE");
    // An ASSERT, because boxes[0] below must not be read from an empty vector.
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0], "You cannot attach a file with an extension of \".EXE\".");
    EXPECT_TRUE(dlg.isVisible());

    dlg.NotesBox()->setPlainText("exhibit 4\nfrom the clerk");
    dlg.SealBox()->setChecked(true);
    // A name with no extension at all is accepted by the same dialog that has just refused one.
    Type(dlg, "README");
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.GetFilePath(), (dir / "README").string());
    EXPECT_EQ(dlg.GetNotes(), "exhibit 4\nfrom the clerk");
    EXPECT_TRUE(dlg.Seal());
    EXPECT_EQ(host.options.GetOptStr("FoldLastAttach"), (dir / "").string());
}

TEST_F(FileChoiceDlgTest, AttachSealBoxFollowsTheCaller)
{
    CAttachDlg dlg(host, false, true);
    EXPECT_FALSE(dlg.SealBox()->isEnabled());
    EXPECT_TRUE(dlg.SealBox()->isChecked());
}

TEST_F(FileChoiceDlgTest, ImportChoicesStartFromTheOptionsAndAreKept)
{
    {
        // The inner block destroys this dialog before the options are read, so the second dialog
        // can get the choices only from them.
        CImpKtbDlg dlg(host);
        EXPECT_TRUE(dlg.AppendNotes()->isChecked());
        EXPECT_TRUE(dlg.InsertBooks()->isChecked());
        EXPECT_TRUE(dlg.IntoPrivate()->isChecked());
        dlg.show();
        dlg.ReplaceNotes()->setChecked(true);
        dlg.IntoNotes()->setChecked(true);
        Type(dlg, "hearing.ktb");
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_TRUE(dlg.OverwriteNotes());
        EXPECT_FALSE(dlg.OverwriteBooks());
        EXPECT_FALSE(dlg.CopyToPrivate());
    }
    // Replacing notes stores true; the untouched insert choice and the switch from private to
    // ordinary notes both store false.
    EXPECT_TRUE(host.options.GetOptBool("ImpKtbDelFNote"));
    EXPECT_FALSE(host.options.GetOptBool("ImpKtbDelMark"));
    EXPECT_FALSE(host.options.GetOptBool("ImpKtbCopyToPriv"));
    CImpKtbDlg again(host);
    EXPECT_TRUE(again.ReplaceNotes()->isChecked());
    EXPECT_TRUE(again.IntoNotes()->isChecked());
}

} // namespace
