/*
 * Shows, restores and re-flags a top-level window that deletes itself on close; m_bShowMax affects
 * only the first show.
 */
#include "FindTopFrame.h"

CFindTopFrame::CFindTopFrame(QWidget* mainFrame) : QMainWindow(nullptr), m_main(mainFrame)
{
    setAttribute(Qt::WA_DeleteOnClose);
    if (mainFrame)
        setWindowIcon(mainFrame->windowIcon());
    setMinimumSize(180, 100);
}

void CFindTopFrame::ShowFirst()
{
    if (m_bShowMax)
        showMaximized();
    else
        show();
    m_bShowMax = false;
}

void CFindTopFrame::Restore()
{
    if (isMinimized()) {
        if (windowState() & Qt::WindowMaximized)
            showMaximized();
        else
            showNormal();
    }
    raise();
    activateWindow();
}

void CFindTopFrame::ApplyTopMost()
{
    // m_main becomes null once the main frame is destroyed, which counts as not topmost.
    const bool mainTop = m_main && (m_main->windowFlags() & Qt::WindowStaysOnTopHint);
    if (bool(windowFlags() & Qt::WindowStaysOnTopHint) == mainTop)
        return;
    const bool visible = isVisible();
    const bool maximized = isMaximized();
    const QRect normal = geometry();
    // Changing a window flag hides the window, so its visibility, state and geometry are read
    // beforehand.
    setWindowFlag(Qt::WindowStaysOnTopHint, mainTop);
    if (!visible)
        return;
    if (maximized) {
        showMaximized();
        return;
    }
    setGeometry(normal);
    show();
}
