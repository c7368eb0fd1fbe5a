/*
 * Runs the editing commands of one web session: each sends the stored file id through m_CmdReq and
 * accepts an answer only when it echoes that id and passes the error key check. ReqFileOpsForEdit
 * has to come first, because it stores the id. An edit operation may finish in the background in
 * UpdReqFinished, and an attachment is streamed from disk by the upload callbacks. StatReqFinished
 * keeps a status request going by starting the next after each good answer. Failures found in
 * these two handlers reach the manager through IEdWbSessEvents, unless m_bEnded is set.
 */
#include "EdWbSess.h"

#include "EdWbSessEvents.h"
#include "MessError.h"
#include "NetStrings.h"
#include "STLHelper.h"
#include "VqsProtocol.h"
#include "Win32Error.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using namespace VqsProtocol;

namespace {

constexpr uint32_t kErrTooLarge = 223;
constexpr uint32_t kErrFail = 0x80004005; // E_FAIL
constexpr int kNoTimeout = 0;

// Listed fields are numbered from 1 in the parsed table, so SrvErr is field 3 when NoRights is
// present and field 2 when it is not. The indexes passed by the callers depend on this order.
std::vector<TXTFIELD_DESCR> EchoSchema(const char* key, bool noRights)
{
    if (noRights)
        return FlatSchema({{TXTF_TEXT, key}, {TXTF_INT32, "NoRights"}, {TXTF_INT32, "SrvErr"}});
    return FlatSchema({{TXTF_TEXT, key}, {TXTF_INT32, "SrvErr"}});
}

// The order fixes the indexes CheckEditFlPl uses: UnableEd is 4, OthEd 5, the two names 6 and 7,
// CanEdCase 8.
std::vector<TXTFIELD_DESCR> EditFlPlSchema()
{
    return FlatSchema(
        {{TXTF_TEXT, "EditFlPl"}, {TXTF_INT32, "NoRights"}, {TXTF_INT32, "SrvErr"}, {TXTF_TEXT, "UnableEd"},
            {TXTF_TEXT, "OthEd"}, {TXTF_TEXT, "AlrEdShort"}, {TXTF_TEXT, "AlrEdFull"}, {TXTF_INT32, "CanEdCase"}});
}

std::string Closing()
{
    // The file's bytes are followed by no line break of their own, so the closing boundary brings
    // one. The length of this text has to agree with kTrailerLength, which is counted into the
    // declared stream length.
    return std::string("\r\n--") + CEdWbSess::kBoundary + "--";
}

std::string Part(const char* name, const std::string& value)
{
    return std::string("--") + CEdWbSess::kBoundary + "\r\nContent-Disposition: form-data; name=\"" + name
        + "\"\r\n\r\n" + value + "\r\n";
}

} // namespace

// One editing command: its log name, the key it sends the file id under, the index of its echo
// key, its error keys and its time-out.
struct CEdWbSess::Command {
    const char* name;
    const char* key;
    int echo;
    int srvErr;
    // 0 when the command's schema has no NoRights key, as in DoRestLHvk.
    int noRights;
    int timeoutMs;
    bool logFileId;
};

CEdWbSess::CEdWbSess(CMessError* err, IEdWbSessEvents* mgr, CVqsNet* net) : CWebSess(err, net), m_pMgr(mgr) { }

CEdWbSess::~CEdWbSess()
{
    // The request is cancelled before the file its callbacks read from is closed.
    CEdWbSess::EndSession();
    CloseUpload();
}

bool CEdWbSess::WaitCommandIdle(const char* site)
{
    // A command with time-out 0, such as DoPlPlyFile, is waited for up to kDefaultWaitMs; one with
    // 20000 for up to that many milliseconds.
    const int32_t bound = m_CmdReq.m_Prm.nRepeatTimeout > 0 ? m_CmdReq.m_Prm.nRepeatTimeout : kDefaultWaitMs;
    return m_CmdReq.WaitDone(bound, m_pErr, site);
}

void CEdWbSess::Log(const std::string& text) const
{
    CWebSess::Log("EdWbSess: " + text);
}

bool CEdWbSess::NewSession(const WebSessPrm& prm)
{
    CTxtFieldTable schema(SrvParmsSchema());
    return CWebSess::NewSession(&prm, &schema);
}

void CEdWbSess::EndSession()
{
    // The flag is raised before the cancel, so that a callback running because of the cancel finds
    // it set and reports no failure to the manager.
    m_bEnded = true;
    m_CmdReq.Cancel();
    CWebSess::EndSession();
}

// Callers clear the callbacks first, since a background edit operation leaves its own on the same
// request. The steps form one chain that stops at the first failure, so the answer is parsed only
// after the request ended well, and the error keys are looked at only after the echo matched. The
// filled table goes back to the caller, who reads the command's other fields from it.
bool CEdWbSess::RunCommand(const Command& cmd, const Fields& extra, CTxtFieldTable& schema)
{
    Log(FormatStr("%s: %s>>\r\n", cmd.name, cmd.logFileId ? m_strFileId.c_str() : ""));
    PrepareSessRequest(m_CmdReq.m_Prm);
    m_CmdReq.m_Prm.nRepeatTimeout = cmd.timeoutMs;
    Fields fields {{cmd.key, m_strFileId}};
    fields.insert(fields.end(), extra.begin(), extra.end());
    bool ok = BuildBody(fields, &m_CmdReq.m_Prm.body, "EWQ4ZK8X2HMC7TB") && RunRequest(m_CmdReq, "EW7XK2QZ4HWM8CB")
        && CheckCommandEnd(m_CmdReq, "EWZ8HQ2XK4MC7WT")
        && ParseAnswer(m_CmdReq, schema, true, cmd.echo, m_strFileId, "EWK2XZ7Q4HMW8CB")
        && CheckErrorKeys(schema, cmd.srvErr, cmd.noRights, m_CmdReq.GetResponseText(), "EW4QH8ZK2XMC7WB");
    Log(FormatStr("%s<<(%s)\r\n", cmd.name, ok ? "OK" : "ERROR"));
    return ok;
}

bool CEdWbSess::ReqFileOpsForEdit(const std::string& fileId)
{
    CTxtFieldTable schema(FileOpsSchema());
    std::string answer;
    if (!DoReqFileOps(fileId, &answer, &schema)) {
        if (m_pErr->IsError())
            m_pErr->AddPoint("EWH2QX8ZK4MC7WB");
        return false;
    }
    // Stored before the rights are checked, so the id stays set even when the check below refuses.
    m_strFileId = fileId;
    // Editing needs both rights said plainly; an answer that leaves them out grants nothing.
    if (IntOf(schema[kOpsCanPlay], -1) != 1 || IntOf(schema[kOpsCanEdit], -1) != 1)
        return Fail("EWX7Q2ZK8HMC4WB", 0, LoadStr(IDS_WEB_NO_RIGHTS), answer);
    return true;
}

bool CEdWbSess::DoEditFlPl(bool* canEditCase, bool* rebuildNeeded)
{
    if (canEditCase)
        *canEditCase = false;
    if (rebuildNeeded)
        *rebuildNeeded = false;
    m_CmdReq.ClearCallbacks();
    CTxtFieldTable t(EditFlPlSchema());
    if (!RunCommand({"DoEditFlPl", "EditFlPl", 1, 3, 2, 20000, true}, {}, t))
        return false;
    return CheckEditFlPl(t, m_CmdReq.GetResponseText(), canEditCase, rebuildNeeded);
}

bool CEdWbSess::CheckEditFlPl(
    const CTxtFieldTable& t, const std::string& answer, bool* canEditCase, bool* rebuildNeeded)
{
    const std::string cannot = LoadStr(IDS_WEB_CANNOT_EDIT) + "\r\n";
    if (t[4].Given()) {
        const std::string value = TextOf(t[4]);
        // This refusal records no error, so after a false result the caller has to look at
        // *rebuildNeeded. With a null pointer the same value ends as an ordinary failure below.
        if (EqualsNoCase(value, "Unprepared") && rebuildNeeded) {
            *rebuildNeeded = true;
            return false;
        }
        // A value that matches neither case still refuses the edit, with the general line as the
        // whole text.
        std::string text = cannot;
        if (EqualsNoCase(value, "Absent"))
            text += LoadStr(IDS_WEB_NOT_ON_SERVER);
        else if (EqualsNoCase(value, "Preparing"))
            text += LoadStr(IDS_WEB_BEING_REBUILT);
        return Fail("EWM4XQ8Z2KHC7WB", 0, text, answer);
    }
    if (t[5].Given()) {
        const std::string shortName = TextOf(t[6]), fullName = TextOf(t[7]);
        std::string person = LoadStr(IDS_WEB_YOU);
        // With both names empty the IDS_WEB_YOU text stands. Otherwise a short name S and a full
        // name F give "S (F)" after the reporter word, and a single one is shown alone.
        if (!shortName.empty() || !fullName.empty()) {
            person = LoadStr(IDS_WEB_REPORTER) + " ";
            if (shortName.empty())
                person += fullName;
            else
                person += shortName + (fullName.empty() ? std::string() : " (" + fullName + ")");
        }
        const std::string value = TextOf(t[5]);
        std::string text = cannot;
        if (EqualsNoCase(value, "Dn"))
            text += LoadStr(IDS_WEB_DOWNLOADED_BY, person.c_str());
        else if (EqualsNoCase(value, "Pl"))
            text += LoadStr(IDS_WEB_EDITED_BY, person.c_str());
        return Fail("EW8ZQ2XK4HMC7TB", 0, text, answer);
    }
    // An answer without CanEdCase leaves the false that both callers stored beforehand.
    if (canEditCase && t[8].Given())
        *canEditCase = IntOf(t[8]) != 0;
    return true;
}

bool CEdWbSess::DoPlPlyFile(std::string* link)
{
    if (link)
        link->clear();
    m_CmdReq.ClearCallbacks();
    // CritErr is listed here and takes index 1, which moves the echo key to 2, NoRights to 3 and
    // SrvErr to 4.
    CTxtFieldTable t(FlatSchema({{TXTF_TEXT, "CritErr"}, {TXTF_TEXT, "PlPlyFile"}, {TXTF_INT32, "NoRights"},
        {TXTF_INT32, "SrvErr"}, {TXTF_TEXT, "GUID"}, {TXTF_TEXT, "FullURL"}, {TXTF_TEXT, "LoadTmLimit"}}));
    if (!RunCommand({"DoPlPlyFile", "PlPlyFile", 2, 4, 3, kNoTimeout, true}, {}, t))
        return false;
    // The link is built aside and handed over only on success; a failure leaves *link empty, as
    // cleared above.
    std::string built;
    if (!BuildFileLink(TextOf(t[6]), TextOf(t[5]), TextOf(t[2]), &built)) {
        m_pErr->AddPoint("EWC7XK2QZ8HM4WB");
        return false;
    }
    if (link)
        *link = built;
    return true;
}

bool CEdWbSess::DoRestLHvk()
{
    m_CmdReq.ClearCallbacks();
    CTxtFieldTable t(EchoSchema("RestLHvk", false));
    return RunCommand({"DoRestLHvk", "RestLHvk", 1, 2, 0, 20000, true}, {}, t);
}

bool CEdWbSess::DoClosEdPl()
{
    m_CmdReq.ClearCallbacks();
    CTxtFieldTable t(EchoSchema("ClosEdPl", false));
    // Closing may take up to 300000 ms, five minutes, against the 20 seconds given to DoEditFlPl
    // and DoRestLHvk.
    return RunCommand({"DoClosEdPl", "ClosEdPl", 1, 2, 0, 300000, true}, {}, t);
}

// With wait the answer is read here. Without it, true means only that the request was started;
// *noRights stays false, and a later failure reaches the manager from UpdReqFinished. Missing
// rights are no failure in this command: a waited call then returns true with *noRights set.
bool CEdWbSess::DoEdFlPlOp(const std::string& data, bool wait, bool* noRights)
{
    m_bNoRights = false;
    if (noRights)
        *noRights = false;
    // A waited call must not keep OnUpdFinished from an earlier background one, or the same answer
    // would be handled twice.
    if (wait)
        m_CmdReq.ClearCallbacks();
    else
        m_CmdReq.SetCallbacks(&CEdWbSess::OnUpdFinished, nullptr, nullptr, this);
    Log("DoEdFlPlOp>>\r\n");
    PrepareSessRequest(m_CmdReq.m_Prm);
    m_CmdReq.m_Prm.nRepeatTimeout = 20000;
    if (!BuildBody({{"EdFlPlOp", m_strFileId}, {"EdOpData", data}}, &m_CmdReq.m_Prm.body, "EWQ8X2ZK4HMC7TW")
        || !m_CmdReq.Start(m_pErr)) {
        m_pErr->AddPoint("EW2HZQ8XK4MC7WB");
        m_CmdReq.ClearCallbacks();
        Log("DoEdFlPlOp<<(ERROR)\r\n");
        return false;
    }
    // EndSession may have run its Cancel just before the Start above, so the flag is tested again
    // and the new request cancelled here.
    if (m_bEnded)
        m_CmdReq.Cancel();
    if (!wait) {
        Log("DoEdFlPlOp<<(OK)\r\n");
        return true;
    }
    CTxtFieldTable t(EchoSchema("EdFlPlOp", true));
    const int32_t bound = m_CmdReq.m_Prm.nRepeatTimeout;
    const bool ok = m_CmdReq.WaitDone(bound, m_pErr, "EWK4Q2XZ8HMC7WB") && CheckCommandEnd(m_CmdReq, "EWX2KQ8Z4HMC7WT")
        && ReadEdFlPlOpAnswer(t, LoggedAnswer(m_CmdReq));
    if (!ok)
        m_pErr->AddPoint("EWZ4XQ2K8HMC7WB");
    else if (noRights)
        *noRights = m_bNoRights;
    Log(FormatStr("DoEdFlPlOp<<(%s)\r\n", ok ? "OK" : "ERROR"));
    return ok;
}

std::string CEdWbSess::LoggedAnswer(const WINHTTP::CVQSRequest& req) const
{
    std::string answer = req.GetResponseText();
    Log(req.GetName() + ", resp.: " + answer + "\r\n");
    return answer;
}

bool CEdWbSess::ReadEdFlPlOpAnswer(CTxtFieldTable& t, const std::string& answer)
{
    // Index 0 is passed for NoRights although the schema has it at 2, because it is kept as a
    // result in m_bNoRights and not turned into an error.
    if (!ParseAnswerText(answer, t, true, 1, m_strFileId, "EWH7ZQ2XK4MC8WB")
        || !CheckErrorKeys(t, 3, 0, answer, "EWQ2ZK7X4HMC8WB"))
        return false;
    m_bNoRights = IntOf(t[2]) != 0;
    return true;
}

bool CEdWbSess::ReadEdFlPlOpAnswer(const std::string& answer, bool* noRights)
{
    CTxtFieldTable t(EchoSchema("EdFlPlOp", true));
    const bool ok = ReadEdFlPlOpAnswer(t, answer);
    // m_bNoRights may still hold the value of an earlier answer when this one fails to parse,
    // hence the test of ok.
    if (noRights)
        *noRights = ok && m_bNoRights;
    return ok;
}

// Applies the checks of DoEditFlPl to an answer text already at hand, without sending a request.
// The outputs are cleared first because the inner overload does not reset them.
bool CEdWbSess::CheckEditFlPl(const std::string& answer, bool* canEditCase, bool* rebuildNeeded)
{
    if (canEditCase)
        *canEditCase = false;
    if (rebuildNeeded)
        *rebuildNeeded = false;
    CTxtFieldTable t(EditFlPlSchema());
    return ParseAnswerText(answer, t, true, 1, m_strFileId, "EWQ4XK2Z8HMC7TB")
        && CheckErrorKeys(t, 3, 2, answer, "EW2QZ8XK4HMC7TW") && CheckEditFlPl(t, answer, canEditCase, rebuildNeeded);
}

void CEdWbSess::OnUpdFinished(void* self)
{
    static_cast<CEdWbSess*>(self)->UpdReqFinished();
}

// The answer to an edit operation sent in the background (network thread).
void CEdWbSess::UpdReqFinished()
{
    Log("UpdReqFinished " + m_CmdReq.GetName() + "\r\n");
    if (m_bEnded)
        return;
    CTxtFieldTable t(EchoSchema("EdFlPlOp", true));
    const bool ok = CheckCommandEnd(m_CmdReq, "EWM2XQ8ZK4HC7WB") && ReadEdFlPlOpAnswer(t, LoggedAnswer(m_CmdReq));
    // The flag is read again, since the session may have ended while the answer was being parsed.
    if (!ok && !m_bEnded && m_pMgr)
        m_pMgr->OnUpdateFailed();
}

bool CEdWbSess::EdFlPlAtt(const std::string& data, const std::string& path, uint64_t size)
{
    Log("EdFlPlAtt>>\r\n");
    m_CmdReq.SetCallbacks(nullptr, &CEdWbSess::ReadUploadPiece, &CEdWbSess::RewindUpload, this);
    PrepareSessRequest(m_CmdReq.m_Prm);
    WINHTTP::RequestPrm& p = m_CmdReq.m_Prm;
    p.strObject = GetUploadPage();
    p.nExtraSource = 2;
    p.strHeaders = std::string("Content-Type: multipart/form-data; boundary=") + kBoundary + "\r\n";
    // The body stops after the headers of the file part; ReadUploadPiece supplies the file's bytes
    // and the closing boundary that complete it.
    p.body = Part("Sess", GetSessionId()) + Part("EdFlPlAtt", m_strFileId) + Part("EdOpData", data) + "--" + kBoundary
        + "\r\nContent-Disposition: form-data; name=\"AttFile\"\r\nContent-Type: application/octet-stream\r\n\r\n";
    bool ok = false;
    // Body, file and closing boundary together must fit a 32-bit length. A file of 4294967295
    // bytes is therefore already refused, because the body adds to it.
    if (p.body.size() + size + kTrailerLength > 4294967295ull) {
        Fail("EW8XK2QZ4HMC7TB", kErrTooLarge, {}, FormatStr("%llu", static_cast<unsigned long long>(size)));
    } else {
        {
            // The lock guards the descriptor and the counts, which the request's callbacks also
            // use.
            std::lock_guard<std::mutex> g(m_uploadLock);
            m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            m_strFilePath = path;
            m_nFileSize = m_nFileLeft = size;
        }
        if (m_fd < 0) {
            Fail("EWQ4K8XZ2HMC7WB", hvk::platform::Win32FromErrno(errno), {}, path);
        } else {
            // Counts only what the callbacks deliver, the file and the closing boundary; the text
            // in body is not part of it.
            p.nStreamLength = uint32_t(size + kTrailerLength);
            CTxtFieldTable t(EchoSchema("EdFlPlAtt", false));
            ok = RunRequest(m_CmdReq, "EWZ2HQ8XK4MC7WB") && CheckCommandEnd(m_CmdReq, "EWK8XQ2Z4HMC7WT")
                && ParseAnswer(m_CmdReq, t, true, 1, m_strFileId, "EW4XZQ8K2HMC7WB")
                && CheckErrorKeys(t, 2, 0, m_CmdReq.GetResponseText(), "EWH8QZ2XK4MC7WB");
        }
    }
    CloseUpload();
    m_CmdReq.ClearCallbacks();
    Log(FormatStr("EdFlPlAtt<<(%s)\r\n", ok ? "OK" : "ERROR"));
    return ok;
}

void CEdWbSess::CloseUpload()
{
    std::lock_guard<std::mutex> g(m_uploadLock);
    if (m_fd >= 0)
        ::close(m_fd);
    // With -1 stored, a second call closes nothing, as when the destructor runs after a finished
    // upload.
    m_fd = -1;
    m_nFileLeft = 0;
    m_strFilePath.clear();
}

bool CEdWbSess::ReadUploadPiece(CMemBuf& buf, COneErrInfo& err, void* self)
{
    auto* s = static_cast<CEdWbSess*>(self);
    std::lock_guard<std::mutex> g(s->m_uploadLock);
    // With 20000 bytes to send and a capacity of 8192, successive calls give 8192, 8192 and 3616
    // bytes, and the next one the closing boundary. An empty file gets the boundary on the first
    // call.
    if (s->m_nFileLeft == 0) {
        const std::string closing = Closing();
        std::memcpy(buf.data, closing.data(), closing.size());
        buf.length = uint32_t(closing.size());
        return true;
    }
    const size_t want = size_t(std::min<uint64_t>(s->m_nFileLeft, buf.capacity));
    const ssize_t n = s->m_fd < 0 ? -1 : ::read(s->m_fd, buf.data, want);
    if (n < 0) {
        err.SetError("EWX4QZ8K2HMC7WB", int(hvk::platform::Win32FromErrno(errno)), "", s->m_strFilePath.c_str());
        return false;
    }
    // The stream length was declared from the given size, so a file that yields fewer bytes than
    // expected fails the upload instead of leaving the body short.
    if (size_t(n) != want) {
        err.SetError("EW7QZ2XK8HMC4WB", int(kErrFail), "", s->m_strFilePath.c_str());
        return false;
    }
    buf.length = uint32_t(n);
    s->m_nFileLeft -= uint64_t(n);
    return true;
}

// A repeated attempt sends the whole body again, so the file is read from its start.
bool CEdWbSess::RewindUpload(COneErrInfo& err, void* self)
{
    auto* s = static_cast<CEdWbSess*>(self);
    std::lock_guard<std::mutex> g(s->m_uploadLock);
    if (s->m_fd < 0 || ::lseek(s->m_fd, 0, SEEK_SET) != 0) {
        err.SetError("EWQ8ZX2K4HMC7WT", int(hvk::platform::Win32FromErrno(errno)), "", s->m_strFilePath.c_str());
        return false;
    }
    // Without the full count, an attempt repeated after the last byte was read would send only the
    // closing boundary.
    s->m_nFileLeft = s->m_nFileSize;
    return true;
}

void CEdWbSess::StatReqFinished()
{
    Log("StatReqFinished Sess: " + GetSessionId() + "\r\n");
    if (m_bEnded)
        return;
    CTxtFieldTable t(FlatSchema({{TXTF_TEXT, "CritErr"}}));
    bool ok = !m_StatReq.HasError() && (m_StatReq.GetStatusCode() >= 200 && m_StatReq.GetStatusCode() < 300);
    // A request that broke off and one answered outside 200 to 299 are recorded differently;
    // neither answer is parsed.
    if (!ok)
        m_StatReq.HasError() ? FailRequest(m_StatReq, "EWC2XQ8ZK4HM7WB") : FailStatus(m_StatReq, "EW4HZ8QX2KMC7WB");
    else
        ok = ParseAnswer(m_StatReq, t, true, 0, {}, "EWZ7XQ2K4HMC8WB");
    if (m_bEnded)
        return;
    // The next status request starts only after a good answer, so the chain stops at the first
    // failure, which the manager is told of, or at the end of the session, which it is not.
    if (ok && !StartStatusRequest(m_pErr)) {
        m_pErr->AddPoint("EWK7QZ2X8HMC4WB");
        ok = false;
    }
    if (!ok && !m_bEnded && m_pMgr)
        m_pMgr->OnStatusFailed();
}
