// The search engine over a tree written by the project's writer: the index and the walk give
// the same hits for every kind of criterion, changed and unindexed files included; links,
// loops, trash and damaged recordings; the start's checks and the stop.
#include "FFindProc.h"
#include "IndexBackground.h"
#include "SearchIndexDb.h"
#include "SearchIndexer.h"

#include "SearchRun.h"
#include "SearchTree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>

namespace {

using searchtest::Collected;
using searchtest::Day;
using searchtest::RecSpec;
using searchtest::RunSearch;
using searchtest::SearchTree;

bool Has(const std::string& text, const std::string& piece)
{
    return text.find(piece) != std::string::npos;
}

class FFindEngine : public ::testing::Test {
protected:
    // Writes the recordings, indexes the folder "a" and then changes the tree, so every case
    // starts from an index that is partly out of date. In each entry the strings after the text
    // are docket fields 1 and 2, and the last number counts days from 1 January 2000.
    void SetUp() override
    {
        deep = "a/" + SearchTree::LongFolder() + "/deep.hvk";
        ASSERT_TRUE(tree.Write({"a/one.hvk", "judge enters", "Case4711", "Smith", "hearing adjourned", 0}));
        ASSERT_TRUE(tree.Write({"a/sub/two.hvk", "witness sworn", "Case4712", "Smyth", "", 3}));
        ASSERT_TRUE(tree.Write({"ab/three.hvk", "bail hearing before the judge", "Case4713", "Jones", "", 40}));
        ASSERT_TRUE(tree.Write({deep, "judge deep", "Case4714", "Johns", "", 1}));
        ASSERT_TRUE(tree.Write({"a/.Trash-1000/files/gone.hvk", "judge", "Case4799", "Smith", "", 0}));
        // Has the right extension but holds no recording, so a search has to check it and go on
        // without a hit.
        ASSERT_TRUE(tree.Put("a/bad.hvk", std::vector<uint8_t>(400, 0x41)));
        // The link leads back to its own parent folder, so following it would never end.
        tree.Link("a/loop", tree.Path("a"));
        CSearchIndexer indexer(tree.IndexPath());
        std::string err;
        // Just "a" is indexed. Its neighbour "ab" starts with the same letter, which would expose
        // a scope check that compares plain path prefixes.
        ASSERT_TRUE(indexer.AddRoot(tree.Path("a"), true, &err)) << err;
        ASSERT_EQ(indexer.Update(nullptr, &err, true), CSearchIndexer::Result::Done) << err;
        // After the pass: one recording changed, one new.
        ASSERT_TRUE(tree.Write({"a/sub/two.hvk", "witness sworn, the judge changed", "Case4712", "Smyth", "", 3}));
        ASSERT_TRUE(tree.Write({"a/new.hvk", "judge new", "Case4715", "Smith", "", 2}));
    }
    // Searches the whole tree. For phon, 0 compares plain text, 1 uses double metaphone and 2
    // soundex, as the cases below use them.
    FFindPrm Prm(const char* text, uint32_t phon = 0) const
    {
        FFindPrm p;
        p.strPattern = "*.hvk";
        p.arrFolders = {tree.Root()};
        p.bSubFolders = 1;
        p.strText = text;
        p.nPhonAlg = phon;
        return p;
    }

    SearchTree tree;
    std::string deep;
};

TEST_F(FFindEngine, IndexGivesTheWalksHits)
{
    struct Case {
        const char* name;
        FFindPrm prm;
        size_t hits; // file and docket hits of the walk
        int whole = 0;
    };
    std::vector<Case> cases;
    // The word is in the text of five recordings and in no docket, so each gives one hit. The copy
    // in the trash is not counted.
    cases.push_back({"word", Prm("judge"), 5});
    cases.push_back({"phrase", Prm("\"judge enters\""), 1});
    // Matches Smith twice and Smyth once. Each of the three recordings gives a file hit and a
    // docket hit, which makes 6; the soundex case finds Jones and Johns and so gives 4.
    cases.push_back({"double metaphone", Prm("smith", 1), 6});
    cases.push_back({"soundex", Prm("jones", 2), 4});
    // The word is merely the beginning of "judge", so the whole-word switch must leave no hits.
    cases.push_back({"whole words", Prm("judg"), 0, 1});
    // Without a text every recording matches: five of them, each with a file and a docket hit.
    cases.push_back({"empty text", Prm(""), 10});
    cases.push_back({"short word", Prm("ox"), 0});
    FFindPrm field = Prm("");
    field.nDockCnt = 2;
    field.strDockFld[0] = "Case4713";
    cases.push_back({"docket field 1", field, 2});
    // Cleared before the second field is set, because both would otherwise have to match and the
    // case would no longer test field 2 alone.
    field.strDockFld[0] = "";
    field.strDockFld[1] = "smith";
    cases.push_back({"docket field 2", field, 4});
    FFindPrm day = Prm("");
    day.nDateMode = 1;
    day.stDate1 = Day(2000, 1, 4);
    // 4 January is day number 3, which is a/sub/two.hvk alone, with its file and docket hit.
    cases.push_back({"day", day, 2});
    FFindPrm range = Prm("judge", 2);
    range.nDateMode = 2;
    range.stDate1 = Day(2000, 1, 1);
    range.stDate2 = Day(2000, 1, 3);
    // Days 0 to 2 take in one.hvk, deep.hvk and new.hvk, and each has "judge" in its text.
    cases.push_back({"range with a phonetic word", range, 3});

    for (Case& c : cases) {
        FFindPrm walk = c.prm;
        walk.bUseIndex = 0;
        FFindPrm index = c.prm;
        index.bUseIndex = 1;
        std::string trace;
        std::vector<std::string> walkedIn, indexedIn;
        const std::vector<std::string> walked = RunSearch(walk, c.whole, tree.IndexPath(), nullptr, &walkedIn);
        const std::vector<std::string> indexed = RunSearch(index, c.whole, tree.IndexPath(), &trace, &indexedIn);
        // The walk reads the files themselves and so serves as the reference for the index.
        EXPECT_EQ(indexed, walked) << c.name << "\n" << trace;
        // The unchanged files answered from their rows give every field as read from the file.
        EXPECT_EQ(indexedIn, walkedIn) << c.name;
        // Fixed counts catch an error shared by both ways, such as two equally empty results.
        EXPECT_EQ(walked.size(), c.hits) << c.name;
        // Shows that the index was really used; a silent fall back to the walk would pass the
        // comparison without testing anything.
        EXPECT_TRUE(Has(trace, "WS searching_bgn")) << c.name;
    }
}

TEST_F(FFindEngine, IndexedSearchChecksChangedAndNewFiles)
{
    FFindPrm p = Prm("judge");
    p.bUseIndex = 1;
    std::string trace;
    const std::vector<std::string> hits = RunSearch(p, 0, tree.IndexPath(), &trace);
    EXPECT_EQ(hits,
        (std::vector<std::string> {"file " + tree.Path(deep), "file " + tree.Path("a/new.hvk"),
            "file " + tree.Path("a/one.hvk"), "file " + tree.Path("a/sub/two.hvk"),
            "file " + tree.Path("ab/three.hvk")}));
    // The root is walked, "a" is the index's scope and "ab" beside it is walked, not taken for
    // part of "a".
    EXPECT_TRUE(Has(trace, "Indexing: count: 1\r\n0: " + tree.Path("a") + "\r\n")) << trace;
    EXPECT_TRUE(Has(trace, "Unindexing: count: 2\r\n0: " + tree.Root() + "\r\n1: " + tree.Path("ab") + "\r\n"))
        << trace;
    // two.hvk no longer agrees with its row and new.hvk has none, so both are read from disk.
    EXPECT_TRUE(Has(trace, "Changed files: count: 2\r\n")) << trace;
    // The index answers one.hvk and the deep one; the changed and the new one are added.
    EXPECT_TRUE(Has(trace, "Found files: count: 4\r\n")) << trace;
    EXPECT_TRUE(Has(trace, "ExecuteQuery: [SELECT PATH FROM SystemIndex WHERE SCOPE='file:" + tree.Path("a")));
    EXPECT_TRUE(Has(trace, "IndexQuery: [SELECT path FROM files WHERE"));
}

// A file unchanged since its row (size, time, inode) is matched on the row's image: its bytes
// overwritten in place with the time put back still give the hit the index read.
TEST_F(FFindEngine, AnUnchangedFileIsMatchedOnItsRow)
{
    const std::string path = tree.Path("a/one.hvk");
    struct stat st { };
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    {
        // Opening for reading and writing without truncation keeps the inode and the size. The
        // block closes the stream before the times are put back, since a later flush would change
        // them again.
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        f.write(std::string(size_t(st.st_size), 'X').data(), st.st_size);
    }
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    FFindPrm p = Prm("enters");
    p.bUseIndex = 1;
    // "enters" is no longer in the file, so this hit can come from the row alone. The walk below
    // reads the bytes and finds nothing.
    EXPECT_EQ(RunSearch(p, 0, tree.IndexPath()), std::vector<std::string> {"file " + path});
    p.bUseIndex = 0;
    EXPECT_TRUE(RunSearch(p, 0, tree.IndexPath()).empty());
}

TEST_F(FFindEngine, AScopeTheIndexCannotAnswerIsWalked)
{
    FFindPrm p = Prm("judge");
    p.bUseIndex = 0;
    // Taken before the index is damaged, as the result that the indexed search must still reach.
    const std::vector<std::string> walked = RunSearch(p, 0, tree.IndexPath());
    {
        CSearchIndexDb db;
        ASSERT_TRUE(db.Open(tree.IndexPath(), true, nullptr));
        // The database still opens but its query fails, which is what has to send the search back
        // to walking the folder.
        ASSERT_TRUE(db.Exec("DROP TABLE texts", {}, nullptr));
    }
    p.bUseIndex = 1;
    std::string trace;
    EXPECT_EQ(RunSearch(p, 0, tree.IndexPath(), &trace), walked);
    EXPECT_TRUE(Has(trace, "no such table")) << trace;
    // Files directly in "a" are counted: one.hvk, bad.hvk and new.hvk. Those in subfolders and the
    // link do not count.
    EXPECT_TRUE(Has(trace, "FindFiles: The folder [" + tree.Path("a") + "] contains 3 files.")) << trace;
}

TEST_F(FFindEngine, WalkPassesOverLoopsTrashAndDamage)
{
    FFindPrm p = Prm("judge");
    std::string trace;
    const std::vector<std::string> hits = RunSearch(p, 0, tree.IndexPath(), &trace);
    EXPECT_EQ(hits.size(), 5u) << trace;
    EXPECT_TRUE(Has(trace, "FindFiles: The folder [" + tree.Path("a") + "] contains 3 files.\r\n")) << trace;
    EXPECT_TRUE(Has(trace, "CheckFile: [" + tree.Path(deep) + "]\r\n"));
    // The damaged file was examined and passed over, and it did not stop the search.
    EXPECT_TRUE(Has(trace, "CheckFile: [" + tree.Path("a/bad.hvk") + "]\r\n"));
    EXPECT_FALSE(Has(trace, "/loop")) << "a link to a folder is never entered";
    EXPECT_FALSE(Has(trace, ".Trash-1000")) << "trash is never searched";
    // This search does not set bUseIndex, so no index stage may appear in the trace.
    EXPECT_FALSE(Has(trace, "WS searching_bgn"));
}

TEST_F(FFindEngine, WithoutSubfoldersOnlyTheFolderItself)
{
    // The recordings in "sub" and in the long folder also contain "judge", so they would show up
    // if either way went below the folder.
    for (int useIndex : {0, 1}) {
        FFindPrm p = Prm("judge");
        p.arrFolders = {tree.Path("a")};
        p.bSubFolders = 0;
        p.bUseIndex = useIndex;
        EXPECT_EQ(RunSearch(p, 0, tree.IndexPath()),
            (std::vector<std::string> {"file " + tree.Path("a/new.hvk"), "file " + tree.Path("a/one.hvk")}))
            << useIndex;
    }
}

TEST_F(FFindEngine, AnIndexedSearchRefreshesTheIndexInTheBackground)
{
    FFindPrm p = Prm("judge");
    p.bUseIndex = 1;
    Collected c;
    CMessError err(CMessError::Switches {false, false, true});
    // The background indexer is shared by the whole program and may have run for earlier cases, so
    // the test compares against the count from before.
    const int before = CIndexBackground::Program().PassesRun();
    {
        CFFindProc engine(&err, nullptr, nullptr, Collected::OnResult, &c, 1066, c.Poster(), nullptr);
        engine.SetIndexPath(tree.IndexPath());
        ASSERT_TRUE(engine.Start(p, 0));
        ASSERT_TRUE(c.WaitEnd());
        engine.Stop();
    }
    // The pass goes on after the search has ended, so the test waits for it before reading the
    // count or searching again.
    CIndexBackground::Program().Wait();
    EXPECT_EQ(CIndexBackground::Program().PassesRun(), before + 1);
    std::string trace;
    RunSearch(p, 0, tree.IndexPath(), &trace);
    // The fixture left two files out of date. Zero now means that the pass has brought their rows
    // up to date.
    EXPECT_TRUE(Has(trace, "Changed files: count: 0\r\n")) << trace;
}

TEST(FFindStart, PatternsAndFolders)
{
    SearchTree tree;
    struct Case {
        // An empty pattern becomes "*.hvk", and a name without an extension gets one, with or
        // without its trailing dot. The case of a given extension is kept, while any other
        // extension is refused.
        const char* pattern;
        const char* used; // null: refused
    } cases[] = {
        {"", "*.hvk"},
        {"abc", "abc.hvk"},
        {"abc.", "abc.hvk"},
        {"*.HVK", "*.HVK"},
        {"*.txt", nullptr},
        {"*.*", nullptr},
    };
    for (const Case& c : cases) {
        FFindPrm p;
        p.strPattern = c.pattern;
        p.arrFolders = {tree.Root()};
        std::string trace;
        const std::vector<std::string> hits = RunSearch(p, 0, tree.IndexPath(), &trace);
        if (c.used) {
            // The tree is empty, so there can be no hits; the pattern really used is read from the
            // trace.
            EXPECT_TRUE(hits.empty()) << c.pattern;
            EXPECT_TRUE(Has(trace, std::string("File: [") + c.used + "]\r\n")) << c.pattern << trace;
        } else {
            ASSERT_EQ(hits.size(), 1u);
            EXPECT_EQ(hits[0], "(refused) Search can be used only with HVK files. Correct the file name pattern.")
                << c.pattern;
        }
    }
    FFindPrm p;
    // One missing folder refuses the whole search, even though the other one exists.
    p.arrFolders = {tree.Root(), tree.Path("missing")};
    EXPECT_EQ(RunSearch(p, 0, tree.IndexPath()),
        std::vector<std::string> {"(refused) The search folder \"" + tree.Path("missing") + "\" cannot be found."});
}

// Holds the worker in its first folder callback until the test lets it go.
struct Gate {
    std::mutex lock;
    std::condition_variable cv;
    bool entered = false;
    bool open = false;

    // Runs on the worker's thread. The wait gives up the lock, so WaitEntered and Open can take it
    // meanwhile. As open is never reset, later folders pass through at once.
    static void OnFolder(const char*, void* context)
    {
        auto* g = static_cast<Gate*>(context);
        std::unique_lock<std::mutex> l(g->lock);
        g->entered = true;
        g->cv.notify_all();
        g->cv.wait(l, [g] { return g->open; });
    }
    void WaitEntered()
    {
        std::unique_lock<std::mutex> l(lock);
        cv.wait(l, [this] { return entered; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> l(lock);
        open = true;
        cv.notify_all();
    }
};

TEST_F(FFindEngine, StartWhileRunningAndStopInTheWalk)
{
    // The gate and the collector are declared before the engine, whose callbacks point to them, so
    // they are destroyed after it.
    Gate gate;
    Collected c;
    CMessError err(CMessError::Switches {false, false, true});
    CFFindTrace log;
    CFFindProc engine(&err, Gate::OnFolder, &gate, Collected::OnResult, &c, 1066, c.Poster(), &log);
    engine.SetIndexPath(tree.IndexPath());
    FFindPrm p = Prm("judge");
    ASSERT_TRUE(engine.Start(p, 0));
    gate.WaitEntered();
    FFindPrm other = Prm("*.txt");
    // A new search with this pattern would be refused, so a true result shows that the call left
    // the running search alone.
    other.strPattern = "*.txt";
    EXPECT_TRUE(engine.Start(other, 0)) << "a running search is left as it is";
    // Stop from the owner's side while the worker is held in the walk's first folder.
    std::thread owner([&engine] { engine.Stop(); });
    // The gate may open only after the request is visible; otherwise the worker could go on to
    // check files before it notices the stop.
    while (!engine.StopRequested())
        std::this_thread::yield();
    gate.Open();
    owner.join();
    EXPECT_FALSE(engine.IsRunning());
    ASSERT_TRUE(c.WaitEnd()) << "a stop in the walk still posts the end";
    EXPECT_EQ(c.wParam, 0u);
    EXPECT_EQ(c.message, 1066u);
    EXPECT_TRUE(c.SortedHits().empty());
    EXPECT_TRUE(Has(log.Text(), "Manual searching_end"));
    // The stop took effect in the first folder, before any file was opened.
    EXPECT_FALSE(Has(log.Text(), "CheckFile"));
    engine.Stop(); // idle: nothing happens
    // The stop in the walk posted one end, and the second Stop on the idle engine must not add
    // another.
    EXPECT_EQ(c.ends, 1);
}

} // namespace
