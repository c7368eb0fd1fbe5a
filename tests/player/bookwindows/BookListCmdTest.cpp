// The bookmark list's commands on a writer-made recording: an attachment's data leave the file
// before its item (and the item stays when they cannot), a seal mark needs the password, and
// an import needs auto-bookmarks in the recording.
#include "BookFrame.h"
#include "BookFrameTestHost.h"
#include "BookListPane.h"
#include "OptHost.h"
#include "WorkBook.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

constexpr uint32_t kFirst = MakeBookId(0, 1);

std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

class BookListCmdTest : public BookRecordingTest {
protected:
    void SetUp() override
    {
        BookRecordingTest::SetUp();
        Write({Mark(0, 1, 5, "first"), Mark(0, 3, 20, "second")});
        Open();
        frame = std::make_unique<CBookFrame>(host, frameHost, nullptr, "Halvern Player");
        frame->InitialUpdate();
        frame->show();
    }
    void TearDown() override
    {
        frame.reset();
        BookRecordingTest::TearDown();
    }
    void Select(uint32_t id)
    {
        CBookViewList& list = *frame->List();
        list.SelectRows({list.Model().RowOfId(id)});
    }

    std::unique_ptr<CBookFrame> frame;
};

TEST_F(BookListCmdTest, DeletingAnAttachmentRemovesItsDataFirst)
{
    const std::string src = (dir / "evidence.pdf").string();
    std::ofstream(src, std::ios::binary) << std::string(3000, 'E');
    const uint32_t id = wf->book.AddAttachment(30 * 16000, 0, src.c_str(), "", 0);
    ASSERT_TRUE(wf->WriteAttachPE(id)) << g_MessErr.GetText();
    ASSERT_TRUE(wf->SaveWFile(false)) << g_MessErr.GetText();
    uint64_t off = 0, size = 0;
    std::string name;
    uint32_t flags = 0;
    ASSERT_TRUE(wf->GetAttachInfo(nullptr, id, &off, &size, &name, &flags)) << g_MessErr.GetText();
    ASSERT_EQ(size, 3000u);
    frame->List()->Refresh(false);
    Select(id);
    host.answer = kIdYes;

    // The data cannot be removed: the item stays and the error is shown.
    wf->bReadOnly = true;
    frame->OnBookCommand(BookCmd::kDelete);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0], "Do you want to delete the attached file \"" + src + "\"?");
    EXPECT_EQ(host.errorBoxes, 1);
    EXPECT_TRUE(wf->book.FindItem(id));

    wf->bReadOnly = false;
    frame->OnBookCommand(BookCmd::kDelete);
    EXPECT_EQ(host.errorBoxes, 1);
    EXPECT_FALSE(wf->book.FindItem(id));
    EXPECT_LT(frame->List()->Model().RowOfId(id), 0);
    ASSERT_TRUE(wf->SaveWFile(false)) << g_MessErr.GetText();
    frameHost.wf = nullptr;
    wf.reset();
    const std::vector<uint8_t> bytes = FileBytes(path);
    ASSERT_GE(bytes.size(), off + size);
    EXPECT_TRUE(
        std::all_of(bytes.begin() + long(off), bytes.begin() + long(off + size), [](uint8_t b) { return b == 0; }));
    Open();
    EXPECT_FALSE(wf->book.FindItem(id));
}

TEST_F(BookListCmdTest, DeletingAskedNoKeepsTheBookmark)
{
    Select(kFirst);
    host.answer = kIdNo;
    frame->OnBookCommand(BookCmd::kDelete);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0], "Do you want to delete the selected bookmark(s)?");
    EXPECT_TRUE(wf->book.FindItem(kFirst));
    host.answer = kIdYes;
    frame->OnBookCommand(BookCmd::kDelete);
    EXPECT_FALSE(wf->book.FindItem(kFirst));
}

TEST_F(BookListCmdTest, RefusalsExplainThemselves)
{
    // A seal mark needs the recording's seal password.
    frame->OnBookCommand(BookCmd::kSealBegin);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0], "Unable to create a sealed bookmark.\r\nThis file is not password protected.");
    // The recording has no auto-bookmarks: the import only warns.
    frame->OnBookCommand(BookCmd::kImportKtb);
    ASSERT_EQ(host.boxes.size(), 2u);
    EXPECT_EQ(host.boxes[1], "Unable to import .ktb file as the open .hvk file does not contain auto-bookmarks.");
    EXPECT_FALSE(frameHost.modal);
}

TEST_F(BookListCmdTest, RepositionMovesTheItemToThePlayPosition)
{
    Select(kFirst);
    wf->play->dCurSec = 33;
    frame->OnBookCommand(BookCmd::kReposition);
    EXPECT_EQ(wf->book.GetItemPos(kFirst), int64_t(wf->SecToPos(33)));
}

} // namespace
