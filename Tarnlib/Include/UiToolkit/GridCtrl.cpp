/*
 * Keeps a current cell of its own (m_row, m_col) beside Qt's current index and moves the two
 * together. Keys and mouse clicks end in SetCell, which checks the target, stores it and scrolls;
 * after key moves SyncSelection then puts Qt's selection on the same cell. The delegate paints
 * from the grid's own cell, not from Qt's selection. KeyNotify comes after the move, so a listener
 * already reads the new cell.
 */
#include "GridCtrl.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QStyledItemDelegate>
#include <QScrollBar>
#include <cstdlib>

namespace {

// Draws every cell itself: the current cell highlighted (face-coloured while the grid has no
// focus), a focus mark on it while the grid has the focus, the text centred on one line.
class GridCellPainter : public QStyledItemDelegate {
public:
    explicit GridCellPainter(CGridCtrl* grid) : QStyledItemDelegate(grid), m_grid(grid) { }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QPalette& pal = option.palette;
        const bool current = index.row() == m_grid->CurrentRow() && index.column() == m_grid->CurrentColumn();
        const bool focus = m_grid->hasFocus();
        QColor fill = pal.color(QPalette::Base), text = pal.color(QPalette::Text);
        // With the highlight switched off the cell gets the normal colours, but the focus mark
        // below is still drawn.
        if (current && m_grid->CellFocusShown()) {
            fill = pal.color(focus ? QPalette::Highlight : QPalette::Button);
            text = pal.color(focus ? QPalette::HighlightedText : QPalette::Text);
        }
        QRect r = option.rect.adjusted(0, 0, 0, -1);
        p->fillRect(r, fill);
        if (current && focus) {
            QStyleOptionFocusRect fr;
            fr.rect = r;
            fr.backgroundColor = pal.color(QPalette::Base);
            fr.palette = pal;
            m_grid->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &fr, p, m_grid);
        }
        // The text is shortened to the same narrowed width it is drawn in, so the ellipsis fits
        // inside the margins.
        QRect tr = r.adjusted(2, 0, -2, 0);
        QString s = option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight, tr.width());
        p->setPen(text);
        p->drawText(tr, Qt::AlignCenter | Qt::TextSingleLine, s);
    }

private:
    CGridCtrl* m_grid;
};

} // namespace

CGridCtrl::CGridCtrl(QWidget* parent) : QTableWidget(parent)
{
    // The view does not take ownership of a delegate; the grid passed as its parent is what frees
    // it.
    setItemDelegate(new GridCellPainter(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(true);
    setShowGrid(true);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
}

// With a view of 0 to 200, a column at 180 of width 50 needs 180 to reach the left edge but 30 to
// reach the right, so the result is 30. A column at -20 of the same width gives -20. One of width
// 300 at 40 cannot fit and gives 40, its left edge.
int CGridCtrl::ColumnScrollDelta(int x, int w, int left, int right)
{
    if (x >= left && x + w <= right)
        return 0;
    if (w > right - left)
        return x - left;
    int toLeft = x - left, toRight = x + w - right;
    return std::abs(toLeft) < std::abs(toRight) ? toLeft : toRight;
}

void CGridCtrl::EnsureColumnVisible(int col)
{
    if (col < 0 || col >= columnCount())
        return;
    // The position is relative to the viewport, so the left bound is 0. The delta in pixels can be
    // added to the scroll bar because the constructor chose scrolling per pixel.
    const int x = columnViewportPosition(col);
    const int delta = ColumnScrollDelta(x, columnWidth(col), 0, viewport()->width());
    if (delta)
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + delta);
}

void CGridCtrl::ShowCellFocus(bool on)
{
    if (on == m_showFocus)
        return;
    m_showFocus = on;
    if (m_row >= 0 && m_col >= 0)
        viewport()->repaint(visualRect(model()->index(m_row, m_col)));
}

bool CGridCtrl::FindCell(const QString& text, int& row, int& col) const
{
    // Cells without an item are passed over, so searching for an empty text does not find them.
    for (int r = 0; r < rowCount(); ++r)
        for (int c = 0; c < columnCount(); ++c)
            if (const QTableWidgetItem* it = item(r, c); it && it->text() == text) {
                row = r;
                col = c;
                return true;
            }
    return false;
}

bool CGridCtrl::SetCell(int row, int col)
{
    if (row < 0 || col < 0 || row >= rowCount() || col >= columnCount())
        return false;
    // Qt's index is compared too, since the base class can move it alone; the cell counts as
    // unchanged only when both agree.
    if (row == m_row && col == m_col && currentRow() == row && currentColumn() == col)
        return false;
    // Stored before setCurrentCell, so that whatever reacts to Qt's change signals already sees
    // the new cell.
    m_row = row;
    m_col = col;
    setCurrentCell(row, col);
    // The row entirely visible; the column by our own rule, so a wide one shows its left edge.
    const int hscroll = horizontalScrollBar()->value();
    scrollTo(model()->index(row, col));
    // scrollTo may have moved the columns as well; the old position is put back so that
    // EnsureColumnVisible starts from what the user saw.
    horizontalScrollBar()->setValue(hscroll);
    EnsureColumnVisible(col);
    return true;
}

// With m_row at -1, the next focusInEvent starts again at the first cell.
void CGridCtrl::ClearCell()
{
    m_row = m_col = -1;
    clearSelection();
    setCurrentIndex(QModelIndex());
}

void CGridCtrl::SyncSelection()
{
    if (m_row < 0 || m_col < 0)
        return;
    clearSelection();
    setCurrentCell(m_row, m_col, QItemSelectionModel::ClearAndSelect);
}

// Steps past a row's end wrap: with 16 columns, +1 from row 2, column 15 goes to row 3, column 0.
// From the first cell, -1 asks for row -1, which SetCell refuses, so the cursor stays. The same
// check stops a step while there is no current cell.
bool CGridCtrl::StepColumn(int delta)
{
    int row = m_row, col = m_col + delta;
    if (col >= columnCount()) {
        ++row;
        col = 0;
    } else if (col < 0) {
        --row;
        col = columnCount() - 1;
    }
    if (!SetCell(row, col))
        return false;
    SyncSelection();
    return true;
}

// Takes over the row the base class has moved to, but keeps the grid's own column, or column 0
// when there was none.
void CGridCtrl::TakeFocusedRow()
{
    if (currentRow() >= 0)
        SetCell(currentRow(), m_col < 0 ? 0 : m_col);
}

bool CGridCtrl::event(QEvent* e)
{
    // Tab and Shift+Tab move between cells instead of between widgets.
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
            keyPressEvent(k);
            return true;
        }
    }
    return QTableWidget::event(e);
}

void CGridCtrl::keyPressEvent(QKeyEvent* e)
{
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    switch (e->key()) {
    case Qt::Key_Tab: StepColumn(shift ? -1 : 1); break;
    case Qt::Key_Backtab:
    case Qt::Key_Left: StepColumn(-1); break;
    case Qt::Key_Right: StepColumn(1); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // On the last row SetCell refuses and nothing moves.
        if (SetCell(m_row + 1, m_col))
            SyncSelection();
        break;
    case Qt::Key_Up:
    case Qt::Key_Down:
        SetCell(m_row + (e->key() == Qt::Key_Up ? -1 : 1), m_col);
        SyncSelection();
        break;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // The base class works out how far a page goes; the grid then follows its row.
        QTableWidget::keyPressEvent(e);
        TakeFocusedRow();
        SyncSelection();
        break;
    case Qt::Key_Home:
    case Qt::Key_End:
        // With Ctrl the base class first changes the row, which the grid takes over; without it
        // only the column changes, within the current row.
        if (ctrl) {
            QTableWidget::keyPressEvent(e);
            TakeFocusedRow();
        }
        if (SetCell(m_row, e->key() == Qt::Key_Home ? 0 : columnCount() - 1))
            SyncSelection();
        break;
    default: break; // swallowed
    }
    // Accepted even when the key did nothing, so it does not travel on to the parent widget.
    e->accept();
    emit KeyNotify(e->key());
}

void CGridCtrl::mousePressEvent(QMouseEvent* e)
{
    setFocus(Qt::MouseFocusReason);
    QModelIndex idx = indexAt(e->position().toPoint());
    const QTableWidgetItem* it = idx.isValid() ? item(idx.row(), idx.column()) : nullptr;
    // A click beside the cells, or on one without text, leaves no current cell; the base class
    // never sees that press.
    if (!it || it->text().isEmpty()) {
        ClearCell(); // the click is swallowed
        return;
    }
    // Comes before the base class handles the press, so its selection work starts with both cells
    // in agreement.
    SetCell(idx.row(), idx.column());
    QTableWidget::mousePressEvent(e);
}

// The first focus picks the top left cell; later ones return to the cell the grid remembers.
void CGridCtrl::focusInEvent(QFocusEvent* e)
{
    QTableWidget::focusInEvent(e);
    if (m_row < 0 && rowCount() > 0 && columnCount() > 0) {
        SetCell(0, 0);
        SyncSelection();
    } else if (m_row >= 0) {
        setCurrentCell(m_row, m_col); // the base may have moved the current index
    }
}
