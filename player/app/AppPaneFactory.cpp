#include "AppPaneFactory.h"

#include "AccelKeys.h"
#include "AppBookPane.h"
#include "AppInfo.h"
#include "AppMsgEvent.h"
#include "AppSndImgPane.h"
#include "BookWndHost.h"
#include "DockPane.h"
#include "FindSession.h"
#include "MainFrame.h"
#include "NoteFrame.h"
#include "NoteView.h"
#include "WorkInfo.h"

#include <QEvent>
#include <QPointer>
#include <QPlainTextEdit>

namespace {

// The notes window as the main frame's pane.
class CAppNotePane : public CNoteFrame, public IDockPane {
public:
    CAppNotePane(IBookWndHost& host, QWidget* owner, const QString& appTitle, const CAccelTable* accel)
        : CNoteFrame(host, owner, appTitle), m_host(host), m_owner(owner)
    {
        View()->Edit()->installEventFilter(this);
        // The main window's keys act here as they do there.
        if (accel)
            AccelKeys::Install(this, *accel, [this](int cmd) {
                if (auto* main = qobject_cast<CMainFrame*>(m_owner.data()))
                    main->OnCommand(cmd);
            });
    }
    void OnInitialUpdate() override
    {
        View()->Refresh();
        View()->Edit()->setFocus();
    }
    void ReloadNotes() override { View()->Refresh(); }

    // The find dialog's places in the file notes: the edit writes every change through to the
    // recording, so a replacement goes into the recording and the edit shows it selected.
    bool GetFindPlace(CFindPos* out) const override
    {
        if (!m_host.RecordingNotes().notes)
            return false;
        *out = View()->GetFindPos();
        return true;
    }
    QRect FindTextRect() const override
    {
        QPlainTextEdit* edit = View()->Edit();
        return QRect(edit->mapToGlobal(QPoint(0, 0)), edit->size());
    }
    void ShowFindPlace(const FindShowPrm& prm) override
    {
        CFindPos pos = prm.pos;
        const NotesAccess a = m_host.RecordingNotes();
        if (prm.bReplace && a.notes && !a.readOnly && pos.field == FP_FILENOTES
            && a.notes->ReplaceInNotesText(pos.pos1, pos.pos2, prm.strText)) {
            View()->Refresh();
            pos.pos2 = pos.pos1 + int32_t(prm.strText.size());
        }
        View()->ShowFindPos(pos);
    }

protected:
    // The notes had the focus last: the main frame's find starts in them.
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::FocusIn && m_owner)
            PostAppMsg(m_owner, Msg::ListFocus, intptr_t(PaneKind::Note), 0);
        return CNoteFrame::eventFilter(watched, e);
    }

private:
    IBookWndHost& m_host;
    QPointer<QWidget> m_owner;
};

} // namespace

CDockFrame* CAppPaneFactory::CreatePane(PaneKind kind, QWidget* mainWnd)
{
    const QString title = QString::fromStdString(m_info.GetProductName());
    if (kind == PaneKind::Book)
        return new CAppBookPane(m_host, m_bookHost, mainWnd, title, m_accel);
    if (kind == PaneKind::SndImg)
        return m_sndImgHost ? new CAppSndImgPane(*m_sndImgHost, mainWnd, m_accel, title) : nullptr;
    if (kind != PaneKind::Note)
        return nullptr;
    return new CAppNotePane(m_host, mainWnd, title, m_accel);
}
