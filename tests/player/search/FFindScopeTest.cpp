// Sorting search folders into index scopes and folders to walk.
#include "FFindProc.h"
#include "FFindTrace.h"
#include "MessError.h"

#include "SearchTree.h"

#include <gtest/gtest.h>

namespace {

using searchtest::SearchTree;

// Checks how CFFindProc::ParseDir divides a search folder between index scopes and folders to
// walk, on a real temporary tree. SetUp writes the tree and gives the engine its index path; a
// test that wants index coverage then calls Crawl before ParseDir. ParseDir edits the scope list
// it is handed but replaces the folder list, so one vector can serve several calls. The log shows
// which scopes were dropped.
class FFindScope : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* rel : {"a/x/f.hvk", "ab/f.hvk", "c/f.hvk", ".Trash-1000/files/f.hvk"})
            ASSERT_TRUE(tree.Put(rel, {1}));
        engine.SetIndexPath(tree.IndexPath());
    }
    void Crawl(std::vector<CCrawlScope::Root> roots)
    {
        CCrawlScope s;
        s.Set(std::move(roots));
        engine.SetCrawlScope(std::move(s));
    }
    static std::vector<std::string> Folders(const std::vector<CFFindProc::ScopePrm>& scopes)
    {
        std::vector<std::string> out;
        for (const auto& s : scopes)
            out.push_back(s.strFolder);
        return out;
    }

    SearchTree tree;
    CMessError err;
    CFFindTrace log;
    // The engine gets the addresses of err and log, so both are declared before it and are
    // destroyed after it.
    CFFindProc engine {&err, nullptr, nullptr, nullptr, nullptr, 1066, nullptr, &log};
    std::atomic<int> stop {0};
};

TEST_F(FFindScope, AFolderBesideAScopeIsWalked)
{
    Crawl({{tree.Path("a"), true}});
    std::vector<CFFindProc::ScopePrm> scopes;
    std::vector<std::string> out;
    // The trailing slash must not reach the results: the root is expected back without it.
    engine.ParseDir(tree.Root() + "/", &scopes, &out, 1, &stop);
    EXPECT_EQ(Folders(scopes), std::vector<std::string> {tree.Path("a")});
    // The order in which the file system lists folders is not fixed, so the result is sorted
    // before comparing.
    std::sort(out.begin(), out.end());
    EXPECT_EQ(out, (std::vector<std::string> {tree.Root(), tree.Path("ab"), tree.Path("c")}));

    // A search folder below a scope gives nothing; "ab" is not below "a".
    engine.ParseDir(tree.Path("a/x"), &scopes, &out, 1, &stop);
    EXPECT_TRUE(out.empty());
    engine.ParseDir(tree.Path("ab"), &scopes, &out, 1, &stop);
    EXPECT_EQ(out, std::vector<std::string> {tree.Path("ab")});
}

TEST_F(FFindScope, ALargerScopeReplacesTheScopesItCovers)
{
    // The entry for "c" carries false, yet it adds neither a scope nor a folder to walk.
    Crawl({{tree.Root(), true}, {tree.Path("c"), false}});
    // Scopes as earlier search folders would have left them; the third member is the folder.
    std::vector<CFFindProc::ScopePrm> scopes = {{"", "", tree.Path("a")}, {"", "", tree.Path("ab")}};
    std::vector<std::string> out;
    engine.ParseDir(tree.Root(), &scopes, &out, 1, &stop);
    EXPECT_EQ(Folders(scopes), std::vector<std::string> {tree.Root()});
    // The dropped scopes are logged from the end of the list, "ab" before "a".
    EXPECT_EQ(log.Text(), "DelFold: [" + tree.Path("ab") + "]\r\nDelFold: [" + tree.Path("a") + "]\r\n");
    EXPECT_TRUE(out.empty());
}

TEST_F(FFindScope, WithoutIndexTrashAndSubfolders)
{
    std::vector<std::string> out;
    // A null scope list means a search without the index, so covered folders are not sorted out.
    engine.ParseDir(tree.Root(), nullptr, &out, 0, &stop);
    EXPECT_EQ(out, std::vector<std::string> {tree.Root()}) << "without subfolders only the folder";
    engine.ParseDir(tree.Path(".Trash-1000"), nullptr, &out, 1, &stop);
    EXPECT_TRUE(out.empty());
    engine.ParseDir(tree.Path("missing"), nullptr, &out, 1, &stop);
    EXPECT_TRUE(out.empty());
    // The flag is up before the call: the search folder itself is still listed, its subfolders are
    // not.
    stop = 1;
    engine.ParseDir(tree.Root(), nullptr, &out, 1, &stop);
    EXPECT_EQ(out, std::vector<std::string> {tree.Root()}) << "a stop ends the walk";
}

TEST_F(FFindScope, NestedSearchFoldersAreWalkedOnce)
{
    std::vector<std::string> walk, fresh;
    engine.ParseDir(tree.Path("a"), nullptr, &fresh, 1, &stop);
    // The first walk gives "a" and "a/x", and the second gives them again with the root, "ab" and
    // "c". Appending must leave five folders, or files would be searched twice.
    AppendNewFolders(walk, fresh);
    engine.ParseDir(tree.Root(), nullptr, &fresh, 1, &stop);
    AppendNewFolders(walk, fresh);
    std::sort(walk.begin(), walk.end());
    EXPECT_EQ(walk,
        (std::vector<std::string> {tree.Root(), tree.Path("a"), tree.Path("a/x"), tree.Path("ab"), tree.Path("c")}));

    std::vector<std::string> files;
    ASSERT_TRUE(tree.Put("c/B.hvk", {1}));
    ASSERT_TRUE(tree.Put("c/a.HVK", {1}));
    engine.FindFiles(tree.Path("c"), "*.hvk", &files, &stop);
    stop = 0;
    engine.FindFiles(tree.Path("c"), "*.hvk", &files, &stop);
    // Two calls on the same vector leave three entries, not six. The order ignores case: by bytes
    // "B.hvk" would come before "a.HVK".
    EXPECT_EQ(files, (std::vector<std::string> {tree.Path("c/a.HVK"), tree.Path("c/B.hvk"), tree.Path("c/f.hvk")}));
}

} // namespace
