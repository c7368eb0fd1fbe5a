// The bookmark list's commands on a writer-made recording: an attachment's data leave the file
// before its item (and the item stays when they cannot), a seal mark needs the password and
// lands where the play position is, and an auto-bookmark side file imports with each choice.
#include "BookFrame.h"
#include "BookFrameTestHost.h"
#include "BookListPane.h"
#include "ImpKtbDlg.h"
#include "OptHost.h"
#include "WorkBook.h"
#include "WorkKey.h"
#include "player/workfile/KtbTestFile.h"

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

constexpr uint32_t kCmdFirst = MakeBookId(0, 1);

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
        MakeFrame();
    }
    void TearDown() override
    {
        frame.reset();
        BookRecordingTest::TearDown();
    }
    void MakeFrame()
    {
        frame = std::make_unique<CBookFrame>(host, frameHost, nullptr, "Halvern Player");
        frame->InitialUpdate();
        frame->show();
    }
    // The saved recording opened again, as the next session of the program finds it.
    void Reopen()
    {
        frame.reset();
        frameHost.wf = nullptr;
        wf.reset();
        Open();
        MakeFrame();
    }
    // An attachment of 3000 bytes at the second, its data written into the recording.
    uint32_t Attach(int sec, const std::string& name)
    {
        const std::string src = (dir / name).string();
        std::ofstream(src, std::ios::binary) << std::string(3000, 'E');
        const uint32_t id = wf->book.AddAttachment(int64_t(sec) * 16000, 0, src.c_str(), "", 0);
        EXPECT_TRUE(wf->WriteAttachPE(id)) << g_MessErr.GetText();
        return id;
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
    const uint32_t id = Attach(30, "evidence.pdf");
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
    Select(kCmdFirst);
    host.answer = kIdNo;
    frame->OnBookCommand(BookCmd::kDelete);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0], "Do you want to delete the selected bookmark(s)?");
    EXPECT_TRUE(wf->book.FindItem(kCmdFirst));
    host.answer = kIdYes;
    frame->OnBookCommand(BookCmd::kDelete);
    EXPECT_FALSE(wf->book.FindItem(kCmdFirst));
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
    Select(kCmdFirst);
    wf->play->dCurSec = 33;
    frame->OnBookCommand(BookCmd::kReposition);
    EXPECT_EQ(wf->book.GetItemPos(kCmdFirst), int64_t(wf->SecToPos(33)));
}

// A protected recording (seal password "secret", given after the opening) with two attached
// files, one inside the stretch that gets sealed and one after it.
class SealCmdTest : public BookListCmdTest {
protected:
    void SetUp() override
    {
        BookRecordingTest::SetUp();
        CHvkMeta meta = hvktest::PcmMeta();
        HvkCryptInfo info;
        CWorkKey::MakeBlock(
            "PLAYKEY-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghij", "secret", "override", info);
        meta.SetCrypt(info);
        Write({Mark(0, 1, 5, "first")}, 2100, meta);
        Open();
        ASSERT_EQ(wf->CheckWPassword("secret"), WKEY_RIGHT);
        inside = Attach(30, "inside.pdf");
        after = Attach(50, "after.pdf");
        ASSERT_TRUE(wf->SaveWFile(false)) << g_MessErr.GetText();
        MakeFrame();
    }
    // The id of the only item of the kind.
    uint32_t OnlyOf(uint32_t kind)
    {
        uint32_t found = 0;
        for (const CBookItem& it : wf->book.GetItemsCopy())
            if (it.Kind() == kind) {
                EXPECT_EQ(found, 0u) << "one item of kind " << kind;
                found = it.Id;
            }
        return found;
    }
    bool SealedFlag(uint32_t id)
    {
        uint32_t flags = 0;
        EXPECT_TRUE(wf->book.GetItemFlags(id, &flags, nullptr));
        return flags != 0;
    }
    uint32_t inside = 0, after = 0;
};

TEST_F(SealCmdTest, SealMarksLandAtThePlayPositionAndStayAfterAReopen)
{
    wf->play->dCurSec = 20;
    frame->OnBookCommand(BookCmd::kSealBegin);
    wf->play->dCurSec = 40;
    frame->OnBookCommand(BookCmd::kSealEnd);
    EXPECT_TRUE(host.boxes.empty()) << host.boxes.front();
    EXPECT_EQ(host.errorBoxes, 0);
    const uint32_t begin = OnlyOf(BK_SEAL_BEGIN), end = OnlyOf(BK_SEAL_END);
    ASSERT_NE(begin, 0u);
    ASSERT_NE(end, 0u);
    CBookViewList& list = *frame->List();
    EXPECT_GE(list.Model().RowOfId(begin), 0);
    ASSERT_GE(list.Model().RowOfId(end), 0);
    EXPECT_EQ(list.GetFirstSelectedId(), int64_t(end));
    EXPECT_EQ(wf->book.GetItemPos(begin), int64_t(wf->SecToPos(20)));
    EXPECT_EQ(wf->book.GetItemPos(end), int64_t(wf->SecToPos(40)));
    // The attached file inside the closed stretch is sealed with it; the one after is not.
    EXPECT_TRUE(SealedFlag(inside));
    EXPECT_FALSE(SealedFlag(after));
    Select(after);
    frame->OnBookCommand(BookCmd::kAttachSeal);
    EXPECT_TRUE(SealedFlag(after));

    // Saving new seal marks is the sealing run the player view starts before it closes.
    ASSERT_EQ(wf->CryptAllData(1), 1) << g_MessErr.GetText();
    ASSERT_TRUE(wf->SaveWFile(false)) << g_MessErr.GetText();
    Reopen();
    EXPECT_EQ(wf->CheckWPassword("secret"), WKEY_RIGHT_SEALED);
    // The sealing run numbers the marks afresh; their places stay.
    CBookItem b, e;
    ASSERT_TRUE(wf->book.GetItem(OnlyOf(BK_SEAL_BEGIN), &b));
    ASSERT_TRUE(wf->book.GetItem(OnlyOf(BK_SEAL_END), &e));
    // (The run sets each mark before the 16-byte in-band marker pair it writes.)
    EXPECT_NEAR(double(b.Pos), double(wf->SecToPos(20)), 16);
    EXPECT_NEAR(double(e.Pos), double(wf->SecToPos(40)), 16);
    EXPECT_LT(b.DataPos, e.DataPos);
    EXPECT_TRUE(SealedFlag(inside));
    EXPECT_TRUE(SealedFlag(after));
}

// A recording made from 10:00:00 to 10:01:00 with a bookmark of its own at 10:00:05 and its
// notes saved; the side file beside it carries notes and a bookmark made at 10:00:30.
struct ImportChoice {
    const char* name;
    bool overwriteNotes, overwriteBooks, toPrivate;
    const char* notes; // the recording's notes after the import
    bool ownMarkStays; // the recording's own bookmark
};

class KtbImportCmdTest : public BookListCmdTest, public ::testing::WithParamInterface<ImportChoice> {
protected:
    void SetUp() override
    {
        BookRecordingTest::SetUp();
        CHvkBookMark start = Mark(BK_START, 1, 0, ""), own = Mark(0, 2, 5, "own"), stop = Mark(BK_STOP, 3, 60, "");
        start.ftCrLoc = start.ftCrUtc = hvktest::ClockAt(10, 0, 0);
        own.ftCrLoc = own.ftCrUtc = hvktest::ClockAt(10, 0, 5);
        stop.ftCrLoc = stop.ftCrUtc = hvktest::ClockAt(10, 1, 0);
        Write({start, own, stop});
        Open();
        wf->info.SetText("Court notes");
        ASSERT_TRUE(wf->SaveWFile(false)) << g_MessErr.GetText();
        MakeFrame();
        ktb = (dir / "hearing.ktb").string();
        const hvktest::Bytes b = hvktest::SideFile({{"info", hvktest::NotesChunk("Auto notes")},
            {"mark", hvktest::MarkChunk({hvktest::KtbItem(0, 1, 0, hvktest::ClockAt(10, 0, 30), "objection")})}});
        std::ofstream(ktb, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
        host.options.SetOptStr("FoldLastKtb", (dir / "").string());
    }
    // The import command with the choices offered by the dialog and the side file chosen in it.
    void ImportWith(const ImportChoice& c)
    {
        host.options.SetOptBool("ImpKtbDelFNote", c.overwriteNotes);
        host.options.SetOptBool("ImpKtbDelMark", c.overwriteBooks);
        host.options.SetOptBool("ImpKtbCopyToPriv", c.toPrivate);
        chosen = false;
        QTimer::singleShot(0, frame.get(), [this] {
            auto* dlg = qobject_cast<CImpKtbDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            dlg->selectFile(QString::fromStdString(ktb));
            dlg->accept();
            chosen = true;
        });
        frame->OnBookCommand(BookCmd::kImportKtb);
        EXPECT_TRUE(chosen);
    }
    // The only bookmark made by the import (not the recording's own).
    std::optional<CBookItem> Imported()
    {
        std::optional<CBookItem> found;
        for (const CBookItem& it : wf->book.GetItemsCopy())
            if (it.Kind() == BK_BOOKMARK && it.Id != MakeBookId(0, 2)) {
                EXPECT_FALSE(found) << "one imported bookmark";
                found = it;
            }
        return found;
    }
    std::string ktb;
    bool chosen = false; // the dialog came up and took the file
};

TEST_P(KtbImportCmdTest, ImportsWithTheChoiceAndKeepsItAfterASave)
{
    const ImportChoice& c = GetParam();
    ImportWith(c);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0], "The \"" + ktb + "\" has been successfully imported.");
    EXPECT_EQ(host.errorBoxes, 0);
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass ? "after a save and a reopen" : "after the import");
        EXPECT_EQ(wf->info.GetText(), c.notes);
        EXPECT_EQ(wf->book.FindItem(MakeBookId(0, 2)).has_value(), c.ownMarkStays);
        EXPECT_TRUE(wf->book.FindItem(MakeBookId(BK_START, 1)));
        EXPECT_TRUE(wf->book.FindItem(MakeBookId(BK_STOP, 3)));
        const std::optional<CBookItem> it = Imported();
        ASSERT_TRUE(it);
        EXPECT_EQ(it->Pos, int64_t(wf->SecToPos(30)));
        EXPECT_EQ(c.toPrivate ? it->PrivNote : it->PublNote, "objection");
        EXPECT_EQ(c.toPrivate ? it->PublNote : it->PrivNote, "");
        EXPECT_GE(frame->List()->Model().RowOfId(it->Id), 0);
        if (pass == 0) {
            ASSERT_TRUE(wf->SaveWFile(false)) << g_MessErr.GetText();
            Reopen();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Choices, KtbImportCmdTest,
    ::testing::Values(ImportChoice {"OverwriteNotes", true, false, false, "Auto notes", true},
        ImportChoice {"OverwriteBookmarks", false, true, false, "Court notes\r\n\r\nAuto notes", false},
        ImportChoice {"IntoPrivateNotes", false, false, true, "Court notes\r\n\r\nAuto notes", true}),
    [](const ::testing::TestParamInfo<ImportChoice>& i) { return std::string(i.param.name); });

} // namespace
