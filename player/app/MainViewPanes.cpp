// The player view's side of the windows around it: the docked panes (bookmarks, notes, sound
// image) and the options that remember them, the bookmark history; the video windows with the
// outputs of the open recording's streams, a stream's window opened and closed together with
// its output, and the remembered set of shown windows.
#include "BookHistDlg.h"

#include "AccelKeys.h"
#include "FramePanes.h"
#include "MainFrame.h"
#include "MainOpt.h"
#include "MainOptFolders.h"
#include "MainView.h"
#include "VideoFrame.h"
#include "VideoMsg.h"
#include "VideoPlayInstall.h"
#include "ViewHost.h"
#include "WorkPlay.h"
#include "WorkVPlay.h"

#include <QApplication>

namespace {

constexpr int kVideoEventNotify = 5;

// A failed output keeps its failure for the moment its window is asked for; the error object
// the init reported to is left as it was before.
void InitVideoOut(CWorkVPlay& out, const GraphEventPrm& ev, const CVideoFPrm& stream)
{
    const bool hadError = g_MessErr.IsError();
    CMessErrSnapshot before;
    if (hadError)
        g_MessErr.CopyTo(before);
    if (out.Init(ev, stream))
        return;
    out.OwnErr().SetFrom(g_MessErr);
    if (hadError)
        g_MessErr.SetFromData(before);
    else
        g_MessErr.Clear();
}

constexpr int kFirstHistoryVersion = 1300;

} // namespace

// Makes an output for each stream that has parameters and no output yet, so a further call adds
// what is missing and leaves the rest alone. Streams past CWorkVideo::kMaxStreams get none.
void CMainView::CreateVideoOuts()
{
    InstallVideoPlay();
    if (!m_pWorkFile)
        return;
    CWorkFile& wf = *m_pWorkFile;
    GraphEventPrm ev;
    ev.target = this, ev.nErrorMsg = WMUSER_VideoEvent, ev.nCompleteMsg = 0, ev.nNotifyParam = kVideoEventNotify;
    const std::string tmp = GetTempFolder(m_opts);
    for (int i = 0; i < std::min(wf.GetVideoCnt(), CWorkVideo::kMaxStreams); ++i) {
        const CVideoFilePrm* prm = wf.GetVideoPrm(i);
        if (!prm || m_VideoOuts[size_t(i)])
            continue;
        auto out = std::make_unique<CWorkVPlay>(nullptr, i, &m_opts, tmp);
        InitVideoOut(*out, ev, *prm);
        {
            // The recording gets a bare pointer, while m_VideoOuts owns the output and must keep
            // it for as long as videoOut is used.
            std::lock_guard<std::recursive_mutex> l(wf.csVideoTabl);
            wf.videoOut[size_t(i)] = out.get();
        }
        m_VideoOuts[size_t(i)] = std::move(out);
    }
}

// Null for an index outside the table or a window that is not open. Slots are not reset by hand
// after a window is deleted, so the entry itself must turn null then; IsVideoWndOpen and
// OpenVideoMask rely on it.
CVideoFrame* CMainView::VideoFrame(int index) const
{
    if (index < 0 || index >= CWorkVideo::kMaxStreams)
        return nullptr;
    return static_cast<CVideoFrame*>(m_VideoFrames[size_t(index)].data());
}

bool CMainView::IsVideoWndOpen(int index) const
{
    return VideoFrame(index) != nullptr;
}

// One bit per stream: windows 0 and 2 open give 5.
int CMainView::OpenVideoMask() const
{
    int mask = 0;
    for (int i = 0; i < CWorkVideo::kMaxStreams; ++i)
        if (IsVideoWndOpen(i))
            mask |= 1 << i;
    return mask;
}

// With no window open the fallback is stored instead of 0. Closing the last window, say that of
// stream 2, so leaves 4, and ToggleAllVideo brings that stream back.
void CMainView::StoreShownVideo(int fallback)
{
    const int open = OpenVideoMask();
    m_opts.SetOptInt("ViewShowVideo", open ? open : fallback);
}

// Needs an output at this index. The box shows a copy, so the output keeps its failure unchanged
// and can report it again from another site.
void CMainView::ReportVideoUnavailable(int index, const char* site)
{
    auto* out = static_cast<CWorkVPlay*>(m_VideoOuts[size_t(index)].get());
    CMessError err;
    err.SetFrom(out->OwnErr());
    err.AddPoint(site);
    err.SetText("The video stream is not available.\r\n\r\n" + out->OwnErr().GetText());
    m_host.ErrorBox(err);
}

// The caller must have checked the index and that a recording is open; out may be null. False
// means that the running play could not be restarted with the window: a stop is posted, and the
// window stays open.
bool CMainView::OpenVideoWnd(int index, bool show)
{
    auto* out = static_cast<CWorkVPlay*>(m_VideoOuts[size_t(index)].get());
    auto* frame = new CVideoFrame(index, m_opts, out, window(), QApplication::applicationDisplayName().toStdString());
    frame->setAttribute(Qt::WA_DeleteOnClose, true);
    // The main window's keys act in the video window as well.
    if (m_pAccel)
        AccelKeys::Install(frame, *m_pAccel, [this](int cmd) { DoCommand(cmd, false); });
    m_VideoFrames[size_t(index)] = frame;
    // Closed by the user or by the view: the stream no longer plays video.
    connect(frame, &QObject::destroyed, this, [this, index] {
        // The window may outlast the recording, so m_pWorkFile is tested when the signal comes.
        if (m_pWorkFile)
            m_pWorkFile->SetVideoShown(index, false);
    });
    if (show)
        frame->show();
    if (out)
        out->SetVideoWnd(frame->GetVideoWnd());
    m_pWorkFile->SetVideoShown(index, true);
    CWorkPlay* play = CWorkPlay::Of(*m_pWorkFile);
    if (play && !play->RestartVideoPlay(index)) {
        m_pWorkFile->PlayStopPost();
        return false;
    }
    return true;
}

bool CMainView::ToggleVideoWnd(int index)
{
    // Only the recording's own streams have a window (a table of 32 at most).
    if (index < 0 || index >= CWorkVideo::kMaxStreams || !m_pWorkFile || index >= m_pWorkFile->GetVideoCnt())
        return false;
    if (CVideoFrame* f = VideoFrame(index)) {
        // Marked as not shown while the window still exists; the destroyed handler set in
        // OpenVideoWnd repeats this harmlessly after the delete.
        m_pWorkFile->SetVideoShown(index, false);
        delete f;
        StoreShownVideo(1 << index);
        return true;
    }
    auto* out = static_cast<CWorkVPlay*>(m_VideoOuts[size_t(index)].get());
    // An output that failed before decoding began gets its error shown instead of a window, and
    // the remembered set stays as it was.
    if (out && !out->IsDecodeStarted() && out->HasInitError()) {
        ReportVideoUnavailable(index, "6ZR5TT32I7B4RCE");
        return false;
    }
    OpenVideoWnd(index, true);
    StoreShownVideo(1 << index);
    return true;
}

void CMainView::CloseVideoFrames()
{
    for (int i = CWorkVideo::kMaxStreams - 1; i >= 0; --i)
        if (CVideoFrame* f = VideoFrame(i)) {
            if (m_pWorkFile)
                m_pWorkFile->SetVideoShown(i, false);
            delete f;
        }
}

void CMainView::ToggleAllVideo()
{
    if (!m_pWorkFile)
        return;
    if (const int open = OpenVideoMask()) {
        for (int i = CWorkVideo::kMaxStreams - 1; i >= 0; --i)
            if (CVideoFrame* f = VideoFrame(i))
                f->hide();
        // Pending notifications of the graphs are taken before the windows go.
        QCoreApplication::processEvents();
        CloseVideoFrames();
        // The set was read before the windows went; the mask taken now would be 0, and the next
        // toggle could not restore them.
        m_opts.SetOptInt("ViewShowVideo", open);
        return;
    }
    const int n = std::min(m_pWorkFile->GetVideoCnt(), CWorkVideo::kMaxStreams);
    // All streams as bits: 3 streams give 7. Shifting an int by 32 is undefined, so a full table
    // uses -1. The remembered set may come from a recording with more streams and is cut to these:
    // with 3 streams a stored 12 leaves 4, and a stored 8 leaves 0, which is then replaced by all.
    const int all = n >= 32 ? -1 : (1 << n) - 1;
    int f = m_opts.GetOptInt("ViewShowVideo") & all;
    if (!f)
        f = all;
    int noted = 0;
    for (int j = 0; j < n; ++j) {
        if (!(f >> j & 1))
            continue;
        auto* out = static_cast<CWorkVPlay*>(m_VideoOuts[size_t(j)].get());
        if (out && !out->IsDecodeStarted() && out->HasInitError())
            continue;
        // Opened hidden, so that the loop below shows the windows together.
        OpenVideoWnd(j, false);
        noted |= 1 << j;
    }
    for (int j = 0; j < n; ++j)
        if (CVideoFrame* fr = VideoFrame(j))
            fr->show();
    // A failure is shown only when no window was opened, and then just the first one found, so
    // several failed streams do not give a row of boxes.
    if (!noted)
        for (int j = 0; j < n; ++j) {
            auto* out = static_cast<CWorkVPlay*>(m_VideoOuts[size_t(j)].get());
            if (out && out->HasInitError()) {
                ReportVideoUnavailable(j, "AQ6QU46K3IJDDJH");
                break;
            }
        }
    m_opts.SetOptInt("ViewShowVideo", noted ? noted : m_opts.GetOptInt("ViewShowVideo"));
}

// ---- the docked panes ----

void CMainView::TogglePane(PaneKind kind)
{
    // The option, not the pane, decides which way to toggle, and it flips even when m_pPanes is
    // null.
    const char* option = CFramePanes::ShownOption(kind);
    const bool shown = m_opts.GetOptBool(option);
    if (m_pPanes) {
        if (shown)
            m_pPanes->Close(kind);
        else
            m_pPanes->Show(kind, ShowCmd::kShow);
    }
    m_opts.SetOptBool(option, !shown);
}

void CMainView::ToggleBookPane()
{
    TogglePane(PaneKind::Book);
}

void CMainView::ToggleNotePane()
{
    TogglePane(PaneKind::Note);
}

void CMainView::ToggleSndImgPane()
{
    TogglePane(PaneKind::SndImg);
}

std::vector<uint32_t> CMainView::GetSelectedBookIds()
{
    // The copy is made under the lock, so a caller can go through its list while
    // SetSelectedBookIds replaces the shared one.
    std::lock_guard<std::mutex> l(m_selBooksLock);
    return m_selBooks;
}

void CMainView::SetSelectedBookIds(const std::vector<uint32_t>& ids)
{
    std::lock_guard<std::mutex> l(m_selBooksLock);
    m_selBooks = ids;
}

void CMainView::RefreshBookView()
{
    // Without a bookmark pane the selection is emptied here, so that ids from the former recording
    // do not stay in it.
    if (IDockPane* books = m_pPanes ? m_pPanes->Pane(PaneKind::Book) : nullptr)
        books->ReloadBooks();
    else
        SetSelectedBookIds({});
}

void CMainView::RefreshNoteView()
{
    if (IDockPane* notes = m_pPanes ? m_pPanes->Pane(PaneKind::Note) : nullptr)
        notes->ReloadNotes();
}

// m_pPanes must not be null. The option is set along with the pane, so that the next TogglePane
// closes it.
void CMainView::ShowPaneAndNote(PaneKind kind)
{
    m_pPanes->Show(kind, ShowCmd::kShow);
    m_opts.SetOptBool(CFramePanes::ShownOption(kind), true);
}

void CMainView::OnBookItemNew(intptr_t itemId, intptr_t lParam)
{
    if (!m_pPanes) {
        m_host.PassOn(Msg::BookItemNew, itemId, lParam);
        return;
    }
    // The pane is brought up before the message is posted to it, so the new bookmark reaches a
    // pane that has just been shown.
    if (!m_pPanes->Has(PaneKind::Book) && m_opts.GetOptBool("BookAutoShow"))
        ShowPaneAndNote(PaneKind::Book);
    m_pPanes->PostToPane(PaneKind::Book, Msg::BookItemNew, itemId, lParam);
}

void CMainView::AutoShowPanes()
{
    if (!m_pPanes || !m_pWorkFile)
        return;
    CWorkFile& wf = *m_pWorkFile;
    if (!m_pPanes->Has(PaneKind::Book) && m_opts.GetOptBool("BookAutoShow") && wf.book.GetCount() > 0)
        ShowPaneAndNote(PaneKind::Book);
    if (!m_pPanes->Has(PaneKind::Note) && m_opts.GetOptBool("FNoteAutoShow") && !wf.info.IsEmpty())
        ShowPaneAndNote(PaneKind::Note);
}

// ---- the bookmark history ----

std::string CMainView::BookHistoryRefusal(int version, bool lockedProtected, bool hasEntries)
{
    // An empty result means that the history may be shown. When several reasons apply, the first
    // in this order is the one the user reads.
    if (version < kFirstHistoryVersion)
        return "Bookmark history is not available for this file.";
    if (lockedProtected)
        return "This file is password protected. History is not available.";
    return hasEntries ? std::string() : "There is no history to display.";
}

bool CMainView::HasBookHistory(CWorkFile& wf)
{
    // Saves change the history: the models' lock first, then the file's (the lock order).
    std::lock_guard<CWorkInfo::Lock> models(wf.csModels);
    std::lock_guard<std::recursive_mutex> file(wf.csFile);
    CHvkBIst* hist = wf.hvk.GetHist();
    std::vector<structHvkBIst> entries;
    return hist && hist->ListEntries(entries) && !entries.empty();
}

void CMainView::ShowBookHistory()
{
    if (!m_pWorkFile || !IsCommandEnabled(Cmd::kBookHistory))
        return;
    CWorkFile& wf = *m_pWorkFile;
    const int version = VersionNumber();
    // A locked or too old file is refused before its history is read: HasBookHistory is skipped
    // then, and hasEntries is passed as false.
    const bool locked = !wf.bPassword && wf.IsProtected();
    const std::string refusal
        = BookHistoryRefusal(version, locked, version >= kFirstHistoryVersion && !locked && HasBookHistory(wf));
    if (!refusal.empty()) {
        m_host.MessageBox(refusal, ViewBox::kOk | ViewBox::kIconWarning);
        return;
    }
    if (!m_pHistDlg)
        return;
    m_bModalOpen = true;
    m_pHistDlg->RunBookHistory(window(), wf);
    m_bModalOpen = false;
}
