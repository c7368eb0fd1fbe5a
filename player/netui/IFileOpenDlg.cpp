/*
 * Opens an address on a worker thread while the UI thread runs a wait dialog. Both ways in, accept
 * for the typed address and DoOpenURL for a link, go through OpenLogged, which clears the error
 * object, calls RunOpen and turns the failed and cancelled flags into 1 or 2. ThreadOpen sets
 * those flags from the result of OpenSteps, and OpenLogged reads them after the worker has been
 * joined. Questions from the worker are answered on the UI thread, so that thread has to keep
 * processing events until the worker ends.
 */
#include "IFileOpenDlg.h"
#include "NetUiStrings.h"

#include "ComboBoxExt.h"
#include "EditExt.h"
#include "IFile.h"
#include "IFileLogonDlg.h"
#include "IFileWaitDlg.h"
#include "MainOpt.h"
#include "MessError.h"
#include "STLHelper.h"
#include "WorkFile.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QThread>
#include <QVBoxLayout>

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

// Holds for both lists that go through AddToHistory, the addresses and the user names.
constexpr int kHistoryMax = 10;
// An open that fails with this code shows no error box, just like an interrupted one.
constexpr int kErrCancelled = 1223;

} // namespace

CIFileOpenDlg::CIFileOpenDlg(CWorkFile& wf, CMainOpt& opts, bool useProxy, uint32_t timeoutMs, bool hidePath,
    QWidget* parent, ErrorBoxFn errorBox, LogFn log)
    : CDlgExt(parent),
      m_wf(wf),
      m_opts(opts),
      m_errorBox(std::move(errorBox)),
      m_log(std::move(log)),
      m_proc(*this, wf, useProxy, timeoutMs, hidePath),
      m_hidePath(hidePath)
{
    setWindowTitle(NetUiText(NetUiStr::kOpenUrl));
    auto* lay = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(NetUiText(NetUiStr::kUrl), this));
    m_combo = new CComboBoxExt(this);
    m_combo->setObjectName("ctrl1635");
    m_combo->setEditable(true);
    m_combo->setMinimumWidth(420);
    row->addWidget(m_combo, 1);
    m_edit = new CEditExt(this);
    m_edit->setObjectName("ctrl1636");
    m_edit->hide();
    row->addWidget(m_edit, 1);
    lay->addLayout(row);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CIFileOpenDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CIFileOpenDlg::reject);
    lay->addWidget(buttons);
    // The field is filled before the dialog shows, so DoOpenURL and tests find it ready.
    FillUrlField();
}

CIFileOpenDlg::~CIFileOpenDlg() = default;

void CIFileOpenDlg::Log(const std::string& text) const
{
    if (m_log)
        m_log(text);
}

void CIFileOpenDlg::FillUrlField()
{
    if (m_hidePath) {
        // Addresses are neither shown again nor kept.
        m_opts.DeleteOpt("IFileOpenList");
        m_combo->hide();
        m_edit->show();
        return;
    }
    // Empty entries are dropped; an empty first one is added by the loop and removed right after
    // it.
    const std::vector<std::string> list = m_opts.GetOptStrList("IFileOpenList");
    for (size_t i = 0; i < list.size(); ++i)
        if (i == 0 || !list[i].empty())
            m_combo->addItem(QString::fromStdString(list[i]));
    if (m_combo->count() > 0 && m_combo->itemText(0).isEmpty())
        m_combo->removeItem(0);
    m_combo->setCurrentIndex(m_combo->count() > 0 ? 0 : -1);
}

QWidget* CIFileOpenDlg::UrlField() const
{
    return m_hidePath ? static_cast<QWidget*>(m_edit) : static_cast<QWidget*>(m_combo);
}

void CIFileOpenDlg::SetUrlText(const std::string& text)
{
    if (m_hidePath)
        m_edit->setText(QString::fromStdString(text));
    else
        m_combo->setEditText(QString::fromStdString(text));
}

std::string CIFileOpenDlg::WithoutPassword(const std::string& url)
{
    CURLU* u = curl_url();
    std::string out = url;
    if (u && curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char* pw = nullptr;
        if (curl_url_get(u, CURLUPART_PASSWORD, &pw, 0) == CURLUE_OK && pw) {
            char* text = nullptr;
            if (curl_url_set(u, CURLUPART_PASSWORD, nullptr, 0) == CURLUE_OK
                && curl_url_get(u, CURLUPART_URL, &text, 0) == CURLUE_OK && text)
                out = text;
            curl_free(text);
        }
        curl_free(pw);
    }
    curl_url_cleanup(u);
    return out;
}

// Removing equal and empty entries before the insert moves a known text to the front instead of
// doubling it: A, B, C with C added becomes C, A, B. With ten other entries stored, the list grows
// to eleven and the resize drops the last, which is the oldest.
void CIFileOpenDlg::AddToHistory(CMainOpt& opts, const char* option, const std::string& text)
{
    std::vector<std::string> list = opts.GetOptStrList(option);
    list.erase(std::remove_if(list.begin(), list.end(), [&](const std::string& s) { return s.empty() || s == text; }),
        list.end());
    list.insert(list.begin(), text);
    if (list.size() > size_t(kHistoryMax))
        list.resize(kHistoryMax);
    opts.SetOptStrList(option, list);
}

// Runs one open with its log lines: 1 opened (the address goes into the history), 2 not (a
// failure other than a cancel shown in the error box; an interrupt says nothing).
int CIFileOpenDlg::OpenLogged(const char* what, const std::string& url)
{
    const std::string shown = CIFileOpenProc::GetShownName(url, m_hidePath);
    Log(FormatStr("%s(%s)>>", what, shown.c_str()));
    // The error object is shared, so it is emptied first; otherwise the box could show an error
    // left from an earlier open.
    g_MessErr.Clear();
    RunOpen(url);
    int r = 2;
    if (m_failed && !m_cancelled) {
        if (g_MessErr.GetCode() != uint32_t(kErrCancelled) && m_errorBox)
            m_errorBox(g_MessErr);
    } else if (!m_cancelled) {
        if (!m_hidePath)
            AddToHistory(m_opts, "IFileOpenList", WithoutPassword(url));
        r = 1;
    }
    Log(FormatStr("%s(%s)<< %lld=%s", what, shown.c_str(), (long long)r, r == 1 ? "IDOK" : "IDCANCEL"));
    return r;
}

void CIFileOpenDlg::accept()
{
    const std::string url = (m_hidePath ? m_edit->text() : m_combo->currentText()).trimmed().toStdString();
    // A failed or interrupted open keeps the dialog with its address.
    if (OpenLogged("OnOK", url) == 1)
        CDlgExt::accept();
}

int CIFileOpenDlg::DoOpenURL(const std::string& link)
{
    return OpenLogged("DoOpenURL", CIFileOpenProc::LinkToUrl(link));
}

void CIFileOpenDlg::RunOpen(const std::string& url)
{
    m_failed = m_cancelled = false;
    // DoOpenURL runs with this dialog hidden, so the wait dialog then hangs on the parent window
    // instead.
    CIFileWaitDlg wait(isVisible() ? static_cast<QWidget*>(this) : parentWidget(), m_log);
    m_wait = &wait;
    wait.WatchSlow([this] {
        const CIFile* f = m_proc.File();
        return f && f->IsServerSlow();
    });
    // Set by the worker and polled by the UI thread, hence atomic. It outlives the worker because
    // RunOpen does not return before the join.
    std::atomic<bool> ended {false};
    std::thread worker;
    try {
        worker = std::thread([this, url, &wait, &ended] {
            ThreadOpen(url);
            ended = true;
            QMetaObject::invokeMethod(
                &wait, [&wait] { wait.Finish(); }, Qt::QueuedConnection);
        });
    } catch (const std::system_error&) {
        m_wait = nullptr;
        g_MessErr.SetError("IFOPENDLGTHRD01", 8);
        m_failed = true;
        return;
    }
    Log(FormatStr("threadOpenIWFile(%X)>>", unsigned(std::hash<std::thread::id>()(worker.get_id()) & 0xFFFFFFFF)));
    // An interrupt that arrives after the worker has ended is ignored, so a finished open keeps
    // its own result.
    if (wait.DoModal() == CIFileWaitDlg::kInterrupt && !ended) {
        // The flag is set before Abort so that a worker woken by the abort already finds the
        // cancel. A worker in SleepMs needs no abort, as it polls the flag.
        m_cancelled = true;
        if (CIFile* f = m_proc.File())
            f->Abort();
    }
    // The abort ends the thread's wait; events keep running meanwhile, so a prompt the thread
    // asked for in the same moment answers (it sees the cancel) instead of blocking both.
    while (!ended)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The worker sets ended before it posts Finish, so the loop above may stop while that post is
    // still to come. After the join nothing more can be posted, and the removal below catches it.
    worker.join();
    // The thread's posted Finish must not reach the wait dialog once it is gone.
    QCoreApplication::removePostedEvents(&wait);
    m_wait = nullptr;
}

void CIFileOpenDlg::ThreadOpen(const std::string& url)
{
    int r = -1;
    // An exception leaving a thread function would end the whole program, so each one becomes an
    // error code and a negative result.
    try {
        r = m_proc.OpenSteps(url, m_cancelled, &g_MessErr);
        if (r < 0)
            g_MessErr.AddPoint("IFOPENDLGTHRD02");
    } catch (...) {
        if (!g_MessErr.SetFromException("IFOPENDLGTHRD03"))
            g_MessErr.SetError("IFOPENDLGTHRD04", 1359);
        r = -1;
    }
    // Below 0 is a failure, 0 a cancel, above 0 an opened file. A 0 leaves m_failed false but sets
    // m_cancelled, so OpenLogged returns 2 without a box or a history entry.
    m_failed = r < 0;
    if (r == 0)
        m_cancelled = true;
}

// The blocking call keeps the worker waiting until the dialog is answered, which is why the lambda
// may use locals and the output pointers by reference. On the UI thread itself a blocking queued
// call would deadlock, so there it runs directly. The outputs are written only after OK.
bool CIFileOpenDlg::LogonPrompt(const std::string& server, std::string* user, std::string* password, bool* remember)
{
    bool ok = false;
    QMetaObject::invokeMethod(
        this,
        [&] {
            // A prompt queued just as the user interrupts is answered with false and opens no
            // dialog.
            if (m_cancelled || !m_wait)
                return;
            m_wait->hide();
            CIFileLogonDlg dlg(server, m_opts, m_wait->parentWidget());
            ok = dlg.DoModal() == QDialog::Accepted;
            if (!ok)
                return;
            *user = dlg.GetUser();
            *password = dlg.GetPassword();
            *remember = dlg.GetRemember();
            m_wait->show();
            m_wait->raise();
            m_wait->activateWindow();
        },
        QThread::currentThread() == thread() ? Qt::DirectConnection : Qt::BlockingQueuedConnection);
    return ok;
}

// Uses the same thread switch as LogonPrompt. The preset button is No, and a cancelled open counts
// as No without asking.
bool CIFileOpenDlg::ConfirmPlainCredentials(const std::string& server)
{
    bool yes = false;
    QMetaObject::invokeMethod(
        this,
        [&] {
            if (m_cancelled)
                return;
            yes = QMessageBox::question(m_wait ? static_cast<QWidget*>(m_wait) : this, windowTitle(),
                      NetUiText(NetUiStr::kNotEncrypted).arg(QString::fromStdString(server)),
                      QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
                == QMessageBox::Yes;
        },
        QThread::currentThread() == thread() ? Qt::DirectConnection : Qt::BlockingQueuedConnection);
    return yes;
}

// Taken from the steady clock, which changes of the system time do not move; only differences
// between two values mean something.
uint64_t CIFileOpenDlg::NowMs()
{
    return uint64_t(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// Sleeps in steps of 20 ms so that a cancel ends a long pause after about one step.
void CIFileOpenDlg::SleepMs(uint32_t ms)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!m_cancelled && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}
