/*
 * Holds the bookmark list as a flat table of rows copied from the book, with ready texts, colour
 * and flags. Fill reads everything anew under a model reset, while Refresh compares the rows with
 * the book and reports only the removals, moves, changes and insertions, so that views keep their
 * selection and scroll place. Both take their ids from ListedIds, sort them by the book's own
 * comparison and read them through ReadRow, which applies the display options. The book isn't
 * watched: after a change to it, Refresh, UpdateItem or Fill has to be called.
 */
#include "BookListModel.h"

#include "ArgbImage.h"
#include "BookWndStrings.h"
#include "ImageSet.h"
#include "ListViewColor.h"
#include "BookItem.h"
#include "WorkBook.h"

#include <algorithm>

namespace {
constexpr int kListIconEdge = 16;
constexpr int kIconIds[] = {336, 335, 340, 343, 342, 348, 349, 350, 351, 353, 354, 355, 356, 344, 385, 409, 410};
// In the order of the column ids, as are the cells in ReadRow; the two must change together.
constexpr unsigned kTitles[kBookColumns] = {BookWndStr::kColTime, BookWndStr::kColSpeaker, BookWndStr::kColNotes,
    BookWndStr::kColPrivNotes, BookWndStr::kColPosition};
constexpr uint32_t kKindAttach = 10;
constexpr uint32_t kAttachSealed = BOOKF_SEAL_ATTACH; // in the attachment flags: its data is sealed
} // namespace

CBookListModel::CBookListModel(QObject* parent) : QAbstractTableModel(parent) { }

int CBookListModel::IconResource(int index)
{
    return index >= 0 && index < int(std::size(kIconIds)) ? kIconIds[index] : kIconIds[0];
}

// Rows already read keep their texts. As ReadRow looks at the columns to decide on merging the
// private note, showing or hiding that column takes full effect only with the next Fill or
// Refresh.
void CBookListModel::SetColumns(const std::vector<int>& ids)
{
    beginResetModel();
    m_cols = ids;
    endResetModel();
}

bool CBookListModel::ReadRow(uint32_t id, BookRow* out) const
{
    if (!m_book)
        return false;
    // Tested here as well as in ListedIds, because UpdateItem comes with an id that hasn't been
    // through that filter.
    if (!m_opts.showAuto && IsAutoBookKind(id >> 28))
        return false;
    CBookItem item;
    BookItemInfo info;
    // The merge shows the private note in Notes when that column is hidden and the note empty.
    const bool merge = m_opts.privInNote && std::find(m_cols.begin(), m_cols.end(), int(kColPrivNotes)) == m_cols.end();
    if (!m_book->GetItem(id, &item) || !m_book->GetItemInfo(id, &info, m_opts.showDate, merge ? 0 : 1))
        return false;
    out->id = id;
    out->colour = info.Color;
    out->flags = info.Flags;
    out->sealedAttach = (id >> 28) == kKindAttach && (item.AttachFlags & kAttachSealed);
    // A recording without clock times shows the position in the Time column, which would
    // otherwise stay empty (the Position column is hidden by default).
    const std::string& when = info.ClockText.empty() ? info.TimeText : info.ClockText;
    out->cells = {when, info.Speaker, info.Text, info.Text2, info.TimeText};
    return true;
}

std::vector<uint32_t> CBookListModel::ListedIds() const
{
    std::vector<uint32_t> ids;
    if (!m_book)
        return ids;
    const int n = m_book->GetCount();
    for (int i = 0; i < n; ++i) {
        const uint32_t id = m_book->GetItemId(i);
        if (id != 0 && (m_opts.showAuto || !IsAutoBookKind(id >> 28)))
            ids.push_back(id);
    }
    return ids;
}

// Ids that compare equal keep the book's order, so repeated refreshes don't make their rows swap.
void CBookListModel::SortIds(std::vector<uint32_t>& ids) const
{
    if (m_book)
        std::stable_sort(
            ids.begin(), ids.end(), [this](uint32_t a, uint32_t b) { return m_book->CompareIds(a, b) < 0; });
}

void CBookListModel::Fill()
{
    beginResetModel();
    m_rows.clear();
    std::vector<uint32_t> ids = ListedIds();
    SortIds(ids);
    for (uint32_t id : ids) {
        BookRow row;
        if (ReadRow(id, &row))
            m_rows.push_back(std::move(row));
    }
    endResetModel();
}

// An id in order without a row would give -1 from RowOfId and an index far out of range, so
// Refresh calls this only after the removals and with the new ids left out.
void CBookListModel::ReorderTo(const std::vector<uint32_t>& order)
{
    // order holds exactly the ids of the rows: only their places change.
    std::vector<uint32_t> now;
    for (const BookRow& r : m_rows)
        now.push_back(r.id);
    if (now == order)
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<BookRow> rows;
    rows.reserve(m_rows.size());
    for (uint32_t id : order)
        rows.push_back(m_rows[size_t(RowOfId(id))]);
    // Taken after layoutAboutToBeChanged, since views may create their persistent indexes in
    // answer to that signal. The ids are looked up in the old m_rows, which is therefore replaced
    // only after the loop. When rows A, B, C become C, A, B, an index on A goes from row 0 to row
    // 1.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    for (const QModelIndex& i : before) {
        const uint32_t id = m_rows[size_t(i.row())].id;
        const int to = int(std::find(order.begin(), order.end(), id) - order.begin());
        after.push_back(index(to, i.column()));
    }
    m_rows = std::move(rows);
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Works in three steps: remove, reorder, then update or insert. With rows A, B, C and the book now
// listing C, A, D, B is removed (lastDeleted 1), the rest is reordered to C, A, and D is inserted
// at row 2 and put in added.
CBookListModel::RefreshResult CBookListModel::Refresh()
{
    RefreshResult result;
    std::vector<uint32_t> wanted = ListedIds();
    SortIds(wanted);
    std::vector<BookRow> fresh;
    std::vector<uint32_t> order;
    for (uint32_t id : wanted) {
        BookRow row;
        if (ReadRow(id, &row)) {
            fresh.push_back(std::move(row));
            order.push_back(id);
        }
    }
    auto wantedRow = [&](uint32_t id) -> const BookRow* {
        const auto it = std::find(order.begin(), order.end(), id);
        return it == order.end() ? nullptr : &fresh[size_t(it - order.begin())];
    };
    // Rows whose item went (or may no longer be listed), from the last to the first.
    for (int r = Count() - 1; r >= 0; --r)
        if (!wantedRow(m_rows[size_t(r)].id)) {
            beginRemoveRows({}, r, r);
            m_rows.erase(m_rows.begin() + r);
            endRemoveRows();
            result.lastDeleted = r;
        }
    // The rows that stay in the model's order, then the new ones at their places.
    std::vector<uint32_t> staying;
    for (uint32_t id : order)
        if (RowOfId(id) >= 0)
            staying.push_back(id);
    ReorderTo(staying);
    // Before each step the first i rows already match order. The staying rows are in the right
    // sequence, so a mismatch at i can only mean that order[i] is new.
    for (size_t i = 0; i < order.size(); ++i) {
        const int r = int(i);
        if (r < Count() && m_rows[i].id == order[i]) {
            if (!(m_rows[i] == fresh[i])) {
                m_rows[i] = fresh[i];
                emit dataChanged(index(r, 0), index(r, columnCount() - 1));
            }
            continue;
        }
        beginInsertRows({}, r, r);
        m_rows.insert(m_rows.begin() + r, fresh[i]);
        endInsertRows();
        result.added.push_back(order[i]);
    }
    return result;
}

// Returns false when the item can't be read or may not be listed, and then takes its row out. The
// result of the inner Refresh is dropped, so a caller that needs the row has to ask RowOfId
// afterwards.
bool CBookListModel::UpdateItem(uint32_t id)
{
    BookRow row;
    const int r = RowOfId(id);
    if (!ReadRow(id, &row)) {
        if (r >= 0) {
            beginRemoveRows({}, r, r);
            m_rows.erase(m_rows.begin() + r);
            endRemoveRows();
        }
        return false;
    }
    if (r < 0) {
        Refresh(); // a new row takes its sorted place
        return true;
    }
    m_rows[size_t(r)] = row;
    emit dataChanged(index(r, 0), index(r, columnCount() - 1));
    Refresh(); // its place may have changed
    return true;
}

int CBookListModel::RowOfId(uint32_t id) const
{
    for (size_t r = 0; r < m_rows.size(); ++r)
        if (m_rows[r].id == id)
            return int(r);
    return -1;
}

uint32_t CBookListModel::IdAt(int row) const
{
    return row >= 0 && row < Count() ? m_rows[size_t(row)].id : 0;
}

// 0.0 is also the answer for a row out of range or when no book is set, so it doesn't prove that
// an item lies at the start.
double CBookListModel::SecAt(int row) const
{
    return m_book && row >= 0 && row < Count() ? m_book->GetItemSec(m_rows[size_t(row)].id) : 0.0;
}

// Table rows have no children, so any valid parent gets 0.
int CBookListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : Count();
}

int CBookListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_cols.size());
}

QVariant CBookListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= Count() || index.column() >= int(m_cols.size()))
        return {};
    const BookRow& row = m_rows[size_t(index.row())];
    // The view's column is a place in m_cols, not a column id: with m_cols {0, 2, 4}, view column
    // 1 shows cells[2], the notes.
    const int col = m_cols[size_t(index.column())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: return QString::fromStdString(row.cells[size_t(col)]);
    case Qt::DecorationRole:
        // The icon belongs to whichever column is shown first, not to a certain column id.
        if (index.column() != 0 || !m_opts.showIcons)
            return {};
        return ImageIcon(IconResource(GetBookItemIcon(row.id, row.sealedAttach, row.flags)), kListIconEdge);
    case Qt::TextAlignmentRole: return col == kColPosition ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    // All bits set stands for no colour and gives -1. The mask drops the top byte, so a real
    // colour is never negative and can't be mistaken for it.
    case kRowColourRole: return row.colour == 0xFFFFFFFFu ? -1 : int(ColorRefToRgb(row.colour) & 0xFFFFFF);
    default: return {};
    }
}

QVariant CBookListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= int(m_cols.size()))
        return {};
    return QString::fromStdString(BookWndText(kTitles[m_cols[size_t(section)]]));
}
