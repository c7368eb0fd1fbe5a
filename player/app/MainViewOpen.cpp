// Every road by which a recording becomes the view's open recording ends in OpenWorkFile.
#include "MainView.h"

#include "AppMsgEvent.h"
#include "DockPane.h"
#include "HvkLink.h"
#include "MainOpt.h"
#include "MainOptFolders.h"
#include "PathUtil.h"
#include "STLHelper.h"
#include "ViewHost.h"
#include "ViewPlayer.h"
#include "WorkKey.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QMimeData>
#include <QUrl>

#include <climits>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr const char* kSealedChanged
    = "You have changed the sealed bookmarks. The file must be closed using \"File - Close\" on the main window.";
constexpr const char* kFinishWebEdit = "Before closing the file, you must finish the Vqs editing mode.";

// A path from a command line or the clipboard: a leading quote skipped, cut at the last quote.
std::string Unquote(std::string p)
{
    if (!p.empty() && p.front() == '"')
        p.erase(0, 1);
    // The last quote ends the path and whatever follows is dropped: "/a b/c" -x becomes /a b/c.
    // Text without a quote passes unchanged.
    if (const size_t q = p.rfind('"'); q != std::string::npos)
        p.erase(q);
    return p;
}

} // namespace

// Returns a full, normalized path to a regular file, or an empty string. The empty result has two
// meanings, told apart by refused: true when an error box has been shown, false when there was
// nothing to open, such as empty text or a folder. OpenWorkFile turns them into -1 and 0.
std::string CMainView::PreparePath(const std::string& raw, bool* refused)
{
    *refused = false;
    const std::string text = Unquote(raw);
    if (text.empty())
        return {};
    std::error_code ec;
    fs::path p = fs::absolute(fs::path(text), ec);
    if (ec || IsPathTooLong(p.native())) {
        // Never cut: a shortened path may name another file.
        CMessError err;
        err.SetError("PX4M8TQ2LW7NZ3C", 206, FormatStr("The path is too long: %.80s...", text.c_str()));
        m_host.ErrorBox(err);
        *refused = true;
        return {};
    }
    // A link is opened by the file it leads to.
    if (fs::is_symlink(p, ec)) {
        // canonical follows a whole chain of links. When it fails, as for a link whose target is
        // gone, p stays the link itself; exists follows links too, so such a path ends in the
        // error below.
        const fs::path target = fs::canonical(p, ec);
        if (!ec)
            p = target;
    }
    if (!fs::exists(p, ec)) {
        CMessError err;
        err.SetError("F2JZ6RWA9M4KX8B", 2, LoadStr(60553, p.c_str()), {}, 0x30);
        m_host.ErrorBox(err);
        *refused = true;
        return {};
    }
    if (!fs::is_regular_file(p, ec))
        return {};
    return p.lexically_normal().string();
}

int CMainView::OpenLocalFile(const std::string& path, bool verify)
{
    if (!IsCommandEnabled(Cmd::kOpen))
        return 0;
    auto req = std::make_unique<COpenRequest>();
    req->strPath = path;
    return OpenWorkFile(0, std::move(req), verify);
}

void CMainView::OnFileOpen()
{
    if (!IsCommandEnabled(Cmd::kOpen))
        return;
    StopPlay();
    std::string path;
    m_bModalOpen = true;
    const bool ok = m_host.OpenFileDialog(GetDefaultFolder(m_opts), &path);
    m_bModalOpen = false;
    if (ok)
        OpenLocalFile(path, m_opts.GetOptBool("SignVerifyOpenFile"));
}

void CMainView::OnOpenFileMsg(const std::string& path)
{
    const bool play = m_opts.GetOptBool("SUPlay");
    if (!path.empty()) {
        // Addresses are sorted out first, because PreparePath would take one for a relative file
        // name. A file is not verified when play is to follow.
        if (CHvkLink::IsHvkUrl(path) || CWorkFile::IsUrl(path))
            OpenUrlFile(path, {}, true);
        else
            OpenLocalFile(path, m_opts.GetOptBool("SignVerifyOpenFile") && !play);
    }
    if (play)
        QMetaObject::invokeMethod(
            this, [this] { DoCommand(Cmd::kPlay, false); }, Qt::QueuedConnection);
}

int CMainView::OpenDropFile(const std::string& path)
{
    if (path.empty())
        return 0;
    return OpenLocalFile(path, false);
}

void CMainView::PasteFile()
{
    Prot("Paste file", true, false);
    OnDrop(QApplication::clipboard()->mimeData());
}

// Clears the way for an address; false leaves the open recording in place. The ordinary save
// question comes first, then the states it does not settle. Unlike OpenWorkFile, this road does
// not start the sealing itself but sends the user to close the file.
bool CMainView::CanReplaceForUrl()
{
    if (!m_pWorkFile)
        return true;
    StopPlay();
    if (!CheckSaveFile(1))
        return false;
    if (m_pWorkFile->book.SealChanged.load()) {
        m_host.MessageBox(kSealedChanged, ViewBox::kOk | ViewBox::kIconInfo);
        return false;
    }
    if (m_bWebEdit && m_pWorkFile->bSavedWhileEditing) {
        m_host.MessageBox(kFinishWebEdit, ViewBox::kOk | ViewBox::kIconInfo);
        return false;
    }
    // The recording stays open until the new one has been chosen and opened.
    return true;
}

void CMainView::OnFileOpenUrl()
{
    if (!IsCommandEnabled(Cmd::kOpenUrl) || !CanReplaceForUrl())
        return;
    m_Err.Clear();
    UpdateView();
    OpenUrlFile({}, {});
}

int CMainView::OpenUrlFile(const std::string& address, const std::string& context, bool fromOutside)
{
    std::string url;
    if (!address.empty()) {
        std::string why;
        if (!CHvkLink::Parse(address, &url, &why)) {
            CMessError err;
            err.SetError("L7VQ3NW8ZK2RX5M", 87, "The link cannot be opened: " + why + ".");
            m_host.ErrorBox(err);
            return -1;
        }
        // A link from outside the program connects only when the user agrees.
        if (fromOutside
            && m_host.MessageBox(FormatStr("Open the recording at %s?", SafeUrlText(url).c_str()),
                   ViewBox::kYesNo | ViewBox::kIconQuestion | ViewBox::kDefButton2)
                != ViewBox::kIdYes)
            return 0;
    }
    // The new recording is built apart from m_pWorkFile and handed to the dialog, so a cancel
    // drops wf here and leaves the open recording untouched.
    auto wf = std::make_unique<CWorkFile>(this, true, url);
    wf->SetOptions(&m_opts);
    wf->SetLongOp(&m_longOp);
    wf->book.SetHost(this);
    m_bModalOpen = true;
    const int r = m_host.OpenUrlDialog(*wf, url, context);
    m_bModalOpen = false;
    if (r != 1)
        return 0;
    if (m_pWorkFile)
        CloseFile(0, 0, 0);
    ClearVideoOuts();
    wf->pFrame = FrameTarget();
    m_pWorkFile = std::move(wf);
    m_pWorkFile->dwOpenTick = uint64_t(QDateTime::currentMSecsSinceEpoch());
    auto req = std::make_unique<COpenRequest>();
    req->strPath = m_pWorkFile->GetWFileName();
    return OpenWorkFile(2, std::move(req), false);
}

// The kind says how far the open has come: 0 starts from a raw path, 1 resumes after the sealing
// that kind 0 was put off for, 2 finds the recording already in m_pWorkFile. Returns 1 when
// opened, 0 when nothing was done or the open was put off, and -1 on a refusal, an error or a
// failed password check.
int CMainView::OpenWorkFile(int kind, std::unique_ptr<COpenRequest> req, bool verify)
{
    if (!req || !IsCommandEnabled(kind == 2 ? Cmd::kOpenUrl : Cmd::kOpen))
        return 0;
    if (kind == 0) {
        bool refused = false;
        const std::string path = PreparePath(req->strPath, &refused);
        if (path.empty())
            return refused ? -1 : 0;
        StopPlay();
        if (!CheckSaveFile(1))
            return -1;
        // Must be set before SealBeforeClose: when sealing runs as a long operation this call
        // returns 0, and OnLongOpEnd takes the path from m_LastOpen to resume.
        m_LastOpen.strPath = path;
        m_LastOpen.pHit = std::move(req->pHit);
        if (SealBeforeClose(10))
            return 0;
    } else if (kind == 1) {
        // The resumed open takes the request it put off.
        if (req->strPath.empty())
            return 0;
        m_LastOpen.strPath = req->strPath;
    }
    if (kind != 2) {
        m_opts.SetOptStr("FoldLastUse", fs::path(m_LastOpen.strPath).parent_path().string());
        // The open recording stays until the new one has opened, so that a refused file
        // leaves it open; only the same file is closed first (it would open read-only).
        std::error_code ec;
        if (m_pWorkFile && fs::equivalent(m_pWorkFile->strFileName, m_LastOpen.strPath, ec))
            CloseFile(0, 0, 0);
        m_Err.Clear();
        auto wf = std::make_unique<CWorkFile>(this);
        wf->SetOptions(&m_opts);
        wf->SetLongOp(&m_longOp);
        wf->book.SetHost(this);
        if (!wf->OpenWFile(m_LastOpen.strPath, m_opts.GetOptBool("OnlineOpen"), m_opts.GetOptInt("Strm2ReadInterval"),
                m_opts.GetOptBool("Strm2ReadAndClose"))) {
            g_MessErr.AddPoint("H6V77VA8AX22SSF");
            m_host.ErrorBox(g_MessErr);
            UpdateView();
            return -1;
        }
        if (m_pWorkFile)
            CloseFile(0, 0, 0);
        wf->pFrame = FrameTarget();
        m_pWorkFile = std::move(wf);
        m_pWorkFile->dwOpenTick = uint64_t(QDateTime::currentMSecsSinceEpoch());
        std::string list;
        if (m_pWorkFile->book.HasRestriction(&list))
            m_host.MessageBox("This file contains the restriction indication" + (list.empty() ? "." : ":\r\n" + list),
                ViewBox::kOk | ViewBox::kIconWarning);
    }
    bool failed = false;
    AfterOpen(kind, verify, &failed);
    return failed ? -1 : 1;
}

// During a web reopening nobody is asked: the password held from before, if there is one, is
// handed on. Otherwise the password from the options is tried first, and the user is asked only
// when the check answers WKEY_WRONG_SEALED; other negative results go straight to the error box.
bool CMainView::CheckPassword()
{
    CWorkFile& wf = *m_pWorkFile;
    if (m_bWebReopening) {
        if (m_bReopenPass)
            wf.SetWPassword(m_strReopenPass);
        return true;
    }
    std::string pass = m_opts.GetSecurPass();
    int r = wf.CheckWPassword(pass);
    // This copy of the password is wiped as soon as it has been tried. A plain memset could be
    // optimized away here, as the string is not read again.
    explicit_bzero(pass.data(), pass.size());
    if (r == WKEY_WRONG_SEALED)
        r = m_host.EnterPassword(wf);
    if (r >= 0)
        return true;
    g_MessErr.AddPoint("YFFMNZGIE2UYF3G");
    m_host.ErrorBox(g_MessErr);
    return false;
}

// Brings the window into line with the recording in m_pWorkFile, which must be set. The order
// counts: recovery is offered before the bookmark and note views are refreshed, so that applied
// changes appear in them, and the video outputs are created before ToggleAllVideo opens windows on
// them.
void CMainView::AfterOpen(int kind, bool verify, bool* failed)
{
    (void)kind;
    CWorkFile& wf = *m_pWorkFile;
    m_bOpenedOnline = wf.bOnline;
    const bool automation = m_host.IsAutomationCall();
    if (wf.bOnline && !automation && !m_opts.GetOptBool("OnlineOpen"))
        m_host.MessageBox("This recording file was opened in listen-only mode.", ViewBox::kOk | ViewBox::kIconInfo);
    if (m_opts.GetOptBool("SecurEnab") && !automation && !CheckPassword())
        *failed = true;
    m_host.UpdateTitle();
    if (!wf.pIFile)
        m_host.AddRecentFile(m_LastOpen.strPath);
    AutoShowPanes();
    ApplyPlayChnls();
    OfferRecovery();
    CreateVideoOuts();
    if (m_opts.GetOptBool("ViewAutoVideo") && !automation && wf.HasVideoStreams())
        ToggleAllVideo();
    if (m_opts.GetOptBool("PlayLastPosUse") && !wf.bOnline && !m_LastOpen.pHit && !m_bWebReopening) {
        const int32_t ms = GetLastPos(m_opts, wf.GetWFileName());
        // StopPlay stores the position as whole seconds in milliseconds, so the integer division
        // loses nothing: 755000 gives 755.
        if (ms > 0)
            GoToPoint(0, double(ms / 1000));
    }
    LayoutChnlCtrls(false);
    CloseSoundImage();
    if (IDockPane* pane = SndImgPane()) {
        pane->RecordingChanged(true);
        TellSndImgSel();
    }
    m_host.PassOn(Msg::CompactOpened, 0, 0);
    // The bookmark and notes windows show this recording's bookmarks and file notes.
    RefreshBookView();
    RefreshNoteView();
    UpdateView();
    if (wf.bOnline)
        m_tmGrow.start();
    if (!wf.bOnline && m_LastOpen.pHit)
        m_host.ShowBookItem(*m_LastOpen.pHit);
    if (verify && IsCommandEnabled(Cmd::kVerify))
        m_host.VerifyAfterOpen();
}

// Returns 0 when the caller may go on at once, and 1 when it must stop because sealing has
// started, could not start, or the user declined. Once started, OnLongOpEnd carries on by kind: 8
// closes the window, 9 the file, 10 resumes the open.
int CMainView::SealBeforeClose(int kind)
{
    if (!m_pWorkFile || !m_pWorkFile->book.SealChanged.load())
        return 0;
    const int order = m_pWorkFile->book.CheckSealOrder();
    if (order == 0) {
        m_pWorkFile->book.ClearSealChanged();
        return CheckSaveFile(1) ? 0 : 1;
    }
    if (order < 0
        && m_host.MessageBox("Sealed bookmarks are not in the correct order. Do you want to continue saving the file?",
               ViewBox::kOkCancel | ViewBox::kIconWarning)
            != ViewBox::kIdOk)
        return 1;
    m_tmCheck.stop();
    BeginOpProgress("Encrypting:", true);
    // While nKind is not 0, SendOpenFileReq and SendOpenUrlReq refuse new requests. It goes back
    // to 0 when the start fails, or they would go on refusing.
    m_longOp.nKind = kind;
    if (!m_pWorkFile->StartLongOp(kind)) {
        m_longOp.nKind = 0;
        EndOpProgress();
        g_MessErr.AddPoint("C3WV8NQ5TK2ZL7R");
        m_host.ErrorBox(g_MessErr);
        m_tmCheck.start(10000);
    }
    return 1;
}

void CMainView::OnLongOpEnd(int result)
{
    EndOpProgress();
    if (m_longOp.bCancel.load())
        ShowStatusMsg("Operation is interrupted.");
    m_longOp.bPause = false;
    m_longOp.bCancel = false;
    m_longOp.bCancellable = false;
    // Read and cleared in one step before the branches below, because CloseFile or OpenWorkFile
    // may start another long operation that sets nKind anew; clearing it later would wipe that.
    const int kind = m_longOp.nKind.exchange(0);
    if (m_pWorkFile)
        m_pWorkFile->WaitLongOp();
    if (kind >= 8 && kind <= 10) {
        // Without a failure nobody is asked and No stands, which carries on with the close or open
        // that was put off. After a failure Yes tries again, No carries on without another try,
        // and Cancel leaves the recording open.
        int answer = ViewBox::kIdNo;
        if (result < 0) {
            g_MessErr.AddPoint("UGRZF8ZU4J2DMGM");
            m_host.ErrorBox(g_MessErr);
            answer = m_host.MessageBox(
                FormatStr("Save changes to %s?", SafeName().c_str()), ViewBox::kYesNoCancel | ViewBox::kIconQuestion);
        }
        m_tmCheck.start(10000);
        const bool again = answer == ViewBox::kIdYes;
        if (answer != ViewBox::kIdCancel) {
            if (kind == 9) {
                CloseFile(again ? 0 : 1, 1, 1);
            } else if (kind == 10) {
                auto req = std::make_unique<COpenRequest>();
                req->strPath = m_LastOpen.strPath;
                req->pHit = std::move(m_LastOpen.pHit);
                // A retry goes back to kind 0, whose SealBeforeClose acts only while SealChanged
                // is set, so the mark is left alone then. Otherwise the open resumes as kind 1,
                // past the save and seal steps, and the mark is cleared here.
                if (!again && m_pWorkFile)
                    m_pWorkFile->book.ClearSealChanged();
                OpenWorkFile(again ? 0 : 1, std::move(req), !again && m_opts.GetOptBool("SignVerifyOpenFile"));
            } else {
                if (!again && m_pWorkFile)
                    m_pWorkFile->book.ClearSealChanged();
                // Queued, so that the window closes after this handler has returned.
                if (window() != this)
                    QMetaObject::invokeMethod(window(), "close", Qt::QueuedConnection);
            }
        }
    } else if (kind == 14) {
        if (result > 0)
            ShowStatusMsg("File is exported.");
        else if (result < 0) {
            g_MessErr.AddPoint("5B9LEUJM6Y5C5YF");
            m_host.ErrorBox(g_MessErr);
        }
    }
    UpdateView();
}

std::string CMainView::SafeName() const
{
    return m_pWorkFile ? m_pWorkFile->GetWFileName() : fs::path(m_LastOpen.strPath).filename().string();
}

// Takes over req only when it returns 1. On 0 the caller still holds the request and can send it
// again, for example after a long operation has ended.
int CMainView::SendOpenFileReq(std::unique_ptr<COpenRequest>& req)
{
    if (!req || !IsCommandEnabled(Cmd::kOpen) || m_longOp.nKind.load() != 0)
        return 0;
    PostAppMsg(this, Msg::OpenFileDo, 0, 0, std::shared_ptr<COpenRequest>(std::move(req)));
    return 1;
}

// As with SendOpenFileReq, a refused call leaves both pointers with the caller. A null context is
// sent as an empty string.
int CMainView::SendOpenUrlReq(std::unique_ptr<std::string>& address, std::unique_ptr<std::string>& context)
{
    if (!address || !IsCommandEnabled(Cmd::kOpenUrl) || m_longOp.nKind.load() != 0)
        return 0;
    std::pair<std::string, std::string> p(*address, context ? *context : std::string());
    address.reset();
    context.reset();
    PostAppMsg(this, Msg::OpenUrlDo, 0, 0, p);
    return 1;
}
