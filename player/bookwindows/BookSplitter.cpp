/*
 * Keeps two stacked rows in step with the splitter's height: stored heights apply up to and
 * including the first resize that finds the widget visible, and later resizes share out the change
 * and pass the toggle on.
 */
#include "BookSplitter.h"

#include "BookListRules.h"

#include <QResizeEvent>

#include <algorithm>

CBookSplitter::CBookSplitter(int stored0, int stored1, QWidget* parent)
    : QSplitter(Qt::Vertical, parent), m_stored0(stored0), m_stored1(stored1)
{
    setChildrenCollapsible(false);
}

bool& CBookSplitter::SharedToggle()
{
    static bool toggle = false;
    return toggle;
}

int CBookSplitter::Row0() const
{
    const QList<int> s = sizes();
    return s.size() > 0 ? s[0] : 0;
}

int CBookSplitter::Row1() const
{
    const QList<int> s = sizes();
    return s.size() > 1 ? s[1] : 0;
}

void CBookSplitter::resizeEvent(QResizeEvent* e)
{
    // Read before the base class lays the rows out; afterwards sizes() may already give new
    // heights.
    const int old0 = Row0(), old1 = Row1();
    QSplitter::resizeEvent(e);
    if (count() < 2)
        return;
    // The rows share what the handle leaves: 400 with a 5 pixel handle gives 395.
    const int height = std::max(0, e->size().height() - handleWidth());
    // Until the window shows, every size is a first one: the stored rows apply.
    if (m_firstSize) {
        m_firstSize = !isVisible();
        const SplitRows rows = InitialSplitRows(m_stored0, m_stored1, height);
        setSizes({rows.row0, rows.row1});
        return;
    }
    const SplitRows rows = ResizeSplitRows(old0, old1, height, SharedToggle());
    SharedToggle() = rows.toggle;
    setSizes({rows.row0, rows.row1});
}
