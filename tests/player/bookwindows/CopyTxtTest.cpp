// The text choice of Copy to Clipboard and Export to Text File: the check list with its
// "(empty)" marks, the bits it gives, the refusals, the path a text export writes, and the two
// dialogs over a fake recording.
#include "BookWndTestHost.h"
#include "CheckListBoxHighDPI.h"
#include "CopyTxtDlg.h"
#include "CopyTxtRules.h"
#include "ExpTxtDlg.h"
#include "OptHost.h"
#include "WorkBookExport.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Tests the text-choice rules as plain functions against literal tables, then runs the same rules
// through real dialogs whose options and message boxes live in a test host. The dialogs see the
// recording only through callbacks, so a test can change the number of selected bookmarks while a
// dialog is open. The export fixture inherits the recording and options of the copy fixture and
// adds a folder of its own. Each dialog test stores its options before it constructs the dialog
// and reads the outcome from the options, the host's list of boxes and the dialog's result.
TEST(CopyTxtRulesTest, ItemsFollowTheChoiceAndMarkWhatIsEmpty)
{
    CopyTxtEmpty e;
    // A flag of 0 means the kind has data. The flags left alone keep a non-zero default, which is
    // what marks rows 0, 4, 6 and 7 as empty. The one dateTime flag serves both the Date and the
    // Time row.
    e.position = e.dateTime = e.notes = 0; // bookmarks with notes, no speaker, no private notes
    const std::vector<CopyTxtItem> items = CopyTxtItems(e, false, BOOKTXT_POS | BOOKTXT_CLOCK | BOOKTXT_PRIV);
    struct Row {
        int data;
        const char* label;
        bool checked;
    } rows[] = {
        {0, "File Notes   (empty)", false},
        {1, "Position", true},
        {2, "Date", false},
        {3, "Time", true},
        {4, "Speaker   (empty)", false},
        {5, "Notes in bookmarks", false},
        {6, "Private notes in bookmarks   (empty)", true}, // an empty kind can still be chosen
        {7, "Auto-bookmarks   (empty)", false},
    };
    // An ASSERT, because the loop below indexes rows by the size of items and a longer list would
    // read past the table.
    ASSERT_EQ(items.size(), std::size(rows));
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].data, rows[i].data) << i;
        EXPECT_EQ(items[i].label, rows[i].label) << i;
        EXPECT_EQ(items[i].checked, rows[i].checked) << i;
    }
}

// Item 0 sets only the notes flag; items 1 to 7 each own one bit, and the bits do not follow the
// row order. Items 1, 2 and 3 give 0x20, 0x10 and 0x08, item 4 gives 0x40, and items 5, 6 and 7
// give 0x01, 0x02 and 0x04, together 0x7F. These are stored in the options, so a reordered list
// must keep the mapping.
TEST(CopyTxtRulesTest, ChecksGiveTheStoredBits)
{
    struct Row {
        std::vector<int> checked;
        bool notes;
        int32_t bits;
    } rows[] = {
        {{}, false, 0},
        {{0}, true, 0},
        {{1, 2, 3, 4, 5, 6, 7}, false, 0x7F},
        {{1}, false, 0x20},
        {{2}, false, 0x10},
        {{3}, false, 0x08},
        {{4}, false, 0x40},
        {{5}, false, 0x01},
        {{6}, false, 0x02},
        {{0, 7}, true, 0x04},
    };
    for (const Row& r : rows) {
        // Starts from the opposite of the expected flag, so a call that leaves the output
        // unwritten fails.
        bool notes = !r.notes;
        // With all bits set beforehand, the function has to assign the result; merely adding bits
        // to the old value would leave -1.
        int32_t bits = -1;
        ReadCopyTxtChecks(r.checked, &notes, &bits);
        EXPECT_EQ(notes, r.notes);
        EXPECT_EQ(bits, r.bits);
    }
}

TEST(CopyTxtRulesTest, EmptinessFromTheWorkFilesReport)
{
    // The report states absence: 0 means the kind is present, and the fields not set here keep a
    // non-zero default, hence 1 for notes and privNotes. The four zeros clear five flags, since
    // position and date/time both depend on there being items.
    BookTextPresence p;
    p.NotesWord = 0;
    p.NoItems = 0;
    p.NoSpeaker = 0;
    p.NoRecEvents = 0;
    const CopyTxtEmpty all = CopyTxtEmptyOf(p, false);
    EXPECT_EQ(all.fileNotes, 0);
    EXPECT_EQ(all.position, 0);
    EXPECT_EQ(all.dateTime, 0);
    EXPECT_EQ(all.speaker, 0);
    EXPECT_EQ(all.notes, 1);
    EXPECT_EQ(all.privNotes, 1);
    EXPECT_EQ(all.autoBooks, 0);
    // Only the selected, and none selected: no position or date either.
    const CopyTxtEmpty none = CopyTxtEmptyOf(p, true);
    EXPECT_EQ(none.position, 1);
    EXPECT_EQ(none.dateTime, 1);
}

TEST(CopyTxtRulesTest, SelectionLabelAndRefusals)
{
    // The count appears only in the selected-only mode, two spaces after the label; in the other
    // mode the 3 is ignored.
    EXPECT_EQ(CopyTxtSelText("only selected bookmarks", true, 3), "only selected bookmarks  (3)");
    EXPECT_EQ(CopyTxtSelText("only selected bookmarks", false, 3), "only selected bookmarks");
    // A refusal of 0 lets OK go on. Choosing file notes alone does not lift the need for a
    // selection: notes with selectedOnly and nothing selected is still refused, while the same
    // choice with two selected passes.
    struct Row {
        bool notes;
        int32_t bits;
        bool selectedOnly;
        int selected;
        unsigned refusal;
    } rows[] = {
        {false, 0, false, 0, 60545},
        {false, 0, true, 0, 60545}, // no data comes first
        {true, 0, true, 0, 60178},
        {false, 0x20, true, 0, 60178},
        {true, 0, true, 2, 0},
        {false, 0x01, false, 0, 0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(CopyTxtRefusal(r.notes, r.bits, r.selectedOnly, r.selected), r.refusal);
}

TEST(CopyTxtRulesTest, AcceptTxtPath)
{
    // Longer than the 255 bytes Linux allows for one name, while the path as a whole stays far
    // below PATH_MAX.
    const std::string longName(300, 'n');
    // The folder's own name, 250 characters, is within the limit for one name, but the path with
    // "a.txt" has 261. The row that uses it is accepted only if the name limit is applied to the
    // last part and not to the whole path.
    const std::string deep = "/tmp/" + std::string(250, 'd') + "/";
    std::string overPath = "/tmp";
    // Every part has 200 characters and so is a valid name by itself; only the total length can
    // cause the refusal. Each turn adds 201 characters until PATH_MAX is reached.
    while (overPath.size() < PATH_MAX)
        overPath += "/" + std::string(200, 'p');
    struct Row {
        const char* what;
        std::string chosen;
        // The first member says that the file exists, the second that it is read-only; {} is a
        // file that does not exist yet.
        TxtFileState state;
        TxtPathCheck::Outcome outcome;
        std::string path;
        const char* message; // start of the message
    } rows[] = {
        {"a .txt name", "/tmp/list.txt", {}, TxtPathCheck::kAccept, "/tmp/list.txt", ""},
        {"capitals kept", "/tmp/list.TXT", {}, TxtPathCheck::kAccept, "/tmp/list.TXT", ""},
        {"another extension replaced", "/tmp/list.doc", {}, TxtPathCheck::kAccept, "/tmp/list.txt", ""},
        {"no extension", "/tmp/list", {}, TxtPathCheck::kAccept, "/tmp/list.txt", ""},
        {"read-only", "/tmp/list.txt", {true, true}, TxtPathCheck::kRefuse, "/tmp/list.txt",
            "Cannot save the file \"/tmp/list.txt\". This file exists and is marked read-only."},
        {"existing", "/tmp/list.txt", {true, false}, TxtPathCheck::kAskReplace, "/tmp/list.txt",
            "/tmp/list.txt already exists.\r\nDo you want to replace it?"},
        // Never cut: a name or a path the system cannot take is refused.
        {"name over NAME_MAX", "/tmp/" + longName, {}, TxtPathCheck::kRefuse, "/tmp/" + longName + ".txt",
            "The file name or the path"},
        {"long folder, short name", deep + "a.doc", {}, TxtPathCheck::kAccept, deep + "a.txt", ""},
        {"path over PATH_MAX", overPath + "/a.txt", {}, TxtPathCheck::kRefuse, overPath + "/a.txt",
            "The file name or the path"},
    };
    for (const Row& r : rows) {
        const TxtPathCheck c = AcceptTxtPath(r.chosen, r.state);
        EXPECT_EQ(c.outcome, r.outcome) << r.what;
        // The path is compared for refusals too: the extension is settled before the checks, so a
        // refused path already ends in .txt.
        EXPECT_EQ(c.path, r.path) << r.what;
        // Compares only as many characters as the row gives, so a row may hold just the start of a
        // long message.
        EXPECT_EQ(c.message.substr(0, std::strlen(r.message)), r.message) << r.what;
    }
}

TEST(CopyTxtRulesTest, ProposedNameAndAttachRefusals)
{
    EXPECT_EQ(ProposedTxtName("/rec/Case 12.hvk"), "Case 12.txt");
    // A proposal is shortened, whereas a path the user has chosen is refused when too long: here a
    // stem of 300 characters gives a name of 259 in all.
    EXPECT_EQ(ProposedTxtName("/rec/" + std::string(300, 'c') + ".hvk").size(), 259u);
    // The extension is matched without regard to case, but the message quotes it as the path
    // spells it, as in ".EXE" and ".Bat".
    struct Row {
        const char* path;
        const char* refusal;
    } rows[] = {
        {"/d/report.EXE", "You cannot attach a file with an extension of \".EXE\"."},
        {"/d/hearing.hvk", "You cannot attach a file with an extension of \".hvk\"."},
        {"/d/a.com", "You cannot attach a file with an extension of \".com\"."},
        {"/d/a.Bat", "You cannot attach a file with an extension of \".Bat\"."},
        {"/d/a.cmd", "You cannot attach a file with an extension of \".cmd\"."},
        {"/d/setup.msi", "You cannot attach a file with an extension of \".msi\"."}, {"/d/README", ""},
        {"/d/notes.pdf", ""}, {"/d/run.sh", ""}, // opening an attachment decides about scripts
    };
    for (const Row& r : rows)
        EXPECT_EQ(AttachRefusal(r.path), r.refusal) << r.path;
}

// A recording with notes in the bookmarks and three selected, no file notes.
struct FakeRecording {
    // Read anew each time the dialog asks, so a test may change it while the dialog is open.
    int selected = 3;
    // The selectedCount callback keeps a pointer to this object, so the recording must outlive any
    // dialog given the source. The presence callback holds nothing and builds a new report per
    // call, in which the kinds not set count as absent.
    CopyTxtSource Source()
    {
        CopyTxtSource s;
        s.presence = [](bool selectedOnly) {
            BookTextPresence p;
            p.NoItems = 0;
            p.NoPublNote = 0;
            p.NoSpeaker = selectedOnly ? 1 : 0; // only unselected rows have a speaker
            return p;
        };
        s.selectedCount = [this] { return selected; };
        return s;
    }
};

// Returns the row texts as shown, "(empty)" marks included, in row order, so an index here is also
// a row of the check list.
std::vector<std::string> Labels(CCheckListBoxHighDPI* list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list->count(); ++i)
        out.push_back(list->item(i)->text().toStdString());
    return out;
}

class CopyTxtDlgTest : public BookWndTest {
protected:
    // A member, so it is still alive when the dialogs, which are locals of the test bodies, are
    // destroyed.
    FakeRecording rec;
};

TEST_F(CopyTxtDlgTest, SwitchingTheModeKeepsTheChecksAndChangesTheMarks)
{
    // Set before the dialog is built; this bit is what checks row 5 at the start.
    host.options.SetOptInt("CopyTxtBM", BOOKTXT_PUBL);
    host.options.SetOptBool("CopyTxtFNote", false);
    CCopyTxtDlg dlg(host, rec.Source());
    EXPECT_TRUE(dlg.AllButton()->isChecked());
    EXPECT_EQ(dlg.SelectedButton()->text().toStdString(), "only selected bookmarks");
    EXPECT_EQ(Labels(dlg.CheckList())[4], "Speaker");
    dlg.CheckList()->item(1)->setCheckState(Qt::Checked); // Position, by the user
    // Asks for the presence with selectedOnly true, where the fake reports no speaker, so only the
    // marks and the count should change.
    dlg.SelectedButton()->click();
    EXPECT_EQ(dlg.SelectedButton()->text().toStdString(), "only selected bookmarks  (3)");
    EXPECT_EQ(Labels(dlg.CheckList())[4], "Speaker   (empty)");
    // Row 1 was checked by hand and row 5 came from the option. Both must survive, so switching
    // the mode may renew the labels but must not reload the checks from the options.
    EXPECT_EQ(dlg.CheckList()->Checks(), std::vector<bool>({false, true, false, false, false, true, false, false}));
    dlg.AllButton()->click();
    EXPECT_EQ(Labels(dlg.CheckList())[4], "Speaker");
    EXPECT_EQ(dlg.SelectedButton()->text().toStdString(), "only selected bookmarks");
    EXPECT_EQ(Labels(dlg.CheckList())[0], "File Notes   (empty)");
}

TEST_F(CopyTxtDlgTest, OkRefusesAnEmptyChoiceAndKeepsAGoodOne)
{
    host.options.SetOptBool("CopyTxtFNote", false);
    host.options.SetOptInt("CopyTxtBM", 0);
    CCopyTxtDlg dlg(host, rec.Source());
    dlg.show();
    // Nothing is checked and the mode is all bookmarks, so the missing data is the reason for the
    // refusal.
    dlg.accept();
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0], "You have not selected any data to continue.");
    EXPECT_TRUE(dlg.isVisible());

    rec.selected = 0;
    dlg.CheckList()->item(2)->setCheckState(Qt::Checked); // Date
    dlg.SelectedButton()->click();
    dlg.accept();
    ASSERT_EQ(host.boxes.size(), 2u);
    EXPECT_EQ(host.boxes[1], "You have not selected any bookmarks to continue.");
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(host.options.GetOptInt("CopyTxtBM"), 0); // nothing saved while refused

    // No button is clicked between this change and OK, so accept has to ask for the count again; a
    // count remembered from the mode switch would still be 0 and refuse.
    rec.selected = 2;
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(host.options.GetOptInt("CopyTxtBM"), BOOKTXT_DATE);
    EXPECT_FALSE(host.options.GetOptBool("CopyTxtFNote"));
    EXPECT_TRUE(host.options.GetOptBool("CopyTxtSelMark"));
}

class ExpTxtDlgTest : public CopyTxtDlgTest {
protected:
    void SetUp() override
    {
        CopyTxtDlgTest::SetUp();
        // The process id keeps test runs that go on at the same time out of each other's folder.
        dir = fs::temp_directory_path() / ("exptxt-" + std::to_string(::getpid()));
        // Removes what an aborted run with the same process id may have left behind.
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Joining with "" adds a trailing separator; the dialog writes the option back in the same
        // form.
        host.options.SetOptStr("FoldLastBook", (dir / "").string());
    }
    void TearDown() override
    {
        // remove_all needs write access to the folder itself. A read-only file inside it, such as
        // locked.txt, does not stop the removal.
        fs::permissions(dir, fs::perms::owner_all);
        fs::remove_all(dir);
        CopyTxtDlgTest::TearDown();
    }
    // The name typed into the dialog's box, then OK.
    void Type(CExpTxtDlg& dlg, const std::string& name)
    {
        // A bare name, so the dialog must join it to its current folder.
        dlg.NameBox()->setText(QString::fromStdString(name));
        dlg.accept();
    }
    fs::path dir;
};

TEST_F(ExpTxtDlgTest, ProposesTheRecordingsNameAndWritesATxtPath)
{
    CExpTxtDlg dlg(host, rec.Source(), "/rec/Case 12.hvk");
    dlg.show();
    ASSERT_NE(dlg.NameBox(), nullptr);
    EXPECT_EQ(dlg.NameBox()->text().toStdString(), "Case 12.txt");
    EXPECT_EQ(fs::path(dlg.directory().absolutePath().toStdString()), dir);
    Type(dlg, "list.doc");
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // The dialog applies the rule of AcceptTxtPath: .doc is replaced and not extended to
    // "list.doc.txt".
    EXPECT_EQ(dlg.Path(), (dir / "list.txt").string());
    EXPECT_EQ(host.options.GetOptStr("FoldLastBook"), (dir / "").string());
    EXPECT_TRUE(host.boxes.empty());
}

TEST_F(ExpTxtDlgTest, ReplacingAsksWithNoAsDefaultAndReadOnlyIsRefused)
{
    // The temporary stream closes at the end of the statement, so the file exists before the
    // dialog looks for it.
    std::ofstream(dir / "old.txt") << "x";
    CExpTxtDlg dlg(host, rec.Source(), "/rec/a.hvk");
    dlg.show();
    // The answer the host returns for the question, standing in for a click.
    host.answer = kIdNo;
    Type(dlg, "old.txt");
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0], (dir / "old.txt").string() + " already exists.\r\nDo you want to replace it?");
    // In a yes/no box the second button is No, so pressing Enter by habit does not overwrite a
    // file.
    EXPECT_EQ(host.boxTypes[0], kMbYesNo | kMbIconWarning | kMbDefButton2);
    EXPECT_TRUE(dlg.isVisible());

    std::ofstream(dir / "locked.txt") << "x";
    fs::permissions(dir / "locked.txt", fs::perms::owner_read, fs::perm_options::replace);
    // For root, access succeeds in spite of the owner_read mode, so the file would not count as
    // read-only. As the number of boxes depends on this branch, nothing after it counts them.
    if (::access((dir / "locked.txt").c_str(), W_OK) != 0) { // not for a user with rights over it
        Type(dlg, "locked.txt");
        ASSERT_EQ(host.boxes.size(), 2u);
        EXPECT_NE(host.boxes[1].find("is marked read-only"), std::string::npos);
        EXPECT_TRUE(dlg.isVisible());
    }

    // The same name in the same dialog: an earlier No must not be remembered.
    host.answer = kIdYes;
    Type(dlg, "old.txt");
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.Path(), (dir / "old.txt").string());
}

} // namespace
