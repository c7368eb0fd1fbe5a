#include "MainFrame.h"

#include "AppMsgEvent.h"
#include "WorkMsg.h"
#include "MainApp.h"
#include "STLHelper.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QToolBar>

#include <atomic>

namespace {
std::atomic<int> g_closeCounter {0};
}

int CMainFrame::CloseCounter()
{
    return g_closeCounter.load();
}

CMainFrame::CMainFrame(CMainApp& app) : m_app(app)
{
    // One main frame per run; a new one starts with no close under way.
    g_closeCounter.store(0);
    setObjectName(QString::fromStdString(app.m_AppInfo.GetWndClass(1)));
    setWindowTitle(QString::fromStdString(app.m_AppInfo.GetProductName()));
    // Caption, system menu, minimise and close: no sizing border, no maximise box.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
        | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    BuildMenu();
    m_mainBar = addToolBar(tr("Toolbar"));
    m_mainBar->setObjectName("Tool");
    m_mainBar->setMovable(false);
    m_mainBar->addAction(tr("E&xit"), this, &QWidget::close);
    setCentralWidget(new QLabel(this));
    setFixedSize(kWidth, kHeight);

    // A close that waited for a long operation is tried again once.
    m_closeRetry.setSingleShot(true);
    m_closeRetry.setInterval(200);
    connect(&m_closeRetry, &QTimer::timeout, this, &QWidget::close);
}

CMainFrame::~CMainFrame()
{
    // No close is processed any more once the frame goes away.
    g_closeCounter.store(1);
    m_app.Prot("CMainFrame: OnDestroy>>");
    m_app.Prot("CMainFrame: OnDestroy<<");
}

void CMainFrame::BuildMenu()
{
    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->addAction(tr("E&xit"), this, &QWidget::close);
}

bool CMainFrame::event(QEvent* e)
{
    AcceptCrossThread();
    if (e->type() != AppMsgEvent::EventType())
        return QMainWindow::event(e);
    auto* m = static_cast<AppMsgEvent*>(e);
    if (m->GetMsg() == Msg::OpenFile) {
        const std::string* path = m->Payload<std::string>();
        m_strRequestedFile = path ? *path : std::string();
        m_app.Prot("OpenFile: [" + m_strRequestedFile + "]");
    }
    return true;
}

void CMainFrame::closeEvent(QCloseEvent* e)
{
    m_app.Prot(FormatStr("MainFrame: OnClose>>(%d)", g_closeCounter.load()));
    if (g_closeCounter.load() >= 1) {
        e->ignore();
        return;
    }
    ++g_closeCounter;
    const int why = CloseSteps();
    m_nLastCloseReason = why;
    --g_closeCounter;
    m_app.Prot(FormatStr("MainFrame: OnClose<<(%d, why_not=%d)", g_closeCounter.load(), why));
    if (why == kClosed) {
        g_closeCounter.store(1);
        e->accept();
    } else {
        e->ignore();
    }
}

int CMainFrame::CloseSteps()
{
    if (m_app.LongOpKind.load() != 0) {
        // An operation that may be interrupted is asked to stop; either way the close waits.
        if (m_app.LongOpCancelable.load() != 0)
            m_app.LongOpCancel.store(1);
        m_closeRetry.start();
        return kPostponed;
    }
    return kClosed;
}
