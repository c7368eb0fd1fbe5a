// The dialogs around the find window offscreen: the result details (rows of a file and of a
// docket result, copying, the width kept), the search folders (deleting rows, Cancel) and the
// search log (off while empty, the framed copy, a save that fails).
#include "FFindDetDlg.h"
#include "FFindFoldsDlg.h"
#include "FFindHost.h"
#include "FFindResultModel.h"
#include "FFindTraceDlg.h"
#include "ListCtrlExt.h"
#include "MainOpt.h"
#include "MessError.h"
#include "SearchUiTestApp.h"
#include "TempConfigRoot.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableView>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

// Builds each dialog over the fixture's options without running it modally, calls its methods or
// accept and reject, and reads back the rows, the clipboard, the options or the saved file. The
// details dialog takes its rows from a list's selected row and a search result, the folders dialog
// from a list of paths, and the log dialog from a text and the host's callbacks. The helpers turn
// tree rows into plain strings, so a whole list is compared at once.
struct DialogsFixture : ::testing::Test {
    void SetUp() override { SearchUiTestApp(); }
    TempConfigRoot config;
    CMainOpt opts;
};

// Gives the rows in display order as pairs of name and value, the texts of columns 0 and 1.
std::vector<std::pair<std::string, std::string>> Rows(const CFFindDetDlg& dlg)
{
    std::vector<std::pair<std::string, std::string>> rows;
    for (int i = 0; i < dlg.List()->topLevelItemCount(); ++i)
        rows.emplace_back(
            dlg.List()->topLevelItem(i)->text(0).toStdString(), dlg.List()->topLevelItem(i)->text(1).toStdString());
    return rows;
}

CFFindRes DocketResult()
{
    CFFindRes r;
    r.strPath = "/rec/a/one.hvk";
    // The count takes in the third field too, so it is up to the dialog to leave that one out by
    // looking at its use and value.
    r.nDockCnt = 3;
    r.nDockUse[0] = 1;
    r.strDockLabel[0] = "Case";
    r.strDockValue[0] = "Case4711";
    r.nDockUse[1] = 1; // used but empty: shown
    r.strDockLabel[1] = "Judge";
    r.strDockLabel[2] = "Clerk"; // neither used nor filled: left out
    return r;
}

std::vector<std::string> Folders(const CFFindFoldsDlg& dlg)
{
    std::vector<std::string> out;
    for (int i = 0; i < dlg.List()->topLevelItemCount(); ++i)
        out.push_back(dlg.List()->topLevelItem(i)->text(0).toStdString());
    return out;
}

} // namespace

TEST_F(DialogsFixture, DetailsOfAFileRowAreTheListsColumns)
{
    CFFindResultModel model(CFFindResultModel::kFiles);
    CFFindRes r;
    r.strPath = "/rec/a/one.hvk";
    r.nDuration = 65;
    model.AddRow(0, r);
    QTableView list;
    list.setModel(&model);
    // The dialog reads the selected row of the list, so the model has to be set and the row
    // selected before the dialog is made.
    list.selectRow(0);
    CFFindDetDlg dlg(nullptr, &list, &r, opts);
    const auto rows = Rows(dlg);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], std::make_pair(std::string("Name:"), std::string("one.hvk")));
    EXPECT_EQ(rows[1], std::make_pair(std::string("In Folder:"), std::string("/rec/a")));
    EXPECT_EQ(rows[3].second, ""); // no end time
    EXPECT_EQ(rows[4].first, "Duration [h:m:s]:");
    // All rows when none is selected (an empty value reads "-"), the value alone otherwise.
    const std::string all = dlg.ClipboardText();
    EXPECT_NE(all.find("Name: one.hvk\n"), std::string::npos) << all;
    EXPECT_NE(all.find("Recording End-Time: -\n"), std::string::npos) << all;
    dlg.List()->setCurrentItem(dlg.List()->topLevelItem(1));
    // The key goes to the dialog itself, and sendEvent returns only after it has been handled, so
    // the clipboard can be read on the next line. Row 1 is current by now, so only its value is
    // copied and not its name.
    QKeyEvent ctrlC(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    QCoreApplication::sendEvent(&dlg, &ctrlC);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "/rec/a");
}

TEST_F(DialogsFixture, DetailsOfADocketRowShowItsFieldsThenTheFile)
{
    CFFindResultModel model(CFFindResultModel::kDockets);
    // This gives the list's first column the same name as the first docket field; the dialog has
    // to show that name once, not twice.
    model.SetFirstDocketName("Case");
    const CFFindRes r = DocketResult();
    model.AddRow(0, r);
    QTableView list;
    list.setModel(&model);
    list.selectRow(0);
    CFFindDetDlg dlg(nullptr, &list, &r, opts);
    const auto rows = Rows(dlg);
    std::vector<std::string> names;
    for (const auto& row : rows)
        names.push_back(row.first);
    // The list's first column is among the docket fields already.
    EXPECT_EQ(names, (std::vector<std::string> {"Case:", "Judge:", "Recording Start-Time:", "Filename:", "Folder:"}));
    EXPECT_EQ(rows[3].second, "one.hvk");
    EXPECT_EQ(rows[4].second, "/rec/a");
    // Without a result only the column rows are left.
    CFFindDetDlg bare(nullptr, &list, nullptr, opts);
    // The two are the docket value and the start time; the other docket fields, the file name and
    // the folder come from the result.
    EXPECT_EQ(Rows(bare).size(), 2u);
}

TEST_F(DialogsFixture, DetailsKeepTheWidthTheUserGaveThem)
{
    CFFindRes r;
    r.strPath = "/rec/one.hvk";
    {
        // The inner block ends this dialog before the option is read, so the width may be stored
        // in reject or on destruction. With no list given, the result alone is enough to make the
        // dialog.
        CFFindDetDlg dlg(nullptr, nullptr, &r, opts);
        dlg.resize(dlg.MinWidth() + 333, dlg.height());
        dlg.reject();
    }
    const int kept = opts.GetOptInt("FFindDetDlgWidth");
    CFFindDetDlg next(nullptr, nullptr, &r, opts);
    EXPECT_EQ(next.width(), kept);
    // Never narrower than the minimum.
    opts.SetOptInt("FFindDetDlgWidth", 20);
    // The stored 20 is below the minimum, so the dialog has to raise it when it opens and not just
    // pass it on to the window.
    CFFindDetDlg narrow(nullptr, nullptr, &r, opts);
    EXPECT_EQ(narrow.width(), narrow.MinWidth());
}

TEST_F(DialogsFixture, FoldersDeleteSelectsTheRowInPlaceOrTheNewLast)
{
    CFFindFoldsDlg dlg({"/rec/a", "/rec/b", "/rec/c"}, opts, "/nonexistent/index.db");
    EXPECT_EQ(dlg.List()->topLevelItem(0)->text(1), "off"); // no index: not covered
    dlg.List()->setCurrentItem(dlg.List()->topLevelItem(2));
    // Deletes the current row. With c gone there is no row left at its place, so b, the new last
    // one, becomes current; the two calls further down rely on this and empty the list without
    // selecting again.
    dlg.OnDelete();
    EXPECT_EQ(Folders(dlg), (std::vector<std::string> {"/rec/a", "/rec/b"}));
    EXPECT_EQ(dlg.List()->currentItem()->text(0), "/rec/b");
    dlg.OnDelete();
    dlg.OnDelete();
    EXPECT_TRUE(Folders(dlg).empty());
    EXPECT_FALSE(dlg.DeleteButton()->isEnabled());
    dlg.accept();
    // Folders gives the rows as they stood at OK, here none, although the dialog was made with
    // three.
    EXPECT_TRUE(dlg.Folders().empty());
}

TEST_F(DialogsFixture, FoldersCancelLeavesTheListAsGiven)
{
    CFFindFoldsDlg dlg({"/rec/a", "/rec/b"}, opts, "/nonexistent/index.db");
    // One row is added and one deleted, so both kinds of change have to be dropped by Cancel. The
    // rows on screen and the list the dialog hands back are separate until OK.
    dlg.AddFolderRow("/rec/new");
    dlg.List()->setCurrentItem(dlg.List()->topLevelItem(0));
    dlg.OnDelete();
    dlg.reject();
    EXPECT_EQ(dlg.Folders(), (std::vector<std::string> {"/rec/a", "/rec/b"}));
}

TEST_F(DialogsFixture, SearchLogButtonsAreOffBeforeTheFirstSearch)
{
    FFindHost host;
    CFFindTraceDlg dlg(nullptr, "", host);
    EXPECT_FALSE(dlg.CopyButton()->isEnabled());
    EXPECT_FALSE(dlg.SaveButton()->isEnabled());
}

TEST_F(DialogsFixture, SearchLogIsCopiedFramedAndSavedPlain)
{
    FFindHost host;
    // The program's details come from the host and stand ahead of the log, both in the copy and in
    // the saved file.
    host.installInfo = [] { return std::string("Product: test\r\n"); };
    CFFindTraceDlg dlg(nullptr, "START FIND\r\nSTOP FIND\r\n", host);
    dlg.CopyToClipboard();
    // A line of 30 dashes between two line feeds, put before and after the copied text; the file
    // gets the same text without it.
    const std::string rule = "\n" + std::string(30, '-') + "\n";
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
        rule + "Product: test\r\nSTART FIND\r\nSTOP FIND\r\n" + rule);

    // The process number in the name keeps test runs going on at the same time out of each other's
    // folder.
    const std::string dir = std::filesystem::temp_directory_path() / ("hvktrace-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(dlg.SaveToPath(dir + "/log.txt"));
    std::ifstream in(dir + "/log.txt", std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(saved, "Product: test\r\nSTART FIND\r\nSTOP FIND\r\n");
    std::filesystem::remove_all(dir);
}

TEST_F(DialogsFixture, SearchLogSaveThatCannotOpenTheFileShowsTheErrorAndStays)
{
    const std::string dir = std::filesystem::temp_directory_path() / ("hvktrace-ro-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    ::chmod(dir.c_str(), 0500);
    // A read-only folder; root writes there anyway, so it gets a folder that is a file.
    std::string path = dir + "/log.txt";
    if (::geteuid() == 0) {
        ::chmod(dir.c_str(), 0700);
        // The temporary stream closes at the end of the statement, so the file exists before the
        // save tries to use it as a folder.
        std::ofstream(dir + "/plain").put('x');
        path = dir + "/plain/log.txt";
    }
    CMessError err(CMessError::Switches {false, false, true});
    std::string shown;
    FFindHost host;
    // Takes the place of the error box, which would otherwise wait for a user; the text is kept to
    // see that it names the path.
    host.errorBox = [&](CMessError* e, QWidget*) { shown = e->GetTextExt(); };
    CFFindTraceDlg dlg(&err, "START FIND\r\n", host);
    // Shown first, as otherwise the check that the dialog is still visible would fail whatever the
    // save did.
    dlg.show();
    EXPECT_FALSE(dlg.SaveToPath(path));
    EXPECT_NE(shown.find(path), std::string::npos) << shown;
    EXPECT_TRUE(dlg.isVisible());
    ::chmod(dir.c_str(), 0700);
    // Deleting the folder's entries needs the write permission that was given back just above.
    std::filesystem::remove_all(dir);
}
