/*
 * Shifts the direct children of a dialog, deciding for each by its screen rectangle but moving it
 * in its parent's coordinates. The decision is a function of plain numbers, so it can be worked
 * out without widgets.
 */
#include "DlgCtrlShift.h"

#include <QWidget>
#include <algorithm>

namespace {

QList<QWidget*> ShiftableChildren(QWidget* dialog, const std::vector<QWidget*>& excluded)
{
    QList<QWidget*> out;
    for (QWidget* c : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!c->isWindow() && std::find(excluded.begin(), excluded.end(), c) == excluded.end())
            out.append(c);
    return out;
}

QRect GlobalRect(const QWidget* c)
{
    return QRect(c->mapToGlobal(QPoint(0, 0)), c->size());
}

} // namespace

ShiftDecision ShiftDecisionFor(int top, int bottom, int y, int dy, bool hide, int mode)
{
    ShiftDecision d;
    // With y 300 and dy -100, a child from 210 to 290 is hidden in both modes, one from 250 to 320
    // in mode 1 only.
    if (mode == 0)
        d.hide = hide && top >= y + dy && bottom <= y;
    else
        d.hide = hide && top >= y + dy && top < y;
    d.move = !(mode == 1 && d.hide) && top >= y;
    return d;
}

void ShiftDlgCtrls(
    QWidget* dialog, int y, int dy, const std::vector<QWidget*>& excluded, bool hide, bool resizeDialog, int mode)
{
    if (dy == 0 || !dialog || dialog->height() + dy <= 0)
        return;
    if (resizeDialog)
        dialog->resize(dialog->width(), dialog->height() + dy);
    for (QWidget* c : ShiftableChildren(dialog, excluded)) {
        const QRect r = GlobalRect(c);
        // Top plus height, because QRect::bottom() is one less than the edge.
        const ShiftDecision d = ShiftDecisionFor(r.top(), r.top() + r.height(), y, dy, hide, mode);
        if (d.hide)
            c->hide();
        if (d.move)
            c->move(c->x(), c->y() + dy);
    }
}

void ShiftDlgCtrlsHorz(QWidget* dialog, int x1, int x2, int dx, const std::vector<QWidget*>& excluded)
{
    if (dx == 0 || !dialog)
        return;
    for (QWidget* c : ShiftableChildren(dialog, excluded)) {
        const QRect r = GlobalRect(c);
        if (r.left() >= x1 && r.left() + r.width() <= x2)
            c->move(c->x() + dx, c->y());
    }
}
