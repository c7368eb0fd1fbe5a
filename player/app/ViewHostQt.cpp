/*
 * Answers the player view's requests with Qt dialogs and the application object. A request opens a
 * dialog over m_owner and turns its outcome into a plain answer, goes on to the application or one
 * of its panes, or runs a callback installed through the setters. A missing callback or main
 * window is accepted: the request then does nothing. What the user chose reaches the caller's
 * variables only after the dialog was accepted.
 */
#include "ViewHostQt.h"

#include "NoteFont.h"

#include "AppBookWndHost.h"
#include "AppMsgEvent.h"
#include "AttachDlg.h"
#include "BurnEjectDlg.h"
#include "InsDiskDlg.h"

#include "DebugProt.h"
#include "EnterPassDlg.h"
#include "FileDlgExt.h"
#include "FindPos.h"
#include "IFileOpenDlg.h"
#include "MainApp.h"
#include "MainFrame.h"
#include "BookFrame.h"
#include "BookViewNote.h"
#include "NoteFrame.h"
#include "NoteView.h"
#include "OpenRequest.h"
#include "MainOpt.h"
#include "LogFont.h"
#include "MessError.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QFontDialog>
#include <QGridLayout>

#include <cmath>
#include <cstring>

void CViewHostQt::Prot(const std::string& text)
{
    m_app.Prot(text);
}

// The view's boxes are the application's: one funnel with its icon, owner and log rules (the
// box codes are the same numbers).
int CViewHostQt::MessageBox(const std::string& text, uint32_t type)
{
    return m_app.ShowMessage(text, type);
}

// The error object is emptied once its box has been shown, so a caller that still needs the error
// must read it before this call.
void CViewHostQt::ErrorBox(CMessError& err)
{
    m_app.MessErrBox(&err, m_owner);
    err.Clear();
}

void CViewHostQt::ShowTitleProgress(int percent)
{
    if (m_titleProgress)
        m_titleProgress(percent);
    if (m_app.m_pDebugProt)
        m_app.m_pDebugProt->SetProgress(percent);
}

bool CViewHostQt::IsAutomationCall()
{
    return m_app.ServedCall() != nullptr;
}

bool CViewHostQt::OpenFileDialog(const std::string& folder, std::string* path)
{
    CFileDlgExt dlg(true, "hvk", {}, "HVK files (*.hvk);;All files (*)", m_owner);
    dlg.SetPrivRegPath("Open");
    dlg.setFileMode(QFileDialog::ExistingFile);
    dlg.setDirectory(QString::fromStdString(folder));
    if (dlg.exec() != QDialog::Accepted)
        return false;
    *path = dlg.GetFilePath();
    // An accepted dialog without a path counts as cancelled, though *path has been overwritten by
    // then.
    return !path->empty();
}

bool CViewHostQt::AttachDialog(AttachChoice& c)
{
    CAppBookWndHost* host = m_app.BookWndHost();
    if (!host)
        return false;
    // The tick is masked with sealOffered here and again in the answer below, so c.seal cannot
    // come back true where sealing was not offered.
    CAttachDlg dlg(*host, c.sealOffered, c.sealOffered && c.sealChecked, m_owner);
    dlg.SetPrivRegPath("Attach");
    if (dlg.exec() != QDialog::Accepted)
        return false;
    c.path = dlg.GetFilePath();
    c.name = QFileInfo(QString::fromStdString(c.path)).fileName().toStdString();
    c.notes = dlg.GetNotes();
    c.seal = c.sealOffered && dlg.Seal();
    return !c.path.empty();
}

bool CViewHostQt::IsModalActive()
{
    return QApplication::activeModalWidget() != nullptr;
}

int CViewHostQt::EnterPassword(CWorkFile& wf)
{
    CEnterPassDlg dlg(wf, m_app.m_AppInfo.GetProductName(), m_owner);
    dlg.DoModal();
    // The answer is the last check result, not how the dialog was closed, so DoModal's return
    // value is not used.
    return dlg.GetResult();
}

int CViewHostQt::OpenUrlDialog(CWorkFile& wf, const std::string& address, const std::string& context)
{
    // A recording found on the web access server keeps its reference there for editing.
    if (wf.pIFile && !context.empty())
        wf.pIFile->SetServerTag(context);
    CMainOpt& o = *m_app.m_pMainOpt;
    // The time-out is raised to at least 0 before the cast, because an option of -1 would become
    // 4294967295 as uint32_t.
    CIFileOpenDlg dlg(
        wf, o, o.GetOptBool("IFileUseIEProxy"), uint32_t(std::max(o.GetOptInt("IFileTimeOut"), 0)),
        o.GetOptBool("IFileHidePath"), m_owner, [this](CMessError& err) { ErrorBox(err); },
        [this](const std::string& line) { Prot(line); });
    if (!address.empty())
        return dlg.DoOpenURL(address) == 1 ? 1 : 0;
    return dlg.DoModal() == QDialog::Accepted ? 1 : 0;
}

bool CViewHostQt::OptionsLoaded()
{
    return m_app.AreOptionsLoaded();
}

bool CViewHostQt::SaveOptions(CMessError* err)
{
    // Without an option set there is nothing to save; that counts as success and leaves err
    // untouched.
    return !m_app.m_pMainOpt || m_app.m_pMainOpt->WriteRegOpt(err);
}

void CViewHostQt::UpdateTitle()
{
    if (m_title)
        m_title();
}

void CViewHostQt::PublishLogState(bool playing, uint32_t outs, uint32_t graphs)
{
    for (size_t i = 0; i < m_app.m_VideoOutKinds.size(); ++i) {
        // Entry i belongs to stream bit i. With outs 3 and graphs 1, entry 0 gets kVideoOutGraph,
        // entry 1 kVideoOutNoGraph and the others kNoVideoOut; a graph bit without its out bit is
        // ignored.
        const uint32_t bit = 1u << i;
        m_app.m_VideoOutKinds[i].store(!(outs & bit) ? CMainApp::kNoVideoOut
                : !(graphs & bit)                    ? CMainApp::kVideoOutNoGraph
                                                     : CMainApp::kVideoOutGraph);
    }
    m_app.m_bViewPlaying.store(playing);
}

int CViewHostQt::WaveOutCount()
{
    // The devices are read at the first question and kept as long as this object lives, so one
    // plugged in later does not change the count.
    if (!m_bOutsRead) {
        m_outs.Init(0);
        m_bOutsRead = true;
    }
    return m_outs.GetCount();
}

void CViewHostQt::AddRecentFile(const std::string& path)
{
    m_app.AddToRecentFileList(path);
}

int CViewHostQt::InsertDiscDialog(const std::string& prompt)
{
    CInsDiskDlg dlg(m_owner, prompt);
    return dlg.exec();
}

int CViewHostQt::BurnNextDiscDialog(const std::string& message, const std::string& drives)
{
    CBurnEjectDlg dlg(m_owner, message, drives, *m_app.m_pMainOpt);
    return dlg.exec();
}

void CViewHostQt::FrameCommand(int id)
{
    if (m_frameCmd)
        m_frameCmd(id);
}

bool CViewHostQt::ChooseFont(LOGFONT* font, bool scriptSel)
{
    QFontDialog::FontDialogOptions opts = QFontDialog::ScalableFonts | QFontDialog::NonScalableFonts;
    (void)scriptSel; // Qt's dialog has no script list to hide or show
    bool ok = false;
    // *font is the start value as well as the result; on cancel it stays as the caller passed it.
    const QFont f = QFontDialog::getFont(&ok, QFontFromLogFont(*font), m_owner, {}, opts);
    if (!ok)
        return false;
    LogFontFromQFont(f, font);
    return true;
}

namespace {
// Gives null when the main window or the note pane's frame is absent or the frame has another
// type; dynamic_cast accepts the null frame.
CNoteView* NotesView(CMainApp& app)
{
    CDockFrame* frame = app.m_pMainWnd ? app.m_pMainWnd->Panes().Frame(PaneKind::Note) : nullptr;
    auto* notes = dynamic_cast<CNoteFrame*>(frame);
    return notes ? notes->View() : nullptr;
}
} // namespace

void CViewHostQt::NotesFontChanged()
{
    if (CNoteView* view = NotesView(m_app))
        view->ApplyNoteFont();
    if (CDockFrame* book = m_app.m_pMainWnd ? m_app.m_pMainWnd->Panes().Frame(PaneKind::Book) : nullptr)
        if (auto* pane = dynamic_cast<CBookFrame*>(book))
            pane->Note()->ApplyFont();
}

void CViewHostQt::PassOn(Msg msg, intptr_t wParam, intptr_t lParam)
{
    // The notes window reads its notes through the view; changed speech options are the
    // sound image's, the refreshes the compact player's; the rest is the bookmark list's.
    if (msg == Msg::FNoteUpdate || !m_app.m_pMainWnd)
        return;
    if (msg == Msg::CompactRefresh || msg == Msg::CompactChnlPage || msg == Msg::CompactOpened) {
        PostAppMsg(m_app.m_pMainWnd->ThinWindow(), msg, wParam, lParam);
        return;
    }
    // Any message without a branch of its own ends up at the bookmark pane, so a new one for
    // another window needs its case here.
    const PaneKind kind = msg == Msg::SpeechOptImg ? PaneKind::SndImg : PaneKind::Book;
    m_app.m_pMainWnd->Panes().PostToPane(kind, msg, wParam, lParam);
}

void CViewHostQt::ReleaseSoundImage()
{
    if (m_app.m_pMainWnd)
        if (IDockPane* pane = m_app.m_pMainWnd->Panes().Pane(PaneKind::SndImg))
            pane->RecordingChanged(false);
}

void CViewHostQt::ShowBookItem(const FindHitRec& hit)
{
    const CFindPos pos(hit.n[0], hit.n[1], hit.n[2], hit.n[3]);
    if (hit.n[1] != FP_FILENOTES) {
        // A hit in the bookmarks: the bookmark window opens on its item.
        CMainFrame* frame = m_app.m_pMainWnd;
        if (!frame)
            return;
        // The option is switched on together with the pane so that the two agree. The pane is
        // looked up after Show and may still be null.
        if (m_app.m_pMainOpt)
            m_app.m_pMainOpt->SetOptBool(CFramePanes::ShownOption(PaneKind::Book), true);
        frame->Panes().Show(PaneKind::Book, ShowCmd::kShow);
        if (IDockPane* pane = frame->Panes().Pane(PaneKind::Book))
            pane->ShowFindPlace({pos, std::string(), 0});
        return;
    }
    // A file-note hit does not open the notes window; without a note view it is dropped.
    if (CNoteView* view = NotesView(m_app))
        view->ShowFindPos(pos);
}
