/*
 * Wraps the find view in a window and orders its start and end: the constructor hands the host to
 * the view and lets it restore the placement, and the first close event ends the view before the
 * placement is written; a flag lets a second close event skip both.
 */
#include "FFindFrame.h"

#include "FFindView.h"
#include "WndPlacement.h"

#include <QCloseEvent>
#include <QShortcut>

namespace {
constexpr const char* kPlacement = "ListWnd\\FFindMain";
} // namespace

CFFindFrame::CFFindFrame(QWidget* mainFrame, FFindHost host) : CFindTopFrame(mainFrame)
{
    setObjectName("FFindFrame");
    // Built before the host is moved into the view below, after which appName is unspecified.
    const std::string title = "Find in Files" + (host.appName.empty() ? std::string() : " - " + host.appName);
    setWindowTitle(QString::fromStdString(title));
    resize(760, 620);
    m_view = new CFFindView(std::move(host), this);
    setCentralWidget(m_view);
    connect(m_view, &CFFindView::closeRequested, this, &QWidget::close, Qt::QueuedConnection);
    auto* details = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Space), this);
    connect(details, &QShortcut::activated, m_view, &CFFindView::ShowSelectedDetails);
    ApplyTopMost();
    m_bShowMax = m_view->OnInitialUpdate() != 0;
}

CFFindFrame::~CFFindFrame() = default;

void CFFindFrame::OnDocketDefChange()
{
    m_view->OnDocketDefChange();
}

void CFFindFrame::closeEvent(QCloseEvent* e)
{
    if (!m_bClosed) {
        m_bClosed = true;
        m_view->OnDestroy();
        SaveWndPlacement(this, kPlacement);
    }
    QMainWindow::closeEvent(e);
}
