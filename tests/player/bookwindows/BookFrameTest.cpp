// The bookmark window offscreen on a writer-made recording: its rows with icons, the row of a
// new play position, a user's choice holding auto-scroll, a note edit reaching the model, the
// sound image and the row, a colour from the popup reaching the model, the menu without the
// withdrawn commands, the row popup in both languages, and the commands it hands to the program.
#include "BookFrame.h"
#include "BookFrameMenu.h"
#include "BookFrameTestHost.h"
#include "BookListPane.h"
#include "BookSplitter.h"
#include "BookViewNote.h"
#include "ColorMenu.h"
#include "CommandIds.h"
#include "StringTable.h"
#include "WorkBook.h"

#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <set>

namespace {

constexpr uint32_t kFirst = MakeBookId(0, 1), kDocket = MakeBookId(5, 2), kSecond = MakeBookId(0, 3),
                   kThird = MakeBookId(0, 4);

class BookFrameTest : public BookRecordingTest {
protected:
    void SetUp() override
    {
        BookRecordingTest::SetUp();
        Write({Mark(0, 1, 5, "first"), Mark(5, 2, 10, "Case: 12"), Mark(0, 3, 20, "second"), Mark(0, 4, 40, "third")});
        Open();
        frame = std::make_unique<CBookFrame>(host, frameHost, nullptr, "Halvern Player");
        frame->resize(500, 400);
        frame->InitialUpdate();
        frame->show();
    }
    void TearDown() override
    {
        frame.reset();
        BookRecordingTest::TearDown();
    }
    CBookViewList& List() { return *frame->List(); }

    std::unique_ptr<CBookFrame> frame;
};

TEST_F(BookFrameTest, ListsTheRecordingsItemsWithIcons)
{
    EXPECT_EQ(frame->windowTitle(), "Bookmarks - Halvern Player");
    CBookListModel& m = List().Model();
    ASSERT_EQ(m.Count(), 4);
    EXPECT_EQ(m.IdAt(1), kDocket);
    for (int r = 0; r < m.Count(); ++r)
        EXPECT_FALSE(m.index(r, 0).data(Qt::DecorationRole).value<QIcon>().isNull()) << r;
    // The first row is selected and the note pane shows it.
    EXPECT_EQ(List().GetFirstSelectedId(), int64_t(kFirst));
    EXPECT_EQ(frame->Note()->ShownId(), int64_t(kFirst));
    EXPECT_EQ(frameHost.selected, std::vector<uint32_t> {kFirst});
    // The withdrawn redaction commands leave no popup behind.
    for (QAction* top : frame->menuBar()->actions())
        EXPECT_NE(top->text(), "&Redaction");
    EXPECT_EQ(frame->menuBar()->actions().size(), 4);
}

// The menu is read from the program's string table, in its language.
TEST(BookFrameMenu, TextsFollowTheProgramsLanguage)
{
    BookWndTestApp();
    const StrLanguage before = GetStrLanguage();
    for (StrLanguage lang : {StrLanguage::French, StrLanguage::English}) {
        SetStrLanguage(lang);
        QMenuBar bar;
        BuildBookMenu(
            &bar, [](int) {}, nullptr);
        ASSERT_GE(bar.actions().size(), 2);
        const bool fr = lang == StrLanguage::French;
        EXPECT_EQ(bar.actions()[0]->text(), fr ? "&Fichier" : "&File");
        EXPECT_EQ(bar.actions()[1]->menu()->actions()[0]->text(), fr ? "Nouveau &signet" : "New &Bookmark");
    }
    SetStrLanguage(before);
}

// The list's row popup is read from the program's string table too, and in either language no
// two of its items share a mnemonic.
TEST_F(BookFrameTest, RowPopupTextsFollowTheProgramsLanguageWithTheirOwnMnemonics)
{
    const StrLanguage before = GetStrLanguage();
    for (StrLanguage lang : {StrLanguage::French, StrLanguage::English}) {
        SetStrLanguage(lang);
        const bool fr = lang == StrLanguage::French;
        QMenu menu;
        List().FillRowPopup(menu);
        std::vector<QAction*> items;
        for (QAction* a : menu.actions())
            if (!a->isSeparator())
                items.push_back(a);
        ASSERT_EQ(items.size(), 11u);
        EXPECT_EQ(items.front()->text(), fr ? "Nouveau &signet" : "New &Bookmark");
        EXPECT_EQ(items.front()->data().toInt(), Cmd::kNewBookmark);
        EXPECT_EQ(items.back()->text(), fr ? "&Propri\u00e9t\u00e9s..." : "Propertie&s...");
        EXPECT_EQ(items.back()->data().toInt(), Cmd::kBookProps);
        std::set<QChar> keys;
        for (QAction* a : items) {
            const qsizetype amp = a->text().indexOf('&');
            ASSERT_GE(amp, 0) << a->text().toStdString();
            EXPECT_TRUE(keys.insert(a->text()[amp + 1].toLower()).second)
                << a->text().toStdString() << " shares its mnemonic";
        }
    }
    SetStrLanguage(before);
}

TEST_F(BookFrameTest, PlaybackSelectsTheRowOfThePosition)
{
    frameHost.playing = true;
    frameHost.playSec = 20.3;
    List().AutoScroll();
    EXPECT_EQ(List().GetFirstSelectedId(), int64_t(kSecond));
    EXPECT_FALSE(List().IsPaused()) << "the list's own choice holds nothing";
    frameHost.playSec = 45;
    List().AutoScroll();
    EXPECT_EQ(List().GetFirstSelectedId(), int64_t(kThird));
    // The user's choice during playback holds the list for a moment.
    List().selectionModel()->select(
        List().Model().index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_TRUE(List().IsPaused());
    frameHost.playSec = 20;
    List().AutoScroll();
    EXPECT_EQ(List().GetFirstSelectedId(), int64_t(kFirst));
    // Auto Scroll given again ends the pause and follows the play position at once.
    frame->OnBookCommand(Cmd::kAutoScroll);
    frame->OnBookCommand(Cmd::kAutoScroll);
    EXPECT_EQ(List().GetFirstSelectedId(), int64_t(kSecond));
}

TEST_F(BookFrameTest, GoToJumpsToTheNeighbour)
{
    frame->OnBookCommand(Cmd::kGoNext); // next
    EXPECT_EQ(List().GetFirstSelectedId(), int64_t(kDocket));
    ASSERT_EQ(frameHost.jumps.size(), 1u);
    EXPECT_DOUBLE_EQ(frameHost.jumps[0], 10.0);
    frame->OnBookCommand(Cmd::kGoPrevious); // previous
    frame->OnBookCommand(Cmd::kGoPrevious); // stays on the first row
    EXPECT_EQ(List().GetFirstSelectedId(), int64_t(kFirst));
    frameHost.playSec = 16;
    frame->OnBookCommand(Cmd::kSelectClosest); // select closest
    EXPECT_EQ(List().GetFirstSelectedId(), int64_t(kSecond));
}

TEST_F(BookFrameTest, NoteEditReachesModelSoundImageAndRow)
{
    QPlainTextEdit* notes = frame->Note()->NotesEdit();
    notes->setFocus();
    notes->moveCursor(QTextCursor::End);
    QTest::keyClicks(notes, "!");
    EXPECT_EQ(wf->book.FindItem(kFirst)->PublNote, "first!");
    EXPECT_EQ(frameHost.sound.updates, 1);
    EXPECT_EQ(frameHost.sound.marks[kFirst], wf->book.GetSndImgBookText(kFirst));
    const CBookListModel& m = List().Model();
    EXPECT_EQ(m.index(m.RowOfId(kFirst), 2).data().toString(), "first!");
    // A recording that takes no edits keeps its note.
    host.access.readOnly = true;
    QTest::keyClicks(notes, "?");
    EXPECT_EQ(wf->book.FindItem(kFirst)->PublNote, "first!");
}

TEST_F(BookFrameTest, ColourFromThePopupReachesTheModel)
{
    const std::vector<int32_t> custom = host.options.GetOptIntArray("ViewCustomClr");
    ASSERT_FALSE(custom.empty());
    frame->ColorMenu()->ItemOf(ID_COLOR_FIRST)->trigger();
    EXPECT_EQ(wf->book.FindItem(kFirst)->Color, uint32_t(custom[0]));
    EXPECT_EQ(host.options.GetOptInt("BookCurrClr"), custom[0]);
    EXPECT_TRUE(frame->ColorMenu()->ItemOf(ID_COLOR_FIRST)->isChecked());
    frame->ColorMenu()->ItemOf(ID_COLOR_NONE)->trigger();
    EXPECT_EQ(wf->book.FindItem(kFirst)->Color, 0xFFFFFFFFu);
}

TEST_F(BookFrameTest, ProgramCommandsAreHandedOn)
{
    for (int cmd : {Cmd::kNewDocket, Cmd::kNewBookmark, Cmd::kBookHistory, Cmd::kFindInNotes})
        frame->OnBookCommand(cmd);
    EXPECT_EQ(frameHost.mainCommands,
        (std::vector<int> {Cmd::kNewDocket, Cmd::kNewBookmark, Cmd::kBookHistory, Cmd::kFindInNotes}));
}

TEST_F(BookFrameTest, TheLastColumnStays)
{
    for (int id : {0, 1})
        List().ToggleColumn(id);
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_EQ(List().Model().Columns(), std::vector<int> {kColNotes});
    List().ToggleColumn(kColNotes);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0], "At least one column must be displayed.");
    EXPECT_EQ(List().Model().Columns(), std::vector<int> {kColNotes});
    EXPECT_EQ(List().GetFirstSelectedId(), int64_t(kFirst)) << "a rebuild keeps the selection";
}

// Without stored widths each column is a third of the list as it is shown, not of the list's
// size before the frame laid it out.
TEST_F(BookFrameTest, DefaultColumnWidthsFollowTheShownList)
{
    frame->resize(700, 400);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    QCoreApplication::processEvents();
    const int third = (List().viewport()->width() - List().verticalScrollBar()->sizeHint().width() - 1) * 33 / 100;
    ASSERT_GT(third, 150);
    EXPECT_EQ(List().columnWidth(0), third);
    EXPECT_EQ(List().columnWidth(1), third);
}

TEST_F(BookFrameTest, RefreshKeepsTheFirstVisibleRow)
{
    std::vector<uint32_t> ids;
    for (int s = 0; s < 30; ++s)
        ids.push_back(wf->book.AddBookmark(int64_t(41 + s) * 16000, 0, true, "more", 0));
    List().Refresh(false);
    List().scrollTo(List().Model().index(List().Model().RowOfId(ids[15]), 0), QAbstractItemView::PositionAtTop);
    const uint32_t top = List().Model().IdAt(List().rowAt(0));
    ASSERT_NE(top, kFirst);
    wf->book.AddBookmark(16000, 0, true, "above", 0);
    List().Refresh(false);
    EXPECT_EQ(List().Model().IdAt(List().rowAt(0)), top);
    EXPECT_EQ(List().GetFirstSelectedId(), int64_t(kFirst));
}

TEST_F(BookFrameTest, SplitterSharesAHeightChange)
{
    CBookSplitter* s = frame->Splitter();
    const int before0 = s->Row0(), before1 = s->Row1();
    frame->resize(500, 400 + 41);
    QTRY_VERIFY(s->Row0() + s->Row1() == before0 + before1 + 41);
    EXPECT_LE(std::abs((s->Row0() - before0) - (s->Row1() - before1)), 1);
}

} // namespace
