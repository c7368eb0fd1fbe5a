// The player view's messages: those of the work file's threads, of the other windows and of
// its own posts, and the keys, drops and pastes that open recordings.
#include "MainView.h"

#include "MainOpt.h"
#include "AppMsgEvent.h"
#include "HvkLink.h"
#include "STLHelper.h"
#include "ViewHost.h"
#include "ViewPlayer.h"
#include "WorkMsg.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>

#include <cstring>

namespace {

// A renderer that keeps failing is not rebuilt without end.
constexpr int kMaxRebuilds = 3;

// The first local file of a drop, or a path dropped as text.
std::string DroppedPath(const QMimeData* mime)
{
    if (!mime)
        return {};
    // Once a drop has URLs its text is not looked at, so a link to a web page gives an empty path
    // and not the link as a file name.
    if (mime->hasUrls()) {
        for (const QUrl& u : mime->urls())
            if (u.isLocalFile())
                return u.toLocalFile().toStdString();
        return {};
    }
    if (!mime->hasText())
        return {};
    // Just the first line counts, and trimming also removes a carriage return left at its end.
    // Text in the form of a file URL is turned into a plain path.
    const QString text = mime->text().section('\n', 0, 0).trimmed();
    return text.startsWith("file://") ? QUrl(text).toLocalFile().toStdString() : text.toStdString();
}

} // namespace

bool CMainView::event(QEvent* e)
{
    // Before anything of the event is read: it may have been built on another thread.
    AcceptCrossThread();
    // Two kinds of event end in the same OnAppMsg. An AppMsgEvent may carry a payload and is
    // handed on itself; a WorkMsgEvent has numbers alone, so the event pointer is null and cases
    // that need a payload must test it.
    if (e->type() == AppMsgEvent::EventType()) {
        auto* m = static_cast<AppMsgEvent*>(e);
        OnAppMsg(m->GetMsg(), m->WParam(), m->LParam(), m);
        return true;
    }
    if (e->type() == WorkMsgEvent::EventType()) {
        auto* m = static_cast<WorkMsgEvent*>(e);
        OnAppMsg(Msg(int(m->nMsg)), m->wParam, m->lParam, nullptr);
        return true;
    }
    if (e->type() == QEvent::ToolTip)
        return OnToolTipEvent(static_cast<QHelpEvent*>(e));
    if (e->type() == QEvent::PaletteChange) {
        // Colours changed: every cached picture and state is set again.
        m_BtnCache.OnSysColorChange();
        UpdateView();
    }
    return QWidget::event(e);
}

void CMainView::OnPlayPause()
{
    UpdateStatusInfo();
    const bool paused = m_pWorkFile && m_pWorkFile->play->bPaused.load();
    // The frame blinks during running playback, not while paused and not in the assistive form.
    m_host.SetFrameBlink(m_bPlaying && !paused && !m_bAssistive);
}

void CMainView::QueueCoalesced(Msg msg)
{
    // The flags are plain bools without a lock, so this belongs on the view's own thread; what
    // other threads send arrives here as an event.
    bool& pending = msg == Msg::UpdateView ? m_bViewPending : m_bStatusPending;
    if (pending)
        return;
    pending = true;
    // Runs after every message already waiting, so a burst of posts gives one refresh.
    QMetaObject::invokeMethod(
        this,
        [this, msg] {
            if (msg == Msg::UpdateView) {
                // Cleared before the refresh, so that a message arriving while it runs queues
                // another one and is not lost.
                m_bViewPending = false;
                UpdateView();
            } else {
                m_bStatusPending = false;
                UpdateStatusInfo();
            }
        },
        Qt::QueuedConnection);
}

void CMainView::OnAppMsg(Msg msg, intptr_t w, intptr_t l, AppMsgEvent* e)
{
    switch (msg) {
    case Msg::OpenFile: {
        // Without a payload OnOpenFileMsg is called with an empty path.
        const std::string* path = e ? e->Payload<std::string>() : nullptr;
        OnOpenFileMsg(path ? *path : std::string());
        break;
    }
    case Msg::CadStart:
    case Msg::CadEnd: UpdateView(); break;
    case Msg::PlayStop: StopPlay(); break;
    case Msg::PlayPause: OnPlayPause(); break;
    case Msg::LongOpEnd: OnLongOpEnd(int(w)); break;
    case Msg::Progress: OnProgress(int(w), int(l)); break;
    case Msg::OpenFileDo: {
        auto* req = e ? e->Payload<std::shared_ptr<COpenRequest>>() : nullptr;
        // Checked when the message is handled, not when it was sent: by then the command may be
        // disabled or a long operation under way, and the request is dropped.
        if (req && *req && IsCommandEnabled(Cmd::kOpen) && m_longOp.nKind.load() == 0) {
            auto own = std::make_unique<COpenRequest>();
            own->strPath = (*req)->strPath;
            // The hit is moved out of the shared request, so other holders of the request no
            // longer find it there; the path is copied.
            own->pHit = std::move((*req)->pHit);
            OpenWorkFile(0, std::move(own), false);
        }
        break; // the request goes with the event
    }
    case Msg::OpenUrlDo: {
        auto* p = e ? e->Payload<std::pair<std::string, std::string>>() : nullptr;
        if (!p || !IsCommandEnabled(Cmd::kOpenUrl) || m_longOp.nKind.load() != 0 || !CHvkLink::IsHvkUrl(p->first))
            break;
        // Comes last, after the tests for the command, a running operation and the form of the
        // link have passed.
        if (CanReplaceForUrl())
            OpenUrlFile(p->first, p->second);
        break;
    }
    case Msg::UpdateStatus:
    case Msg::UpdateView: QueueCoalesced(msg); break;
    case Msg::VideoStream:
        // -1 is passed to the frame as a command with the negated message number; 0 to 31 are
        // stream indices that lead to new outputs. Other values do nothing.
        if (m_pWorkFile && w == -1)
            m_host.FrameCommand(-int(Msg::VideoStream));
        else if (m_pWorkFile && w >= 0 && w < 32)
            CreateVideoOuts(); // the new stream's output
        break;
    case Msg::VideoEvent: OnVideoEvent(w); break;
    // Posted and not called, so playback stops in a later turn and not within the handling of this
    // event.
    case Msg::VideoDecEvent: PostAppMsg(this, Msg::PlayStop); break;
    case Msg::ReopenFile: OnReopenFile(w == 1); break;
    case Msg::InsertDisc:
    case Msg::BurnNextDisc: {
        auto* r = e ? e->Payload<std::shared_ptr<CViewRequest>>() : nullptr;
        // The request may have been finished while the message was waiting; then no dialog
        // appears.
        if (!r || !*r || (*r)->IsDone())
            break;
        int result = 0;
        if (msg == Msg::InsertDisc) {
            const std::string prompt = (*r)->Text().empty() ? "Please insert a blank disc into the CD/DVD drive  and "
                                                              "press OK when the drive is ready."
                                                            : (*r)->Text();
            result = m_host.InsertDiscDialog(prompt);
        } else {
            // Message and drives travel apart: either may hold any character.
            std::string message = (*r)->Text();
            if (message.empty())
                message = "Please insert a new unused disc to burn next one and press the \"Resume Burning\" buttom.";
            result = m_host.BurnNextDiscDialog(message, (*r)->Drives());
        }
        m_requests.Done(*r, result);
        break;
    }
    case Msg::FootBackPlay: OnFootBackPlay(); break;
    case Msg::FootCtrl: OnFootPedal(int(w), int(l)); break;
    case Msg::SpeechOpt: OnSpeechOpt(); break;
    case Msg::UpdateScroll: break; // the form has no scroll bars to hide
    case Msg::BookItemNew: OnBookItemNew(w, l); break;
    case Msg::FNoteUpdate:
        // The view's own notes are refreshed before the other windows hear of the change.
        RefreshNoteView();
        m_host.PassOn(msg, w, l);
        break;
    case Msg::WebEditChange:
        // Server editing cannot go on (the manager or a note dialog says so).
        if (m_bWebEdit)
            AbortWebEdit();
        break;
    case Msg::BookScroll:
    case Msg::BookItemAttach:
    case Msg::BookUpdate: m_host.PassOn(msg, w, l); break;
    default: break;
    }
}

void CMainView::OnVideoEvent(intptr_t graphId)
{
    // Graph ids start at 100, so 103 means the output with index 3. An id outside the 32 outputs
    // goes straight on to stopping playback.
    const intptr_t index = graphId - 100;
    if (index >= 0 && index < 32) {
        IViewVideoOut* out = m_VideoOuts[size_t(index)].get();
        if (out && out->HasGraph() && m_nRebuilds[size_t(index)] < kMaxRebuilds) {
            // Counted before the attempt, so a rebuild that fails uses up one of the three as
            // well.
            ++m_nRebuilds[size_t(index)];
            if (out->RebuildRenderer())
                return;
        }
    }
    // Reached when there is no output with a graph, when the attempts are used up or when the
    // rebuild failed.
    PostAppMsg(this, Msg::PlayStop);
}

void CMainView::OnReopenFile(bool otherUser)
{
    if (!m_pWorkFile)
        return;
    g_MessErr.Clear();
    // Position, speed, direction, password and address are copied here because CloseFile comes
    // before the reopening that needs them.
    const bool wasPlaying = m_bPlaying;
    const double sec = m_pWorkFile->play->dCurSec.load();
    const double speed = m_pWorkFile->play->dSpeed.load();
    const bool reverse = m_pWorkFile->play->bBackwards.load();
    m_bReopenPass = m_pWorkFile->bPassword;
    m_strReopenPass = m_pWorkFile->strPassword;
    const std::string address = m_pWorkFile->pIFile ? m_pWorkFile->pIFile->GetUrl() : m_LastOpen.strPath;
    m_bWebReopening = true;
    CloseFile(0, 1, 1);
    std::string q = "To continue working with the file, you must open it again.\r\nDo you want to continue?";
    if (otherUser)
        q = "The file has been edited by another user. " + q;
    // The conditions run in order: the user agrees, the host reopens, and the work file is tested
    // again because the one from above has been closed.
    if (m_host.MessageBox(q, ViewBox::kYesNo | ViewBox::kIconQuestion) == ViewBox::kIdYes
        && m_host.ReopenWebFile(address) && m_pWorkFile) {
        if (sec > 0)
            GoToPoint(0, sec);
        // Playback resumes only if it was running before, at the old speed and in the old
        // direction.
        if (wasPlaying)
            StartPlay(speed, reverse ? 1 : 0, 0);
    }
    m_bWebReopening = false;
    // Runs after a refusal or a failed reopening too, so the password copy does not outlive this
    // method.
    WipePass();
}

void CMainView::keyPressEvent(QKeyEvent* e)
{
    // The modifiers must match exactly, so Ctrl+Shift+V is not taken as a paste and goes on to
    // QWidget.
    if ((e->key() == Qt::Key_Insert && e->modifiers() == Qt::ShiftModifier)
        || (e->key() == Qt::Key_V && e->modifiers() == Qt::ControlModifier)) {
        PasteFile();
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

void CMainView::dragEnterEvent(QDragEnterEvent* e)
{
    // Tests with the same function that the drop uses. Without acceptance here Qt sends no drop
    // event to the view.
    if (!DroppedPath(e->mimeData()).empty())
        e->acceptProposedAction();
}

void CMainView::dropEvent(QDropEvent* e)
{
    // OnDrop stands first so that it runs for each drop. A drop with a usable path counts as
    // accepted even if opening it returned 0.
    if (OnDrop(e->mimeData()) != 0 || !DroppedPath(e->mimeData()).empty())
        e->acceptProposedAction();
}

int CMainView::OnDrop(const QMimeData* mime)
{
    return OpenDropFile(DroppedPath(mime));
}

int CMainView::GetBookItemAtPos(uint64_t* clockTime)
{
    if (!clockTime || !m_pWorkFile)
        return 0;
    BookTime t = 0;
    // The time is written only on success; whenever 0 is returned, the caller's variable keeps its
    // value.
    if (!m_pWorkFile->book.PosToClockTime(ShownSec(), &t, -1, 0))
        return 0;
    *clockTime = t;
    return 1;
}
