// The work file's copies beside an export: the content folder (times kept, nothing
// overwritten, only its own files removed after a failure or a cancel, no link followed out)
// and the notes and bookmark texts to a fake clipboard and to a file.
#include "MainOpt.h"
#include "MessError.h"
#include "TextClipboard.h"
#include "WorkBookExport.h"
#include "WorkFile.h"
#include "player/workfile/WorkTestLoop.h"
#include "player/workfile/WorkTestRecording.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// The process id and a counter shared by all tags make each folder new: "src" and then "dst" may
// end in -1 and -2. The caller removes the folder.
fs::path TempDir(const std::string& tag)
{
    static int n = 0;
    const fs::path p
        = fs::temp_directory_path() / ("expcopy-" + tag + "-" + std::to_string(getpid()) + "-" + std::to_string(++n));
    fs::create_directories(p);
    return p;
}

// Creates the parent folders too, so a test can name a nested file directly. An existing file is
// replaced.
void WriteFile(const fs::path& p, const std::string& text)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// A missing file reads as an empty string, so an empty file has to be checked with exists()
// instead.
std::string ReadFile(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

class ExpCopy : public ::testing::Test {
protected:
    void SetUp() override
    {
        hvktest::App();
        src = TempDir("src");
        dst = TempDir("dst");
        WriteFile(src / "readme.txt", "read me");
        WriteFile(src / "viewer" / "index.html", "<html></html>");
        WriteFile(src / "viewer" / "empty.js", "");
        // Set two days back, so a copy that merely got the current time could not pass the
        // comparison of times.
        fs::last_write_time(src / "readme.txt", fs::file_time_type::clock::now() - std::chrono::hours(48));
    }
    void TearDown() override
    {
        fs::remove_all(src);
        fs::remove_all(dst);
        g_MessErr.Clear();
    }
    fs::path src, dst;
    CWorkFile wf {nullptr};
};

TEST_F(ExpCopy, CopiesTheTreeWithItsTimes)
{
    ASSERT_EQ(wf.CopyContFiles(src.string(), dst.string()), 1) << g_MessErr.GetText();
    EXPECT_EQ(ReadFile(dst / "readme.txt"), "read me");
    EXPECT_EQ(ReadFile(dst / "viewer" / "index.html"), "<html></html>");
    EXPECT_TRUE(fs::exists(dst / "viewer" / "empty.js"));
    EXPECT_EQ(fs::last_write_time(dst / "readme.txt"), fs::last_write_time(src / "readme.txt"));
    EXPECT_EQ(wf.CopyContFiles("", dst.string()), 1) << "no content folder: nothing to do";
}

TEST_F(ExpCopy, AnExistingFileIsNotOverwrittenAndOnlyNewFilesGo)
{
    // The clash sits in a subfolder that already exists in the target, next to a file the source
    // does not have. The copy must fail without touching either of them.
    WriteFile(dst / "viewer" / "index.html", "the user's own");
    WriteFile(dst / "keep.txt", "kept");
    EXPECT_EQ(wf.CopyContFiles(src.string(), dst.string()), -1);
    EXPECT_EQ(g_MessErr.GetCode(), 80u);
    EXPECT_NE(g_MessErr.GetTextExt().find("index.html"), std::string::npos) << g_MessErr.GetTextExt();
    EXPECT_EQ(ReadFile(dst / "viewer" / "index.html"), "the user's own");
    EXPECT_EQ(ReadFile(dst / "keep.txt"), "kept");
    EXPECT_TRUE(fs::exists(dst / "viewer")) << "a folder that was there stays";
    // Holds in whatever order the tree is walked: readme.txt was either copied before the clash
    // and removed again, or never reached.
    EXPECT_FALSE(fs::exists(dst / "readme.txt")) << "what this copy made is removed";
}

TEST_F(ExpCopy, CancelRemovesWhatWasMade)
{
    // Set before the call, so the copy must honour a cancel that is already pending and not clear
    // it on entry. The result 0 tells a cancel from success, 1, and failure, -1.
    wf.GetLongOp().bCancel = true;
    EXPECT_EQ(wf.CopyContFiles(src.string(), dst.string()), 0);
    wf.GetLongOp().bCancel = false;
    // is_empty() throws for a missing path, so this also shows that the target folder itself was
    // kept.
    EXPECT_TRUE(fs::is_empty(dst));
}

TEST_F(ExpCopy, ALinkOutOfTheFolderIsRefused)
{
    const fs::path outside = TempDir("outside");
    WriteFile(outside / "secret.txt", "not for export");
    fs::create_symlink(outside / "secret.txt", src / "link.txt");
    EXPECT_EQ(wf.CopyContFiles(src.string(), dst.string()), -1);
    EXPECT_FALSE(fs::exists(dst / "link.txt"));
    // One refused link fails the whole copy: the ordinary files of the source must not remain in
    // the target either.
    EXPECT_TRUE(fs::is_empty(dst));
    // TearDown removes only src and dst, so this folder has to be removed here.
    fs::remove_all(outside);
}

// Stands in for the system clipboard. While busy is set it refuses with a reason and keeps its old
// text.
class FakeClipboard : public ITextClipboard {
public:
    bool SetText(const std::string& t, std::string* why) override
    {
        if (busy) {
            *why = "busy";
            return false;
        }
        text = t;
        ++calls;
        return true;
    }
    // Not empty at first, so that a test expecting "" can tell a clipboard that was emptied from
    // one that was never written.
    std::string text = "old";
    int calls = 0;
    bool busy = false;
};

// Notes and one bookmark of a written recording, through the fake clipboard and into a file.
TEST(ExpTextCopy, ClipboardAndFile)
{
    hvktest::App();
    const fs::path dir = TempDir("txt");
    const std::string rec = (dir / "hearing.hvk").string();
    std::vector<uint8_t> data(3200, 0);
    structHvkTabl t;
    t.nAudioLen = data.size(), t.nPosStep = 1, t.items = {{0, 0}};
    ASSERT_TRUE(hvktest::WriteRecording(rec, hvktest::PcmMeta(1), t, data.data(), data.size()));
    CMainOpt opts;
    CWorkFile wf(nullptr);
    wf.SetOptions(&opts);
    ASSERT_TRUE(wf.OpenWFile(rec, false, 0, false)) << g_MessErr.GetText();
    FakeClipboard clip;
    // The fake is a local object, so it must be unregistered before the test ends, or the global
    // pointer would outlive it.
    SetTextClipboard(&clip);
    CMessError err;

    // Nothing at all empties the clipboard and succeeds.
    EXPECT_TRUE(wf.CopyTxtToClipboard(true, BOOKTXT_PUBL, false, &err));
    EXPECT_EQ(clip.text, "");
    wf.info.SetText("Notes of the hearing");
    EXPECT_TRUE(wf.CopyTxtToClipboard(true, 0, false, &err));
    EXPECT_EQ(clip.text, wf.info.GetCopyText()) << "notes alone, nothing after them";
    CBookItem it;
    it.Id = MakeBookId(BK_BOOKMARK, 1);
    it.Pos = 1600;
    it.PublNote = "objection";
    wf.book.AddItem(it);
    // The expected part comes from GetBookText itself, so the test checks how notes and bookmarks
    // are joined, not the wording of a bookmark. The check for emptiness below keeps the
    // comparison from passing on nothing.
    const std::string books = GetBookText(wf.book, BOOKTXT_PUBL, false, false);
    ASSERT_FALSE(books.empty());
    EXPECT_TRUE(wf.CopyTxtToClipboard(true, BOOKTXT_PUBL, false, &err));
    EXPECT_EQ(clip.text, wf.info.GetCopyText() + "\r\n" + books);
    clip.busy = true;
    EXPECT_FALSE(wf.CopyTxtToClipboard(true, BOOKTXT_PUBL, false, &err));
    EXPECT_TRUE(err.IsError());
    SetTextClipboard(nullptr);

    const std::string out = (dir / "texts.txt").string();
    ASSERT_TRUE(wf.SaveTxtToFile(out, true, BOOKTXT_PUBL, false, &err));
    // The file carries the same text as the clipboard, after a head with the recording's name and
    // folder and a blank line.
    EXPECT_EQ(ReadFile(out),
        "File name: hearing.hvk\r\nFolder: " + dir.string() + "\r\n\r\n" + wf.info.GetCopyText() + "\r\n" + books);
    // Missing folders are not created for the caller: the save fails.
    EXPECT_FALSE(wf.SaveTxtToFile((dir / "no" / "such" / "x.txt").string(), true, 0, false, &err));
    fs::remove_all(dir);
    g_MessErr.Clear();
}

// The bookmark list's selection, as the application hands it to the model.
struct SelectingHost : IBookHost {
    void Prot(const std::string&, bool, bool) override { }
    IBookSoundImage* GetSoundImage() override { return nullptr; }
    std::vector<uint32_t> GetSelectedBookIds() override { return selected; }
    std::vector<uint32_t> selected;
};

// "Only the selected" takes the bookmarks the list has selected; without a list nothing is
// selected, so only the notes are copied.
TEST(ExpTextCopy, OnlyTheSelectedBookmarks)
{
    hvktest::App();
    const fs::path dir = TempDir("sel");
    const std::string rec = (dir / "hearing.hvk").string();
    std::vector<uint8_t> data(3200, 0);
    structHvkTabl t;
    t.nAudioLen = data.size(), t.nPosStep = 1, t.items = {{0, 0}};
    ASSERT_TRUE(hvktest::WriteRecording(rec, hvktest::PcmMeta(1), t, data.data(), data.size()));
    CMainOpt opts;
    CWorkFile wf(nullptr);
    wf.SetOptions(&opts);
    ASSERT_TRUE(wf.OpenWFile(rec, false, 0, false)) << g_MessErr.GetText();
    wf.info.SetText("Notes");
    uint32_t ids[3] = {};
    for (uint32_t n = 1; n <= 3; ++n) {
        CBookItem it;
        it.Id = MakeBookId(BK_BOOKMARK, n);
        it.Pos = 1000 * n;
        it.PublNote = "note " + std::to_string(n);
        // The ids are kept as AddItem returns them, since the selection is given in ids: bookmark
        // 3, at position 3000, lands in ids[2].
        ids[n - 1] = wf.book.AddItem(it);
    }
    FakeClipboard clip;
    SetTextClipboard(&clip);
    CMessError err;
    // No host is set yet, so there is no list to ask. The call still succeeds, with the notes
    // alone.
    EXPECT_TRUE(wf.CopyTxtToClipboard(true, BOOKTXT_PUBL, true, &err));
    EXPECT_EQ(clip.text, wf.info.GetCopyText()) << "no list, nothing selected";

    SelectingHost host;
    // Selected in reverse, while the expected text is built from ascending ids: the order of the
    // selection must not show in the copy.
    host.selected = {ids[2], ids[0]};
    wf.book.SetHost(&host);
    const std::vector<uint32_t> chosen = {ids[0], ids[2]};
    const std::string books = GetBookText(wf.book, BOOKTXT_PUBL, false, false, &chosen);
    EXPECT_EQ(books.find("note 2"), std::string::npos);
    EXPECT_TRUE(wf.CopyTxtToClipboard(true, BOOKTXT_PUBL, true, &err));
    EXPECT_EQ(clip.text, wf.info.GetCopyText() + "\r\n" + books);
    EXPECT_TRUE(wf.CopyTxtToClipboard(false, BOOKTXT_PUBL, false, &err));
    EXPECT_NE(clip.text.find("note 2"), std::string::npos) << "without the flag every bookmark";
    const std::string out = (dir / "sel.txt").string();
    ASSERT_TRUE(wf.SaveTxtToFile(out, false, BOOKTXT_PUBL, true, &err));
    // Without the notes the bookmarks follow the head directly, with no separating line break of
    // their own.
    EXPECT_EQ(ReadFile(out), "File name: hearing.hvk\r\nFolder: " + dir.string() + "\r\n\r\n" + books);
    // The host is declared after wf and so destroyed before it; detaching it keeps the book from
    // holding a dead pointer meanwhile.
    wf.book.SetHost(nullptr);
    SetTextClipboard(nullptr);
    fs::remove_all(dir);
    g_MessErr.Clear();
}

} // namespace
