/*
 * Carries the editing of a recording held on a server: it opens the editing, sends XML edit
 * operations and attachments, and closes it again. The steps listed in RunKind go through RunOp,
 * which runs them on a worker thread while the caller keeps a Qt event loop going. m_bAborted ends
 * an editing for good: it is set here and not cleared, and the operations check it between their
 * steps. Failures gather in m_pErr, and the view's interface at the end hands them to the caller's
 * error object through Report.
 */
#include "EdWbMgr.h"

#include "EdOpText.h"
#include "HvkDockVal.h"
#include "HvkFixNota.h"
#include "MessError.h"
#include "WorkFile.h"
#include "XMLBase.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace {
constexpr uint32_t kErrCancelled = 1223;
constexpr uint32_t kErrNotCarried = 87;
constexpr const char* kNotSaved = "The change was not saved on the server: editing on the server has ended.";

// The saved XML as the one line an edit operation carries (null: it could not be saved).
bool OneLineText(const char* xml, std::string* out, CMessError& err, const char* site, const char* what)
{
    if (!xml) {
        err.SetError(site, 13, what);
        return false;
    }
    if (EdOpText::OneLine(xml, out))
        return true;
    err.SetError(site, kErrNotCarried, what);
    return false;
}

// A kept copy of an uploaded attachment: the caller's temporary file moves beside itself under
// a name of the manager's own (its 0600 mode stays).
bool KeepCopy(const std::string& temp, std::string* kept)
{
    // The copy stays in the same directory, so the rename does not cross file systems. For "a.png"
    // the pattern ends in "keptXXXXXX.png", and the suffix length 4 tells mkstemps where the X's
    // end.
    const std::filesystem::path p(temp);
    const std::string ext = p.extension().string();
    std::string pattern = (p.parent_path() / "kept").string() + "XXXXXX" + ext;
    const int fd = mkstemps(pattern.data(), int(ext.size()));
    if (fd < 0)
        return false;
    ::close(fd);
    if (std::rename(temp.c_str(), pattern.c_str()) != 0) {
        ::unlink(pattern.c_str());
        return false;
    }
    std::error_code ec;
    std::filesystem::permissions(pattern, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
        std::filesystem::perm_options::replace, ec);
    *kept = pattern;
    return true;
}
} // namespace

CEdWbMgr::CEdWbMgr(CMessError* err, std::string fileRef, EdWbMgrHost host)
    : m_pErr(err), m_strRef(std::move(fileRef)), m_host(std::move(host)), m_sess(err, this, m_host.net)
{ }

CEdWbMgr::~CEdWbMgr()
{
    // The kept copies last as long as this object, so paths from FindAttachment are valid until
    // here.
    Close();
    std::error_code ec;
    for (const AttPrm& a : m_atts)
        std::filesystem::remove(a.path, ec);
}

void CEdWbMgr::Log(const std::string& text) const
{
    if (m_host.log)
        m_host.log("EdWbMgr: " + text);
}

// A step that fails because the editing was abandoned records nothing more.
bool CEdWbMgr::Failed(const char* site)
{
    if (!m_bAborted)
        m_pErr->AddPoint(site);
    return false;
}

void CEdWbMgr::Close()
{
    m_sess.EndSession();
    HideWait();
}

// ---- the wait window and the worker ----

void CEdWbMgr::ShowWait(bool cancelEnabled)
{
    // One window serves until HideWait, so a second ShowWait only changes whether Cancel is
    // enabled; without makeWait everything runs with no window.
    if (!m_pWait && m_host.makeWait)
        m_pWait = m_host.makeWait(*this);
    if (m_pWait)
        m_pWait->Show(cancelEnabled);
}

void CEdWbMgr::HideWait()
{
    m_pWait.reset();
}

void CEdWbMgr::UserCancel()
{
    Log("UserCancel\r\n");
    m_bCancelled = true;
    Abort(false, false);
    m_sess.EndSession();
}

bool CEdWbMgr::RunOp(int kind, AttPrm* data)
{
    m_bBusy = true;
    std::atomic<bool> result {false};
    QEventLoop loop;
    // The UI thread goes on with its events in a local loop that the worker's end quits; the
    // wait window keeps the user to its Cancel meanwhile.
    std::thread worker([this, kind, data, &result, &loop] {
        bool ok = false;
        try {
            ok = RunKind(kind, data);
        } catch (...) {
            // An exception leaving the thread function would terminate the program, so it becomes
            // a recorded error and a false result.
            m_pErr->SetFromException("EDWBMGRWORKER01");
        }
        result = ok;
        // quit called before exec has no effect; queued, it waits for the loop and is not lost
        // when the worker finishes first.
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    if (QCoreApplication::instance())
        loop.exec();
    // The worker refers to result, loop and data, so it must end before they go out of scope.
    worker.join();
    m_bBusy = false;
    PostPendingNotice();
    return result.load();
}

bool CEdWbMgr::RunKind(int kind, AttPrm* data)
{
    switch (kind) {
    case kStart:
        return m_sess.NewSession(m_host.readPrm ? m_host.readPrm() : WebSessPrm()) || Failed("EDWBMGRKIND0001");
    case kRights: return m_sess.ReqFileOpsForEdit(m_strRef) || Failed("EDWBMGRKIND1001");
    case kOpenEdit:
        if (m_sess.DoEditFlPl(&m_bCanEditCase, &m_bRebuildNeeded))
            return true;
        // A needed rebuild is an answer and not an error; BeginEdit asks the user about it.
        return m_bRebuildNeeded || m_bAborted ? false : Failed("EDWBMGRKIND2001");
    case kRebuild: return m_sess.DoRestLHvk() || Failed("EDWBMGRKIND3001");
    case kClose: return m_sess.DoClosEdPl() || Failed("EDWBMGRKIND4001");
    // An abort also counts as success here, so callers must test m_bAborted after the wait.
    case kWaitIdle:
        // The background edit operation's answer, within the command's bound (then 258).
        return m_bAborted || m_sess.IsCommandIdle() || m_sess.WaitCommandIdle("EDWBMGRKIND6001");
    case kUpload:
        if (m_bAborted || !data)
            return false;
        return m_sess.EdFlPlAtt(data->data, data->path, data->size) || Failed("EDWBMGRKIND7001");
    case kPlayLink: return m_sess.DoPlPlyFile(&m_strPlayLink) || Failed("EDWBMGRKIND8001");
    default: return true;
    }
}

// ---- the operations of an editing ----

bool CEdWbMgr::BeginEdit()
{
    Log("BeginEdit\r\n");
    ShowWait(true);
    bool ok = false;
    // A step can succeed although the editing was abandoned meanwhile, hence the test of
    // m_bAborted after each one; the empty branch leaves ok false and records nothing.
    if (!RunOp(kStart)) {
        if (!m_bAborted)
            Failed("EDWBMGRBEGIN001");
    } else if (m_bAborted) {
    } else if (!RunOp(kRights)) {
        if (!m_bAborted)
            Failed("EDWBMGRBEGIN002");
    } else if (!m_bAborted) {
        ShowWait(false);
        if (RunOp(kOpenEdit))
            ok = !m_bAborted;
        else if (!m_bAborted && !m_bRebuildNeeded)
            Failed("EDWBMGRBEGIN003");
        else if (!m_bAborted) {
            HideWait();
            // Editing starts later, once the server has rebuilt the recording; whatever the
            // answer, this start fails without an error of its own.
            const bool rebuild = m_host.askRebuild && m_host.askRebuild(kRebuildQuestion);
            if (rebuild) {
                ShowWait(false);
                if (!RunOp(kRebuild))
                    Failed("EDWBMGRBEGIN004");
            }
            // From here SendEditOp refuses and FinishEdit returns false at once, so this object
            // cannot begin editing later.
            m_bAborted = true;
        }
    }
    EndCancelled();
    HideWait();
    return ok;
}

void CEdWbMgr::EndCancelled()
{
    // The session's own "ended" error of a command the user cancelled is no failure to show.
    if (m_bCancelled && m_pErr->GetCode() == kErrCancelled)
        m_pErr->Clear();
}

bool CEdWbMgr::FinishEdit()
{
    Log("FinishEdit\r\n");
    // An abandoned editing has nothing left to close on the server.
    if (m_bAborted)
        return false;
    // The last edit operation must be answered before the close is sent. The window is shown even
    // when idle, because the close follows.
    bool ok = WaitIdle(true, false);
    if (!ok)
        Failed("EDWBMGRFINISH01");
    else {
        ShowWait(true);
        ok = RunOp(kClose) || Failed("EDWBMGRFINISH02");
    }
    HideWait();
    return ok;
}

bool CEdWbMgr::GetPlayLink(std::string* link)
{
    Log("GetPlayLink\r\n");
    ShowWait(true);
    bool ok = false;
    if (!RunOp(kStart)) {
        if (!m_bAborted)
            Failed("EDWBMGRLINK0001");
    } else if (m_bAborted) {
    } else if (!RunOp(kRights)) {
        if (!m_bAborted)
            Failed("EDWBMGRLINK0002");
    } else if (!m_bAborted) {
        ShowWait(false);
        if (!RunOp(kPlayLink)) {
            if (!m_bAborted)
                Failed("EDWBMGRLINK0003");
        } else
            ok = !m_bAborted;
    }
    // The link is assigned on failure too, so only the return value tells whether it is valid.
    if (link)
        *link = m_strPlayLink;
    EndCancelled();
    HideWait();
    return ok;
}

bool CEdWbMgr::WaitIdle(bool alwaysShow, bool allowCancel)
{
    const bool idle = m_sess.IsCommandIdle();
    if (!alwaysShow && idle)
        return true;
    // The window stays open on return, and the caller hides it. Cancel is enabled only if no
    // command is running and both flags are set.
    ShowWait(alwaysShow && idle && allowCancel);
    if (idle)
        return true;
    return RunOp(kWaitIdle) || Failed("EDWBMGRWAIT0001");
}

bool CEdWbMgr::SendEditOp(const std::string& data, bool wait, bool* noRights)
{
    // Nothing is sent once editing was abandoned, and the caller must not take the change as
    // stored: it fails with a text that says so.
    if (m_bAborted) {
        m_pErr->SetError("EDWBMGRSEND0001", kErrCancelled, kNotSaved);
        return false;
    }
    // A previous operation must be answered before the next is sent. This wait succeeds on an
    // abort as well, which is why the flag is tested again below.
    bool ok = WaitIdle(false, false);
    if (!ok)
        Failed("EDWBMGRSEND0002");
    else if (m_bAborted) {
        m_pErr->SetError("EDWBMGRSEND0003", kErrCancelled, kNotSaved);
        ok = false;
    } else if (!m_sess.DoEdFlPlOp(data, wait, noRights)) {
        ok = Failed("EDWBMGRSEND0004");
    } else if (m_bAborted) {
        m_pErr->SetError("EDWBMGRSEND0005", kErrCancelled, kNotSaved);
        ok = false;
    }
    HideWait();
    // Any failed operation ends the whole editing. The owner is not notified, since the caller
    // learns it from the result.
    if (!ok)
        Abort(false, false);
    return ok;
}

bool CEdWbMgr::AddAttachment(uint32_t id, uint64_t size, const std::string& path, const std::string& data)
{
    AttPrm prm {id, size, path, data};
    if (!RunOp(kUpload, &prm))
        return m_bAborted ? false : Failed("EDWBMGRATTACH01");
    if (m_bAborted)
        return false;
    AttPrm kept {id, 0, path, {}};
    // The upload comes first because KeepCopy moves the file away: after success nothing is left
    // at path, and the copy is found through its id.
    if (!KeepCopy(path, &kept.path)) {
        m_pErr->SetError("EDWBMGRATTACH02", uint32_t(errno), "The local copy of the attachment cannot be kept.");
        return false;
    }
    m_atts.push_back(std::move(kept));
    return true;
}

bool CEdWbMgr::FindAttachment(uint32_t id, std::string* path) const
{
    for (const AttPrm& a : m_atts)
        if (a.id == id) {
            if (path)
                *path = a.path;
            return true;
        }
    return false;
}

void CEdWbMgr::Abort(bool notifyOwner, bool evenWhileUpdating)
{
    Log("Abort\r\n");
    // The exchange makes one caller the first even when threads meet here. A silent abort counts
    // too: after UserCancel a later Abort with notifyOwner sends nothing.
    const bool was = m_bAborted.exchange(true);
    m_sess.EndSession();
    if (!notifyOwner || was)
        return;
    // While an operation runs it fails at its next check, and its caller ends the editing. A
    // failed status request waits for a running edit operation's own answer.
    if (m_bBusy)
        return;
    if (!evenWhileUpdating && !m_sess.IsCommandIdle()) {
        m_bNoticePending = true;
        return;
    }
    if (m_host.notifyOwner)
        m_host.notifyOwner();
}

void CEdWbMgr::PostPendingNotice()
{
    // The flag is cleared only in the last test, so a notice held back by the first two stays
    // pending and one that passes goes out once.
    if (m_bBusy || !m_sess.IsCommandIdle() || !m_bNoticePending.exchange(false))
        return;
    if (m_host.notifyOwner)
        m_host.notifyOwner();
}

// ---- the view's interface ----

bool CEdWbMgr::Report(bool ok, CMessError& err)
{
    // When the caller passed the manager's own error object there is nothing to move. Otherwise
    // the error is moved, so the next operation starts with an empty one.
    if (&err != m_pErr && m_pErr->IsError()) {
        err.SetFrom(*m_pErr);
        m_pErr->Clear();
    }
    return ok;
}

bool CEdWbMgr::Begin(CMessError& err)
{
    return Report(BeginEdit(), err);
}

bool CEdWbMgr::Finish(CMessError& err)
{
    return Report(FinishEdit(), err);
}

bool CEdWbMgr::IsEventSignalled()
{
    // Polling has this side effect: it delivers a notice that waited for a background command to
    // end.
    PostPendingNotice();
    return !m_bBusy && m_sess.IsCommandIdle();
}

bool CEdWbMgr::GetFileUrl(std::string* url, CMessError& err)
{
    return Report(GetPlayLink(url), err);
}

bool CEdWbMgr::GetFooterText(CWorkFile& wf, std::string* out, CMessError& err)
{
    std::string xml;
    if (!wf.BuildXml(&xml)) {
        err.AddPoint("EDWBMGRFOOTER01");
        return false;
    }
    // No footer text is a success with an empty result, which is not passed on to OneLineText.
    if (xml.empty()) {
        out->clear();
        return true;
    }
    return OneLineText(xml.c_str(), out, err, "EDWBMGRFOOTER02", "The bookmarks cannot be sent to the server.");
}

bool CEdWbMgr::GetFixNotaEditText(
    CWorkFile&, const structHvkFixNota& notes, int changed, std::string* out, CMessError& err)
{
    XMLBase x;
    bool ok = x.Create("FIXNOTA") && XMLBase::SetAttrInt(x.GetRoot(), "Changed", changed)
        && x.AddInt64(x.GetRoot(), "CIN", notes.nCin);
    for (const HvkFixNotaItem& item : notes.items) {
        mxml_node_t* node = x.AddElement(x.GetRoot(), "ITEM");
        // ok stays false after the first failure, and the null text then makes OneLineText record
        // error 13.
        ok = ok && node && x.AddText(node, "TL", item.strTitle) && x.AddText(node, "DF", item.strText);
    }
    return OneLineText(
        ok ? x.SaveToText(false) : nullptr, out, err, "EDWBMGRFIXNOTA1", "The notes cannot be sent to the server.");
}

bool CEdWbMgr::GetDockEditText(CWorkFile&, const CHvkDockVal& dock, int changed, std::string* out, CMessError& err)
{
    XMLBase x;
    const bool ok = x.Create("DOCKET") && XMLBase::SetAttrInt(x.GetRoot(), "Changed", changed)
        && XMLBase::SetAttrInt(x.GetRoot(), "Kind", dock.m_nKind)
        && x.AddText(x.GetRoot(), "TEXT", dock.FormatText(nullptr, false));
    return OneLineText(
        ok ? x.SaveToText(false) : nullptr, out, err, "EDWBMGRDOCKET01", "The docket cannot be sent to the server.");
}

bool CEdWbMgr::SendEditOp(const std::string& text, bool final, int, CMessError& err)
{
    // final becomes the wait flag of the three-parameter overload, and no rights answer is asked
    // for.
    return Report(SendEditOp(text, final, nullptr), err);
}

bool CEdWbMgr::SendAttach(
    uint32_t id, uint64_t length, const std::string& file, const std::string& footer, CMessError& err)
{
    return Report(AddAttachment(id, length, file, footer), err);
}
