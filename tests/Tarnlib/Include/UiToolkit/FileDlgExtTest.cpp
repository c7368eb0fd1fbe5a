/*
 * Checks that the file dialog keeps its view, sort order and column widths for each kind of
 * dialog, and the text form of the column list. The fixture sets a root path and a folder with two
 * files; Open() shows a dialog for one kind, closing it saves, and the next Open() of that kind
 * has to restore the state. Where a test needs certain stored values, SetDword writes them before
 * the dialog is opened.
 */
#include "FileDlgExt.h"
#include "MessError.h"
#include "RegAccess.h"
#include "UiTestApp.h"
#include "TempConfigRoot.h"

#include <QHeaderView>
#include <QTreeView>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

const std::string kRoot = "Software\\Varnel\\HalvernPlayer\\FileDlg";

class FileDlgExtTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Qt needs its application object before the first widget is made.
        TestApp();
        CFileDlgExt::SetRootRegPath(kRoot);
        m_dir = std::filesystem::path(root.Dir()) / "files";
        std::filesystem::create_directories(m_dir);
        std::ofstream(m_dir / "a.hvk") << "aa";
        std::ofstream(m_dir / "b.hvk") << "bbbb";
    }
    // The root path is static, so it would outlast this fixture and reach later tests.
    void TearDown() override { CFileDlgExt::SetRootRegPath(""); }

    std::unique_ptr<CFileDlgExt> Open(const std::string& kind)
    {
        auto d = std::make_unique<CFileDlgExt>(true, "hvk", QString(), "Recordings (*.hvk)");
        d->setDirectory(QString::fromStdString(m_dir.string()));
        // The kind names the key below kRoot, so "Open" is stored under kRoot\Open.
        d->SetPrivRegPath(kind);
        d->show();
        return d;
    }

    static int SetDword(const std::string& key, const char* name, uint32_t v)
    {
        CMessError err(1);
        CRegAccess reg(&err);
        return reg.Open(HKEY_CURRENT_USER, key.c_str(), KEY_WRITE) == 1 && reg.SetDword(name, v) == 1;
    }

    // googletest builds a new fixture for each test, so stored values do not pass from one test to
    // the next.
    TempConfigRoot root;
    std::filesystem::path m_dir;
};

} // namespace

TEST(FileDlgColumnsTest, ParseAndFormat)
{
    // An entry is index~width:order and ends with a semicolon. Widths are held between limits: 5
    // is raised to 6 and 20000 cut to 10000.
    const auto cols = ParseFileDlgColumns("0~5:0;1~20000:2;2~80:1");
    ASSERT_EQ(cols.size(), 2u); // the last entry has no ";"
    EXPECT_EQ(cols[0].width, 6);
    EXPECT_EQ(cols[1].width, 10000);
    EXPECT_EQ(cols[1].order, 2);
    // A bad entry is skipped alone.
    const auto mixed = ParseFileDlgColumns("0~100:0;garbage;1~x:1;2~90:2;");
    ASSERT_EQ(mixed.size(), 2u);
    EXPECT_EQ(mixed[1].index, 2);
    EXPECT_EQ(mixed[1].width, 90);
    EXPECT_EQ(FormatFileDlgColumns(mixed), "0~100:0;2~90:2;");
    EXPECT_TRUE(ParseFileDlgColumns("").empty());
    // Column 2 maps to the type; an unknown column such as 7 falls back to the name.
    EXPECT_EQ(SortCmdFromColumn(2), FDS_TYPE);
    EXPECT_EQ(SortCmdFromColumn(7), FDS_NAME);
}

TEST_F(FileDlgExtTest, ReopensInTheViewAndSortItWasLeftIn)
{
    {
        auto d = Open("Open");
        EXPECT_TRUE(d->Uses());
        EXPECT_EQ(d->viewMode(), QFileDialog::List); // first use: list, by name
        d->setViewMode(QFileDialog::Detail);
        QTreeView* tree = d->DetailsView();
        ASSERT_NE(tree, nullptr);
        tree->sortByColumn(1, Qt::DescendingOrder);
        tree->header()->resizeSection(0, 333);
        d->reject(); // a Cancel saves too
    }
    {
        auto other = Open("ExpTxt"); // another kind keeps its own state
        EXPECT_EQ(other->viewMode(), QFileDialog::List);
        other->reject();
    }
    auto d = Open("Open");
    EXPECT_EQ(d->viewMode(), QFileDialog::Detail);
    const QHeaderView* h = d->DetailsView()->header();
    EXPECT_EQ(h->sortIndicatorSection(), 1);
    EXPECT_EQ(h->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(h->sectionSize(0), 333);
    EXPECT_EQ(d->State().sort, FDS_SIZE);
    EXPECT_EQ(d->State().descending, 1);
}

TEST_F(FileDlgExtTest, UseParamZeroIgnoresAll)
{
    // The switch lies at the root and overrules every kind: the details view stored for "Open"
    // must not show.
    ASSERT_TRUE(SetDword(kRoot, "UseParam", 0));
    ASSERT_TRUE(SetDword(kRoot + "\\Open", "View", FDV_DETAILS));
    {
        auto d = Open("Open");
        EXPECT_FALSE(d->Uses());
        EXPECT_EQ(d->viewMode(), QFileDialog::List);
        d->setViewMode(QFileDialog::Detail);
        d->reject();
    }
    CMessError err(1);
    CRegAccess reg(&err);
    // The key exists because the test itself stored View there, so the missing Sort shows that
    // closing saved nothing.
    ASSERT_EQ(reg.OpenIfExists(HKEY_CURRENT_USER, (kRoot + "\\Open").c_str(), KEY_READ), 1);
    uint32_t sort = 0;
    EXPECT_EQ(reg.ReadDword("Sort", &sort), 0); // nothing written
}

TEST_F(FileDlgExtTest, EmptyPathsMeanAPlainDialog)
{
    // SetUp has set the root path, but no kind is given; one missing path is enough.
    auto d = std::make_unique<CFileDlgExt>(false, "txt", "out.txt", "Text (*.txt)");
    d->show();
    EXPECT_FALSE(d->Uses());
    d->reject();
}

TEST_F(FileDlgExtTest, SavedSizeNeverShrinksAndReadingStopsAtAGap)
{
    const std::string key = kRoot + "\\Attach";
    // Values are read in a fixed order up to the first missing one. View and Sort come before the
    // gap and apply; Height comes after it, so it stays 0 although 5 is stored.
    ASSERT_TRUE(SetDword(key, "View", FDV_DETAILS));
    ASSERT_TRUE(SetDword(key, "Sort", FDS_DATE));
    // "Descending" missing: the rest keep their defaults.
    ASSERT_TRUE(SetDword(key, "Height", 5));
    ASSERT_TRUE(SetDword(key, "Width", 5));
    auto d = Open("Attach");
    EXPECT_EQ(d->State().view, FDV_DETAILS);
    EXPECT_EQ(d->State().sort, FDS_DATE);
    EXPECT_EQ(d->State().height, 0);
    EXPECT_EQ(d->DetailsView()->header()->sortIndicatorSection(), 3);
    EXPECT_GT(d->width(), 5);
    d->reject();
}
