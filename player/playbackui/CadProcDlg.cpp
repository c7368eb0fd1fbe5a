/*
 * Lets the user set sensitivity and hold time, runs a detection over the recording on a worker
 * thread and turns its results into bookmarks. OnStartInterrupt saves the settings, asks before
 * old bookmarks are replaced, marks the long operation and starts WorkerRun, which posts kMsgEnded
 * when it is through. event passes that to OnEnded on the UI thread, which joins, adds the
 * bookmarks and resets the controls. m_running stays true until OnEnded clears it, so it is still
 * set after StopWorker has joined the thread.
 */
#include "CadProcDlg.h"
#include "PlayDebugLog.h"

#include "BookViewList.h"
#include "ButtonStyle.h"
#include "CadLongOp.h"
#include "CadStrings.h"
#include "ChnlsActvCtrl.h"
#include "DpiInfo.h"
#include "MainOpt.h"
#include "MessErrBox.h"
#include "MessError.h"
#include "ReleaseModeDebug.h"
#include "STLHelper.h"
#include "WndGuard.h"
#include "WorkCad.h"
#include "WorkFile.h"
#include "WorkMsg.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

#include <algorithm>
#include <system_error>

namespace {

// The wait cursor for the length of a handler.
class WaitCursor {
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

QString Str(unsigned id)
{
    return QString::fromStdString(CadStr(id));
}

} // namespace

// The members must hold the options before Build, which puts them into the slider and the spin
// box. An out-of-range sensitivity such as 5 becomes 1 here and then counts as changed in
// DiffersFromOptions.
void CCadProcDlg::Init()
{
    placementSection = "ListWnd\\CAD";
    restorePos = 1;
    setWindowTitle("Channel Activity Detector");
    CMainOpt& o = m_wf.Opts();
    m_sens = std::clamp(o.GetOptInt("CadSens"), -1, 1);
    m_hold = HoldSecFromMs(o.GetOptInt("CadDelay"));
    Build();
    SetStatus(0, StatusText());
    UpdateControls();
}

// A dialog destroyed during a search does not reach OnEnded, so the view's end message and the
// release of the progress target happen here. The join comes first, because the worker uses this
// object until it ends.
CCadProcDlg::~CCadProcDlg()
{
    if (m_running) {
        StopWorker();
        m_wf.ClearProgressWnd();
        m_wf.PostToView(WMUSER_CadEnd);
    }
}

// Clamps to 0..10 s and rounds to the nearest second, an exact half going down: 500 ms gives
// 0.999999, cut to 0; 10000 ms gives 10.499999, cut to 10; 12000 ms is clamped first and gives 10
// too.
int CCadProcDlg::HoldSecFromMs(int ms)
{
    return int(std::clamp(ms, 0, 10000) * 0.001 + 0.499999);
}

void CCadProcDlg::Build()
{
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel("Sensitivity:", this), 0, 0);
    auto* sens = new QHBoxLayout;
    sens->addWidget(new QLabel("Min.", this));
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setRange(-1, 1);
    m_slider->setSingleStep(1);
    m_slider->setPageStep(1);
    m_slider->setTickInterval(1);
    m_slider->setTickPosition(QSlider::TicksBelow);
    m_slider->setValue(m_sens);
    sens->addWidget(m_slider);
    sens->addWidget(new QLabel("Max.", this));
    grid->addLayout(sens, 0, 1, 1, 2);
    m_iconDiffers = LoadIconSmall(387);
    m_iconDefaults = LoadIconSmall(388);
    m_restore = new CButtonStyle(this);
    m_restore->setToolTip(Str(IDS_CAD_RESTORE_DEFAULT));
    grid->addWidget(m_restore, 0, 3);
    grid->addWidget(new QLabel("Activity interval after detection:", this), 1, 0);
    m_holdBox = new QSpinBox(this);
    m_holdBox->setRange(0, 10);
    m_holdBox->setValue(m_hold);
    grid->addWidget(m_holdBox, 1, 1);
    grid->addWidget(new QLabel("sec.", this), 1, 2);
    // The progress and its percent take the place of the status line while a search runs.
    m_statusCaption = new QLabel("Status:", this);
    m_status = new QLabel(this);
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 100);
    m_progress->setTextVisible(false);
    m_percent = new QLabel("0 %", this);
    m_percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(m_statusCaption, 2, 0);
    grid->addWidget(m_status, 2, 1, 1, 3);
    grid->addWidget(m_progress, 2, 0, 1, 3);
    grid->addWidget(m_percent, 2, 3);
    auto* buttons = new QHBoxLayout;
    m_delete = new QPushButton("Delete CAD bookmarks", this);
    m_start = new QPushButton(Str(IDS_CAD_START), this);
    m_close = new QPushButton("Close", this);
    m_close->setDefault(true);
    buttons->addWidget(m_delete);
    buttons->addWidget(m_start);
    buttons->addWidget(m_close);
    grid->addLayout(buttons, 3, 0, 1, 4);
    connect(m_slider, &QSlider::valueChanged, this, [this](int v) {
        m_sens = std::clamp(v, -1, 1);
        UpdateControls();
    });
    connect(m_holdBox, &QSpinBox::valueChanged, this, [this](int v) {
        m_hold = std::clamp(v, 0, 10);
        UpdateControls();
    });
    connect(m_restore, &QPushButton::clicked, this, &CCadProcDlg::OnRestoreDefaults);
    connect(m_delete, &QPushButton::clicked, this, &CCadProcDlg::OnDeleteBookmarks);
    connect(m_start, &QPushButton::clicked, this, &CCadProcDlg::OnStartInterrupt);
    connect(m_close, &QPushButton::clicked, this, &CCadProcDlg::reject);
}

void CCadProcDlg::OnInitDialog()
{
    CDlgExt::OnInitDialog();
    SetStatus(0, StatusText());
    UpdateControls();
}

void CCadProcDlg::Log(const char* text) const
{
    PlayDebugLog().Output(0, text);
}

// Hold time is compared in whole seconds, so a stored 1200 ms equals a shown 1 s and is not a
// change by itself. A change of sensitivity makes SaveOptionsIfChanged write both, and 1200 then
// becomes 1000.
bool CCadProcDlg::DiffersFromOptions() const
{
    CMainOpt& o = m_wf.Opts();
    return m_sens != o.GetOptInt("CadSens") || m_hold != HoldSecFromMs(o.GetOptInt("CadDelay"));
}

bool CCadProcDlg::DiffersFromDefaults() const
{
    CMainOpt& o = m_wf.Opts();
    return m_sens != o.DefOptInt("CadSens") || m_hold != HoldSecFromMs(o.DefOptInt("CadDelay"));
}

void CCadProcDlg::SaveOptionsIfChanged()
{
    if (!DiffersFromOptions())
        return;
    CMainOpt& o = m_wf.Opts();
    o.SetOptInt("CadSens", m_sens);
    o.SetOptInt("CadDelay", m_hold * 1000);
}

QString CCadProcDlg::StatusText() const
{
    if (m_interrupted || m_error)
        return Str(IDS_CAD_INTERRUPTED);
    const int n = m_wf.book.GetCadCnt();
    const std::string text = n < 1 ? CadStr(IDS_CAD_NOT_EXECUTED) : CadStr(IDS_CAD_EXECUTED, n);
    PlayDebugLog().Output(0, FormatStr("CAD Status: %s\r\n", text.c_str()).c_str());
    return QString::fromStdString(text);
}

void CCadProcDlg::SetStatus(int percent, const QString& text)
{
    if (m_status->text() != text)
        m_status->setText(text);
    const int p = std::clamp(percent, 0, 100);
    m_percent->setText(QString("%1 %").arg(p));
    m_progress->setValue(p);
}

// Derives the widget states from m_running, the bookmark count and the two settings, so it must
// run after a change to one of them. Progress and status share grid row 2 and are shown in turn.
// The start button stays enabled during a search because it then interrupts it.
void CCadProcDlg::UpdateControls()
{
    m_progress->setVisible(m_running);
    m_percent->setVisible(m_running);
    m_statusCaption->setVisible(!m_running);
    m_status->setVisible(!m_running);
    m_start->setEnabled(true);
    m_delete->setEnabled(!m_running && m_wf.book.GetCadCnt() > 0);
    m_slider->setEnabled(!m_running);
    m_holdBox->setEnabled(!m_running);
    const bool differs = DiffersFromDefaults();
    m_restore->SetImage(differs ? m_iconDiffers : m_iconDefaults);
    m_restore->setEnabled(differs && !m_running);
}

void CCadProcDlg::OnRestoreDefaults()
{
    if (DiffersFromDefaults()) {
        m_sens = 0;
        m_hold = 1;
        // Blocked signals keep the two setValue calls from re-entering the slots; the single
        // UpdateControls below covers both. The options themselves are written at the next start
        // or close.
        const QSignalBlocker a(m_slider), b(m_holdBox);
        m_slider->setValue(m_sens);
        m_holdBox->setValue(m_hold);
    }
    UpdateControls();
}

void CCadProcDlg::OnDeleteBookmarks()
{
    WaitCursor wait;
    Log("Clear CAD >>\r\n");
    if (m_list) {
        m_list->DeleteCadBookmarks();
        m_list->Reload();
    }
    SetStatus(0, StatusText());
    UpdateControls();
}

void CCadProcDlg::OnStartInterrupt()
{
    WaitCursor wait;
    // Keeps a second click out: after an interrupt the button stays off until OnEnded runs
    // UpdateControls, while the paths that start nothing turn it on again themselves.
    m_start->setEnabled(false);
    SaveOptionsIfChanged();
    if (m_running) {
        Log("Interrupt CAD >>\r\n");
        m_interrupted = true;
        StopWorker(); // the end arrives as 1025
        return;
    }
    if (m_wf.play->bPlaying && !m_wf.play->bStopping) {
        Warn(Str(IDS_CAD_STOP_PLAYING));
        UpdateControls();
        return;
    }
    Log("Start CAD >>\r\n");
    if (m_wf.book.GetCadCnt() > 0) {
        if (!AskYesNo(Str(IDS_CAD_ASK_DELETE))) {
            UpdateControls();
            return;
        }
        if (m_list) {
            m_list->DeleteCadBookmarks();
            m_list->Reload();
        }
    }
    // Counters, flags and long-operation state are set before the thread exists, since the worker
    // may use them at once. m_running can follow the start, because the worker's messages are
    // handled in event on this thread, which is still busy here.
    m_step1 = -1, m_step2 = 0;
    m_interrupted = m_error = false;
    m_closeWhenDone = false;
    m_wf.SetProgressWnd(this, kMsgProgress, &m_step1, &m_step2);
    CCadLongOp::Begin(m_wf.GetLongOp());
    OnWorkerStarting();
    try {
        m_worker = std::thread(&CCadProcDlg::WorkerRun, this);
    } catch (const std::system_error&) {
        // No thread: nothing runs, the dialog stays idle.
        CCadLongOp clear(m_wf.GetLongOp());
        m_wf.ClearProgressWnd();
        UpdateControls();
        return;
    }
    m_running = true;
    m_start->setText(Str(IDS_CAD_INTERRUPT));
    SetStatus(0, m_status->text());
    UpdateControls();
    m_wf.PostToView(WMUSER_CadStart);
}

void CCadProcDlg::WorkerRun()
{
    // The guard's destructor runs after the end has been posted. OnEnded joins the thread before
    // it offers a new start, so this clearing cannot hit the flags of the next Begin.
    CCadLongOp longOp(m_wf.GetLongOp());
    Log("Start CAD_proc >>\r\n");
    CWorkCad cad(m_wf);
    const int r = cad.CadProc(-1);
    if (r < 0) {
        g_MessErr.AddPoint("QDK21GE73A36LON");
        m_error = true;
    } else if (r == 0) {
        m_interrupted = true;
    }
    PlayDebugLog().Output(0,
        FormatStr("Stop CAD_proc: %s <<\r\n",
            m_error             ? "ERROR"
                : m_interrupted ? "CANCEL"
                                : "OK")
            .c_str());
    PostCrossThread(this, new WorkMsgEvent(kMsgEnded, 0, 0));
}

void CCadProcDlg::StopWorker()
{
    if (!m_worker.joinable())
        return;
    Log("Stop CAD >>\r\n");
    WaitCursor wait;
    m_wf.GetLongOp().bCancel = true;
    // The worker never waits for this thread, so the wait is one read step at most.
    m_worker.join();
}

void CCadProcDlg::OnEnded()
{
    WaitCursor wait;
    if (m_worker.joinable())
        m_worker.join();
    m_wf.ClearProgressWnd();
    if (m_error)
        ShowError();
    // Bookmarks are added only after a run that went through. The button may have set
    // m_interrupted although the search had just finished, and its results are then left unused.
    if (!m_interrupted && !m_error) {
        SetStatus(99, QString());
        const auto& results = m_wf.play->cad.results;
        if (m_list) {
            for (const CadResult& r : results)
                m_list->AddCadBookmark(r.pos, r.label);
            if (!results.empty()) {
                m_list->Reload();
                if (!m_wf.Opts().GetOptBool("BookShowSpeak"))
                    emit ShowSpeakers(1);
            }
        }
        SetStatus(100, QString());
    }
    m_running = false;
    m_start->setText(Str(IDS_CAD_START));
    SetStatus(0, StatusText());
    UpdateControls();
    m_wf.PostToView(WMUSER_CadEnd);
    if (m_closeWhenDone)
        done(QDialog::Rejected);
}

// Settings are saved even if the user then answers No and the dialog stays open. With a search
// running, a Yes cancels and joins; the closing itself is left to OnEnded through m_closeWhenDone.
void CCadProcDlg::reject()
{
    SaveOptionsIfChanged();
    if (!m_running) {
        CDlgExt::reject();
        return;
    }
    // The search holds while the question is open; it is never suspended.
    CWorkFile::LongOp& op = m_wf.GetLongOp();
    op.bPause = true;
    // The message box runs its own event loop, so OnEnded may run inside this call and clear
    // m_running; hence the second test of it below. The hold is lifted for either answer, so that
    // a No lets the search go on.
    const bool yes = AskYesNo(Str(IDS_CAD_ASK_INTERRUPT));
    op.bPause = false;
    if (!yes)
        return;
    if (!m_running) { // it ended while the question was open
        CDlgExt::reject();
        return;
    }
    Log("Close CAD >>\r\n");
    m_interrupted = true;
    m_closeWhenDone = true;
    StopWorker();
}

bool CCadProcDlg::event(QEvent* e)
{
    AcceptCrossThread();
    if (e->type() != WorkMsgEvent::EventType())
        return CDlgExt::event(e);
    return CWndGuard::Run(kGuardSite, e, [&] {
        const auto* m = static_cast<const WorkMsgEvent*>(e);
        // Progress that arrives after OnEnded has cleared m_running is dropped. The current status
        // text is handed back so that only the percent changes.
        if (m->nMsg == kMsgEnded)
            OnEnded();
        else if (m->nMsg == kMsgProgress && m_running)
            SetStatus(int(m->wParam), m_status->text());
        return true;
    });
}

bool CCadProcDlg::AskYesNo(const QString& text)
{
    return QMessageBox::question(this, windowTitle(), text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void CCadProcDlg::Warn(const QString& text)
{
    QMessageBox::warning(this, windowTitle(), text);
}

void CCadProcDlg::ShowError()
{
    ShowMessErrBox(this, "", &g_MessErr, g_MessErr.FormatInfo(false, false), "");
}
