/*
 * Gives the docket, note and symbol windows access to the application's options, message boxes and
 * last edit field, and to the player view's server sends. Docket values and notes are sent
 * directly and return the view's result, or 0 when there is nothing to send through. The change
 * notice and the symbol request are posted instead, so they are handled after the calling window
 * has returned. RecordingNotes collects the open recording's notes together with the rights that
 * govern their editing.
 */
#include "AppBookWndHost.h"

#include "AppMsgEvent.h"
#include "HvkFixNota.h"
#include "MainApp.h"
#include "MainFrame.h"
#include "MainOpt.h"
#include "MainView.h"
#include "MainViewSetup.h"
#include "NoteFont.h"
#include "WorkFile.h"

// The charset is looked up through the callback rather than stored, so a note font changed later
// takes effect; m_pMainOpt must be set by the time it is called.
CAppBookWndHost::CAppBookWndHost(CMainApp& app)
    : m_app(app), m_keys(BuildSymbolKeyTable(), [&app] { return NoteCharset(*app.m_pMainOpt); })
{ }

CMainView* CAppBookWndHost::View() const
{
    return m_app.ViewSetup() ? m_app.ViewSetup()->View() : nullptr;
}

CMainOpt& CAppBookWndHost::Options()
{
    return *m_app.m_pMainOpt;
}

void CAppBookWndHost::SetLastEdit(QWidget* edit, int start, int end)
{
    m_app.SetLastEdit(edit, start, end);
}

QWidget* CAppBookWndHost::GetLastEdit(int* start, int* end) const
{
    return m_app.GetLastEdit(start, end);
}

int CAppBookWndHost::MessageBox(const std::string& text, uint32_t type)
{
    return m_app.ShowMessage(text, type);
}

void CAppBookWndHost::MessErrBox()
{
    m_app.MessErrBox();
}

int CAppBookWndHost::SendDocket(const CHvkDockVal& values, bool* refused)
{
    // Cleared before any early return, so the caller never reads an unset flag.
    if (refused)
        *refused = false;
    CMainView* view = View();
    return view ? view->WebEditSendDock(&values, 1) : 0;
}

int CAppBookWndHost::SendFixNotes(const WorkNotesData& notes, bool* refused)
{
    if (refused)
        *refused = false;
    CMainView* view = View();
    CWorkFile* wf = view ? view->WorkFile() : nullptr;
    if (!wf)
        return 0;
    structHvkFixNota nota;
    // The recording's current record is taken as the base, and only its items are replaced by the
    // edited notes.
    wf->GetFixNota(&nota);
    nota.items.clear();
    // Names decide the count: three names with two values give a third item with empty text, and
    // surplus values are dropped.
    for (size_t i = 0; i < notes.names.size(); ++i)
        nota.items.push_back({notes.names[i], i < notes.values.size() ? notes.values[i] : std::string()});
    return view->WebEditSendFixNota(&nota, 1);
}

void CAppBookWndHost::PostWebEditChange()
{
    if (CMainView* view = View())
        PostAppMsg(view, Msg::WebEditChange, 0, 0);
}

void CAppBookWndHost::RequestInsertSymbol()
{
    if (m_app.m_pMainWnd)
        PostAppMsg(m_app.m_pMainWnd, Msg::InsertSymbol, 0, 0);
}

NotesAccess CAppBookWndHost::RecordingNotes()
{
    NotesAccess a;
    CMainView* view = View();
    CWorkFile* wf = view ? view->WorkFile() : nullptr;
    // The result then keeps its default-constructed state, without notes.
    if (!wf)
        return a;
    const ViewState s = view->GetViewState();
    // This points into the open recording, so the result must not be used after that file is
    // closed.
    a.notes = &wf->info;
    a.growing = s.growing;
    a.readOnly = s.readOnly;
    a.webEdit = view->IsWebEditing();
    a.fullRights = !view->IsWebEditLimited();
    structHvkFixNota nota;
    wf->GetFixNota(&nota);
    a.protectedField = nota.nCin;
    return a;
}
