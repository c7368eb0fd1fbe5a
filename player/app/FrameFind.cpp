/*
 * Connects the find dialog with the main frame's bookmark and notes panes. Open hands the dialog
 * the open recording's models and three static callbacks, whose context pointer leads back to this
 * object. The dialog can ask GetPos for the caret's place and IsShown for what is visible; a found
 * place goes through Show to ShowPlace, which opens the matching pane and queues the selection or
 * replacement there.
 */
#include "FrameFind.h"

#include "AppMsgEvent.h"
#include "FindReplace.h"
#include "FramePanes.h"
#include "MainApp.h"
#include "MainFrame.h"
#include "MainOpt.h"
#include "WorkFile.h"

namespace {

CFrameFind& Self(void* context)
{
    return *static_cast<CFrameFind*>(context);
}

bool IsBookPart(int part)
{
    return part >= FP_SPEAKER && part <= FP_DOCKCOMMENT && part != FP_FILENOTES;
}

} // namespace

CFrameFind::CFrameFind(CMainApp& app, CMainFrame& frame) : m_app(app), m_frame(frame) { }

CFrameFind::~CFrameFind()
{
    delete m_dlg; // clears m_dlg
}

void CFrameFind::Open(int form, QWidget* owner)
{
    CWorkFile* wf = m_frame.WorkFile();
    FindDlgOpenPrm prm;
    prm.callbacks = {&GetPos, &IsShown, &Show, this};
    prm.owner = owner ? owner : &m_frame;
    prm.opts = m_app.m_pMainOpt;
    prm.book = wf ? &wf->book : nullptr;
    prm.notes = wf ? &wf->info : nullptr;
    prm.messageBox = [this](const std::string& text, unsigned style, const std::string& title, QWidget* owner) {
        return m_app.ShowMessage(text, style, title, owner);
    };
    // A negative start withdraws the edit field. The record is cleared only if it still names that
    // field, so a field recorded since then is not lost.
    prm.lastEdit = [this](QWidget* edit, int start, int end) {
        if (start >= 0)
            m_app.SetLastEdit(edit, start, end);
        else if (m_app.GetLastEdit(nullptr, nullptr) == edit)
            m_app.SetLastEdit(nullptr, 0, 0);
    };
    OpenFindDlg(m_dlg, form, prm);
}

void CFrameFind::Retarget()
{
    if (!m_dlg)
        return;
    // The dialog is given pointers into the work file, so they have to be renewed whenever the
    // open recording changes.
    CWorkFile* wf = m_frame.WorkFile();
    m_dlg->SetTarget(wf ? &wf->book : nullptr, wf ? &wf->info : nullptr);
}

void CFrameFind::GetPos(CFindPos* out, void* context)
{
    CFrameFind& self = Self(context);
    CFramePanes& panes = self.m_frame.Panes();
    const IDockPane* book = panes.Pane(PaneKind::Book);
    const IDockPane* notes = panes.Pane(PaneKind::Note);
    // The bookmark window when its list had the focus last, else the notes.
    if (book && self.m_frame.LastListKind() == int(PaneKind::Book) && book->GetFindPlace(out))
        return;
    // Also reached when the bookmark window had the focus last but has no place to offer.
    if (notes && notes->GetFindPlace(out))
        return;
    *out = CFindPos(-1, FP_FILENOTES, -1, -1);
}

// Gives two answers: *wndShown tells whether the pane exists, the return value whether the part is
// displayed in it. With the bookmark pane open and BookShowSpeak off, FP_SPEAKER sets *wndShown to
// 1 and returns 0.
int CFrameFind::IsShown(int part, int* wndShown, void* context)
{
    CFrameFind& self = Self(context);
    CFramePanes& panes = self.m_frame.Panes();
    CMainOpt* opts = self.m_app.m_pMainOpt;
    if (part == FP_FILENOTES) {
        *wndShown = panes.Has(PaneKind::Note) ? 1 : 0;
        return 1;
    }
    if (!IsBookPart(part)) {
        *wndShown = 0;
        return 0;
    }
    *wndShown = panes.Has(PaneKind::Book) ? 1 : 0;
    if (part == FP_SPEAKER)
        return opts && opts->GetOptBool("BookShowSpeak") ? 1 : 0;
    if (part == FP_PRIVNOTE)
        return opts && opts->GetOptBool("BookShowPriv") ? 1 : 0;
    return 1;
}

void CFrameFind::Show(const FindShowPrm* prm, void* context)
{
    if (prm)
        Self(context).ShowPlace(*prm);
}

void CFrameFind::ShowPlace(const FindShowPrm& prm)
{
    const bool notes = prm.pos.field == FP_FILENOTES;
    const PaneKind kind = notes ? PaneKind::Note : PaneKind::Book;
    if (CMainOpt* opts = m_app.m_pMainOpt)
        opts->SetOptBool(CFramePanes::ShownOption(kind), 1);
    m_frame.Panes().Show(kind, ShowCmd::kShow);
    // The window that shows the place is where the next step starts, though the dialog keeps
    // the focus and that window gets none.
    PostAppMsg(&m_frame, Msg::ListFocus, intptr_t(kind), 0);
    if (IDockPane* pane = m_frame.Panes().Pane(kind)) {
        // The queued call runs later from the event loop, when the caller's prm may be gone and
        // the pane closed, so the lambda holds a copy of prm and a QPointer that turns null with
        // the window.
        QPointer<CDockFrame> frame = m_frame.Panes().Frame(kind);
        QMetaObject::invokeMethod(
            frame.data(),
            [frame, prm] {
                if (auto* p = dynamic_cast<IDockPane*>(frame.data()))
                    p->ShowFindPlace(prm);
            },
            Qt::QueuedConnection);
        if (notes && m_dlg)
            m_dlg->KeepOutOfRect(pane->FindTextRect());
        return;
    }
    // No window shows this text: the replacement still reaches the recording.
    CWorkFile* wf = m_frame.WorkFile();
    if (prm.bReplace && wf)
        ReplaceAtFindPos(wf->book, &wf->info, prm.pos, prm.strText);
}
