/*
 * Shows a recording's bookmarks as rows and keeps the column layout, the selection and the note
 * pane in step with them. Rows come from m_model, filled whole when the book changes and otherwise
 * refreshed by difference; a selection change goes to the frame and the note pane. Columns travel
 * from the options through m_layout to the header and back by SaveColumns, so a layout edit saves
 * and reloads first and rebuilds afterwards. While playback moves the selection, m_pause holds it
 * still after a user's choice, and m_ownSelections marks the changes the list makes itself.
 * OnListCommand returns false for commands the caller has to pass on.
 */
#include "BookListPane.h"

#include "BookFrameHost.h"
#include "BookViewNote.h"
#include "BookWndHost.h"
#include "BookWndStrings.h"
#include "CommandIds.h"
#include "ListViewColor.h"
#include "MainOpt.h"
#include "OptHost.h"
#include "OrderColDlg.h"
#include "STLHelper.h"
#include "WorkBook.h"
#include "BookItem.h"
#include "WorkFile.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>

#include <algorithm>

CBookViewList::CBookViewList(IBookWndHost& host, IBookFrameHost& frame, QWidget* parent)
    : QTableView(parent), m_host(host), m_frame(frame)
{
    setObjectName("bookList");
    setAccessibleName(QString::fromStdString(BookWndText(BookWndStr::kBookmarks)));
    setModel(&m_model);
    // The view does not take ownership of a delegate; the parent given here frees it.
    setItemDelegate(new CListViewColor(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setShowGrid(false);
    setWordWrap(false);
    // Tab is not spent on stepping through cells: keyPressEvent uses it to enter the note pane.
    setTabKeyNavigation(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(horizontalHeader(), &QWidget::customContextMenuRequested, this, &CBookViewList::OnHeaderMenu);
    // A column the user sizes ends the widths taken from the list's width (the last one
    // stretches with the list by itself).
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int logical, int, int) {
        // Sections can be moved, so the visual place decides which one is last. Resizes made by
        // ApplyColumnWidths are masked by m_applyingWidths, or the first of them would count as
        // the user's.
        const QHeaderView* h = horizontalHeader();
        if (!m_applyingWidths && h->visualIndex(logical) != h->count() - 1)
            m_widthsFromList = false;
    });
    m_pause.setSingleShot(true);
    m_pause.setInterval(kPauseMs);
}

CBookViewList::~CBookViewList()
{
    // Before InitialUpdate the stored layout has not been loaded, and saving would write over the
    // user's columns.
    if (m_initialised)
        SaveColumns();
}

BookListOptions CBookViewList::ReadOptions() const
{
    CMainOpt& o = m_host.Options();
    // The values fill BookListOptions in member order. The members are all bool, so a swapped pair
    // would still compile.
    return {o.GetOptBool("ViewShowAuto"), o.GetOptBool("BookShowDate"), o.GetOptBool("BookPrivInNote"),
        o.GetOptBool("ViewShowIcon")};
}

bool CBookViewList::FlipOption(const char* name)
{
    const bool on = !m_host.Options().GetOptBool(name);
    m_host.Options().SetOptBool(name, on);
    return on;
}

void CBookViewList::Warn(const std::string& text)
{
    m_host.MessageBox(text, kMbOk | kMbIconWarning);
}

// ---- columns

void CBookViewList::LoadColumns()
{
    CMainOpt& o = m_host.Options();
    // The option lists shown ids in display order, while m_layout.pos gives each id its place:
    // stored {2, 0} becomes {1, -1, 0, -1, -1}.
    m_layout.pos = ParseVisibleColumns(o.GetOptIntArray("BookVisibleCol"));
    const std::vector<int32_t> stored = o.GetOptIntArray("BookListCol");
    m_layout.width = ParseColumnWidths(stored, viewport()->width(), verticalScrollBar()->sizeHint().width());
    // Widths taken from the list's width follow it until the user sizes a column.
    m_widthsFromList = !HasStoredColumnWidths(stored);
}

void CBookViewList::resizeEvent(QResizeEvent* e)
{
    QTableView::resizeEvent(e);
    // Until InitialUpdate has run there is no loaded layout to size.
    if (!m_widthsFromList || !m_initialised)
        return;
    // The empty list stands for "nothing stored", which makes ParseColumnWidths work from the
    // current width.
    m_layout.width = ParseColumnWidths({}, viewport()->width(), verticalScrollBar()->sizeHint().width());
    ApplyColumnWidths();
}

void CBookViewList::BuildColumns()
{
    m_model.SetOptions(ReadOptions());
    // The model takes its columns before the widths are set, since ApplyColumnWidths walks
    // m_model.Columns().
    m_model.SetColumns(m_layout.ShownIds());
    ApplyColumnWidths();
}

void CBookViewList::ApplyColumnWidths()
{
    // Widths are kept by column id, the view's sections by index in Columns(): with {2, 0} shown,
    // section 0 gets width[2] and section 1 width[0].
    const std::vector<int>& ids = m_model.Columns();
    const int minimum = horizontalHeader()->minimumSectionSize();
    // setColumnWidth emits sectionResized during the call; the flag keeps that handler from ending
    // the widths taken from the list.
    m_applyingWidths = true;
    for (size_t i = 0; i < ids.size(); ++i)
        setColumnWidth(int(i), ClampColumnWidth(m_layout.width[size_t(ids[i])], minimum));
    m_applyingWidths = false;
}

void CBookViewList::SaveColumns()
{
    // Dragging changes only the header's visual order, not m_model.Columns(). With ids {0, 1, 2}
    // and the last dragged to the front, visual 0 is logical 2 and the saved order is {2, 0, 1}.
    const std::vector<int>& ids = m_model.Columns();
    std::vector<int32_t> order;
    for (int v = 0; v < int(ids.size()); ++v) {
        const int logical = horizontalHeader()->logicalIndex(v);
        if (logical >= 0 && logical < int(ids.size()))
            order.push_back(ids[size_t(logical)]);
    }
    // Only shown columns are measured; a hidden one keeps its earlier width in m_layout and has it
    // again when shown.
    for (size_t i = 0; i < ids.size(); ++i)
        m_layout.width[size_t(ids[i])] = columnWidth(int(i));
    CMainOpt& o = m_host.Options();
    if (!order.empty())
        o.SetOptIntArray("BookVisibleCol", order.data(), int(order.size()));
    // A width is written for each column id, so the next LoadColumns takes them as stored and they
    // stop following the list's width.
    const std::vector<int32_t> widths(m_layout.width.begin(), m_layout.width.end());
    o.SetOptIntArray("BookListCol", widths.data(), int(widths.size()));
}

void CBookViewList::Rebuild()
{
    const bool focused = hasFocus();
    // Kept as ids, because Fill selects the first row and the old row numbers may no longer fit.
    const std::vector<uint32_t> selected = SelectedIds();
    // A header reset forgets dragged places: the layout carries them.
    horizontalHeader()->reset();
    BuildColumns();
    Fill();
    std::vector<int> rows;
    for (uint32_t id : selected)
        if (const int r = m_model.RowOfId(id); r >= 0)
            rows.push_back(r);
    if (!rows.empty())
        SelectRows(rows);
    if (focused)
        setFocus();
    // The header now shows the model's own order, so the new layout is stored at once.
    SaveColumns();
}

void CBookViewList::ToggleColumn(int id)
{
    // The round trip through the options brings dragged places and sized widths into m_layout;
    // without it the rebuild would put back the older layout.
    SaveColumns();
    LoadColumns();
    // The rule refuses to hide the last shown column, and then nothing is rebuilt.
    if (!::ToggleColumn(m_layout.pos, id)) {
        Warn(BookWndText(BookWndStr::kOneColumn));
        return;
    }
    Rebuild();
}

void CBookViewList::ChooseColumns()
{
    SaveColumns();
    LoadColumns();
    static constexpr unsigned kTitles[kBookColumns] = {BookWndStr::kColTime, BookWndStr::kColSpeaker,
        BookWndStr::kColNotes, BookWndStr::kColPrivNotes, BookWndStr::kColPosition};
    // Parsing an empty list yields the default places, which go to the dialog beside the current
    // ones.
    const std::array<int, kBookColumns> defaults = ParseVisibleColumns({});
    std::vector<OrderColumn> columns, result;
    for (int id = 0; id < kBookColumns; ++id)
        columns.push_back({defaults[size_t(id)], m_layout.pos[size_t(id)], BookWndText(kTitles[id])});
    result = columns;
    m_frame.SetModalOpen(true);
    COrderColDlg dlg(this, columns, result);
    const bool ok = dlg.exec() == QDialog::Accepted;
    m_frame.SetModalOpen(false);
    if (!ok)
        return;
    // An accepted dialog with unchanged places skips the rebuild, and with it the refilling of the
    // rows.
    bool changed = false;
    for (int id = 0; id < kBookColumns; ++id)
        changed |= result[size_t(id)].order != m_layout.pos[size_t(id)];
    if (!changed)
        return;
    for (int id = 0; id < kBookColumns; ++id)
        m_layout.pos[size_t(id)] = result[size_t(id)].order;
    Rebuild();
}

void CBookViewList::OnHeaderMenu(const QPoint& at)
{
    static constexpr unsigned kTitles[kBookColumns] = {BookWndStr::kColTime, BookWndStr::kColSpeaker,
        BookWndStr::kColNotes, BookWndStr::kColPrivNotes, BookWndStr::kColPosition};
    QMenu menu(this);
    for (int id = 0; id < kBookColumns; ++id) {
        QAction* a = menu.addAction(QString::fromStdString(BookWndText(kTitles[id])));
        // The column id travels in the command number and is subtracted out again below.
        a->setData(Cmd::kBookColumnFirst + id);
        a->setCheckable(true);
        a->setChecked(m_layout.pos[size_t(id)] >= 0);
    }
    menu.addSeparator();
    menu.addAction(BookUiText(BookUiStr::kMore))->setData(Cmd::kBookColumnMore);
    const QAction* chosen = menu.exec(horizontalHeader()->mapToGlobal(at));
    if (!chosen)
        return;
    const int cmd = chosen->data().toInt();
    if (cmd == Cmd::kBookColumnMore)
        ChooseColumns();
    else
        ToggleColumn(cmd - Cmd::kBookColumnFirst);
}

// ---- rows

void CBookViewList::InitialUpdate()
{
    // Columns come before rows, and m_initialised is set last: until then resizeEvent leaves the
    // widths alone and the destructor saves nothing.
    LoadColumns();
    BuildColumns();
    Fill();
    AutoScroll();
    m_initialised = true;
}

void CBookViewList::Fill()
{
    CWorkFile* wf = m_frame.WorkFile();
    // Without an open recording the book is null and the list becomes empty.
    m_model.SetBook(wf ? &wf->book : nullptr);
    m_model.SetOptions(ReadOptions());
    m_model.Fill();
    if (m_model.Count() > 0)
        SelectRows({0});
    // An empty list need not cause a selection change, so the note pane is told here directly.
    ShowFirstSelected();
}

void CBookViewList::Refresh(bool selectNew)
{
    CWorkFile* wf = m_frame.WorkFile();
    // Another book shares no rows with the present one, so there is no difference to walk.
    if ((wf ? &wf->book : nullptr) != m_model.Book()) {
        Fill();
        return;
    }
    m_model.SetOptions(ReadOptions());
    // The first visible item stays first when rows come and go above it.
    const uint32_t top = m_model.IdAt(rowAt(0));
    const CBookListModel::RefreshResult r = m_model.Refresh();
    std::vector<int> rows;
    if (selectNew)
        for (uint32_t id : r.added)
            rows.push_back(m_model.RowOfId(id));
    if (rows.empty() && SelectedIds().empty() && m_model.Count() > 0) {
        // When the selection went with the removed rows, the row now at the last removed index
        // takes over, or the last row: index 4 removed with 4 rows left gives row 3. Without a
        // removal it is row 0.
        const int at = r.lastDeleted < 0 ? 0 : std::min(r.lastDeleted, m_model.Count() - 1);
        rows.push_back(at);
    }
    if (!rows.empty())
        SelectRows(rows);
    // Only when no row was newly selected: SelectRows has already scrolled to its first row, and
    // this would scroll away from it.
    if (const int at = m_model.RowOfId(top); top != 0 && at >= 0 && rows.empty())
        scrollTo(m_model.index(at, 0), QAbstractItemView::PositionAtTop);
    ShowFirstSelected();
}

void CBookViewList::AddOrUpdateItem(uint32_t id, bool select)
{
    if (!m_model.Book())
        Fill();
    // Asked before UpdateItem, which can insert the row and make a new item look old.
    const bool isNew = m_model.RowOfId(id) < 0;
    // The item is no longer listed; the note pane then shows what is still selected, or nothing.
    if (!m_model.UpdateItem(id)) {
        ShowFirstSelected();
        return;
    }
    // An item already listed leaves the user's selection as it is unless the caller asks for it.
    if (isNew || select)
        SelectRows({m_model.RowOfId(id)});
    ShowFirstSelected();
    if (select && m_note) {
        window()->raise();
        m_note->FocusFirstField();
    }
}

void CBookViewList::UpdateNoteColumns(uint32_t id)
{
    // Unlike AddOrUpdateItem, this makes no selection of its own and does not ask the note pane to
    // show the item again.
    m_model.UpdateItem(id);
}

std::vector<uint32_t> CBookViewList::SelectedIds() const
{
    std::vector<int> rows;
    for (const QModelIndex& i : selectionModel()->selectedRows())
        rows.push_back(i.row());
    // The selection model promises no row order. Sorting makes the first id the topmost row, on
    // which GetFirstSelectedId, GoTo and AutoScroll rely.
    std::sort(rows.begin(), rows.end());
    std::vector<uint32_t> ids;
    for (int r : rows)
        ids.push_back(m_model.IdAt(r));
    return ids;
}

// The wider signed type keeps -1 (none) apart from the ids: 0xA0000005 stays positive here, though
// it would be negative in 32 bits.
int64_t CBookViewList::GetFirstSelectedId() const
{
    const std::vector<uint32_t> ids = SelectedIds();
    return ids.empty() ? -1 : int64_t(ids.front());
}

void CBookViewList::SelectRows(const std::vector<int>& rows)
{
    const int n = m_model.Count();
    // A bad first or last row rejects the whole call, while a bad one in between is skipped below.
    // The first row becomes the current one and is scrolled to.
    if (rows.empty() || rows.front() < 0 || rows.front() >= n || rows.back() < 0 || rows.back() >= n)
        return;
    QItemSelection sel;
    for (int r : rows)
        if (r >= 0 && r < n)
            sel.select(m_model.index(r, 0), m_model.index(r, std::max(0, m_model.columnCount() - 1)));
    // NoUpdate moves the current cell without touching the selection, so the rows change in the
    // single select() below.
    selectionModel()->setCurrentIndex(m_model.index(rows.front(), 0), QItemSelectionModel::NoUpdate);
    selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(m_model.index(rows.front(), 0));
}

void CBookViewList::SelectRow(int row)
{
    // Announces the coming change as the list's own, so that it starts no pause. The condition has
    // to match the one in selectionChanged, or the count would be raised and lowered under
    // different rules.
    if (m_frame.IsPlaying() && m_host.Options().GetOptBool("BookScroll"))
        ++m_ownSelections;
    SelectRows({row});
}

void CBookViewList::ShowFirstSelected()
{
    if (m_note)
        m_note->ShowItem(GetFirstSelectedId());
}

void CBookViewList::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    QTableView::selectionChanged(selected, deselected);
    // A change that only deselects rows neither starts the pause nor uses up the count.
    if (!selected.isEmpty() && m_frame.IsPlaying() && m_host.Options().GetOptBool("BookScroll")) {
        // A row the user chose during playback holds the list still for a moment.
        if (m_ownSelections == 0)
            m_pause.start();
        else
            --m_ownSelections;
    }
    m_frame.SelectionChanged(SelectedIds());
    ShowFirstSelected();
}

// ---- playback

void CBookViewList::AutoScroll()
{
    if (!m_host.Options().GetOptBool("BookScroll") || m_pause.isActive() || m_model.Count() == 0)
        return;
    std::vector<int64_t> secs;
    // Rows and play position are rounded alike, since AutoScrollTarget compares them for equal
    // seconds.
    for (int r = 0; r < m_model.Count(); ++r)
        secs.push_back(RoundToSecond(m_model.SecAt(r)));
    const std::vector<uint32_t> ids = SelectedIds();
    const int first = ids.empty() ? -1 : m_model.RowOfId(ids.front());
    const int target = AutoScrollTarget(secs, first, RoundToSecond(m_frame.PlaySec()));
    // A negative target means the selection already fits, and the view is left alone.
    if (target >= 0)
        SelectRow(target);
}

void CBookViewList::GoTo(int direction)
{
    static constexpr int kCmds[] = {Cmd::kGoPrevious, Cmd::kGoCurrent, Cmd::kGoNext};
    // The direction -1, 0 or 1 becomes index 0, 1 or 2 of kCmds, so each move obeys its own
    // command's state.
    if (!IsCommandEnabled(kCmds[std::clamp(direction, -1, 1) + 1]))
        return;
    const std::vector<uint32_t> ids = SelectedIds();
    const int row = GoToRow(ids.empty() ? -1 : m_model.RowOfId(ids.front()), m_model.Count(), direction);
    if (row < 0)
        return;
    SelectRow(row);
    m_frame.GoToSec(m_model.SecAt(row));
}

void CBookViewList::SelectClosest()
{
    // Exact times here, unlike AutoScroll: fractions of a second can decide which of two rows is
    // nearer.
    std::vector<double> secs;
    for (int r = 0; r < m_model.Count(); ++r)
        secs.push_back(m_model.SecAt(r));
    const int row = SelectClosestRow(secs, m_frame.PlaySec());
    if (row < 0)
        return;
    setFocus();
    SelectRow(row);
}

void CBookViewList::ColorSelected()
{
    CWorkBook* book = m_model.Book();
    if (!book || !IsCommandEnabled(Cmd::kHighlight))
        return;
    // The option is signed, the colour unsigned: a stored -1 becomes 0xFFFFFFFF, which a row
    // treats as no colour.
    const uint32_t colour = uint32_t(m_host.Options().GetOptInt("BookCurrClr"));
    // The ids are collected once before the loop, so rows changed by UpdateItem do not disturb it.
    for (uint32_t id : SelectedIds()) {
        book->SetItemColor(id, colour);
        m_model.UpdateItem(id);
    }
}

// ---- commands

bool CBookViewList::IsCommandEnabled(int cmd) const
{
    switch (cmd) {
    case Cmd::kAutoScroll:
    case Cmd::kShowAuto:
    case Cmd::kShowIcon:
    case Cmd::kShowDate:
    case Cmd::kChooseCols: return true;
    case Cmd::kSelectClosest: return m_model.Count() > 0 && m_frame.IsCmdEnabled(cmd);
    default:
        // Commands beyond the list's own are the main frame's to judge.
        if (cmd < Cmd::kBookHistory || cmd > Cmd::kColorLast)
            return m_frame.IsCmdEnabled(cmd);
        return IsBookCommandEnabled(CommandState(cmd), cmd);
    }
}

int CBookViewList::GetCommandCheck(int cmd) const
{
    CMainOpt& o = m_host.Options();
    switch (cmd) {
    case Cmd::kAutoScroll: return o.GetOptBool("BookScroll") ? 1 : 0;
    case Cmd::kShowAuto: return o.GetOptBool("ViewShowAuto") ? 1 : 0;
    case Cmd::kShowIcon: return o.GetOptBool("ViewShowIcon") ? 1 : 0;
    case Cmd::kShowDate: return o.GetOptBool("BookShowDate") ? 1 : 0;
    // -1 marks a command without a check state, as distinct from 0, unchecked.
    default: return -1;
    }
}

bool CBookViewList::OnListCommand(int cmd)
{
    const bool enabled = IsCommandEnabled(cmd);
    switch (cmd) {
    case Cmd::kGoPrevious: GoTo(-1); return true;
    case Cmd::kGoCurrent: GoTo(0); return true;
    case Cmd::kGoNext: GoTo(1); return true;
    case Cmd::kSelectClosest: SelectClosest(); return true;
    case Cmd::kAutoScroll:
        FlipOption("BookScroll");
        // A running pause would make AutoScroll return at once. If the option was just switched
        // off, AutoScroll does nothing.
        m_pause.stop();
        AutoScroll();
        return true;
    case Cmd::kShowAuto:
    case Cmd::kShowDate:
        FlipOption(cmd == Cmd::kShowAuto ? "ViewShowAuto" : "BookShowDate");
        // These two options affect the rows' content, so the rows are read again; the icon option
        // below only needs a repaint.
        Refresh(false);
        return true;
    case Cmd::kShowIcon:
        FlipOption("ViewShowIcon");
        m_model.SetOptions(ReadOptions());
        viewport()->update();
        return true;
    case Cmd::kChooseCols: ChooseColumns(); return true;
    case Cmd::kCurrColor: ColorSelected(); return true;
    case Cmd::kEditDocket:
        if (m_note && enabled)
            m_note->EditDocket();
        // True even when disabled: the command belongs to the list and must not be passed on to
        // the frame.
        return true;
    case Cmd::kOpenAttach:
        if (m_note && enabled)
            m_note->OpenAttachment();
        return true;
    case Cmd::kBookProps:
        if (enabled)
            m_frame.ShowItemProperties(uint32_t(GetFirstSelectedId()));
        return true;
    default: return enabled && RunModelCommand(cmd);
    }
}

bool CBookViewList::RunModelCommand(int cmd)
{
    m_frame.Prot(FormatStr("COMMAND_BookViewList: %d >>", cmd));
    // Tells whether the command is one of those below, not whether it succeeded.
    bool done = true;
    switch (cmd) {
    case Cmd::kImportKtb: ImportKtb(); break;
    case Cmd::kBookDelete: DeleteSelected(); break;
    case Cmd::kBookReposition: Reposition(); break;
    case Cmd::kSealBegin:
    case Cmd::kSealEnd: AddSealMark(cmd == Cmd::kSealBegin); break;
    case Cmd::kAttachSeal: ToggleAttachSeal(); break;
    case Cmd::kUpdColor: TakeCurrentColor(); break;
    default: done = false;
    }
    m_frame.Prot(" <<");
    return done;
}

void CBookViewList::TakeCurrentColor()
{
    CWorkBook* book = m_model.Book();
    const int64_t first = GetFirstSelectedId();
    // The reverse of ColorSelected: the first selected item's colour becomes the current one.
    // Without a book, a selection or the item, the option stays unchanged.
    const std::optional<CBookItem> it = book && first >= 0 ? book->FindItem(uint32_t(first)) : std::nullopt;
    if (it)
        m_host.Options().SetOptInt("BookCurrClr", int32_t(it->Color));
}

void CBookViewList::FillRowPopup(QMenu& menu) const
{
    static const struct {
        int cmd; // 0: a separator
        unsigned text;
    } kItems[] = {
        {Cmd::kNewBookmark, BookUiStr::kPopNewBookmark},
        {Cmd::kNewDocket, BookUiStr::kPopNewDocket},
        {0, 0},
        {Cmd::kEditDocket, BookUiStr::kPopEditDocket},
        {0, 0},
        {Cmd::kAttach, BookUiStr::kPopAttach},
        {Cmd::kOpenAttach, BookUiStr::kPopOpenAttach},
        {0, 0},
        {Cmd::kBookDelete, BookUiStr::kPopDelete},
        {Cmd::kBookReposition, BookUiStr::kPopReposition},
        {0, 0},
        {Cmd::kCurrColor, BookUiStr::kPopHighlight},
        {Cmd::kUpdColor, BookUiStr::kPopUpdColor},
        {0, 0},
        {Cmd::kGoCurrent, BookUiStr::kPopGoCurrent},
        {0, 0},
        {Cmd::kBookProps, BookUiStr::kPopProperties},
    };
    for (const auto& item : kItems) {
        if (!item.cmd) {
            menu.addSeparator();
            continue;
        }
        QAction* a = menu.addAction(BookUiText(item.text));
        // contextMenuEvent reads the command back from here.
        a->setData(item.cmd);
        a->setEnabled(IsCommandEnabled(item.cmd));
    }
}

void CBookViewList::contextMenuEvent(QContextMenuEvent* e)
{
    const QModelIndex at = indexAt(viewport()->mapFromGlobal(e->globalPos()));
    if (!at.isValid())
        return;
    // A click inside the selection keeps all its rows; elsewhere the clicked row replaces it. This
    // comes before the menu is filled, so the items are enabled for the rows they will act on.
    if (!selectionModel()->isRowSelected(at.row(), QModelIndex()))
        SelectRows({at.row()});
    QMenu menu(this);
    FillRowPopup(menu);
    QAction* chosen = menu.exec(e->globalPos());
    if (!chosen)
        return;
    const int cmd = chosen->data().toInt();
    if (!OnListCommand(cmd))
        m_frame.RunMainCommand(cmd);
}

// ---- find

CFindPos CBookViewList::GetFindStart() const
{
    // The first selected row's item (the first row's when none is selected), from its first
    // field; nothing without rows.
    int64_t first = GetFirstSelectedId();
    if (first < 0 && m_model.rowCount() > 0)
        first = m_model.IdAt(0);
    if (first < 0 || !m_model.Book())
        return CFindPos(-1, FP_NONE, -1, -1);
    // The id's bits go into a signed field, where ids from 0x80000000 up turn negative;
    // ShowFindRow casts them back.
    return CFindPos(int32_t(first), FP_SPEAKER, -1, -1);
}

bool CBookViewList::ShowFindRow(const CFindPos& pos)
{
    const int row = m_model.RowOfId(uint32_t(pos.idbm));
    if (row < 0)
        return false;
    // Casting to unsigned first avoids sign extension, which would make a high id never match. If
    // the item is already first, a selection of several rows is kept.
    if (GetFirstSelectedId() != int64_t(uint32_t(pos.idbm)))
        SelectRows({row});
    return true;
}

// ---- channel activity

void CBookViewList::AddCadBookmark(int64_t pos, const std::string& text)
{
    // Only the book is written here; the rows are not read again by this call.
    if (CWorkBook* book = m_model.Book())
        book->AddBookmark(pos, 0, true, text.c_str(), 0);
}

void CBookViewList::DeleteCadBookmarks()
{
    if (CWorkBook* book = m_model.Book())
        book->DeleteCad();
}

// ---- input

void CBookViewList::focusInEvent(QFocusEvent* e)
{
    m_frame.PaneFocused(0);
    QTableView::focusInEvent(e);
}

void CBookViewList::mouseDoubleClickEvent(QMouseEvent* e)
{
    QTableView::mouseDoubleClickEvent(e);
    const int64_t id = GetFirstSelectedId();
    CWorkBook* book = m_model.Book();
    CBookItem item;
    // Only an item with a place in this recording can be gone to.
    if (id < 0 || !book || !book->GetItem(uint32_t(id), &item) || item.NoPos)
        return;
    // The click that chose the row may have started the pause; ending it lets the selection follow
    // playback from the new place.
    m_pause.stop();
    GoTo(0);
}

void CBookViewList::keyPressEvent(QKeyEvent* e)
{
    // Shift is left out on purpose: Shift+Tab arrives as Key_Backtab and enters the note pane at
    // its last field. Without a note pane or a selection the key goes to the table.
    const bool mods = e->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    if (!mods && (e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab) && m_note && GetFirstSelectedId() >= 0) {
        if (e->key() == Qt::Key_Backtab)
            m_note->FocusLastField();
        else
            m_note->FocusFirstField();
        return;
    }
    QTableView::keyPressEvent(e);
}
