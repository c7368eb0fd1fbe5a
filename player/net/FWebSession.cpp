/*
 * Searches the recordings of the web access server, opens one and obtains temporary links, on top
 * of the base session's start, status and shutdown. A Start method fills a request and returns;
 * the network thread then calls a static callback that leads to the handler or, for link requests,
 * to the stored waiter, whose owner reads the answer with the matching Finish method. Handlers
 * check in a fixed order: transport error, HTTP status, parsing, the server's critical error, then
 * the answer itself. Field definitions and the waiter are shared between threads, each under its
 * own mutex.
 */
#include "FWebSession.h"
#include "CredStore.h"

#include "IFWebView.h"
#include "MessError.h"
#include "NetStrings.h"
#include "OptProf.h"
#include "RapidJsonHelper.h"
#include "STLHelper.h"
#include "VqsProtocol.h"

using namespace VqsProtocol;
using WINHTTP::CVQSRequest;

namespace {

constexpr uint32_t kErrInvalidData = 13;
constexpr uint32_t kLinkErrEnded = 1223;

// Field positions of the find answer: a record of "FoundFiles" spans six entries.
enum FindAnswer { kFindCritErr = 1, kFindFiles = 2, kFindOverflow = 9 };
// One record takes its own entry, N, T, D, Fs and a closing entry, six in all. In the find table
// the array stands at 2, the record fills 3 to 8 and Overflow follows at 9.
constexpr int kFoundSpan = 6;
enum Found { kFoundN = 1, kFoundT, kFoundD, kFoundFs };

// The order of the entries fixes the positions in FindAnswer and Found, and the 11 covers entries
// 0 to 10. A field added here shifts what follows, so all three change together.
std::vector<TXTFIELD_DESCR> FindSchema()
{
    using E = TXTFIELD_DESCR;
    return {E::Record("Find", 11), E::Field(TXTF_TEXT, "CritErr"), E::Array("FoundFiles", TXTF_RECORD),
        E::Record("FoundFiles", kFoundSpan), E::Field(TXTF_TEXT, "N"), E::Field(TXTF_TEXT, "T"),
        E::Field(TXTF_INT32, "D"), E::Array("Fs", TXTF_TEXT), E::End(), E::Field(TXTF_INT32, "Overflow"), E::End()};
}

// The entries of a parsed array and their number (records count as one each).
struct ArrayView {
    const TXTFIELD_DESCR* elems = nullptr;
    uint64_t count = 0;
};

// Entry 0 of a parsed array holds a count that includes two entries which are no elements. Three
// records of six entries give 20, and (20 - 2) / 6 is 3; the first record starts at index 1, the
// next at 7.
ArrayView ElementsOf(const TXTFIELD_DESCR& a, uint64_t span)
{
    // An absent or empty array gives a view with count 0, so callers can loop without a check. A
    // count below 2 could turn the subtraction into a huge unsigned number.
    if (!a.Given() || !a.value.elems || a.value.elems[0].count < 2)
        return {};
    return {a.value.elems, (a.value.elems[0].count - 2) / span};
}

// Both texts pass through RedactText here, so callers can hand over raw server answers.
void SetRecord(COneErrInfo& e, const char* site, uint32_t code, const std::string& text, const std::string& ext)
{
    e.SetError(site, int(code), RedactText(text).c_str(), RedactText(ext).c_str());
}

} // namespace

CFWebSession::CFWebSession(CMessError* err, IFWebView* view, CVqsNet* net)
    : CWebSess(err, net), m_pView(view), m_FindReq(net), m_OpenReq(net), m_LinkReq(net)
{
    m_FindReq.SetCallbacks(&CFWebSession::OnFindFinished, nullptr, nullptr, this);
    m_OpenReq.SetCallbacks(&CFWebSession::OnOpenFinished, nullptr, nullptr, this);
    m_LinkReq.SetCallbacks(&CFWebSession::OnLinkFinished, nullptr, nullptr, this);
}

// The waiter goes first, so the EndSession below can no longer call into its owner. The callbacks
// are cleared before the cancels in EndSession, which keeps a late finish from entering a
// half-destroyed session.
CFWebSession::~CFWebSession()
{
    CancelLinkRequest();
    m_FindReq.ClearCallbacks();
    m_OpenReq.ClearCallbacks();
    m_LinkReq.ClearCallbacks();
    CFWebSession::EndSession();
}

void CFWebSession::OnFindFinished(void* self)
{
    static_cast<CFWebSession*>(self)->FindReqFinished();
}

void CFWebSession::OnOpenFinished(void* self)
{
    static_cast<CFWebSession*>(self)->OpenReqFinished();
}

void CFWebSession::OnLinkFinished(void* self)
{
    static_cast<CFWebSession*>(self)->LinkReqFinished();
}

bool CFWebSession::NewSession(const WebSessPrm& prm)
{
    CTxtFieldTable schema(SrvParmsSchema());
    const bool ok = CWebSess::NewSession(&prm, &schema);
    if (!ok)
        return false;
    // The base session has parsed the start answer into the table; entry 3 is the array of search
    // fields. Each record spans four entries, with the name at 1 and the kind at 2.
    const ArrayView fields = ElementsOf(schema[3], 4);
    std::lock_guard<std::mutex> g(m_fldLock);
    m_nFldCnt = int(std::min<uint64_t>(fields.count, kFieldCount));
    for (int i = 0; i < m_nFldCnt; ++i) {
        const TXTFIELD_DESCR* rec = fields.elems + 1 + i * 4;
        m_Fld[i].used = 1;
        m_Fld[i].name = TextOf(rec[1]);
        m_Fld[i].kind = IntOf(rec[2]) == 3 ? 3 : 0;
    }
    return true;
}

// Copies under the lock, so the caller can use the definitions without holding it. The array needs
// room for kFieldCount entries; those beyond the returned count are left as they were.
int CFWebSession::GetFields(_FWebFldDef* out) const
{
    std::lock_guard<std::mutex> g(m_fldLock);
    for (int i = 0; i < m_nFldCnt; ++i)
        out[i] = m_Fld[i];
    return m_nFldCnt;
}

bool CFWebSession::IsSameAccount(const WebSessPrm* prm) const
{
    if (!prm)
        return false;
    const WebSessPrm& mine = GetPrm();
    return mine.strSearchPage == prm->strSearchPage && mine.strAccountName == prm->strAccountName
        && mine.strPassword == prm->strPassword && (mine.bUseWinAccount != 0) == (prm->bUseWinAccount != 0);
}

void CFWebSession::SaveAccountSettings(COptProf& opts, const WebSessPrm& prm)
{
    // The old name has to be read before the options are overwritten, since it is the key under
    // which its password is stored.
    const std::string oldAccount = opts.GetOptStr("FWebAccountName");
    if (oldAccount != prm.strAccountName)
        PasswordStore().Erase(kPassService, oldAccount);
    opts.SetOptStr("FWebSearchPage", prm.strSearchPage);
    opts.SetOptBool("FWebUseWinAccount", prm.bUseWinAccount ? 1 : 0);
    opts.SetOptStr("FWebAccountName", prm.strAccountName);
    SavePassword(prm.strAccountName, prm.strPassword);
    opts.DeleteOpt("FWebPassword");
}

std::string CFWebSession::GetErrorText() const
{
    if (!m_pErr->IsError())
        return {};
    switch (m_pErr->GetCode()) {
    case 401: return LoadStr(IDS_WEB_BAD_LOGON);
    case 404: return LoadStr(IDS_WEB_NO_SEARCH_PAGE);
    case 12002: return LoadStr(IDS_WEB_NOT_INITIALISED);
    default: return m_pErr->GetText();
    }
}

// Also runs on the network thread, when a handler meets a fatal answer. With the field count at 0,
// a find started afterwards sends no numbered search field.
void CFWebSession::EndSession()
{
    m_OpenReq.Cancel();
    m_FindReq.Cancel();
    EndLinkRequest();
    {
        std::lock_guard<std::mutex> g(m_fldLock);
        m_nFldCnt = 0;
    }
    CWebSess::EndSession();
}

// The session's error, copied into a caller's record.
void CFWebSession::ToRecord(COneErrInfo& err, const char* site) const
{
    const COneErrInfo info = m_pErr->GetInfo();
    err.CopyFrom(info);
    err.AddPoint(site);
}

bool CFWebSession::StartFind(const FFindPrm& prm, COneErrInfo& err)
{
    Log("CFWebSession::StartFind>>\r\n");
    m_FindReq.Cancel();
    PrepareSessRequest(m_FindReq.m_Prm);
    Fields fields;
    {
        std::lock_guard<std::mutex> g(m_fldLock);
        // Values and definitions are matched by index, while the server counts from 1: index 2
        // travels as Srch.3. A value without a used definition, or an empty one, is left out.
        for (int i = 0; i < kFieldCount && i < prm.DockCount(); ++i) {
            const std::string& value = prm.strDockFld[i];
            if (i >= m_nFldCnt || !m_Fld[i].used || value.empty())
                continue;
            const int n = i + 1;
            // A date field is sent as a range with the same value at both ends, which limits the
            // match to that value.
            if (m_Fld[i].kind == 3) {
                fields.emplace_back(FormatStr("Srch.%d.Fr", n), value);
                fields.emplace_back(FormatStr("Srch.%d.To", n), value);
            } else {
                fields.emplace_back(FormatStr("Srch.%d", n), value);
            }
        }
    }
    // Mode 0 sends no date limits. Mode 2 sends stDate1 to stDate2; another mode repeats stDate1,
    // so the range is a single day.
    if (prm.nDateMode != 0) {
        const auto& d1 = prm.stDate1;
        const auto& d2 = prm.nDateMode == 2 ? prm.stDate2 : prm.stDate1;
        fields.emplace_back("Srch.D.Fr", FormatStr("%04d.%02d.%02d", d1.wYear, d1.wMonth, d1.wDay));
        fields.emplace_back("Srch.D.To", FormatStr("%04d.%02d.%02d", d2.wYear, d2.wMonth, d2.wDay));
    }
    if (!prm.strText.empty())
        fields.emplace_back("Srch.T", prm.strText);
    CMessError local(1);
    if (!BuildBody(fields, &m_FindReq.m_Prm.body, "FWQ2XK8Z4HMC7WB", &local) || !m_FindReq.Start(&local)) {
        err.CopyFrom(local.GetInfo());
        err.AddPoint("FW7ZK2QX4HMC8WB");
        return false;
    }
    Log("CFWebSession::StartFind<<\r\n");
    return true;
}

void CFWebSession::ReportFind(COneErrInfo& e, bool endSession)
{
    if (endSession) {
        // The error has to be in the session's object before EndSession runs: a link request
        // stopped there has its waiter told, and LinkEnded then reads the reason from that object.
        m_pErr->SetFromOneErr("FWX8QZ2K4HMC7WB", &e);
        EndSession();
    } else if (m_pView) {
        m_pView->FindError(e);
    }
    if (m_pView)
        m_pView->PostViewMsg(WMUSER_FWebFindEnd, 1, 0);
}

// The find answer (network thread).
void CFWebSession::FindReqFinished()
{
    Log("CFWebSession::FindReqFinished Sess: " + GetSessionId() + ">>\r\n");
    COneErrInfo e;
    if (m_FindReq.HasError()) {
        m_FindReq.GetError(e);
        e.AddPoint("FWK4XQ8Z2HMC7WB");
        return ReportFind(e, false);
    }
    const uint32_t status = m_FindReq.GetStatusCode();
    if (status < 200 || status > 299) {
        SetRecord(e, "FWZ2QX8K4HMC7WT", status, m_FindReq.GetStatusText(), m_FindReq.GetStatusDescription());
        return ReportFind(e, false);
    }
    const std::string answer = m_FindReq.GetResponseText();
    // A blank answer is a find without hits, not an error: the window gets the end notice with
    // error flag 0 and no overflow.
    if (answer.find_first_not_of(" \t\r\n") == std::string::npos) {
        if (m_pView)
            m_pView->PostViewMsg(WMUSER_FWebFindEnd, 0, 0);
        Log("CFWebSession::FindReqFinished<<\r\n");
        return;
    }
    const std::string fields = JsonToTxtFields(answer.c_str());
    CTxtFieldTable t(FindSchema());
    // Parse has to consume the whole converted text; an answer that fits the schema only in part
    // is refused as a whole.
    if (fields.empty() || t.Parse(fields.c_str()) != int64_t(fields.size())) {
        SetRecord(e, "FWH8XQ2Z4KMC7WB", kErrInvalidData, {}, answer);
        return ReportFind(e, false);
    }
    if (t[kFindCritErr].Given()) {
        SetRecord(e, "FWQ4ZX8K2HMC7WT", 0, TextOf(t[kFindCritErr]), answer);
        return ReportFind(e, true);
    }
    DeliverFound(t);
    if (m_pView)
        m_pView->PostViewMsg(WMUSER_FWebFindEnd, 0, IntOf(t[kFindOverflow]));
    Log("CFWebSession::FindReqFinished<<\r\n");
}

void CFWebSession::DeliverFound(const CTxtFieldTable& t)
{
    const ArrayView files = ElementsOf(t[kFindFiles], kFoundSpan);
    _FWebFldDef defs[kFieldCount];
    const int defCount = GetFields(defs);
    for (uint64_t k = 0; k < files.count && m_pView; ++k) {
        const TXTFIELD_DESCR* rec = files.elems + 1 + k * kFoundSpan;
        CFFindRes res;
        res.strPath = TextOf(rec[kFoundN]);
        res.strName = TextOf(rec[kFoundT]);
        res.nDuration = uint32_t(std::max(IntOf(rec[kFoundD]), 0));
        const ArrayView fs = ElementsOf(rec[kFoundFs], 1);
        res.nDockCnt = uint32_t(std::min<uint64_t>(fs.count, kFFindDockFields));
        // A value is taken over only when the server defined a field at the same index, as the
        // label comes from there. With 5 values and 3 definitions the first 3 are filled.
        for (int j = 0; j < kFFindDockFields && j < defCount && uint64_t(j) < fs.count; ++j) {
            res.strDockLabel[j] = defs[j].name;
            res.strDockValue[j] = TextOf(fs.elems[1 + j]);
            res.nDockUse[j] = 1;
        }
        m_pView->AddResult(res);
    }
}

// After the file-operations check (StartFileOps): the open request, unless the system no
// longer keeps the file.
bool CFWebSession::OpenAfterFileOps(COneErrInfo& err)
{
    const std::string ref = m_strLinkRef;
    Log("CFWebSession::StartOpenFile: " + ref + ">>\r\n");
    CTxtFieldTable ops(FileOpsSchema());
    std::string answer;
    if (!ReadLinkFileOps(ops, &answer, err, "FW2HQX8Z4KMC7WB"))
        return false;
    // An answer without this field lets the open go on; only a given value other than 1 stops it.
    // The error record is filled then although the result is true, so the caller has to go by the
    // return value.
    if (ops[kOpsCloud].Given() && IntOf(ops[kOpsCloud]) != 1) {
        const std::string text = LoadStr(IDS_WEB_NO_LONGER_STORED);
        SetRecord(err, "FWC4XQ2Z8KHM7WB", 0, text, answer);
        if (m_pView)
            m_pView->InfoBox(text, LoadStr(IDS_WEB_FIND_TITLE));
        return true;
    }
    m_OpenReq.Cancel();
    PrepareSessRequest(m_OpenReq.m_Prm);
    CMessError local(1);
    if (!BuildBody({{"PlPlyFile", ref}}, &m_OpenReq.m_Prm.body, "FWZ8KQ2X4HMC7WB", &local)
        || !m_OpenReq.Start(&local)) {
        err.CopyFrom(local.GetInfo());
        err.AddPoint("FWQ8HZ2XK4MC7WB");
        return false;
    }
    Log("CFWebSession::StartOpenFile<<\r\n");
    return true;
}

// For failures that concern this one recording: the window gets the error, while the session stays
// open and its error object is not touched.
void CFWebSession::OpenFailed(const char* site, uint32_t code, const std::string& text, const std::string& ext)
{
    COneErrInfo e;
    SetRecord(e, site, code, text, ext);
    if (m_pView)
        m_pView->OpenFile({}, {}, &e);
}

// The open answer (network thread): the address of the recording, or why there is none.
void CFWebSession::OpenReqFinished()
{
    Log("CFWebSession::OpenReqFinished>> " + m_OpenReq.GetName() + "\r\n");
    if (m_OpenReq.HasError()) {
        COneErrInfo e;
        m_OpenReq.GetError(e);
        e.AddPoint("FW8XQZ2K4HMC7WB");
        if (m_pView)
            m_pView->OpenFile({}, {}, &e);
        return;
    }
    const uint32_t status = m_OpenReq.GetStatusCode();
    if (status < 200 || status > 299)
        return OpenFailed("FWK2XQ8Z4HMC7WT", status, m_OpenReq.GetStatusText(), m_OpenReq.GetStatusDescription());
    const std::string answer = m_OpenReq.GetResponseText();
    const bool empty = answer.find_first_not_of(" \t\r\n") == std::string::npos;
    const std::string fields = empty ? std::string() : JsonToTxtFields(answer.c_str());
    CTxtFieldTable t(FlatSchema({{TXTF_TEXT, "CritErr"}, {TXTF_TEXT, "PlPlyFile"}, {TXTF_INT32, "NoRights"},
        {TXTF_INT32, "SrvErr"}, {TXTF_TEXT, "GUID"}, {TXTF_TEXT, "FullURL"}}));
    if (!empty && (fields.empty() || t.Parse(fields.c_str()) != int64_t(fields.size())))
        return OpenFailed("FWQ2ZX8K4HMC7WB", kErrInvalidData, {}, answer);
    // A critical error concerns the session, not the file, so the window gets SessionLost in place
    // of OpenFile, after the session has been closed.
    if (t[1].Given()) {
        Fail("FWX2ZQ8K4HMC7WT", 0, TextOf(t[1]), answer);
        EndSession();
        if (m_pView)
            m_pView->SessionLost();
        return;
    }
    if (IntOf(t[3]) != 0)
        return OpenFailed("FWH2QZ8XK4MC7WB", 0, LoadStr(IDS_WEB_NO_RIGHTS), answer);
    if (IntOf(t[4]) != 0)
        return OpenFailed("FW4ZQX8K2HMC7WB", 0, LoadStr(IDS_WEB_SERVER_ERROR_LONG), answer);
    std::string url;
    CMessError local(1);
    if (!BuildFileLink(TextOf(t[6]), TextOf(t[5]), TextOf(t[2]), &url, &local)) {
        COneErrInfo e;
        e.CopyFrom(local.GetInfo());
        e.m_textExt += RedactText(answer);
        if (m_pView)
            m_pView->OpenFile({}, {}, &e);
        return;
    }
    if (m_pView)
        m_pView->OpenFile(url, TextOf(t[2]), nullptr);
    Log("CFWebSession::OpenReqFinished<<\r\n");
}

// ---- the temporary-link requests ----

bool CFWebSession::StartLinkRequest(const std::string& ref, LinkDone done, CMessError* err)
{
    {
        // Waiter, reference and flag are set before the start, because the answer may arrive on
        // the network thread before Start returns.
        std::lock_guard<std::mutex> g(m_linkLock);
        m_linkDone = std::move(done);
    }
    m_strLinkRef = ref;
    m_bLinkEnded = false;
    return m_LinkReq.Start(err);
}

// The end of the link request (network thread): its waiter takes over.
void CFWebSession::LinkReqFinished()
{
    // The waiter runs with m_linkLock held, which is what makes CancelLinkRequest wait for a call
    // under way. It must therefore not start or cancel a link request itself: both take this mutex
    // and would deadlock.
    std::lock_guard<std::mutex> g(m_linkLock);
    if (m_linkDone)
        m_linkDone();
}

void CFWebSession::EndLinkRequest()
{
    if (!m_LinkReq.IsRunning())
        return;
    // Set before the waiter is told, so its Finish call sees that the session's end stopped the
    // request and does not look for an answer.
    m_bLinkEnded = true;
    m_LinkReq.Cancel();
    // The waiter is called directly, on whichever thread ends the session.
    LinkReqFinished();
}

void CFWebSession::CancelLinkRequest()
{
    {
        // Once the waiter is gone nothing reaches it, not even a notice under way now.
        std::lock_guard<std::mutex> g(m_linkLock);
        m_linkDone = nullptr;
    }
    // Cancelled after the lock is released, since a finish arriving now needs the same mutex in
    // LinkReqFinished.
    m_LinkReq.Cancel();
}

bool CFWebSession::LinkEnded(COneErrInfo& err, const char* site) const
{
    if (!m_bLinkEnded)
        return false;
    // Why the session ended, when it says so; else only that it did.
    if (m_pErr->IsError())
        ToRecord(err, site);
    else
        SetRecord(err, site, kLinkErrEnded, LoadStr(IDS_WEB_SESSION_ENDED), {});
    return true;
}

// A failed file-operations check ends the whole session, unlike a failed temporary link. The error
// is copied to the caller first; the result is false in every case, so callers can return it
// directly.
bool CFWebSession::FileOpsFailed(COneErrInfo& err, const char* site)
{
    ToRecord(err, site);
    EndSession();
    return false;
}

bool CFWebSession::StartFileOps(const std::string& ref, LinkDone done, COneErrInfo& err)
{
    Log("CFWebSession::StartFileOps: " + ref + ">>\r\n");
    CancelLinkRequest();
    if (ref.empty() || !PrepareFileOps(m_LinkReq, ref))
        return FileOpsFailed(err, "FWM8XQ2Z4KHC7WB");
    m_LinkReq.m_Prm.nFirstTimeout = kFileOpsWaitMs;
    if (!StartLinkRequest(ref, std::move(done), m_pErr))
        return FileOpsFailed(err, "FWK2HQ8X4ZMC7WB");
    return true;
}

bool CFWebSession::ReadLinkFileOps(CTxtFieldTable& ops, std::string* answer, COneErrInfo& err, const char* site)
{
    if (LinkEnded(err, site))
        return false;
    return ReadFileOpsAnswer(m_LinkReq, m_strLinkRef, answer, &ops) || FileOpsFailed(err, site);
}

bool CFWebSession::FinishFileOpsForGLink(bool* fileLink, bool* pageLink, COneErrInfo& err)
{
    Log("CFWebSession::GetFileOpsForGLink: " + m_strLinkRef + ">>\r\n");
    CTxtFieldTable ops(FileOpsSchema());
    std::string answer;
    if (!ReadLinkFileOps(ops, &answer, err, "FWQ7ZK2X8HMC4WB"))
        return false;
    const bool cloudOff = ops[kOpsCloud].Given() && IntOf(ops[kOpsCloud]) != 1;
    // One allowed kind is enough. With kOpsGlHvk 1 and kOpsQLM 0 the caller gets fileLink true and
    // pageLink false; on failure neither output is written.
    if (IntOf(ops[kOpsGlHvk]) == 1 || IntOf(ops[kOpsQLM]) == 1) {
        if (cloudOff) {
            SetRecord(err, "FWZ4QX2K8HMC7WB", 0, LoadStr(IDS_WEB_CLOUD_DISABLED), answer);
            return false;
        }
        *fileLink = IntOf(ops[kOpsGlHvk]) != 0;
        *pageLink = IntOf(ops[kOpsQLM]) != 0;
        Log("CFWebSession::GetFileOpsForGLink<<\r\n");
        return true;
    }
    SetRecord(err, "FWQ4HX8Z2KMC7WB", 0, LoadStr(cloudOff ? IDS_WEB_CLOUD_DISABLED : IDS_WEB_NOT_ON_CLOUD), answer);
    return false;
}

bool CFWebSession::StartGLink(const std::string& ref, bool fileLink, int hours, LinkDone done, COneErrInfo& err)
{
    Log("CFWebSession::GetGLink: " + ref + ">>\r\n");
    if (ref.empty())
        return false;
    CancelLinkRequest();
    PrepareSessRequest(m_LinkReq.m_Prm);
    // Nobody waits on the request itself: the bound is the transfer's own.
    m_LinkReq.m_Prm.nRepeatTimeout = kGLinkWaitMs;
    m_LinkReq.m_Prm.nFirstTimeout = kGLinkWaitMs;
    CMessError local(1);
    // The server takes seconds: 24 hours become 86400. The product is an int, which holds up to
    // 596523 hours.
    const Fields fields {
        {"GetGlRef", ref}, {"Type", fileLink ? "HVK" : "HTM"}, {"ValDurSec", std::to_string(hours * 3600)}};
    if (!BuildBody(fields, &m_LinkReq.m_Prm.body, "FW2XQ8ZK4HMC7WT", &local)
        || !StartLinkRequest(ref, std::move(done), &local)) {
        err.CopyFrom(local.GetInfo());
        err.AddPoint("FWX4KQ8Z2HMC7WB");
        return false;
    }
    return true;
}

bool CFWebSession::FinishGLink(std::string* link, COneErrInfo& err)
{
    link->clear();
    if (LinkEnded(err, "FWK8QZ2X4HMC7WB"))
        return false;
    const CVQSRequest& req = m_LinkReq;
    if (req.HasError()) {
        req.GetError(err);
        err.AddPoint("FWH4ZQ8X2KMC7WT");
        return false;
    }
    const uint32_t status = req.GetStatusCode();
    const std::string answer = req.GetResponseText();
    if (status < 200 || status > 299) {
        SetRecord(err, "FW8ZQ4XK2HMC7WB", status, req.GetStatusText(), req.GetStatusDescription());
        return false;
    }
    Log(req.GetName() + ", resp.: " + answer + "\r\n");
    const std::string fields = JsonToTxtFields(answer.c_str());
    CTxtFieldTable t(FlatSchema({{TXTF_TEXT, "GetGlRef"}, {TXTF_INT32, "NoRights"}, {TXTF_INT32, "SrvErr"},
        {TXTF_TEXT, "CloudErr"}, {TXTF_INT32, "NoGl"}, {TXTF_TEXT, "GlbURL"}}));
    // No answer, no echo of the reference or no link: the answer is not one to this request.
    if (fields.empty() || t.Parse(fields.c_str()) != int64_t(fields.size()) || !t[1].Given()
        || TextOf(t[1]) != m_strLinkRef) {
        SetRecord(err, "FWZ8XK2Q4HMC7WB", kErrInvalidData, {}, answer);
        return false;
    }
    // The first refusal that applies decides the message. An answer that echoes the reference but
    // has neither a refusal nor a link counts as invalid. None of these ends the session.
    if (IntOf(t[2]) != 0)
        SetRecord(err, "FWQ8ZK4X2HMC7WT", 0, LoadStr(IDS_WEB_NO_RIGHTS), answer);
    else if (IntOf(t[3]) != 0)
        SetRecord(err, "FW4HQ2ZX8KMC7WB", 0, LoadStr(IDS_WEB_SERVER_ERROR_LONG), answer);
    else if (t[4].Given())
        SetRecord(err, "FWX8HQ4Z2KMC7WB", 0, LoadStr(IDS_WEB_CLOUD_ERROR, TextOf(t[4]).c_str()), answer);
    else if (IntOf(t[5]) != 0)
        SetRecord(err, "FWK4ZX2Q8HMC7WB", 0, LoadStr(IDS_WEB_NO_GLINK), answer);
    else if (!TextOf(t[6]).empty()) {
        *link = TextOf(t[6]);
        Log("CFWebSession::GetGLink<<\r\n");
        return true;
    } else
        SetRecord(err, "FWQ2HX4Z8KMC7WB", kErrInvalidData, {}, answer);
    return false;
}

// A status answer (network thread): ready, still starting, or the end of the session.
void CFWebSession::StatReqFinished()
{
    Log(FormatStr("CFWebSession::StatReqFinished Sess: %s, cnt=%d\r\n", GetSessionId().c_str(), m_nInitRetry.load()));
    if (m_StatReq.HasError()) {
        FailRequest(m_StatReq, "FWM4QX8Z2KHC7WB");
        return EndSession();
    }
    const uint32_t status = m_StatReq.GetStatusCode();
    if (status < 200 || status > 299) {
        FailStatus(m_StatReq, "FWZ2HQ8X4KMC7WT");
        return EndSession();
    }
    const std::string answer = m_StatReq.GetResponseText();
    // A blank status answer is a good one: without CritErr it takes the ready branch below.
    const bool empty = answer.find_first_not_of(" \t\r\n") == std::string::npos;
    const std::string fields = empty ? std::string() : JsonToTxtFields(answer.c_str());
    CTxtFieldTable t(FlatSchema({{TXTF_TEXT, "CritErr"}}));
    if (!empty && (fields.empty() || t.Parse(fields.c_str()) != int64_t(fields.size()))) {
        Fail("FW8KQ2ZX4HMC7WB", kErrInvalidData, RedactText(answer), {});
        return EndSession();
    }
    // A good answer sets the retry count back and starts the next status request at once, so a
    // chain of requests watches the session until one of them fails.
    if (!t[1].Given()) {
        m_nInitRetry = 0;
        if (m_pView)
            m_pView->PostViewMsg(WMUSER_FWebReady, 0, 0);
        if (!StartStatusRequest(m_pErr)) {
            m_pErr->AddPoint("FWQ8XZ4K2HMC7WT");
            EndSession();
        }
        return;
    }
    const std::string crit = TextOf(t[1]);
    // While the server starts, five such answers in a row are tolerated with a notice to the
    // window; this branch starts no new status request itself. The sixth finds the count at 5 and
    // is handled as a critical error.
    if (crit.find("Vqs is initializing.") != std::string::npos && m_nInitRetry < kMaxInitRetries) {
        Log("Vqs is initializing.\r\n");
        ++m_nInitRetry;
        if (m_pView)
            m_pView->PostViewMsg(WMUSER_FWebSrvInit, 0, 0);
        return;
    }
    Fail("FWH2XQ8ZK4MC7WB", 0, crit, answer);
    m_nInitRetry = 0;
    EndSession();
    if (m_pView)
        m_pView->SessionLost();
}
