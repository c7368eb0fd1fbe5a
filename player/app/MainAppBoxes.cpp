// The application's funnel of message boxes and the error box.
#include "AppBoxUi.h"
#include "C_Exception.h"
#include "DebugProt.h"
#include "HvPlayerCoreMod.h"
#include "MainApp.h"
#include "MainFrame.h"
#include "MainOpt.h"
#include "MessError.h"
#include "STLHelper.h"
#include "StringTable.h"
#include "WndGuard.h"

#include <QApplication>

#include <cstdlib>

namespace {
// Borrowed, never deleted here: an object given to SetBoxUi must stay alive until another one or
// null replaces it.
IAppBoxUi* g_boxUi = nullptr;

IAppBoxUi& BoxUi()
{
    return g_boxUi ? *g_boxUi : QtAppBoxUi();
}

const std::string kRule(40, '-');
} // namespace

void CMainApp::SetBoxUi(IAppBoxUi* ui)
{
    g_boxUi = ui;
}

// A non-null result is both the signal to run unattended and the object that receives the text, so
// the box functions need only this one test.
CHvBaseCore* CMainApp::ServedCall() const
{
    return m_pCoreMod && m_pCoreMod->IsCallActive() ? m_pCoreMod->Core() : nullptr;
}

QWidget* CMainApp::GetMsgBoxOwner() const
{
    if (!m_pMainWnd)
        return nullptr;
    // An open thin window wins even over an active modal dialog.
    if (QWidget* thin = m_pMainWnd->ThinWindow(); thin && thin->isVisible())
        return thin;
    // A box opened from a dialog belongs to that dialog.
    QWidget* owner = QApplication::activeModalWidget();
    if (!owner)
        owner = m_pMainWnd;
    return owner->isVisible() ? owner : nullptr;
}

// An explicit foreground window takes precedence over GetMsgBoxOwner. The call restores, raises
// and activates windows, so the box functions make it only after the unattended branch, when a box
// is really going to be shown.
QWidget* CMainApp::OwnerFor(QWidget* foreground)
{
    // A box comes up over a main window that is minimised or in the tray.
    if (m_pMainWnd)
        m_pMainWnd->RestoreFromMin();
    if (!foreground)
        return GetMsgBoxOwner();
    foreground->raise();
    foreground->activateWindow();
    return foreground;
}

int CMainApp::DoMessageBox(const std::string& text, uint32_t type)
{
    // Caption and foreground are one-shot values left by ShowMessage. They are taken and cleared
    // before anything is shown, so that a later box, or one opened while this one is up, cannot
    // inherit them.
    std::string title = std::move(m_strMsgCaption);
    m_strMsgCaption.clear();
    QPointer<QWidget> foreground = m_hMsgForeground;
    m_hMsgForeground = nullptr;
    // A type without an icon gets one from its buttons: a plain OK box becomes an error, a Yes/No
    // box a warning. This also decides what a served call hears, since an OK box with the error
    // icon is passed on below while one with a warning icon is only logged.
    if ((type & MsgBox::kIconMask) == 0) {
        const uint32_t buttons = type & MsgBox::kButtonMask;
        const bool error
            = buttons == MsgBox::kOk || buttons == MsgBox::kAbortRetryIgnore || buttons == MsgBox::kRetryCancel;
        type |= error ? MsgBox::kIconError : MsgBox::kIconWarning;
    }
    if (title.empty())
        title = m_AppInfo.GetProductName();
    if (CHvBaseCore* call = ServedCall()) {
        const bool question = (type & MsgBox::kButtonMask) != MsgBox::kOk;
        if (question || (type & MsgBox::kIconMask) == MsgBox::kIconError)
            call->CatchMessage(text, question);
        const int answer = MsgBox::UnattendedAnswer(type);
        Prot(FormatStr("MessageBox unattended(%d=%s, %s)", answer, MsgBox::ResultName(answer), text.c_str()));
        return answer;
    }
    QWidget* owner = OwnerFor(foreground);
    Prot(FormatStr("MessageBox show(%d, %s)", int(type), text.c_str()));
    const int result = BoxUi().ShowMessageBox(owner, text, title, type);
    Prot(FormatStr("MessageBox hide(%d=%s, %s)", result, MsgBox::ResultName(result), text.c_str()));
    return result;
}

int CMainApp::ShowMessage(const std::string& text, uint32_t type, const std::string& title, QWidget* foreground)
{
    m_strMsgCaption = title;
    m_hMsgForeground = foreground;
    return DoMessageBox(text, type);
}

int CMainApp::ShowMessage(const std::string& text, uint32_t type, unsigned titleId, QWidget* foreground)
{
    // A missing string leaves the title empty, and DoMessageBox then uses the product name.
    const char* title = FindStr(titleId);
    return ShowMessage(text, type, title ? std::string(title) : std::string(), foreground);
}

std::string CMainApp::GetErrInfoText(CMessError* err) const
{
    if (!err)
        return {};
    std::string s = GetInstallInfo() + kRule + "\r\n";
    s += err->FormatInfo(true, true);
    std::string dump;
    // The option dump is left out while no option set exists, so the report can be built then too.
    if (m_pMainOpt)
        CMainOpt::DumpOptions(*m_pMainOpt, dump);
    s += "\r\n" + dump + "\r\n";
    return s + kRule + "\r\n";
}

void CMainApp::MessErrBox(CMessError* err, QWidget* foreground)
{
    if (!err)
        err = &g_MessErr;
    // An error held back by the keep-first state is neither logged nor cleared; it stays in err
    // for the caller that collects it.
    if (!err->IsError() || err->GetKeepFirst())
        return;
    // Reported before the ways part, so a served call leaves an event log entry just as a box
    // does.
    m_EventLog.Report(EVT_ID_ERROR, err->GetInfoText());
    if (CHvBaseCore* call = ServedCall()) {
        Prot(FormatStr("MessErrBox_unattended(%s)", err->GetPoint().c_str()));
        call->CatchError(*err);
        return;
    }
    std::string details = GetErrInfoText(err);
    if (IsProtUsed()) {
        std::string trace;
        m_pDebugProt->GetCurrentTrace(0xFFFF, &trace, true);
        details += trace;
    }
    std::string title = err->GetCaption();
    if (title.empty())
        title = m_AppInfo.GetProductName();
    QWidget* owner = OwnerFor(foreground);
    // Copied before the box opens, so the hide line names the same error even if err, often the
    // shared g_MessErr, is set again meanwhile.
    const std::string points = err->GetPoint();
    Prot(FormatStr("MessErrBox_show(%s)", points.c_str()));
    BoxUi().ShowErrorBox(owner, title, err, details);
    Prot(FormatStr("MessErrBox_hide(%s)", points.c_str()));
}

void CMainApp::ProcessWndProcException(C_Exception* e, uint32_t msg)
{
    if (!e)
        return;
    CMainApp* app = s_instance;
    if (!app) {
        ::ProcessWndProcException(e, msg);
        return;
    }
    g_MessErr.SetError("TXTWYGA9PTCPDMH", static_cast<uint32_t>(e->GetCode()), e->GetText(), e->GetTrace());
    // Code, text and trace have been copied into g_MessErr by now; e must not be used after this.
    e->Delete();
    app->MessErrBox();
    if (CMainFrame::CloseCounter() > 0) {
        // The frame that failed is going away: end with a failure status so that scripts and
        // clients see that the program did not end cleanly.
        app->Prot(FormatStr("Exception while closing (m=0x%X): ending with status 70", msg));
        // _Exit runs no destructors and no exit handlers, so the log has to be flushed by hand to
        // keep its last lines.
        if (app->m_pDebugProt)
            app->m_pDebugProt->Flush();
        std::_Exit(70);
    }
}
