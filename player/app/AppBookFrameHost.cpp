/*
 * Answers the bookmark window's questions about the running program and passes its requests on to
 * the player view or the main frame. View, Frame and WorkFile fetch their pointers anew on each
 * call, since none of them need exist at a given moment. Queries then fall back to a neutral value
 * and requests do nothing. Only the docket history store is kept here, created when it is first
 * asked for.
 */
#include "AppBookFrameHost.h"

#include "PropBookDlg.h"

#include "AppMsgEvent.h"
#include "DockHistOpt.h"
#include "MainApp.h"
#include "MainFrame.h"
#include "MainOpt.h"
#include "MainView.h"
#include "MainViewSetup.h"
#include "WorkFile.h"

namespace { }

CAppBookFrameHost::CAppBookFrameHost(CMainApp& app) : m_app(app) { }

CAppBookFrameHost::~CAppBookFrameHost() = default;

CMainView* CAppBookFrameHost::View() const
{
    return m_app.ViewSetup() ? m_app.ViewSetup()->View() : nullptr;
}

CMainFrame* CAppBookFrameHost::Frame() const
{
    return m_app.m_pMainWnd;
}

CWorkFile* CAppBookFrameHost::WorkFile()
{
    CMainView* v = View();
    return v ? v->WorkFile() : nullptr;
}

bool CAppBookFrameHost::IsPlaying()
{
    CMainView* v = View();
    return v && v->IsPlaying();
}

double CAppBookFrameHost::PlaySec()
{
    CMainView* v = View();
    // A view without a recording also gives 0.0, so zero doesn't prove that a recording stands at
    // its start.
    return v && v->WorkFile() ? v->ShownSec() : 0.0;
}

void CAppBookFrameHost::GoToSec(double sec)
{
    if (CMainView* v = View())
        v->GoToPoint(0, sec);
}

bool CAppBookFrameHost::IsCmdEnabled(int cmd)
{
    CMainFrame* f = Frame();
    return f && f->IsCmdEnabled(cmd);
}

int CAppBookFrameHost::GetCmdCheck(int cmd)
{
    CMainFrame* f = Frame();
    // The value -1 stands for a missing frame, apart from whatever check state the frame itself
    // reports.
    return f ? f->GetCmdCheck(cmd, true) : -1;
}

void CAppBookFrameHost::RunMainCommand(int cmd)
{
    CMainFrame* f = Frame();
    if (!f)
        return;
    // Find and Replace open over the bookmark window; the rest is the frame's or the view's.
    if (cmd == Cmd::kFindInNotes || cmd == Cmd::kReplaceInNotes)
        f->OnBookCommand(cmd);
    else
        f->OnCommand(cmd);
}

CToolBarMgr* CAppBookFrameHost::ToolBars()
{
    CMainFrame* f = Frame();
    return f ? &f->ToolBars() : nullptr;
}

IBookSoundImage* CAppBookFrameHost::SoundImage()
{
    CMainView* v = View();
    return v && v->WorkFile() ? v->GetSoundImage() : nullptr;
}

void CAppBookFrameHost::SetModalOpen(bool on)
{
    if (CMainView* v = View())
        v->SetModalOpen(on);
}

void CAppBookFrameHost::ShowItemProperties(uint32_t id)
{
    CWorkFile* wf = WorkFile();
    BookPropRec rec;
    // The record is filled before the dialog opens, so an unknown id opens no box and leaves the
    // modal state alone.
    if (!wf || !FillBookPropRec(wf->book, id, &rec))
        return;
    CPropBookDlg dlg(rec, m_app.GetMsgBoxOwner());
    // The view is told before and after the nested event loop; leaving out the second call would
    // keep it in its modal state.
    SetModalOpen(true);
    dlg.exec();
    SetModalOpen(false);
}

void CAppBookFrameHost::RecordingTextsChanged()
{
    if (CMainView* v = View()) {
        // The note view is refreshed first, then the view as a whole is updated.
        v->RefreshNoteView();
        v->UpdateView();
    }
}

void CAppBookFrameHost::PaneFocused(int field)
{
    (void)field;
    // The message is posted, so the frame handles it after the current focus change has been
    // processed.
    if (CMainFrame* f = Frame())
        PostAppMsg(f, Msg::ListFocus, intptr_t(PaneKind::Book), 0);
}

IHvkDockHistStore* CAppBookFrameHost::DocketHistory()
{
    // The store refers to the application's options, so it can't be made before they exist; until
    // then the result is null and a later call tries again.
    if (!m_history && m_app.m_pMainOpt)
        m_history = std::make_unique<CDockHistOpt>(*m_app.m_pMainOpt);
    return m_history.get();
}

void CAppBookFrameHost::SelectionChanged(const std::vector<uint32_t>& ids)
{
    if (CMainView* v = View())
        v->SetSelectedBookIds(ids);
}

void CAppBookFrameHost::Prot(const std::string& text)
{
    m_app.Prot(text);
}
