// The catalog checks over our index: status names, when the index may answer, the crawl
// scope, and the index access's errors.
#include "WSearchCatalog.h"
#include "WSearchDb.h"
#include "MessError.h"
#include "SearchIndexer.h"

#include "SearchRun.h"
#include "SearchTree.h"

#include <gtest/gtest.h>

namespace {

using searchtest::LineSink;
using searchtest::SearchTree;

// Covers the status helpers and the index access in three steps. The first test needs no index and
// maps numbers to names and to the usable rule; the second asks about the same index path before
// and after CSearchIndexer::AddRoot. The third fills an index and takes one CWSearchDb through
// Open, Execute and ReadRows, breaking that order on purpose to see that the object recovers.
TEST(WSearchCatalog, StatusNamesAndTheUsableRule)
{
    // A number without a name is given as its digits: status 7 is "7", reason 11 is "11". Paused
    // is usable with reason 8 but not with 1, while both incremental states stay usable under the
    // reasons given here.
    struct Case {
        unsigned status, reason;
        const char* statusName;
        const char* reasonName;
        bool usable;
    } cases[] = {
        {0, 0, "IDLE", "NONE", true},
        {1, 8, "PAUSED", "USER_ACTIVE", true},
        {1, 1, "PAUSED", "HIGH_IO", false},
        {2, 0, "RECOVERING", "NONE", false},
        {3, 2, "FULL_CRAWL", "HIGH_CPU", false},
        {4, 10, "INCREMENTAL_CRAWL", "UPGRADING", true},
        {5, 11, "INCREMENTAL_CRAWL", "11", true},
        {6, 9, "SHUTTING_DOWN", "EXTERNAL", false},
        {7, 7, "7", "DELAYED_RECOVERY", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WSearchStatusName(c.status), c.statusName);
        EXPECT_EQ(WSearchPauseName(c.reason), c.reasonName);
        EXPECT_EQ(IsWSearchStatusUsable(c.status, c.reason), c.usable) << c.status << "/" << c.reason;
    }
}

TEST(WSearchCatalog, OverTheIndex)
{
    SearchTree tree;
    ASSERT_TRUE(tree.Put("a/x.hvk", {1}));
    LineSink sink;
    // The index has not been set up yet. The status call must fail with one logged line, and it
    // accepts null for both names.
    EXPECT_FALSE(IsWSearchAvailable(tree.IndexPath()));
    EXPECT_FALSE(GetWSearchStatus(&sink, nullptr, nullptr, tree.IndexPath()));
    ASSERT_EQ(sink.lines.size(), 1u);
    EXPECT_EQ(sink.Last().rfind("WindowsSearch: Err. ", 0), 0u) << sink.Last();

    CSearchIndexer indexer(tree.IndexPath());
    std::string err;
    // Adding the root is enough to make the index available and idle; no update has run.
    ASSERT_TRUE(indexer.AddRoot(tree.Path("a"), true, &err));
    EXPECT_TRUE(IsWSearchAvailable(tree.IndexPath()));
    std::string status, reason;
    EXPECT_TRUE(GetWSearchStatus(&sink, &status, &reason, tree.IndexPath()));
    EXPECT_EQ(status, "IDLE");
    EXPECT_EQ(reason, "NONE");
    EXPECT_EQ(sink.Last(), "Windows Search status: stat=IDLE, pausereason=NONE");
    EXPECT_TRUE(IsFolderInCrawlScope(tree.Path("a"), tree.IndexPath()));
    // "a/b" does not exist on disk: the scope is decided from the path alone.
    EXPECT_TRUE(IsFolderInCrawlScope(tree.Path("a/b"), tree.IndexPath()));
    EXPECT_FALSE(IsFolderInCrawlScope(tree.Path("ab"), tree.IndexPath()));
}

TEST(WSearchDb, ErrorsLeaveTheObjectUsable)
{
    SearchTree tree;
    CSearchIndexer indexer(tree.IndexPath());
    std::string e;
    ASSERT_TRUE(tree.Put("a/x.hvk", {1}));
    ASSERT_TRUE(indexer.AddRoot(tree.Path("a"), true, &e));
    // Adding a root does not suffice here, as the queries below need the row of x.hvk in the files
    // table.
    ASSERT_EQ(indexer.Update(nullptr, &e, true), CSearchIndexer::Result::Done);

    CMessError err(CMessError::Switches {false, false, true});
    CWSearchDb db(&err, tree.IndexPath());
    CIndexQuery q;
    q.sql = "SELECT path FROM files WHERE name = ?";
    q.binds = {IndexBind::Text("x.hvk")};
    EXPECT_FALSE(db.Execute(&q, 1)) << "before Open";
    // This is E_POINTER: a query before Open is reported as an error code.
    EXPECT_EQ(err.GetCode(), 0x80004003u);
    ASSERT_TRUE(db.Open());
    std::vector<std::string> rows;
    // With 0 the statement runs but keeps no rowset, so the read after it has to fail. The same
    // query with 1 then works on the same object.
    ASSERT_TRUE(db.Execute(&q, 0));
    EXPECT_FALSE(db.ReadRows(&rows, 1)) << "no rowset was asked for";
    ASSERT_TRUE(db.Execute(&q, 1));
    ASSERT_TRUE(db.ReadRows(&rows, 1));
    EXPECT_EQ(rows, std::vector<std::string> {tree.Path("a/x.hvk")});
    q.binds = {IndexBind::Text("none")};
    ASSERT_TRUE(db.Execute(&q, 1));
    // The vector still holds the row of the previous read. Finding nothing is a success that
    // empties it, unlike a failed read.
    ASSERT_TRUE(db.ReadRows(&rows, 1));
    EXPECT_TRUE(rows.empty());

    // A row that cannot be read fails the reading instead of ending it early.
    q.sql = "SELECT path, json_extract('{', '$') FROM files";
    // The new statement has no placeholder, so the old value must go. Its broken JSON text raises
    // the error when a row is fetched, which is why Execute still succeeds.
    q.binds.clear();
    ASSERT_TRUE(db.Execute(&q, 1));
    // Drops what the earlier failures left, so the error found below comes from this read.
    err.Clear();
    EXPECT_FALSE(db.ReadRows(&rows, 1));
    EXPECT_TRUE(err.IsError());
    EXPECT_NE(err.GetTextExt().find("source:[SQLite]"), std::string::npos) << err.GetTextExt();
}

} // namespace
