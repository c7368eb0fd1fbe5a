// The end of the open recording in the player view, and files attached to it: directly into
// a local recording, or as a temporary copy sent through the session of server editing.
#include "MainView.h"

#include "MPfFile.h"
#include "MainOpt.h"
#include "OneErrInfo.h"
#include "STLHelper.h"
#include "ViewHost.h"
#include "WorkAttach.h"
#include "WorkServices.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kMaxServerAttach = 0xFFFFFFFFull;
constexpr uint32_t kErrFileTooLarge = 223;
constexpr uint32_t kCopyBlock = 65535;
constexpr uint32_t kSealKind = 2;
constexpr int kCheckMs = 10000;

// The extension of a chosen file as a temporary file may carry it: letters and digits only.
std::string SafeExt(const std::string& name)
{
    const std::string ext = fs::path(name).extension().string();
    std::string out = ".";
    for (size_t i = 1; i < ext.size() && out.size() <= 16; ++i)
        if (std::isalnum(static_cast<unsigned char>(ext[i])))
            out += ext[i];
    return out.size() > 1 ? out : std::string();
}

// A new empty temporary file "att*" in the private attachment folder, removed when it goes.
class AttachTemp {
public:
    bool Create(const std::string& ext)
    {
        const std::string folder = AttachPrivateFolder(&g_MessErr);
        if (folder.empty()) {
            g_MessErr.AddPoint("4CZOLVQPNHCLDK2");
            return false;
        }
        std::string pattern = (fs::path(folder) / "attXXXXXX").string() + ext;
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        const int fd = mkstemps(buf.data(), int(ext.size()));
        if (fd < 0) {
            g_MessErr.SetError("4CZOLVQPNHCLDK2", 82, {}, pattern);
            return false;
        }
        ::close(fd);
        m_path = buf.data();
        return true;
    }
    const std::string& Path() const { return m_path; }
    ~AttachTemp()
    {
        if (!m_path.empty())
            ::unlink(m_path.c_str());
    }

private:
    std::string m_path;
};

} // namespace

// ---- closing

void CMainView::CloseFile(int step, int manual, int videoWnd)
{
    const std::string name = m_pWorkFile ? SafeUrlText(m_pWorkFile->GetWFileName()) : std::string();
    Prot(FormatStr("CloseFile>>(step=%d, manual=%d, videownd=%d, file=[%s])\n", step, manual, videoWnd, name.c_str()),
        true, false);
    m_host.StopChnlActivity();
    if (step == 0 && manual) {
        StopPlay();
        // Changes saved first; changed sealed areas are enciphered by a long operation whose
        // end closes the recording.
        if (!CheckSaveFile(1) || SealBeforeClose(9) != 0)
            return;
    }
    TearDownFile(videoWnd);
    Prot("CloseFile<<\n", true, false);
}

void CMainView::TearDownFile(int videoWnd)
{
    ++m_nFileGen;
    // Workers waiting for an answer are let go before anything joins them: the play stop, the
    // work file's end.
    m_requests.CancelAll();
    StopExport();
    m_tmGrow.stop();
    StopPlay();
    m_host.ReleaseSoundImage();
    CloseSoundImage();
    if (m_pWorkFile && m_pWorkFile->bPlaySel)
        m_pWorkFile->ClearPlaySel();
    if (videoWnd)
        m_host.HideVideoWindows();
    if (m_bWebEdit && !m_bWebReopening)
        EndWebEdit(false); // may close the recording itself
    m_bWebEdit = false;
    // Once more, as a close nested in the end of server editing let requests in again; the
    // video outputs, which the work file's play loop feeds, go before it.
    m_requests.CancelAll();
    ClearVideoOuts();
    m_pWorkFile.reset();
    m_requests.Reopen();
    m_nRecLvFirst = 0;
    m_nPlayChFirst = 0;
    SetRecLvPage(-1);
    SelectChnlPage(-1);
    RefreshBookView();
    RefreshNoteView();
    m_host.RecordingClosed();
    m_host.UpdateTitle();
    LayoutChnlCtrls(false);
    UpdateView();
    repaint();
}

void CMainView::ClearVideoOuts()
{
    CloseVideoFrames();
    for (auto& out : m_VideoOuts)
        if (out)
            out->Stop();
    if (m_pWorkFile) {
        std::lock_guard<std::recursive_mutex> l(m_pWorkFile->csVideoTabl);
        m_pWorkFile->videoOut.fill(nullptr);
    }
    for (auto& out : m_VideoOuts)
        out.reset();
}

// ---- attaching

void CMainView::AttachFile()
{
    if (!IsCommandEnabled(Cmd::kAttach) || !m_pWorkFile)
        return;
    CWorkFile* wf = m_pWorkFile.get();
    AttachChoice c;
    c.folder = m_opts.GetOptStr("FoldLastAttach");
    const uint64_t gen = m_nFileGen;
    if (!OfferSeal(c) || !m_host.AttachDialog(c) || m_nFileGen != gen)
        return;
    m_opts.SetOptStr("FoldLastAttach", fs::path(c.path).parent_path().string());
    m_tmCheck.stop();
    const bool web = m_bWebEdit && m_pEdWbMgr;
    if (web) {
        const bool saved = CheckSaveFile(1);
        m_tmCheck.stop(); // the check waits for the attachment
        if (!saved || m_nFileGen != gen) {
            m_tmCheck.start(kCheckMs);
            return;
        }
    }
    const uint64_t pos = wf->GetCurPos();
    if (PumpKeeps(gen, m_nWebGen)) {
        const uint32_t kind = c.seal ? kSealKind : 0;
        if (!web)
            AttachLocal(c, pos, kind);
        else if (m_pEdWbMgr)
            AttachToServer(c, pos, kind);
    }
    m_tmCheck.start(kCheckMs);
}

// The "Seal attachment" box only where the file may be sealed: ticked at first inside a
// sealed area. False when the position cannot be told.
bool CMainView::OfferSeal(AttachChoice& c)
{
    CWorkFile* wf = m_pWorkFile.get();
    c.sealOffered = !wf->bOnline && (!wf->bReadOnly || wf->bWebEditing) && wf->bPassword && !m_bWebEdit;
    if (!c.sealOffered)
        return true;
    uint64_t dataPos = 0, keyPos = 0;
    if (!wf->GetCurXPos(&dataPos, &keyPos)) {
        g_MessErr.AddPoint("C5XULJIMMR8DTCD");
        m_host.ErrorBox(g_MessErr);
        return false;
    }
    int32_t state = 0;
    c.sealChecked = wf->book.GetCutAtPos(dataPos, &state) != 0;
    return true;
}

// Pending events run once; true while the same recording (and server session) is still open.
bool CMainView::PumpKeeps(uint64_t fileGen, uint64_t webGen)
{
    QCoreApplication::processEvents();
    return m_nFileGen == fileGen && m_nWebGen == webGen && m_pWorkFile;
}

void CMainView::AttachLocal(const AttachChoice& c, uint64_t pos, uint32_t kind)
{
    CWorkFile* wf = m_pWorkFile.get();
    const uint32_t id = wf->book.AddAttachment(int64_t(pos), 0, c.path.c_str(), c.notes.c_str(), kind);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = wf->WriteAttachPE(id);
    QGuiApplication::restoreOverrideCursor();
    if (ok)
        return;
    g_MessErr.AddPoint("AGZ908VTRHUZTDJ");
    m_host.ErrorBox(g_MessErr);
    // The item never got its data: the save at the close must not store it.
    wf->book.DeleteItems(&id, 1);
    AbortWebEdit();
}

void CMainView::AttachToServer(const AttachChoice& c, uint64_t pos, uint32_t kind)
{
    CWorkFile* wf = m_pWorkFile.get();
    IEdWbMgr* mgr = m_pEdWbMgr.get();
    const uint64_t fileGen = m_nFileGen, webGen = m_nWebGen;
    uint32_t id = 0;
    bool ok = false, waiting = false;
    AttachTemp tmp;
    uint64_t copied = 0;
    std::error_code ec;
    const uint64_t size = fs::file_size(c.path, ec);
    if (!ec && size + c.name.size() + 1024 > kMaxServerAttach) {
        g_MessErr.SetError("YNB8MQFDW32XTXE", kErrFileTooLarge, "The file is too large to be attached on the server.",
            FormatStr("%lld", static_cast<long long>(size)));
    } else {
        mgr->ShowWait();
        waiting = true;
        if (tmp.Create(SafeExt(c.name)) && CopyForServer(c.path, tmp.Path(), &copied, mgr)) {
            id = wf->book.AddAttachment(int64_t(pos), 0, c.path.c_str(), c.notes.c_str(), kind);
            wf->book.SetItemAttPos(id, int64_t(copied));
            wf->book.SetItemPos(id, int64_t(pos), wf->book.GetItemDataPos(id));
            ok = SendAttachment(id, copied, tmp.Path());
        }
    }
    if (m_nFileGen != fileGen || m_nWebGen != webGen)
        return; // closed or ended while the copy let events run
    if (waiting)
        mgr->HideWait();
    if (id)
        PostWorkMsg(this, WMUSER_BookItemAttach, intptr_t(id), ok ? 1 : 0);
    if (ok)
        return;
    if (g_MessErr.IsError()) {
        m_ErrWebEdit.SetFrom(g_MessErr);
        g_MessErr.Clear();
    }
    AbortWebEdit();
}

// The footers with the new item saved, and the item sent with the copy; errors of the
// application error object are moved into the session's.
bool CMainView::SendAttachment(uint32_t id, uint64_t length, const std::string& tmp)
{
    CWorkFile* wf = m_pWorkFile.get();
    if (!wf->SaveWFile()) {
        g_MessErr.AddPoint("20HOQSV0BTFFZ1Y");
        return false;
    }
    std::string footer;
    if (!m_pEdWbMgr->GetFooterText(*wf, &footer, g_MessErr)) {
        g_MessErr.AddPoint("LY6CM0MDKD0RO3R");
        return false;
    }
    return footer.empty() || m_pEdWbMgr->SendAttach(id, length, tmp, footer, m_ErrWebEdit);
}

// The chosen file into the temporary copy in blocks, events running between them; stops when
// the session's wait window is cancelled or the recording went meanwhile.
bool CMainView::CopyForServer(const std::string& src, const std::string& tmp, uint64_t* copied, IEdWbMgr* mgr)
{
    CMPfFile in, out;
    COneErrInfo oe;
    if (!in.Open(src, FileOpenFlags::modeRead | FileOpenFlags::shareDenyWrite, &oe)) {
        g_MessErr.SetFromOneErr("FT4LFLQEV09UX66", &oe);
        return false;
    }
    if (!out.Open(tmp, FileOpenFlags::modeWrite, &oe)) {
        g_MessErr.SetFromOneErr("WH3JDL7EKX54YAG", &oe);
        return false;
    }
    const uint64_t fileGen = m_nFileGen, webGen = m_nWebGen;
    std::vector<uint8_t> buf(kCopyBlock);
    try {
        for (;;) {
            const uint32_t got = in.Read(buf.data(), kCopyBlock);
            if (got == 0)
                break;
            out.Write(buf.data(), got);
            *copied += got;
            if (!PumpKeeps(fileGen, webGen) || mgr->IsCancelled())
                return false;
        }
        out.Close();
    } catch (COneErrInfo* e) {
        g_MessErr.SetFromOneErr("WH3JDL7EKX54YAG", e);
        delete e;
        return false;
    }
    return true;
}
