/*
 * Creates, shows, hides and destroys the docked panes, holding each window in a guarded pointer
 * that turns null when the window dies. Show is the entry that creates: it calls Make for an empty
 * slot, applies the visibility command and repaints. Frame and Pane look the window up afresh, so
 * callers must expect null after a close.
 */
#include "FramePanes.h"

#include "DockFrame.h"

#include <QMetaObject>

CFramePanes::CFramePanes(QWidget* mainWnd) : m_main(mainWnd) { }

CFramePanes::~CFramePanes()
{
    // A window already destroyed, by the user or with its parent, has cleared its pointer, and
    // deleting null does nothing.
    for (QPointer<CDockFrame>& f : m_frames)
        delete f.data();
}

size_t CFramePanes::Index(PaneKind kind)
{
    // The enum values are slot numbers, not array positions: slot 35 becomes index 2, which also
    // picks the third option name.
    switch (kind) {
    case PaneKind::Book: return 0;
    case PaneKind::Note: return 1;
    case PaneKind::SndImg: break;
    }
    return 2;
}

const char* CFramePanes::ShownOption(PaneKind kind)
{
    constexpr const char* kOptions[] = {"ViewShowBook", "ViewShowFNote", "ViewShowSoundIm"};
    return kOptions[Index(kind)];
}

bool CFramePanes::KindOfSlot(int slot, PaneKind* kind)
{
    for (PaneKind k : kAll)
        if (int(k) == slot) {
            *kind = k;
            return true;
        }
    return false;
}

CDockFrame* CFramePanes::Frame(PaneKind kind) const
{
    return m_frames[Index(kind)].data();
}

IDockPane* CFramePanes::Pane(PaneKind kind) const
{
    return dynamic_cast<IDockPane*>(Frame(kind));
}

CDockFrame* CFramePanes::Make(PaneKind kind)
{
    IPaneFactory* factory = InstalledPaneFactory();
    CDockFrame* f = factory ? factory->CreatePane(kind, m_main) : nullptr;
    if (!f)
        return nullptr;
    // A window meant for another slot would take that slot's place in the arrangement.
    if (f->SlotId() != int(kind)) {
        delete f;
        return nullptr;
    }
    // Closed by the user, the window goes (the slot's pointer clears itself).
    f->setAttribute(Qt::WA_DeleteOnClose, true);
    // The slot is filled before CreateFrame and the initial update, so code they run can already
    // find the window through Frame or Pane.
    m_frames[Index(kind)] = f;
    f->CreateFrame();
    if (IDockPane* pane = dynamic_cast<IDockPane*>(f))
        pane->OnInitialUpdate();
    return f;
}

void CFramePanes::Apply(CDockFrame& frame, int showCmd) const
{
    if (showCmd == ShowCmd::kHide)
        frame.hide();
    else if (showCmd == ShowCmd::kShowNormal)
        frame.showNormal();
    else
        frame.show();
}

void CFramePanes::Show(PaneKind kind, int showCmd)
{
    CDockFrame* f = Frame(kind);
    if (!f && !(f = Make(kind)))
        return;
    if (m_main && m_main->isMinimized())
        showCmd = ShowCmd::kHide;
    const bool mainShown = m_main && m_main->isVisible();
    // With the main frame not visible, commands 1 and 5 are skipped but a hide still goes through;
    // the pane is created either way.
    if (mainShown || (showCmd != ShowCmd::kShowNormal && showCmd != ShowCmd::kShow))
        Apply(*f, showCmd);
    f->update();
    double start = 0, end = 0;
    if (kind == PaneKind::SndImg && m_selection && m_selection(&start, &end))
        if (IDockPane* pane = Pane(kind))
            pane->SetSelection(start, end);
}

void CFramePanes::Close(PaneKind kind)
{
    delete Frame(kind);
}

void CFramePanes::PostToPane(PaneKind kind, Msg msg, intptr_t wParam, intptr_t lParam)
{
    CDockFrame* f = Frame(kind);
    if (!f)
        return;
    // With f as context, Qt drops the queued call if the window is destroyed before delivery.
    QMetaObject::invokeMethod(
        f,
        [f = QPointer<CDockFrame>(f), msg, wParam, lParam] {
            if (IDockPane* pane = dynamic_cast<IDockPane*>(f.data()))
                pane->OnPaneMessage(int(msg), wParam, lParam);
        },
        Qt::QueuedConnection);
}
