// Importing an auto-bookmark side file into a recording's models: bookmarks land by their
// clock times, notes are appended or replaced, and a damaged side file changes nothing.
#include "KtbFile.h"

#include "MessError.h"
#include "player/workfile/KtbTestFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace hvktest;
// Bytes of audio per second, 16000, which turns seconds into positions.
constexpr uint32_t kBps = kKtbBps;

// Gives each test a one-minute recording with two marks and a note, so an import shows up as a
// change from a count of 2 and from "Court notes".
class KtbImportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes running side by side out of each other's folder.
        dir = std::filesystem::temp_directory_path() / ("ktbimport-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        BookRate r {kBps / 2, kBps, 2};
        book.SetWaveFmt(&r);
        // Recorded from 10:00:00 to 10:01:00.
        book.AddItem(KtbItem(BK_START, 1, 0, ClockAt(10, 0, 0)));
        // One minute of audio is 60 * 16000 = 960000 bytes, matching the minute between the two
        // clock times.
        book.AddItem(KtbItem(3, 2, 60 * int64_t(kBps), ClockAt(10, 1, 0)));
        book.SortItems();
        notes.SetText("Court notes");
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string Write(const Bytes& b)
    {
        std::string p = (dir / "auto.ktb").string();
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before its path is returned.
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
        return p;
    }
    std::filesystem::path dir;
    // Must stay ahead of book and notes: both receive its address, and members are destroyed in
    // reverse order.
    CMessError err {1};
    CWorkBook book {&err};
    CWorkInfo notes {&err};
};

TEST_F(KtbImportTest, SideFileBookmarksReadWithPositionZero)
{
    const std::string path
        = Write(SideFile({{"mark", MarkChunk({KtbItem(0, 1, 30 * int64_t(kBps), ClockAt(10, 0, 30), "auto")})}}));
    CKtbFile ktb(&err);
    ASSERT_EQ(ktb.OpenKtb(path, true), 1) << err.GetText() << " " << err.GetTextExt();
    ASSERT_EQ(ktb.Book().GetCount(), 1);
    // The item was given position 480000, yet it reads as 0: a side file's bookmark is placed by
    // its clock time alone.
    EXPECT_EQ(ktb.Book().GetItemPos(ktb.Book().GetItemId(0)), 0);
}

TEST_F(KtbImportTest, BookmarksArePlacedByClockTime)
{
    const std::string path = Write(SideFile({{"info", NotesChunk("Auto notes")},
        {"mark",
            MarkChunk({KtbItem(0, 1, 0, ClockAt(10, 0, 30), "objection"),
                KtbItem(0, 2, 0, ClockAt(10, 0, 45), "sustained")})}}));
    ASSERT_EQ(ImportKtbInto(path, notes, book, false, false, false, 60 * int64_t(kBps), &err), 1) << err.GetText();
    ASSERT_EQ(book.GetCount(), 4);
    // The indexes below count on sorted items: the start mark is 0, the two imported ones are 1
    // and 2.
    book.SortItems();
    const uint32_t first = book.GetItemId(1), second = book.GetItemId(2);
    EXPECT_EQ(BookKindOf(first), 0u);
    // 10:00:30 is 30 seconds after the start mark, so 30 * 16000 = 480000.
    EXPECT_EQ(book.GetItemPos(first), 30 * int64_t(kBps));
    EXPECT_EQ(book.FormatItemEx(first, false), "objection");
    EXPECT_EQ(book.GetItemPos(second), 45 * int64_t(kBps));
    EXPECT_EQ(notes.GetText(), "Court notes\r\n\r\nAuto notes");
}

TEST_F(KtbImportTest, ToPrivateAndReplaceFlags)
{
    const std::string path = Write(SideFile({{"info", NotesChunk("Auto notes")},
        {"mark", MarkChunk({KtbItem(0, 1, 0, ClockAt(10, 0, 30), "objection")})}}));
    // The largest possible length sets no practical limit; the position must still come out as
    // 480000.
    ASSERT_EQ(ImportKtbInto(path, notes, book, true, false, true, std::numeric_limits<int64_t>::max(), &err), 1);
    EXPECT_EQ(notes.GetText(), "Auto notes");
    ASSERT_EQ(book.GetCount(), 3);
    book.SortItems();
    const uint32_t id = book.GetItemId(1);
    EXPECT_EQ(book.GetItemPos(id), 30 * int64_t(kBps));
    CBookItem it;
    ASSERT_TRUE(book.GetItem(id, &it));
    // KtbItem stored this text as the public note, so the import has moved it to the private one.
    EXPECT_EQ(it.PrivNote, "objection");
    EXPECT_TRUE(it.PublNote.empty());
}

TEST_F(KtbImportTest, OnlyNotesImportsNoBookmarks)
{
    // Without a "mark" chunk the import still succeeds.
    const std::string path = Write(SideFile({{"info", NotesChunk("Auto notes")}}));
    ASSERT_EQ(ImportKtbInto(path, notes, book, false, false, false, 60 * int64_t(kBps), &err), 1);
    EXPECT_EQ(book.GetCount(), 2);
    EXPECT_EQ(notes.GetText(), "Court notes\r\n\r\nAuto notes");
}

TEST_F(KtbImportTest, DamagedSideFileChangesNothing)
{
    Bytes b = SideFile(
        {{"info", NotesChunk("Auto notes")}, {"mark", MarkChunk({KtbItem(0, 1, 0, ClockAt(10, 0, 30), "x")})}});
    // Both chunks stay intact; only the 20-byte trailer is shifted by one byte.
    b.push_back(0); // trailer no longer ends the file
    const std::string path = Write(b);
    EXPECT_EQ(ImportKtbInto(path, notes, book, true, true, false, 60 * int64_t(kBps), &err), 0);
    EXPECT_TRUE(err.IsError());
    EXPECT_NE(err.GetText().find("corrupted"), std::string::npos);
    // Neither model may change, so the side file has to be read successfully before anything is
    // applied.
    EXPECT_EQ(book.GetCount(), 2);
    EXPECT_EQ(notes.GetText(), "Court notes");
}

} // namespace
