/*
 * Shows one tip for a whole row of a result list, whichever cell the mouse is over. A tooltip
 * event on the viewport is mapped to a row and cell by HitTestCell, GetRowTip turns the row's item
 * data into a result index, and the callback supplies the text.
 */
#include "ListCtrlToolTip.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QScrollBar>
#include <QToolTip>

CListCtrlToolTip::CListCtrlToolTip(ResultTipFn resultTip, bool showTips, QWidget* parent)
    : CListCtrlExt(parent), m_resultTip(std::move(resultTip)), m_showTips(showTips)
{ }

int CListCtrlToolTip::HitTestCell(const QPoint& pos, QRect* cell, int* column) const
{
    QTreeWidgetItem* item = itemAt(pos);
    if (!item)
        return -1;
    const QRect row = visualItemRect(item);
    // Columns in index order, each starting where the one before ended.
    int left = row.left() - horizontalScrollBar()->value();
    for (int c = 0; c < columnCount(); ++c) {
        const int width = header()->sectionSize(c);
        // A point on the boundary between two columns satisfies both tests and goes to the left
        // one, which is reached first.
        if (pos.x() >= left && pos.x() <= left + width) {
            if (cell)
                *cell = QRect(
                    QPoint(left, row.top()), QPoint(std::min(left + width, viewport()->width()) - 1, row.bottom()));
            if (column)
                *column = c;
            return indexOfTopLevelItem(item);
        }
        left += width;
    }
    return -1;
}

std::string CListCtrlToolTip::GetRowTip(int row) const
{
    // Also takes the -1 that stands for no cell, so callers needn't test the row first.
    if (row < 0 || row >= topLevelItemCount() || !m_resultTip)
        return {};
    return m_resultTip(GetItemDataInt(row));
}

bool CListCtrlToolTip::viewportEvent(QEvent* e)
{
    if (e->type() != QEvent::ToolTip)
        return CListCtrlExt::viewportEvent(e);
    auto* help = static_cast<QHelpEvent*>(e);
    QRect cell;
    int column = 0;
    const int row = m_showTips ? HitTestCell(help->pos(), &cell, &column) : -1;
    const std::string tip = GetRowTip(row);
    // Disabled tips, empty space and results without text all end here, and a tip still on screen
    // is taken down.
    if (tip.empty()) {
        QToolTip::hideText();
        e->ignore();
        return true;
    }
    // Lines break only where the text breaks them.
    QString text = QString::fromStdString(tip).replace("\r\n", "\n");
    if (text.endsWith('\n'))
        text.chop(1);
    // Storing a changed text makes the widget emit itemChanged.
    topLevelItem(row)->setData(column, Qt::ToolTipRole, text);
    // The cell rectangle makes Qt hide the tip once the mouse leaves that cell.
    QToolTip::showText(help->globalPos(), text, viewport(), cell);
    return true;
}
