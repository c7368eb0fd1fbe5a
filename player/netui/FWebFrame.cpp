/*
 * Builds the frame around the find form and ties the form's close request and the details key to
 * it. The placement is restored after the form's first update; closing tears the form down and
 * then saves the placement under the same key.
 */
#include "FWebFrame.h"

#include "WndPlacement.h"

#include <QCloseEvent>
#include <QShortcut>

namespace {
constexpr const char* kPlacement = "ListWnd\\FWebMain";
} // namespace

CFWebFrame::CFWebFrame(QWidget* mainFrame, FWebHost host) : CFindTopFrame(mainFrame)
{
    setObjectName("FWebFrame");
    // Copied before host is moved into the view.
    const std::string app = host.base.appName;
    setWindowTitle(QString::fromStdString("Find in Vqs" + (app.empty() ? std::string() : " - " + app)));
    resize(760, 560);
    m_view = new CFWebView(std::move(host), this);
    setCentralWidget(m_view);
    // Queued, so the frame closes only after the form's emitting code has returned.
    connect(m_view, &CFWebView::closeRequested, this, &QWidget::close, Qt::QueuedConnection);
    // The frame's one key: the details of the selected row; the menu names it.
    const QKeySequence detailsKey(Qt::CTRL | Qt::Key_Space);
    auto* details = new QShortcut(detailsKey, this);
    connect(details, &QShortcut::activated, m_view, &CFWebView::ShowDetails);
    m_view->detailsKeyText = detailsKey.toString(QKeySequence::NativeText);
    ApplyTopMost();
    m_view->OnInitialUpdate();
    m_bShowMax = RestoreWndPlacement(this, kPlacement, true, true) != 0;
}

CFWebFrame::~CFWebFrame() = default;

void CFWebFrame::closeEvent(QCloseEvent* e)
{
    // A repeated close event must not tear the form down twice.
    if (!m_bClosed) {
        m_bClosed = true;
        m_view->OnDestroy();
        SaveWndPlacement(this, kPlacement);
    }
    CFindTopFrame::closeEvent(e);
}
