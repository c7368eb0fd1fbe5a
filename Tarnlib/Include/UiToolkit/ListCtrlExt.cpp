/*
 * Extends a Qt tree widget into a flat report list with bounded column widths, an int stored on
 * each row and optional forwarding of focus. The row data sits in column 0 under Qt::UserRole and
 * is reached by top-level index. The free CalcColumnWidths does the width arithmetic from plain
 * numbers, and the member only supplies the widget's width and the style's scroll bar extent.
 */
#include "ListCtrlExt.h"

#include <QFocusEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>

void CalcColumnWidths(
    const std::vector<double>& percent, std::vector<int>& widths, int listWidth, int scrollBar, bool onlyUnset)
{
    // Added columns start at -1, so onlyUnset sees them as unset. One negative width is enough to
    // recompute all columns, not just that one.
    widths.resize(percent.size(), -1);
    if (onlyUnset && std::none_of(widths.begin(), widths.end(), [](int w) { return w < 0; }))
        return;
    // A 418 pixel list with a 17 pixel scroll bar leaves 400, so 25 percent becomes 100.
    const int usable = listWidth - scrollBar - 1;
    for (size_t i = 0; i < percent.size(); ++i)
        widths[i] = static_cast<int>(percent[i] * usable / 100.0);
}

int ListIconSizeForSpacing(int spacingHeight)
{
    return spacingHeight > 36 ? 32 : spacingHeight > 28 ? 24 : 16;
}

CListCtrlExt::CListCtrlExt(QWidget* parent) : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    header()->setMaximumSectionSize(kMaxColWidth);
    SetMinColWidth(m_minColWidth);
}

void CListCtrlExt::SetMinColWidth(int w)
{
    m_minColWidth = w;
    header()->setMinimumSectionSize(std::max(1, w));
}

void CListCtrlExt::InsertColumn(int column, const QString& heading, int width)
{
    QTreeWidgetItem* h = headerItem();
    const int n = columnCount();
    column = std::clamp(column, 0, n);
    setColumnCount(n + 1);
    // Headings move right from the last column down, so none is overwritten before it is copied.
    for (int c = n; c > column; --c)
        h->setText(c, h->text(c - 1));
    h->setText(column, heading);
    header()->resizeSection(column, std::clamp(width, m_minColWidth, kMaxColWidth));
}

// Returns -1 for a bad index and for a row without data, so a stored -1 can't be told from either.
int CListCtrlExt::GetItemDataInt(int index) const
{
    const QTreeWidgetItem* it = index >= 0 ? topLevelItem(index) : nullptr;
    if (!it)
        return -1;
    const QVariant v = it->data(0, Qt::UserRole);
    return v.isValid() ? v.toInt() : -1;
}

bool CListCtrlExt::SetItemDataInt(int index, int value)
{
    QTreeWidgetItem* it = index >= 0 ? topLevelItem(index) : nullptr;
    if (!it)
        return false;
    it->setData(0, Qt::UserRole, value);
    return true;
}

void CListCtrlExt::DeleteItemAndData(int index)
{
    // takeTopLevelItem hands ownership to the caller, hence the delete.
    if (index >= 0 && index < topLevelItemCount())
        delete takeTopLevelItem(index);
}

void CListCtrlExt::CalcColumnWidths(const std::vector<double>& percent, std::vector<int>& widths, bool onlyUnset) const
{
    ::CalcColumnWidths(percent, widths, width(), style()->pixelMetric(QStyle::PM_ScrollBarExtent), onlyUnset);
}

void CListCtrlExt::focusInEvent(QFocusEvent* e)
{
    // The test against this keeps the list from passing focus to itself. A destroyed target reads
    // as null, and the list then keeps the focus.
    if (focusTarget && focusTarget != this) {
        focusTarget->setFocus(e->reason());
        return;
    }
    QTreeWidget::focusInEvent(e);
}
