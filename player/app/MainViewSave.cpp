// The player view's file check: the pending changes of the open recording saved by the view's
// single-shot check timer and before the recording is replaced, closed or verified; during
// server editing each save is sent to the server too, and the end of the session.
#include "MainView.h"

#include "STLHelper.h"
#include "ViewHost.h"

#include <QGuiApplication>

namespace {

constexpr int kSaveCheckMs = 10000, kCheckIdleMs = 60000;
constexpr uint32_t kErrBadNetPath = 53;
constexpr const char* kWillClose
    = "The file will be closed. If you want to continue working with it then open it again.";

// The wait cursor for the length of a call to the server.
struct WaitCursor {
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
};

} // namespace

void CMainView::ArmCheck(int ms)
{
    m_tmCheck.start(ms);
}

void CMainView::OnCheckTimer()
{
    CheckSaveFile(0);
    // A check with nothing to do keeps the period it had.
    if (!m_tmCheck.isActive())
        m_tmCheck.start();
}

bool CMainView::CheckSaveFile(int ask)
{
    CWorkFile* wf = m_pWorkFile.get();
    if (!wf || wf->play->bCadRunning.load())
        return true;
    // A long operation (export, sealing, signing, waiting for data) may be reading or writing
    // the file: its footers are never rewritten under it. Asked, the caller must wait for it.
    if (m_longOp.nKind.load() != 0) {
        ArmCheck(kSaveCheckMs);
        return !ask;
    }
    m_tmCheck.stop();
    if (m_bWebEdit && m_pEdWbMgr) {
        if (!ask && !m_pEdWbMgr->IsEventSignalled()) {
            ArmCheck(kCheckIdleMs);
            return true;
        }
        if (m_bWebEditEndPending) {
            ArmCheck(kSaveCheckMs);
            AbortWebEdit();
            return true;
        }
    }
    // A recording still being recorded is never written.
    if (wf->bOnline) {
        ArmCheck(kSaveCheckMs);
        return true;
    }
    for (;;) {
        bool retry = false;
        const bool result = SaveOnce(ask, &retry);
        if (!retry)
            return result;
    }
}

// One save and what follows it: true to go on; retry when the asked user wants another try.
bool CMainView::SaveOnce(int ask, bool* retry)
{
    CWorkFile* wf = m_pWorkFile.get();
    if (wf->SaveWFile()) {
        m_Err.Clear();
        ArmCheck(kSaveCheckMs);
        if (m_bWebEdit && m_pEdWbMgr)
            SendFooterAfterSave(); // may close the recording
        return true;
    }
    ArmCheck(kCheckIdleMs);
    g_MessErr.AddPoint("AZVKW22CW8VKTG6");
    // A lasting failure is shown once, not at every check; an asking check always shows it.
    if (ask || !m_Err.IsSameError(g_MessErr)) {
        m_Err.Clear();
        m_Err.SetFrom(g_MessErr);
        std::string msg = FormatStr("The program cannot save the file \"%s\".", wf->GetWFileName().c_str());
        if (g_MessErr.GetCode() == kErrBadNetPath)
            msg += "\r\nA network error has occurred. The application is unable to continue working with the audio "
                   "file. The network must be restored and you must re-open the audio file before further work may "
                   "continue.";
        g_MessErr.SetText(msg + "\r\n\r\n" + g_MessErr.GetText());
        m_host.ErrorBox(g_MessErr);
    }
    g_MessErr.Clear();
    if (!ask)
        return true;
    const int a = m_host.MessageBox(
        FormatStr("Save changes to %s?", wf->GetWFileName().c_str()), ViewBox::kYesNoCancel | ViewBox::kIconQuestion);
    *retry = a == ViewBox::kIdYes;
    return a != ViewBox::kIdCancel;
}

void CMainView::SendFooterAfterSave()
{
    std::string text;
    if (!m_pEdWbMgr->GetFooterText(*m_pWorkFile, &text, g_MessErr)) {
        g_MessErr.AddPoint("PJJSEUX1FGTB3X2");
        m_host.ErrorBox(g_MessErr);
        return;
    }
    if (!text.empty() && !m_pEdWbMgr->SendEditOp(text, false, 0, m_ErrWebEdit))
        AbortWebEdit();
}

int CMainView::WebEditSendFixNota(const structHvkFixNota* notes, int changed)
{
    if (!notes)
        return 0;
    return WebEditSend(
        [&](std::string* out) {
            return m_pEdWbMgr->GetFixNotaEditText(*m_pWorkFile, *notes, changed, out, m_ErrWebEdit);
        },
        "S3Y4M3NKPVLDOSG", "AOR22EM0GXNOTIW", changed);
}

int CMainView::WebEditSendDock(const CHvkDockVal* dock, int changed)
{
    if (!dock)
        return 0;
    return WebEditSend(
        [&](std::string* out) { return m_pEdWbMgr->GetDockEditText(*m_pWorkFile, *dock, changed, out, m_ErrWebEdit); },
        "7PUN3AZGZ17SEYP", "HUWLNOJQM220ZWG", changed);
}

int CMainView::WebEditSend(
    const std::function<bool(std::string*)>& build, const char* buildSite, const char* sendSite, int changed)
{
    if (!m_bWebEdit || !m_pEdWbMgr || !m_pWorkFile)
        return 0;
    std::string text;
    if (!build(&text)) {
        // The dialog shows it; the session's error object keeps nothing stale behind.
        g_MessErr.SetFrom(m_ErrWebEdit);
        m_ErrWebEdit.Clear();
        g_MessErr.AddPoint(buildSite);
        return 0;
    }
    WaitCursor wait;
    if (m_pEdWbMgr->SendEditOp(text, true, changed, m_ErrWebEdit))
        return 1;
    m_ErrWebEdit.AddPoint(sendSite);
    return -1;
}

// ---- the end of server editing

void CMainView::SetWebEditMgr(std::unique_ptr<IEdWbMgr> mgr)
{
    ++m_nWebGen;
    m_pEdWbMgr = std::move(mgr);
    m_bWebEdit = m_pEdWbMgr != nullptr;
    m_bWebEditEndPending = false;
    m_ErrWebEdit.Clear();
}

void CMainView::ResetWebEdit()
{
    ++m_nWebGen;
    m_pEdWbMgr.reset();
    m_bWebEdit = false;
    if (m_pWorkFile) {
        m_pWorkFile->bWebEditing = false;
        m_pWorkFile->pWebAttach = nullptr;
    }
    m_host.UpdateTitle();
    m_host.PassOn(Msg::WebEditBookList, 0, 0);
    m_host.PassOn(Msg::FNoteUpdate, 0, 0);
}

void CMainView::AbortWebEdit()
{
    // Not under an open dialog: the next file check ends it.
    if (m_pEdWbMgr && (m_host.IsModalActive() || m_bModalOpen)) {
        m_bWebEditEndPending = true;
        return;
    }
    m_bWebEditEndPending = false;
    if (m_pEdWbMgr) {
        // The first error is the one the user sees; the session's end adds none of its own.
        const bool keep = m_ErrWebEdit.IsError();
        if (keep)
            m_ErrWebEdit.SetIgnore(1);
        m_pEdWbMgr->Finish(m_ErrWebEdit);
        m_pEdWbMgr->Abort();
        if (keep)
            m_ErrWebEdit.RestoreIgnore();
    }
    ResetWebEdit();
    if (m_ErrWebEdit.IsError()) {
        m_ErrWebEdit.SetText(m_ErrWebEdit.GetText() + "\r\n" + kWillClose);
        m_host.ErrorBox(m_ErrWebEdit);
        m_ErrWebEdit.Clear();
    } else {
        m_host.MessageBox(kWillClose, ViewBox::kOk | ViewBox::kIconWarning);
    }
    CloseFile(0, 1, 1);
}
