#include "ToolBarDocking.h"

#include <QLayout>
#include <QMainWindow>
#include <QToolBar>

namespace {
void Relayout(QMainWindow* frame)
{
    if (frame->layout())
        frame->layout()->activate();
}
} // namespace

void DockBarRightOf(QMainWindow* frame, QToolBar* first, QToolBar* second)
{
    if (!frame || !first || !second)
        return;
    const Qt::ToolBarArea area = frame->toolBarArea(first);
    frame->removeToolBar(second);
    // The bar after first on its row, if any, keeps its place behind the companion.
    QToolBar* next = nullptr;
    const QRect r = first->geometry();
    for (QToolBar* t : frame->findChildren<QToolBar*>()) {
        if (t == first || t == second || frame->toolBarArea(t) != area || t->isFloating())
            continue;
        const QRect g = t->geometry();
        if (g.top() == r.top() && g.left() > r.left() && (!next || g.left() < next->geometry().left()))
            next = t;
    }
    if (next) {
        frame->insertToolBar(next, second);
    } else {
        // Inserting before first puts second on first's row; moving first before it again
        // leaves second at the row's end.
        frame->insertToolBar(first, second);
        frame->insertToolBar(second, first);
    }
    second->show();
    Relayout(frame);
}

bool IsBarWrapped(QMainWindow* frame, QToolBar* first, QToolBar* second)
{
    if (!frame || !first || !second || second->isFloating())
        return false;
    if (frame->toolBarArea(first) != Qt::TopToolBarArea || frame->toolBarArea(second) != Qt::TopToolBarArea)
        return false;
    Relayout(frame);
    const QRect s = second->geometry();
    const QRect f = first->geometry();
    const QRect w = frame->rect();
    if (s.right() > w.right())
        return true;
    return s.top() > f.top() && s.left() - w.left() < s.width() / 2;
}

void RedockBarIfWrapped(QMainWindow* frame, QToolBar* first, QToolBar* second)
{
    if (IsBarWrapped(frame, first, second))
        DockBarRightOf(frame, first, second);
}
