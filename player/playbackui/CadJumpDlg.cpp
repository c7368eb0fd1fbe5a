/*
 * Runs the search for the next activity of one channel on a worker thread while a small dialog
 * offers to interrupt it. Start marks the long operation and launches WorkerRun, which leaves its
 * outcome in atomic members and posts kMsgEnded. event hands that to OnEnded, which joins the
 * thread, reports an error or seeks, and closes the dialog. The thread stays joinable until Stop
 * or OnEnded has joined it, and that state serves as the running flag.
 */
#include "CadJumpDlg.h"
#include "PlayDebugLog.h"

#include "CadLongOp.h"
#include "CadStrings.h"
#include "MessErrBox.h"
#include "MessError.h"
#include "ReleaseModeDebug.h"
#include "STLHelper.h"
#include "WndGuard.h"
#include "WorkCad.h"
#include "WorkFile.h"
#include "WorkMsg.h"
#include "WorkPlay.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <system_error>

CCadJumpDlg::CCadJumpDlg(QWidget* parent, CWorkFile& wf, int chnl, const std::string& chnlName)
    : CDlgExt(parent), m_wf(wf), m_chnl(chnl), m_name(chnlName)
{
    setWindowTitle("Channel Activity Detector");
    auto* box = new QVBoxLayout(this);
    m_text = new QLabel(
        QString::fromStdString(FormatStr("Jumping to the next activity in channel %s ...", m_name.c_str())), this);
    box->addWidget(m_text);
    m_interrupt = new QPushButton(QString::fromStdString(CadStr(IDS_CAD_INTERRUPT)), this);
    m_interrupt->setDefault(true);
    box->addWidget(m_interrupt, 0, Qt::AlignCenter);
    connect(m_interrupt, &QPushButton::clicked, this, &CCadJumpDlg::reject);
    // With no play engine for this recording the position is written straight into dCurSec, which
    // counts as success.
    m_seek = [this](double sec) {
        if (CWorkPlay* e = CWorkPlay::Of(m_wf))
            return e->SetWCurrPos(0, sec, -1);
        m_wf.play->dCurSec = sec;
        return true;
    };
}

// Destroying a joinable std::thread would terminate the program, and the worker uses this object,
// so it is cancelled and joined first.
CCadJumpDlg::~CCadJumpDlg()
{
    Stop();
}

void CCadJumpDlg::OnInitDialog()
{
    CDlgExt::OnInitDialog();
    Start();
}

void CCadJumpDlg::Start()
{
    if (m_worker.joinable())
        return;
    PlayDebugLog().Output(0, "Start Jump CAD >>\r\n");
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    m_interrupted = m_error = false;
    m_jumpPos = -1.0;
    CCadLongOp::Begin(m_wf.GetLongOp());
    try {
        m_worker = std::thread(&CCadJumpDlg::WorkerRun, this);
    } catch (const std::system_error&) {
        // WorkerRun did not start, so its guard does not exist; this temporary one undoes Begin on
        // leaving the block.
        CCadLongOp clear(m_wf.GetLongOp());
        m_error = true;
        QGuiApplication::restoreOverrideCursor();
        done(QDialog::Accepted);
        return;
    }
    QGuiApplication::restoreOverrideCursor();
}

void CCadJumpDlg::WorkerRun()
{
    CCadLongOp longOp(m_wf.GetLongOp());
    PlayDebugLog().Output(0, "Start Jump CAD_proc >>\r\n");
    double pos = -1.0;
    const int r = CWorkCad::CadJump(m_wf, m_chnl, &pos);
    // Negative is a failure, zero a cancelled search; a positive result keeps the position as
    // CadJump left it.
    if (r < 0) {
        g_MessErr.AddPoint("Q8L00UI8WM9D497");
        m_error = true;
        pos = -1.0;
    } else if (r == 0) {
        m_interrupted = true;
        pos = -1.0;
    }
    m_jumpPos = pos;
    PlayDebugLog().Output(0,
        FormatStr("Stop Jump CAD_proc: %s Jump=%.2f sec<<\r\n",
            m_error             ? "ERROR"
                : m_interrupted ? "CANCEL"
                                : "OK",
            pos)
            .c_str());
    PostCrossThread(this, new WorkMsgEvent(kMsgEnded, 0, 0));
}

void CCadJumpDlg::Stop()
{
    if (!m_worker.joinable())
        return;
    PlayDebugLog().Output(0, "Stop Jump CAD >>\r\n");
    m_wf.GetLongOp().bCancel = true;
    m_worker.join();
}

void CCadJumpDlg::OnEnded()
{
    if (m_worker.joinable())
        m_worker.join();
    if (m_error)
        ShowError();
    const double pos = m_jumpPos;
    if (!m_error && !m_interrupted && pos >= 0 && m_seek && !m_seek(pos)) {
        g_MessErr.AddPoint("CADJUMPSEEKFAIL");
        m_error = true;
        ShowError();
    }
    done(QDialog::Accepted);
}

void CCadJumpDlg::reject()
{
    if (!m_worker.joinable()) {
        CDlgExt::reject();
        return;
    }
    PlayDebugLog().Output(0, "Close Jump CAD >>\r\n");
    // Set before the join, so a search that finds a position just as the user interrupts still
    // does not seek in OnEnded.
    m_interrupted = true;
    Stop(); // the dialog closes when the worker's end arrives
}

bool CCadJumpDlg::event(QEvent* e)
{
    AcceptCrossThread();
    if (e->type() != WorkMsgEvent::EventType())
        return CDlgExt::event(e);
    return CWndGuard::Run(kGuardSite, e, [&] {
        if (static_cast<const WorkMsgEvent*>(e)->nMsg == kMsgEnded)
            OnEnded();
        return true;
    });
}

void CCadJumpDlg::ShowError()
{
    ShowMessErrBox(this, "", &g_MessErr, g_MessErr.FormatInfo(false, false), "");
}
