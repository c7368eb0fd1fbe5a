// A report list whose rows stand for results of a search: every cell of a row shows one
// multi-line tip with all the fields of the row's result. The owner says how a result's tip
// reads; each row's item data is the index of its result.
#pragma once
#include "ListCtrlExt.h"

#include <QRect>
#include <functional>
#include <string>

class CListCtrlToolTip : public CListCtrlExt {
    Q_OBJECT
public:
    // The tip of the result with that index; empty for an index that names none.
    using ResultTipFn = std::function<std::string(int resultIndex)>;

    // showTips false: the user turned the tips of the results off.
    explicit CListCtrlToolTip(ResultTipFn resultTip, bool showTips = true, QWidget* parent = nullptr);

    // Row under the viewport point and the visible part of the cell; -1 when none.
    int HitTestCell(const QPoint& pos, QRect* cell, int* column) const;
    // Tool id of a cell: distinct per cell, so moving between cells asks for the text again.
    static int ToolId(int row, int column) { return row * 1000 + column + 1; }
    std::string GetRowTip(int row) const;

protected:
    bool viewportEvent(QEvent* e) override;

private:
    ResultTipFn m_resultTip;
    bool m_showTips;
};
