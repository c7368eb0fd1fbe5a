/*
 * Queues window moves and applies them with repainting of the parents switched off.
 */
#include "WndSizeMove.h"

#include <algorithm>

void WndSizeMove::Add(QWidget* w, bool relX, int x, bool relY, int y, bool relW, int cx, bool relH, int cy)
{
    if (!w)
        return;
    // Relative values are resolved here, not in Apply: two queued shifts by 5 of a window at left
    // 10 both give 15.
    QRect r = w->geometry();
    m_moves.push_back(
        {w, relX ? r.left() + x : x, relY ? r.top() + y : y, relW ? r.width() + cx : cx, relH ? r.height() + cy : cy});
}

void WndSizeMove::Apply()
{
    std::vector<QWidget*> frozen;
    for (const MOVE_INFO& m : m_moves) {
        if (!m.window)
            continue;
        if (m.window->isHidden()) {
            m.window->setGeometry(m.x, m.y, m.cx, m.cy);
            continue;
        }
        QWidget* host = m.window->parentWidget() ? m.window->parentWidget() : m.window.data();
        // Only hosts whose updates were on are frozen and remembered, so one that was already
        // frozen by its owner stays so afterwards.
        if (std::find(frozen.begin(), frozen.end(), host) == frozen.end() && host->updatesEnabled()) {
            host->setUpdatesEnabled(false);
            frozen.push_back(host);
        }
    }
    for (const MOVE_INFO& m : m_moves)
        if (m.window && !m.window->isHidden())
            m.window->setGeometry(m.x, m.y, m.cx, m.cy);
    for (QWidget* host : frozen)
        host->setUpdatesEnabled(true);
    m_moves.clear();
}
