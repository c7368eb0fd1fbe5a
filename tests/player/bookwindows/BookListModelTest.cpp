// The bookmark list's rows on a real bookmark model: a refresh takes items added, removed,
// changed and moved without losing the selection, and the automatic kinds come and go with
// "ViewShowAuto".
#include "BookListModel.h"
#include "BookWndTestHost.h"
#include "ListViewColor.h"
#include "player/bookmarks/BookTestUtil.h"

#include <QItemSelectionModel>
#include <QTableView>
#include <gtest/gtest.h>

namespace {

// The fixture puts a CBookListModel on an in-memory CWorkBook. The tests edit the book through
// Mark, Event or the book's own setters, then call Fill or Refresh and read the rows back. Items
// are followed by the ids the book returned, not by row number, because an insertion, removal or
// move shifts the rows.
class BookListModelTest : public ::testing::Test {
protected:
    // The application has to exist before a test asks for an icon or creates a QTableView.
    void SetUp() override
    {
        BookWndTestApp();
        SetRate(book);
        model.SetBook(&book);
    }
    // Adds a plain bookmark at the second with the note.
    uint32_t Mark(int sec, const char* note)
    {
        // Positions are seconds times kBps. The second is widened first, so the product is worked
        // out in 64 bits.
        CBookItem it = MakeItem(BK_BOOKMARK, 0, int64_t(sec) * kBps);
        it.PublNote = note;
        return book.AddItem(it);
    }
    uint32_t Event(uint32_t kind, int sec) { return book.AddItem(MakeItem(kind, 0, int64_t(sec) * kBps)); }
    std::vector<uint32_t> RowIds() const
    {
        std::vector<uint32_t> ids;
        for (int r = 0; r < model.Count(); ++r)
            ids.push_back(model.IdAt(r));
        return ids;
    }
    // isRowSelected is true only when the whole row is selected, so a test has to select with the
    // Rows flag for its row to be listed here.
    std::vector<uint32_t> SelectedIds(const QItemSelectionModel& sel) const
    {
        std::vector<uint32_t> ids;
        for (int r = 0; r < model.Count(); ++r)
            if (sel.isRowSelected(r))
                ids.push_back(model.IdAt(r));
        return ids;
    }
    // col counts the columns as shown, not the kCol ids: after SetColumns({kColNotes}) the note is
    // at 0.
    QString Cell(uint32_t id, int col) const { return model.index(model.RowOfId(id), col).data().toString(); }

    // Declared before the model, so the model is destroyed first and its book pointer stays valid
    // until then.
    CWorkBook book;
    CBookListModel model;
};

TEST_F(BookListModelTest, RowsInTheModelsOrderWithTheirTexts)
{
    // The later bookmark is added first, so the expected order can come only from the positions
    // and not from the order of insertion.
    const uint32_t late = Mark(30, "late");
    const uint32_t early = Mark(10, "early");
    model.Fill();
    EXPECT_EQ(RowIds(), (std::vector<uint32_t> {early, late}));
    ASSERT_EQ(model.columnCount(), 3); // Time, Speaker, Notes
    EXPECT_EQ(model.headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), "Notes");
    EXPECT_EQ(Cell(early, 2), "early");
    EXPECT_EQ(model.index(0, 0).data(kRowColourRole).toInt(), -1);
    EXPECT_FALSE(model.index(0, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
    book.SetItemColor(early, 0x0000FF); // red in Windows colour order
    model.Refresh();
    // The role gives the colour as 0xRRGGBB: the red in the low byte of 0x0000FF comes back in the
    // top byte.
    EXPECT_EQ(model.index(0, 0).data(kRowColourRole).toInt(), 0xFF0000);
    model.SetColumns({kColPosition, kColNotes});
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Position");
    EXPECT_EQ(model.index(1, 0).data().toString().toStdString(), "0:30");
}

TEST_F(BookListModelTest, RefreshKeepsTheSelection)
{
    std::vector<uint32_t> ids;
    for (int s = 0; s < 40; ++s)
        ids.push_back(Mark(10 + s, "row"));
    model.Fill();
    QTableView view;
    view.setModel(&model);
    view.resize(300, 150);
    view.show();
    QItemSelectionModel& sel = *view.selectionModel();
    const uint32_t chosen = ids[20];
    sel.select(model.index(model.RowOfId(chosen), 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);

    // Removed, added, changed and moved between two refreshes.
    book.DeleteItems(&ids[30], 1);
    const uint32_t added = Mark(5, "new first");
    book.SetItemNote(chosen, "changed", false);
    // This item moves from 35 s to 100 s, past the last row at 49 s, and so becomes row 39.
    book.SetItemPos(ids[25], 100 * kBps, 0); // to the end
    const CBookListModel::RefreshResult r = model.Refresh();

    EXPECT_EQ(r.added, std::vector<uint32_t> {added});
    EXPECT_GE(r.lastDeleted, 0);
    // 40 rows, less one deleted and plus one added.
    EXPECT_EQ(model.Count(), 40);
    EXPECT_EQ(model.IdAt(0), added);
    EXPECT_EQ(model.IdAt(39), ids[25]);
    EXPECT_EQ(model.RowOfId(ids[30]), -1);
    // The chosen item was row 20 and is now row 21 because of the new first row, so the selection
    // has to follow the item and not the row number.
    EXPECT_EQ(SelectedIds(sel), std::vector<uint32_t> {chosen});
    EXPECT_EQ(Cell(chosen, 2), "changed");
    // A refresh with nothing changed moves nothing.
    EXPECT_TRUE(model.Refresh().added.empty());
}

TEST_F(BookListModelTest, AutomaticKindsFollowTheOption)
{
    const uint32_t plain = Mark(10, "plain");
    const uint32_t start = Event(BK_START, 0);
    const uint32_t seal = Event(BK_SEAL_BEGIN, 20);
    const uint32_t docket = book.AddDocket(15 * kBps, "Case: 1", 0);
    model.Fill();
    EXPECT_EQ(model.Count(), 4);
    model.SetOptions({.showAuto = false});
    model.Refresh();
    EXPECT_EQ(RowIds(), (std::vector<uint32_t> {plain, docket}));
    EXPECT_EQ(model.RowOfId(start), -1);
    EXPECT_EQ(model.RowOfId(seal), -1);
    model.SetOptions({.showAuto = true});
    const CBookListModel::RefreshResult r = model.Refresh();
    // Both items were in the book all along. They count as added because their rows are new to the
    // list.
    EXPECT_EQ(r.added.size(), 2u);
    EXPECT_EQ(model.Count(), 4);
}

TEST_F(BookListModelTest, PrivateNoteStandsInForAnEmptyNoteWhileItsColumnIsHidden)
{
    const uint32_t id = Mark(10, "");
    book.SetItemPrivNote(id, "only private");
    model.Fill();
    EXPECT_EQ(Cell(id, 2), "only private");
    model.SetColumns({kColTime, kColNotes, kColPrivNotes});
    model.Fill();
    // With the private column shown, the Notes cell stays empty, so the same text does not appear
    // twice.
    EXPECT_EQ(Cell(id, 1), "");
    EXPECT_EQ(Cell(id, 2), "only private");
    model.SetOptions({.privInNote = false});
    model.SetColumns({kColNotes});
    model.Fill();
    // The private column is hidden again, but with privInNote off nothing takes the empty note's
    // place.
    EXPECT_EQ(Cell(id, 0), "");
}

TEST_F(BookListModelTest, NoModelNoRows)
{
    // The book holds an item, so the zero rows below come from the null book and not from an empty
    // one.
    Mark(10, "x");
    model.SetBook(nullptr);
    model.Fill();
    EXPECT_EQ(model.Count(), 0);
    EXPECT_TRUE(model.Refresh().added.empty());
    EXPECT_EQ(model.SecAt(0), 0.0);
}

} // namespace
