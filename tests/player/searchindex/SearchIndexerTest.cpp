// The incremental passes over the index: only new or changed recordings are read again, gone
// ones are dropped, one pass at a time; and the index query's values stay values.
#include "IndexQuery.h"
#include "SearchIndexDb.h"
#include "SearchIndexer.h"

#include "player/search/SearchTree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace {

using searchtest::RecSpec;
using searchtest::SearchTree;

// Runs the query on the index and gives column 0 of each row, which the tests compare with
// recording paths. A failed open or prepare gives one marker string instead of an empty list, so a
// check with empty() cannot pass on an index that was never searched.
std::vector<std::string> Paths(const std::string& index, const CIndexQuery& q)
{
    CSearchIndexDb db;
    std::vector<std::string> out;
    if (!db.Open(index, false, nullptr))
        return {"(no index)"};
    CIndexStmt st;
    if (!st.Prepare(db.Handle(), q.sql, q.binds, nullptr))
        return {"(bad statement)"};
    // Only 1 means a row, so a failed step ends the list just as the last row does.
    while (st.Step(nullptr) == 1)
        out.push_back(st.Text(0));
    return out;
}

class SearchIndexer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Three files lie under the one root: two recordings that can be read and 300 equal bytes
        // that cannot. A first pass therefore lists and reads 3 and counts 1 as unreadable.
        ASSERT_TRUE(tree.Write({"a/one.hvk", "judge enters", "Case4711", "Smith", "adjourned", 0}));
        ASSERT_TRUE(tree.Write({"a/sub/two.hvk", "witness sworn", "Case4712", "Jones", "", 3}));
        ASSERT_TRUE(tree.Put("a/bad.hvk", std::vector<uint8_t>(300, 0x5A)));
        ASSERT_TRUE(indexer.AddRoot(tree.Path("a"), true, &err)) << err;
    }
    IndexPassStats Pass()
    {
        IndexPassStats s;
        EXPECT_EQ(indexer.Update(&s, &err, true), CSearchIndexer::Result::Done) << err;
        return s;
    }

    // The tree has to be declared before the indexer: members are initialised in this order, and
    // the indexer takes its path from the tree.
    SearchTree tree;
    CSearchIndexer indexer {tree.IndexPath()};
    std::string err;
};

TEST_F(SearchIndexer, ReadsOnlyWhatChanged)
{
    IndexPassStats s = Pass();
    EXPECT_EQ(s.listed, 3);
    EXPECT_EQ(s.read, 3);
    EXPECT_EQ(s.unreadable, 1);

    s = Pass();
    EXPECT_EQ(s.read, 0) << "unchanged files, the damaged one included, are not read again";

    // The changed text also has another length. With this file rewritten, three.hvk added and
    // one.hvk removed, the next pass reads 2 and drops 1.
    ASSERT_TRUE(tree.Write({"a/sub/two.hvk", "witness recalled at length", "Case4712", "Jones", "", 3}));
    ASSERT_TRUE(tree.Write({"a/three.hvk", "new", "Case4713", "Brown", "", 5}));
    std::filesystem::remove(tree.Path("a/one.hvk"));
    s = Pass();
    EXPECT_EQ(s.read, 2);
    EXPECT_EQ(s.dropped, 1);

    IndexStatus st;
    ASSERT_TRUE(indexer.Status(&st, &err)) << err;
    EXPECT_EQ(st.status, "IDLE");
    // Of the first three files one is gone and one has come: two.hvk, three.hvk and the damaged
    // one, which keeps its entry although it cannot be read.
    EXPECT_EQ(st.files, 3);
    ASSERT_EQ(st.roots.size(), 1u);
    EXPECT_TRUE(st.roots[0].include);

    FFindPrm p;
    p.strPattern = "*.hvk";
    p.bSubFolders = 1;
    p.strText = "recalled";
    EXPECT_EQ(Paths(tree.IndexPath(), BuildIndexQuery(p, tree.Path("a"))),
        std::vector<std::string> {tree.Path("a/sub/two.hvk")});
}

TEST_F(SearchIndexer, RootsLeftOutAndRemoved)
{
    // A root added with false cuts its folder out of the included root above it, so only one.hvk
    // and bad.hvk are listed.
    ASSERT_TRUE(indexer.AddRoot(tree.Path("a/sub"), false, &err)) << err;
    IndexPassStats s = Pass();
    EXPECT_EQ(s.listed, 2) << "the folder left out is not walked";
    ASSERT_TRUE(indexer.RemoveRoot(tree.Path("a"), &err)) << err;
    s = Pass();
    // Removing the root takes effect on the entries at the next pass, which drops the two files
    // that were still listed. A second removal of the same root and a root that does not exist are
    // both refused.
    EXPECT_EQ(s.dropped, 2);
    EXPECT_FALSE(indexer.RemoveRoot(tree.Path("a"), &err));
    EXPECT_FALSE(indexer.AddRoot(tree.Path("none"), true, &err));
}

TEST_F(SearchIndexer, OnePassAtATime)
{
    Pass();
    // The file is opened without O_CREAT, so it has to exist by now; the pass above runs first.
    // The lock belongs to this open file, not to the process, so it stands against the indexer's
    // own attempt even within one process, until the close releases it.
    const int fd = ::open(CSearchIndexDb::LockPath(tree.IndexPath()).c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    EXPECT_EQ(indexer.Update(nullptr, &err, false), CSearchIndexer::Result::Busy);
    ::close(fd);
    EXPECT_EQ(indexer.Update(nullptr, &err, false), CSearchIndexer::Result::Done);
}

// Where a damage lies in an index file: the byte offset and length, found on the sound file.
struct Damage {
    const char* name;
    int64_t offset = 0;
    int64_t length = 0;
};

// The page of the files table (a full scan of every pass reads it) and the file's header.
std::vector<Damage> DamagesOf(const std::string& index)
{
    // The files table is found through its root page. SQLite numbers pages from 1, so page n
    // begins at (n - 1) * page size: with pages of 4096 bytes, root page 3 begins at byte 8192.
    // The header is the first 100 bytes of the file.
    CSearchIndexDb db;
    if (!db.Open(index, false, nullptr))
        return {};
    const int64_t page = std::atoll(db.QueryText("PRAGMA page_size", {}).c_str());
    const int64_t root
        = std::atoll(db.QueryText("SELECT rootpage FROM sqlite_master WHERE name = 'files'", {}).c_str());
    return {{"the header", 0, 100}, {"the files table", (root - 1) * page, page}};
}

TEST_F(SearchIndexer, ADamagedIndexIsSetAsideAndMadeAnew)
{
    Pass();
    const std::string aside = tree.IndexPath() + ".damaged";
    for (size_t i = 0; i < 2; ++i) {
        // Taken on the sound file of each round: the one made anew is damaged next.
        const std::vector<Damage> damages = DamagesOf(tree.IndexPath());
        ASSERT_EQ(damages.size(), 2u);
        const Damage d = damages[i];
        SCOPED_TRACE(d.name);
        {
            // Opening for both in and out keeps the rest of the file, where out alone would empty
            // it. The block closes the stream, so the bytes are written out before the next pass
            // opens the index.
            std::fstream f(tree.IndexPath(), std::ios::in | std::ios::out | std::ios::binary);
            f.seekp(d.offset);
            f.write(std::string(size_t(d.length), '\x5A').data(), d.length);
        }
        IndexPassStats s = Pass();
        EXPECT_NE(s.notice.find("set aside as \"" + aside + "\""), std::string::npos) << s.notice;
        EXPECT_TRUE(std::filesystem::exists(aside));
        // No root is added again here, so three files read also shows that the root from SetUp is
        // still in force after the renewal.
        EXPECT_EQ(s.read, 3) << "every recording is read into the new index";
        // The notice comes both with the pass and from TakeNotice, which clears it by handing it
        // out. The next pass finds a sound index and has an empty notice.
        EXPECT_EQ(indexer.TakeNotice(), s.notice);
        EXPECT_EQ(indexer.TakeNotice(), "") << "the renewal is told once";
        s = Pass();
        EXPECT_EQ(s.notice, "");
        EXPECT_EQ(s.read, 0);
        FFindPrm p;
        p.strPattern = "*.hvk";
        p.bSubFolders = 1;
        p.strText = "judge";
        EXPECT_EQ(Paths(tree.IndexPath(), BuildIndexQuery(p, tree.Path("a"))),
            std::vector<std::string> {tree.Path("a/one.hvk")});
    }
}

TEST_F(SearchIndexer, QueryValuesAreBoundNotSql)
{
    Pass();
    FFindPrm p;
    p.strPattern = "*.hvk";
    p.bSubFolders = 1;
    // Texts that would change a statement or a full-text query if they were pasted into one.
    for (const char* text : {"x') OR 1=1 --", "'; DROP TABLE files; --", "NEAR(a b)"}) {
        // Each text must give a statement that runs and finds nothing. Had one of them dropped the
        // table, the search for "judge" below would no longer find its recording.
        p.strText = text;
        EXPECT_TRUE(Paths(tree.IndexPath(), BuildIndexQuery(p, tree.Path("a"))).empty()) << text;
    }
    p.strText = "judge";
    EXPECT_EQ(
        Paths(tree.IndexPath(), BuildIndexQuery(p, tree.Path("a"))), std::vector<std::string> {tree.Path("a/one.hvk")});
    // A term is put in double quotes and each quote inside it is doubled, so the full-text query
    // takes it as a string and not as operators such as NEAR.
    EXPECT_EQ(FtsTerm("say \"hi\""), "\"say \"\"hi\"\"\"");
}

} // namespace
