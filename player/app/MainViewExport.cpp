// The player view's export launchers and server editing. An export asks its dialog on the UI
// thread, then runs in the export engine on a worker thread as long operation 1 while the view
// shows the progress and lets the user interrupt it; an audio CD then burns on the work file's
// long-operation thread. Server editing keeps one session with the server while the user edits.
#include "MainView.h"

#include "AppMsgEvent.h"
#include "ExportDialogs.h"
#include "ExportEngine.h"
#include "LongOpRun.h"
#include "FolderUtil.h"
#include "MainOpt.h"
#include "STLHelper.h"
#include "ViewHost.h"
#include "WebEditMgr.h"

#include <QDir>
#include <QFileInfo>

#include <cstring>
#include <filesystem>
#include <set>

namespace {
// Values for m_longOp.nKind. They must differ from 0, which marks that no operation is running.
constexpr int kLongOpExport = 1, kLongOpBurn = 14;
constexpr int kSealedNotAsked = 4;
constexpr uint16_t kWaveFormatPcm = 1;

// What an output folder held before an export, so that a failed one removes only its own.
struct FolderSnapshot {
    // The folder that holds the output path, not the path itself.
    std::filesystem::path folder;
    bool existed = false;
    std::set<std::filesystem::path> entries;

    // Must be built before the export writes anything, or its output would count as old.
    explicit FolderSnapshot(const std::string& outPath) : folder(std::filesystem::path(outPath).parent_path())
    {
        std::error_code ec;
        existed = std::filesystem::is_directory(folder, ec);
        // With no folder yet the list stays empty, and RemoveAdded then deletes the folder as a
        // whole.
        if (!existed)
            return;
        for (const auto& e : std::filesystem::recursive_directory_iterator(folder, ec))
            entries.insert(e.path());
    }
    // Removes what the export added: new entries, and the folder when it was new.
    void RemoveAdded() const
    {
        std::error_code ec;
        if (!existed) {
            std::filesystem::remove_all(folder, ec);
            return;
        }
        // Collected first and deleted afterwards, so the walk does not run over a tree that is
        // changing. The iterator names a folder before its contents, and going through the list
        // backwards therefore meets the contents first.
        std::vector<std::filesystem::path> added;
        for (const auto& e : std::filesystem::recursive_directory_iterator(folder, ec))
            if (!entries.count(e.path()))
                added.push_back(e.path());
        // Deepest first: a new folder goes with what it holds, an old one stays.
        for (auto it = added.rbegin(); it != added.rend(); ++it)
            std::filesystem::remove_all(*it, ec);
    }
};

// The stored wave format's header fields (little endian WAVEFORMATEX).
struct WaveHead {
    uint16_t tag = 0, channels = 0;
    uint32_t rate = 0;
    uint16_t bits = 0;
};
// Reads by byte offset, so neither the alignment of the data nor the machine's byte order matters.
// The result may be partly filled when it returns false.
bool ReadWaveHead(const std::vector<uint8_t>& fmt, WaveHead* out)
{
    // 16 bytes reach just to the end of the bits field at offset 14.
    if (fmt.size() < 16)
        return false;
    // The low byte comes first: 0x44 0xAC gives 0xAC44, which is 44100.
    auto u16 = [&](size_t at) { return uint16_t(fmt[at] | fmt[at + 1] << 8); };
    out->tag = u16(0);
    out->channels = u16(2);
    out->rate = uint32_t(u16(4)) | uint32_t(u16(6)) << 16;
    out->bits = u16(14);
    // Zero channels or a zero rate make the header useless; the tag and the bits are left to the
    // caller.
    return out->channels > 0 && out->rate > 0;
}

// A negative value means that the dialog did not ask, and becomes kSealedNotAsked; other values
// pass unchanged.
int SealedHandling(const ExportChoice& c)
{
    return c.sealed < 0 ? kSealedNotAsked : c.sealed;
}
} // namespace

namespace {
// The work file's look-up of the local copies of attachments uploaded while editing.
class ViewWebAttach : public IWorkWebAttach {
public:
    // Keeps a reference, so the view must outlive this object. The view owns it through
    // m_webAttach.
    explicit ViewWebAttach(const CMainView& view) : m_view(view) { }
    bool FindAttachment(uint32_t id, std::string* path) const override { return m_view.GetWebEditAttach(id, path); }

private:
    const CMainView& m_view;
};
} // namespace

// What a reopen for server editing brings back.
struct WebKeep {
    // Filled by KeepWebState before the file is closed and used by ReopenKept after the reopening.
    bool playing = false;
    double sec = 0;
    double speed = 1;
    bool reverse = false;
};

bool CMainView::IsExportRunning() const
{
    // The run object stays after an export has ended, so its presence alone does not tell.
    return m_expRun && m_expRun->IsBusy();
}

// True means that the export must not go on. Needs an open recording, because the pointer is used
// untested.
bool CMainView::RefuseChangedSealed()
{
    if (!m_pWorkFile->book.SealChanged.load())
        return false;
    m_host.MessageBox(
        "You have changed sealed bookmarks. Before exporting the file, you must close and re-open the file.",
        ViewBox::kOk | ViewBox::kIconWarning);
    return true;
}

// 1 go on, 0 cancelled or failed (reported).
int CMainView::RunExportDialog(int kind, ExportChoice* choice, const char* site)
{
    m_bModalOpen = true;
    const int answer = m_export.dialogs->Run(ExportDlg(kind), this, *m_pWorkFile, choice);
    m_bModalOpen = false;
    // The dialog answers above 0 for go on, 0 for cancel and below 0 for an error; the last two
    // both stop the caller.
    if (answer >= 0)
        return answer > 0 ? 1 : 0;
    if (site) {
        g_MessErr.AddPoint(site);
        m_host.ErrorBox(g_MessErr);
    }
    return 0;
}

// True also when the option is off, and the job then keeps its folder as it was. When the size
// cannot be read the error is shown here, so the caller just returns.
bool CMainView::AddContentFolder(const char* useOpt, const char* folderOpt, const char* site, ExportJob& job)
{
    if (!m_opts.GetOptBool(useOpt))
        return true;
    job.contentFolder = m_opts.GetOptStr(folderOpt);
    if (GetFolderSize(job.contentFolder, true, &job.contentSize, &g_MessErr))
        return true;
    g_MessErr.AddPoint(site);
    m_host.ErrorBox(g_MessErr);
    return false;
}

// Starts the engine on the worker and returns at once. The first function given to Start does the
// export; the second gets its result, runs the optional after step, then either goes on to the
// burn or calls FinishExport.
void CMainView::StartExport(int op, const ExportJob& job, const char* site, std::function<void(int)> after)
{
    // One export at a time: a second request is dropped without a message.
    if (!m_export.engine || IsExportRunning())
        return;
    if (!m_expRun)
        m_expRun = std::make_unique<CLongOpRun>(m_longOp);
    // Left over from an earlier operation, a set bCancel would stop the new export at its first
    // check.
    m_longOp.bPause = false;
    m_longOp.bCancel = false;
    m_longOp.bCancellable = true;
    m_longOp.nKind = kLongOpExport;
    BeginOpProgress("Export:", false);
    UpdateView();
    // The error object is shared, so old entries must go before this export can add its own.
    g_MessErr.Clear();
    // A plain pointer that the worker uses for the whole export. StopExport therefore has to run
    // before the recording is destroyed.
    CWorkFile* wf = m_pWorkFile.get();
    IExportEngine* engine = m_export.engine;
    // Shared by both functions below: the engine fills the list on the worker, and the end step
    // reads it after the work is over.
    auto tracks = std::make_shared<std::vector<std::string>>();
    QWidget* self = this;
    CWorkFile::LongOp& lo = m_longOp;
    // A copy, because the end step runs long after this call has returned.
    const std::string siteCode = site;
    m_expRun->Start(
        "EXPORTTHREAD001",
        [engine, wf, op, job, tracks, self, &lo] {
            // On the worker the view is not touched directly: progress goes out as a posted
            // message, and a cancel comes in through the atomic flag.
            ExportProgress progress;
            progress.report = [self](int percent) { PostAppMsg(self, Msg::Progress, percent); };
            progress.cancelled = [&lo] { return lo.bCancel.load(); };
            return engine->Run(ExportOp(op), *wf, job, progress, tracks.get());
        },
        [this, siteCode, after = std::move(after), tracks, burn = job.burn](int result) {
            // Comes before any message, so ExpMP4 has taken back its files by the time an error
            // box opens.
            if (after)
                after(result);
            // A burn needs a finished export, the wish to burn, at least one track and a recording
            // that is still open.
            if (result > 0 && burn && !tracks->empty() && m_pWorkFile) {
                // The disc burns on: the long operation ends with its LongOpEnd.
                // The burn counts its tracks into the view's steps.
                BeginOpProgress(FormatStr("Burning%s:", ""), true);
                ShowStatusMsg(m_strOpCaption);
                m_longOp.bCancellable = true;
                // Changes straight from the export to the burn without passing 0, so the view does
                // not look idle in between.
                m_longOp.nKind = kLongOpBurn;
                if (m_export.engine->BurnTracks(*m_pWorkFile, std::move(*tracks)))
                    return;
                // The burn could not be started, and the whole export is then reported as failed.
                result = -1;
            }
            FinishExport(result, siteCode.c_str());
        });
}

void CMainView::StopExport()
{
    if (!IsExportRunning())
        return;
    // Cancelled and joined: no export outlives its recording (its end message goes with it).
    m_expRun.reset();
    // FinishExport is not reached on this path, so the same state is reset here, without a message
    // to the user.
    EndOpProgress();
    m_longOp.bPause = false;
    m_longOp.bCancel = false;
    m_longOp.bCancellable = false;
    m_longOp.nKind = 0;
}

void CMainView::FinishExport(int result, const char* site)
{
    // The state is reset before the outcome is shown, so the operation no longer counts as running
    // while an error box is open.
    EndOpProgress();
    m_longOp.bPause = false;
    m_longOp.bCancel = false;
    m_longOp.bCancellable = false;
    m_longOp.nKind = 0;
    HideStatusInfo();
    // Above 0 is done, 0 is interrupted and below 0 is failed; only the last shows the collected
    // errors, with the caller's site code added.
    if (result > 0) {
        ShowStatusMsg("File is exported.");
    } else if (result == 0) {
        ShowStatusMsg("Operation is interrupted.");
    } else {
        g_MessErr.AddPoint(site);
        m_host.ErrorBox(g_MessErr);
    }
    UpdateView();
}

void CMainView::ExpWav()
{
    if (!IsCommandEnabled(Cmd::kExport) || !m_export.dialogs || !m_export.engine)
        return;
    StopPlay();
    if (RefuseChangedSealed())
        return;
    ExportChoice c;
    if (!RunExportDialog(int(ExportDlg::Wav), &c, "RKF5YELM3WINPRP"))
        return;
    ExportJob job;
    job.path = c.path, job.startSec = c.startSec, job.endSec = c.endSec, job.sealed = SealedHandling(c);
    job.newPass = c.newPass, job.profile = c.profile;
    job.channelMask = c.channelMask, job.streamMask = c.streamMask, job.waveFmt = c.waveFmt;
    job.attachments = c.attachments;
    // Settings that do not come back in the choice are read from the options after the dialog has
    // closed.
    job.deltaPos = m_opts.GetOptInt("ExpDeltaPos");
    job.fileNotes = m_opts.GetOptBool("ExpWavFNote");
    job.bookKinds = uint32_t(m_opts.GetOptInt("ExpWavBM"));
    const int type = m_opts.GetOptInt("ExpWavFType");
    ExportOp op;
    switch (type) {
    // Type 0 forces notes and attachments on over the option and the choice, so the switch has to
    // follow the assignments above.
    case 0: op = ExportOp::HvkWhole, job.fileNotes = job.attachments = true; break;
    case 1: op = ExportOp::WavBook; break;
    case 32: op = ExportOp::Hvk; break;
    // Differs from type 128 in dropping the profile chosen in the dialog.
    case 64: op = ExportOp::Media, job.profile.clear(); break;
    case 128: op = ExportOp::MediaProfile; break;
    default:
        // A stored type this program does not know writes nothing and says so.
        g_MessErr.SetError("JE9XPEW34649AAD", 0, FormatStr("Unknown export type %d.", type));
        m_host.ErrorBox(g_MessErr);
        // Has to leave here, since op has no value on this branch.
        return;
    }
    if (!AddContentFolder("ExpWavAddCont", "ExpWavFoldCont", "ZNVGG0ZN8ZSM9LH", job))
        return;
    StartExport(int(op), job, "JE9XPEW34649AAD", nullptr);
}

void CMainView::ExpCDDA()
{
    if (!IsCommandEnabled(Cmd::kExportCd) || !m_export.dialogs || !m_export.engine)
        return;
    StopPlay();
    if (RefuseChangedSealed())
        return;
    ExportChoice c;
    if (!RunExportDialog(int(ExportDlg::Cdda), &c, nullptr))
        return;
    ExportJob job;
    // When only a disc is wanted, the track files go to the system's temporary folder.
    job.path = c.burnOnly ? QDir::tempPath().toStdString() : c.path;
    job.nameTemplate = c.nameTemplate, job.startSec = c.startSec, job.endSec = c.endSec;
    job.sealed = SealedHandling(c);
    // The dialog counts in minutes and the job in seconds: 3 becomes 180.
    job.minTrackSec = c.minTrackMin * 60;
    // A minimum of 0 takes both the shortest track and the border from the options; with any other
    // minimum the border keeps the job's default.
    if (job.minTrackSec == 0) {
        job.minTrackSec = m_opts.GetOptInt("ExpCDDAZeroMin");
        job.minBorderSec = m_opts.GetOptInt("ExpCDDAZeroBord");
    }
    job.maxTrackSec = c.maxTrackMin * 60;
    job.waveFmt = c.waveFmt; // the MP3 format of MP3 track files
    job.split = m_opts.GetOptBool("ExpCDDASplitUse");
    job.splitKind = m_opts.GetOptBool("ExpCDDASplitBook") ? 51 : 32;
    // StartExport reads this in its end step to decide whether a burn follows.
    job.burn = m_opts.GetOptBool("ExpCDDABurnUse");
    StartExport(int(ExportOp::Cdda), job, "GH3KYWOPV5N93DF", nullptr);
}

void CMainView::ExpPDF()
{
    if (!IsCommandEnabled(Cmd::kExportPdf) || !m_export.dialogs || !m_export.engine)
        return;
    StopPlay();
    // Asked before the dialog, so the user does not fill it in for nothing.
    if (!m_export.engine->HasPdfWriter()) {
        m_host.MessageBox("The PDF writer is not installed on your computer.", ViewBox::kOk | ViewBox::kIconWarning);
        return;
    }
    ExportChoice c;
    if (!RunExportDialog(int(ExportDlg::Pdf), &c, "3HPX8XN7PK4SLX6"))
        return;
    ExportJob job;
    job.path = c.path, job.profile = c.profile, job.videoStreams = c.videoStreams;
    job.channelMask = c.channelMask, job.streamMask = c.streamMask;
    job.startSec = c.startSec, job.endSec = c.endSec, job.sealed = SealedHandling(c);
    job.deltaPos = m_opts.GetOptInt("ExpDeltaPos");
    job.fileNotes = m_opts.GetOptBool("ExpPdfFNote");
    job.bookKinds = uint32_t(m_opts.GetOptInt("ExpPdfBM"));
    job.attachments = m_opts.GetOptBool("ExpPdfAttach");
    if (!AddContentFolder("ExpPdfAddCont", "ExpPdfFoldCont", "XBA1H709WCH7ZGE", job))
        return;
    StartExport(int(ExportOp::Pdf), job, "ZJTNR898LWYND5Z", nullptr);
}

void CMainView::ExpMP4()
{
    if (!IsCommandEnabled(Cmd::kExportMp4) || !m_export.dialogs || !m_export.engine)
        return;
    StopPlay();
    if (RefuseChangedSealed())
        return;
    // The audio goes in as 16-bit PCM of the recording's rate and channels (PCM as it is).
    WaveHead head;
    // Checked before the dialog for the same reason: without a readable header no export is
    // possible.
    if (!ReadWaveHead(m_pWorkFile->pWaveFmt, &head)) {
        g_MessErr.SetError("YJVV42SIIG6Z4A9", 0, "The audio format of the file cannot be converted to PCM.",
            FormatStr("format bytes=%d", int(m_pWorkFile->pWaveFmt.size())));
        m_host.ErrorBox(g_MessErr);
        return;
    }
    ExportChoice c;
    if (!RunExportDialog(int(ExportDlg::Mp4), &c, nullptr))
        return;
    ExportJob job;
    job.path = c.path, job.startSec = c.startSec, job.endSec = c.endSec, job.sealed = SealedHandling(c);
    job.deltaPos = m_opts.GetOptInt("ExpDeltaPos");
    job.webPlayer = c.webPlayer;
    // With the option off, the streams picked in the dialog are ignored and the job keeps its
    // default.
    if (m_opts.GetOptBool("ExpMP4Video"))
        job.videoStreams = c.videoStreams;
    job.videoSel = c.videoSel;
    job.pcmRate = int(head.rate), job.pcmChannels = head.channels;
    // A 24-bit PCM recording stays at 24 bits; any other format comes out as 16.
    job.pcmBits = head.tag == kWaveFormatPcm ? head.bits : 16;
    // A failed export with the web player takes back only what it wrote.
    auto before = job.webPlayer ? std::make_shared<FolderSnapshot>(job.path) : nullptr;
    // An interrupted export is cleared like a failed one, as 0 counts too. Without the web player
    // there is no snapshot and nothing is removed.
    StartExport(int(ExportOp::Mp4), job, "S4AO2WALKIQ2A55", [before](int result) {
        if (result <= 0 && before)
            before->RemoveAdded();
    });
}

// ---- server editing ----

void CMainView::BeginWebEdit()
{
    // Editing starts on the server first; only then is the stamp of the opened copy compared with
    // the server's current one. When they differ, the file is closed and opened again, and a new
    // session is started for it.
    IWebEditServer* web = m_export.web;
    if (!web || !m_pWorkFile)
        return;
    m_bWebReopening = false;
    m_ErrWebEdit.Clear();
    WebStamp opened;
    if (!web->OpenedStamp(*m_pWorkFile, &opened, &m_ErrWebEdit)) {
        m_ErrWebEdit.AddPoint("LHE7KUM982I6VOT");
        m_host.ErrorBox(m_ErrWebEdit);
        return;
    }
    m_bWebEditEndPending = false;
    const std::string url = web->EditUrl(*m_pWorkFile);
    if (!StartWebSession(url))
        return;
    WebStamp current;
    // A session is already open at this point, so a failure has to go through AbortWebEdit and not
    // just return.
    if (!web->CurrentStamp(*m_pWorkFile, &current, &m_ErrWebEdit)) {
        m_ErrWebEdit.AddPoint("V4R0YIYZOVKK5U6");
        AbortWebEdit();
        return;
    }
    if (!(current == opened)) {
        // The server's copy changed: it is opened again where the user was.
        WebKeep keep;
        // Must come before CloseFile, which takes away the recording that the state is read from.
        KeepWebState(keep);
        m_pWorkFile->bWebEditing = true;
        CloseFile(0, 1, 0);
        m_bWebReopening = true;
        const bool reopened = ReopenWebFile(url);
        m_bWebReopening = false;
        // Runs whether or not the file could be opened again.
        WipePass();
        if (!reopened || !ReopenKept(keep))
            return;
        if (!StartWebSession(url))
            return;
    }
    // Set again after a reopen, because the flag belongs to the work file and that is now a new
    // one.
    m_pWorkFile->bWebEditing = true;
    if (!m_webAttach)
        m_webAttach = std::make_unique<ViewWebAttach>(*this);
    // The work file only borrows the look-up. The view keeps it in m_webAttach and must not drop
    // it while the file is open.
    m_pWorkFile->pWebAttach = m_webAttach.get();
    m_host.UpdateTitle();
    m_host.PassOn(Msg::WebEditBookList, 1, 0);
    PostAppMsg(this, Msg::FNoteUpdate);
}

bool CMainView::StartWebSession(const std::string& url)
{
    m_pEdWbMgr = m_export.web->MakeMgr(m_ErrWebEdit, url);
    // Editing counts as begun only once the server agreed.
    if (!m_pEdWbMgr || !m_pEdWbMgr->Begin(m_ErrWebEdit)) {
        // Clears the manager of a failed start. A refusal without an error text returns false with
        // no box.
        ResetWebEdit();
        if (m_ErrWebEdit.IsError())
            m_host.ErrorBox(m_ErrWebEdit);
        return false;
    }
    m_bWebEdit = true;
    // Counts begun sessions, so a failed start does not change it.
    ++m_nWebGen;
    return true;
}

void CMainView::KeepWebState(WebKeep& keep)
{
    keep.playing = m_bPlaying;
    keep.sec = ShownSec();
    keep.speed = m_pWorkFile ? m_pWorkFile->play->dSpeed.load() : 1;
    keep.reverse = m_pWorkFile && m_pWorkFile->play->bBackwards.load();
}

bool CMainView::ReopenKept(const WebKeep& keep)
{
    if (!m_pWorkFile)
        return false;
    // The position comes first, so that playing starts from there. A kept second of 0 needs no
    // jump.
    if (keep.sec > 0)
        GoToPoint(0, keep.sec);
    if (keep.playing) {
        StartPlay(keep.speed, keep.reverse ? 1 : 0, 0);
    }
    return true;
}

void CMainView::EndWebEdit(bool reopen)
{
    // The order matters: a disabled command must not reach CheckSaveFile, and a false from that
    // leaves the session open.
    if (!IsCommandEnabled(Cmd::kWebEditEnd) || !CheckSaveFile(1) || !m_pEdWbMgr)
        return;
    if (!m_pEdWbMgr->Finish(m_ErrWebEdit)) {
        AbortWebEdit();
        return;
    }
    // Without changes in the bookmarks the open copy can stay, and the session just ends.
    if (!reopen || !m_export.web || !m_pWorkFile || !m_pWorkFile->book.AnyChanged.load()) {
        ResetWebEdit();
        return;
    }
    WebKeep keep;
    KeepWebState(keep);
    // The address is asked from the open recording, so it has to be fetched before CloseFile.
    const std::string url = m_export.web->EditUrl(*m_pWorkFile);
    // Covers the closing as well as the opening, whereas BeginWebEdit raises it only for the
    // opening.
    m_bWebReopening = true;
    CloseFile(0, 1, 0);
    const bool reopened = ReopenWebFile(url);
    m_bWebReopening = false;
    WipePass();
    if (reopened)
        ReopenKept(keep);
    // Comes last, because WebEditGetUrl prefers the session's manager while there is one.
    ResetWebEdit();
}

bool CMainView::WebEditGetUrl(const std::string& address, std::string* url)
{
    if (!m_export.web)
        return false;
    std::unique_ptr<IEdWbMgr> temp;
    // Uses the session's manager when there is one; otherwise a temporary one is made that goes
    // away on return.
    IEdWbMgr* mgr = m_pEdWbMgr.get();
    if (!mgr) {
        temp = m_export.web->MakeMgr(m_ErrWebEdit, address);
        mgr = temp.get();
    }
    if (mgr && mgr->GetFileUrl(url, m_ErrWebEdit))
        return true;
    // This may be the session's own manager, not just the temporary one.
    if (mgr)
        mgr->Abort();
    // Both places that reopen have closed the file before, so the user is told that it is gone.
    const std::string tell = "The file has been closed. If you want to continue working with it then open it again.";
    if (m_ErrWebEdit.IsError()) {
        m_ErrWebEdit.AddPoint("NFSQNC0ERG32XRB");
        m_ErrWebEdit.SetText(m_ErrWebEdit.GetText() + "\r\n" + tell);
        m_host.ErrorBox(m_ErrWebEdit);
        // Emptied once shown, so the same text does not turn up in a later report.
        m_ErrWebEdit.Clear();
    } else {
        m_host.MessageBox(tell, ViewBox::kOk | ViewBox::kIconWarning);
    }
    return false;
}

bool CMainView::ReopenWebFile(const std::string& address)
{
    std::string url;
    if (!WebEditGetUrl(address, &url))
        return false;
    OpenUrlFile(url, address);
    // Success is judged by the presence of a work file. The old one must therefore be closed
    // before the call, or it would pass for the new one.
    return m_pWorkFile != nullptr;
}

bool CMainView::GetWebEditAttach(uint32_t itemId, std::string* path) const
{
    // Without a running session the answer is false and path is left untouched.
    return m_bWebEdit && m_pEdWbMgr && m_pEdWbMgr->GetAttach(itemId, path);
}

bool CMainView::IsWebEditLimited() const
{
    return m_bWebEdit && m_pEdWbMgr && m_pEdWbMgr->IsLimited();
}
