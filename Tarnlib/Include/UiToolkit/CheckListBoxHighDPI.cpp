/*
 * Fills a list with checkable rows sized from the font and the style's check box, and reads or
 * sets all the checks as one vector in row order.
 */
#include "CheckListBoxHighDPI.h"

#include <QSignalBlocker>
#include <QStyle>

#include <algorithm>

CCheckListBoxHighDPI::CCheckListBoxHighDPI(QWidget* parent) : QListWidget(parent) { }

int CCheckListBoxHighDPI::AddString(const QString& text)
{
    auto* item = new QListWidgetItem(text, this);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // An item without a check state shows no box, so it is set even for unchecked.
    item->setCheckState(Qt::Unchecked);
    const int check = style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, this);
    // With a font height of 15 and a box of 20 the row is 22 high.
    const int height = std::max(fontMetrics().height(), check + 2);
    item->setSizeHint(QSize(fontMetrics().horizontalAdvance(text) + check + 8, height));
    return row(item);
}

std::vector<bool> CCheckListBoxHighDPI::Checks() const
{
    std::vector<bool> out;
    for (int i = 0; i < count(); ++i)
        out.push_back(item(i)->checkState() == Qt::Checked);
    return out;
}

void CCheckListBoxHighDPI::SetChecks(const std::vector<bool>& checks)
{
    // Keeps the list from sending a change signal for each row. Rows beyond the vector keep their
    // state, and surplus values are ignored.
    const QSignalBlocker block(this);
    for (int i = 0; i < count() && size_t(i) < checks.size(); ++i)
        item(i)->setCheckState(checks[size_t(i)] ? Qt::Checked : Qt::Unchecked);
}
