/*
 * Opens a session with the web access server, keeps it alive and runs commands in it. NewSession
 * splits the search page address, fetches that page with one logon scheme after the other, takes
 * the session id from its g_SrvParms line and starts the status request. A command such as
 * DoReqFileOps then goes through BuildBody, RunRequest, CheckCommandEnd and ParseAnswer. The
 * status request runs beside the commands and reports its end on the network thread. The session
 * id is shared under a lock; m_bEnded stops new request bodies and m_bStatOff stops the status
 * polling.
 */
#include "WebSess.h"

#include "AppInfo.h"
#include "CodePage.h"
#include "CredStore.h"
#include "CryptData.h"
#include "MainOptFolders.h"
#include "MessError.h"
#include "NetStrings.h"
#include "OptProf.h"
#include "RapidJsonHelper.h"
#include "ReleaseModeDebug.h"
#include "STLHelper.h"
#include "SecretFilter.h"
#include "VqsNet.h"
#include "VqsProtocol.h"

#include <chrono>

using namespace VqsProtocol;
using WINHTTP::CVQSRequest;

namespace {

constexpr uint32_t kErrBadUrl = 0x803D0020;
constexpr uint32_t kSessErrInvalidData = 13;
constexpr uint32_t kErrBadValue = 87;
constexpr uint32_t kSessErrCancelled = 1223;
// Bounds the wait of each logon attempt, not of the whole logon: five attempts, each answered just
// in time with 401, can take about 100 s.
constexpr int kLogonTimeoutMs = 20000;
constexpr int kStatusSpacingMs = 1000;
// The key ends with the opening brace, because ScanSrvParms steps back onto it to begin the JSON
// there.
constexpr const char* kSrvParmsKey = "g_SrvParms = {";
// Bounds of what the server gives: a session id (a GUID in practice) goes back with every
// command, the status answer with the next status request, and no text field of an answer
// needs more than the longest link.
constexpr size_t kMaxSessIdBytes = 256;
constexpr uint32_t kMaxStatusAnswerBytes = 64u << 10;
constexpr size_t kMaxFieldBytes = 64u << 10;

// Scheme bits of the logon attempts 0-4: none, Negotiate, NTLM, Digest, Basic. There is no
// Passport logon here, so a 401 after Basic is the last answer.
constexpr uint32_t kLogonSchemes[]
    = {0, WINHTTP::kAuthNegotiate, WINHTTP::kAuthNtlm, WINHTTP::kAuthDigest, WINHTTP::kAuthBasic};

CReleaseModeDebug* CommonLog()
{
    CReleaseModeDebug* log = CMessError::GetDefaultChannel();
    return log ? log : &g_ReleaseModeDebProt;
}

// Every text the answer carried is within the bound of a field.
bool FieldsInBounds(const CTxtFieldTable& t)
{
    for (size_t i = 0; i < t.size(); ++i)
        if (TextOf(t[i]).size() > kMaxFieldBytes)
            return false;
    return true;
}

bool IsSuccess(uint32_t status)
{
    return status >= 200 && status < 300;
}

// Scheme, host (without port) and port of an address; false when it has none of the forms
// http://host[:port]/... and https://host[:port]/... or carries a user part.
struct UrlParts {
    std::string scheme, host;
    int port = 0;
    std::string path;
};

// Cuts the address by searching, without decoding anything. The first slash behind the host is
// required, so an address without a path is refused. The port stays 0 when none is given, which a
// request takes as the scheme's own port. On false, out may already be partly filled.
bool SplitUrl(const std::string& url, UrlParts& out)
{
    const size_t sep = url.find("://");
    if (sep == std::string::npos || sep == 0)
        return false;
    out.scheme = LowerAscii(url.substr(0, sep));
    if (out.scheme != "http" && out.scheme != "https")
        return false;
    const size_t hostBegin = sep + 3;
    const size_t slash = url.find('/', hostBegin);
    if (slash == std::string::npos || slash == hostBegin)
        return false;
    std::string host = url.substr(hostBegin, slash - hostBegin);
    if (host.find('@') != std::string::npos || host.find_first_of(" \t\r\n\\") != std::string::npos)
        return false;
    // Where the host has a closing bracket, a colon marks the port only behind it: [::1]:8080
    // gives port 8080, while the last colon of [::1] lies inside the brackets and belongs to the
    // host. The brackets stay part of the host.
    const size_t close = host.rfind(']');
    const size_t colon = host.rfind(':');
    out.port = 0;
    if (colon != std::string::npos && (close == std::string::npos || colon > close)) {
        const std::string digits = host.substr(colon + 1);
        // At most five digits keep the number within an int for atoi; the range test below then
        // refuses 0 and 65536 to 99999.
        if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        out.port = std::atoi(digits.c_str());
        if (out.port < 1 || out.port > 65535)
            return false;
        host.resize(colon);
    }
    if (host.empty())
        return false;
    out.host = host;
    out.path = url.substr(slash);
    return true;
}

} // namespace

CWebSess::CWebSess(CMessError* err, CVqsNet* net) : m_pErr(err), m_StatReq(net), m_CmdReq(net), m_pNet(net)
{
    NetStringsRegistered();
    m_StatReq.SetCallbacks(&CWebSess::OnStatFinished, nullptr, nullptr, this);
}

CWebSess::~CWebSess()
{
    // The flag and the cleared callbacks come before Cancel, so a status request ending just now
    // finds nothing more to call. Cancel also waits, within its time bound, for a finished
    // operation under way, which holds a pointer to this object.
    m_bStatOff = true;
    m_StatReq.ClearCallbacks();
    m_StatReq.Cancel();
    m_CmdReq.Cancel();
    SetSessionId({});
    SecretFilter::Unregister(m_Prm.strPassword);
}

void CWebSess::InitWebSessPrm(WebSessPrm& prm)
{
    prm = WebSessPrm {};
}

void CWebSess::ReadWebSessPrm(COptProf& opts, WebSessPrm& prm)
{
    prm.strSearchPage = opts.GetOptStr("FWebSearchPage");
    prm.bUseWinAccount = opts.GetOptBool("FWebUseWinAccount") ? 1 : 0;
    prm.strAccountName = opts.GetOptStr("FWebAccountName");
    prm.arrFileHosts = opts.GetOptStrList("FWebFileHosts");
    // Cleared before the lookup, so a password left in prm from an earlier read does not survive
    // when neither the store nor the option has one. The account name is read before this, as it
    // is the key of the lookup.
    prm.strPassword.clear();
    hvk::platform::ICredStore& store = PasswordStore();
    if (store.Lookup(kPassService, prm.strAccountName, &prm.strPassword) || !opts.HasOpt("FWebPassword"))
        return;
    // Saved by an older version as an option: it moves to the store, and the option goes once
    // the store holds it (or it was none).
    prm.strPassword = DecipherPassword(opts.GetOptBin("FWebPassword"));
    if (prm.strPassword.empty() || store.Store(kPassService, prm.strAccountName, prm.strPassword))
        opts.DeleteOpt("FWebPassword");
}

hvk::platform::ICredStore& CWebSess::PasswordStore()
{
    // An installed store wins and is asked for again at each call. The settings store is built
    // once, by the first call that finds none installed, and then kept.
    if (hvk::platform::ICredStore* installed = hvk::platform::InstalledCredStore())
        return *installed;
    static const std::unique_ptr<hvk::platform::ICredStore> settings = MakeSettingsStore();
    return *settings;
}

std::unique_ptr<hvk::platform::ICredStore> CWebSess::MakeSettingsStore()
{
    return std::make_unique<hvk::platform::CSettingsCredStore>(CAppInfo().GetRegistryRoot(), "FWebPassKey",
        kPassKeyStandard,
        [](const std::string& keyText, uint8_t* data, int32_t len) { CryptData_CryptOnceInPlace(keyText, data, len); });
}

bool CWebSess::SavePassword(const std::string& account, const std::string& password)
{
    hvk::platform::ICredStore& store = PasswordStore();
    // An empty password is not stored as a value: it removes the account's entry.
    return password.empty() ? store.Erase(kPassService, account) : store.Store(kPassService, account, password);
}

std::vector<uint8_t> CWebSess::EncipherPassword(const std::string& password)
{
    std::vector<uint8_t> bytes(password.begin(), password.end());
    CryptData_CryptOnceInPlace(GetMachineKeyText("FWebPassKey", kPassKeyStandard), bytes.data(), int32_t(bytes.size()));
    return bytes;
}

// Runs the same in-place call with the same key text as EncipherPassword. A wrong key gives no
// error, only other bytes, so the result counts as a password only if it is valid UTF-8 without
// control characters; otherwise the answer is empty. The parameter is a copy of the caller's
// bytes, and that copy is zeroed here once the text is taken.
std::string CWebSess::DecipherPassword(std::vector<uint8_t> bytes)
{
    CryptData_CryptOnceInPlace(GetMachineKeyText("FWebPassKey", kPassKeyStandard), bytes.data(), int32_t(bytes.size()));
    std::string plain(bytes.begin(), bytes.end());
    std::fill(bytes.begin(), bytes.end(), 0);
    bool usable = hvk::platform::IsValidUtf8(plain);
    for (unsigned char c : plain)
        usable = usable && c >= 0x20 && c != 0x7F;
    if (!usable) {
        std::fill(plain.begin(), plain.end(), '\0');
        return {};
    }
    return plain;
}

std::vector<TXTFIELD_DESCR> CWebSess::SrvParmsSchema()
{
    using E = TXTFIELD_DESCR;
    // The number of a record counts its entries with its own opening and its End: CaseFlds has 4
    // (the opening, N, T, End), sCaseFlds 7 and the whole table 13. A new field therefore raises
    // the number of each record around it. ScanSrvParms reads the session id at index 1, right
    // behind the outer record, so sSessGUID has to stay first.
    return {E::Record("SrvParms", 13), E::Field(TXTF_TEXT, "sSessGUID"), E::Record("sCaseFlds", 7),
        E::Array("CaseFlds", TXTF_RECORD), E::Record("CaseFlds", 4), E::Field(TXTF_TEXT, "N"),
        E::Field(TXTF_INT32, "T"), E::End(), E::End(), E::Field(TXTF_TEXT, "sOfficer"),
        E::Field(TXTF_INT32, "bAuthMode"), E::Field(TXTF_INT32, "bIsWqm"), E::End()};
}

std::vector<TXTFIELD_DESCR> CWebSess::FileOpsSchema()
{
    // ReadFileOpsAnswer picks fields out of this table by the kOps index constants, so a change of
    // the order here has to be matched there.
    return FlatSchema({{TXTF_TEXT, "CritErr"}, {TXTF_TEXT, "ReqFileOps"}, {TXTF_INT32, "Hvk"}, {TXTF_INT32, "GlHvk"},
        {TXTF_INT32, "QLM"}, {TXTF_INT32, "Edit"}, {TXTF_INT32, "CanPlay"}, {TXTF_INT32, "CanEdit"},
        {TXTF_INT32, "CanHist"}, {TXTF_INT32, "Cloud"}});
}

bool CWebSess::IsSessionOpen() const
{
    std::lock_guard<std::mutex> g(m_sessLock);
    return !m_strSessId.empty();
}

std::string CWebSess::GetSessionId() const
{
    std::lock_guard<std::mutex> g(m_sessLock);
    return m_strSessId;
}

void CWebSess::SetSessionId(const std::string& id)
{
    // The old id leaves the secret filter and the new one enters it under the same lock, so the
    // filter follows the stored id. The mutex is not recursive: a caller must not hold it already.
    std::lock_guard<std::mutex> g(m_sessLock);
    SecretFilter::Unregister(m_strSessId);
    m_strSessId = id;
    SecretFilter::Register(m_strSessId);
}

void CWebSess::Log(const std::string& text) const
{
    CommonLog()->Output(0, RedactText(text).c_str());
}

// Puts the failure into err, or into the session's own error object when err is null, with both
// texts masked. The result is false in every case, so a caller can report and return in one
// statement.
bool CWebSess::Fail(const char* site, uint32_t code, const std::string& text, const std::string& ext, CMessError* err)
{
    (err ? err : m_pErr)->SetError(site, code, RedactText(text), RedactText(ext));
    return false;
}

bool CWebSess::FailRequest(CVQSRequest& req, const char* site)
{
    COneErrInfo e;
    req.GetError(e);
    // Only the copy is masked; the request keeps its own record as it was.
    e.m_textExt = RedactText(e.m_textExt);
    m_pErr->SetFromOneErr(site, &e);
    return false;
}

bool CWebSess::FailStatus(CVQSRequest& req, const char* site)
{
    // The HTTP status itself becomes the error code here, unlike FailRequest, which passes on the
    // code the request recorded.
    return Fail(site, req.GetStatusCode(), req.GetStatusText(), req.GetStatusDescription());
}

bool CWebSess::ParseSearchPageUrl(const std::string& url)
{
    UrlParts parts;
    if (!SplitUrl(url, parts))
        return false;
    m_strScheme = parts.scheme;
    m_strServer = parts.host;
    m_nPort = parts.port;
    m_strSearchPath = parts.path;
    // The other pages are taken to lie beside the search page: the path /a/s.htm gives the prefix
    // /a/ and the play request page /a/Lrx_Vqs_Ply_Req.htm. The file folder is cut from the full
    // address instead, so it keeps scheme, host and port as they were written.
    const std::string prefix = m_strSearchPath.substr(0, m_strSearchPath.rfind('/') + 1);
    m_strPlayReqPage = prefix + "Lrx_Vqs_Ply_Req.htm";
    m_strUploadPage = prefix + "Lrx_Vqs_Upload_AttReq.htm";
    m_strFileFolder = url.substr(0, url.rfind('/') + 1) + "Vqs_Files";
    return true;
}

void CWebSess::PrepareSessRequest(WINHTTP::RequestPrm& prm) const
{
    // Everything is reset first, so callers set timeout, object, verb and body after this call;
    // values set before it are lost.
    prm = WINHTTP::RequestPrm {};
    prm.pLog = CommonLog();
    prm.strScheme = m_strScheme;
    prm.strServer = m_strServer;
    prm.nPort = m_nPort;
    prm.strObject = m_strPlayReqPage;
    prm.strVerb = "POST";
    prm.nAnswerHandling = 1;
}

// Ends the previous session and opens a new one; the steps build on each other and the first
// failure stops the rest. The schema has to be laid out like SrvParmsSchema and receives the
// server's parameters. A null argument gives false without an entry in the error object.
bool CWebSess::NewSession(const WebSessPrm* prm, CTxtFieldTable* schema)
{
    if (!prm || !schema)
        return false;
    EndSession();
    m_bEnded = false;
    m_pErr->Clear();
    // The old password has to be unregistered before m_Prm is overwritten, since its text is what
    // the filter is given. The new one is registered before the logon, so log lines written from
    // here on are masked.
    SecretFilter::Unregister(m_Prm.strPassword);
    m_Prm = *prm;
    SecretFilter::Register(m_Prm.strPassword);
    // No search page is not an error: the call succeeds, but no session is opened and
    // IsSessionOpen stays false.
    if (m_Prm.strSearchPage.empty())
        return true;
    Log(FormatStr("WebSess::NewSession (UseWinAcc=%s AccountName=%s)>>\r\n", m_Prm.bUseWinAccount ? "TRUE" : "FALSE",
        m_Prm.strAccountName.c_str()));
    if (!ParseSearchPageUrl(m_Prm.strSearchPage))
        return Fail("WS3KZ8QWX2HVM7C", kErrBadUrl, {}, m_Prm.strSearchPage);
    if (!RunLogon(m_Prm))
        return false;
    if (!ReadSrvParms(schema))
        return false;
    // Has to be cleared before the restart: with the flag still set, StartStatusRequest returns
    // true without starting anything.
    m_bStatOff = false;
    m_statStart = 0;
    if (!RestartStatusRequest(m_pErr)) {
        m_pErr->AddPoint("WSX7H2QKC9MZ4WB");
        return false;
    }
    Log("WebSess::NewSession<<\r\n");
    return true;
}

// The search page, asked for with one logon scheme after the other while the server answers
// 401.
bool CWebSess::RunLogon(const WebSessPrm& prm)
{
    // With an account name and no Windows account the attempt without credentials is left out and
    // the logon begins with Negotiate; in the other cases it begins at 0.
    const bool named = !prm.bUseWinAccount && !prm.strAccountName.empty();
    m_CmdReq.ClearCallbacks();
    PrepareSessRequest(m_CmdReq.m_Prm);
    int attempt = named ? 1 : 0;
    for (; attempt < int(std::size(kLogonSchemes)); ++attempt) {
        WINHTTP::RequestPrm& p = m_CmdReq.m_Prm;
        p.nAuthScheme = kLogonSchemes[attempt];
        p.bUseWinAccount = prm.bUseWinAccount != 0;
        p.strUserName = prm.strAccountName;
        p.strPassword = prm.strPassword;
        p.strVerb = "GET";
        p.strObject = m_strSearchPath;
        p.nRepeatTimeout = kLogonTimeoutMs;
        if (!m_CmdReq.Start(m_pErr)) {
            m_pErr->AddPoint("WS9TQ4BZK7XW2HN");
            return false;
        }
        if (!m_CmdReq.WaitDone(kLogonTimeoutMs, m_pErr, "WSB2XK7QZ4MW9HC"))
            return false;
        if (m_bEnded)
            return false;
        if (m_CmdReq.HasError())
            return FailRequest(m_CmdReq, "WS6HMZ2KQ8XC4TW");
        const uint32_t status = m_CmdReq.GetStatusCode();
        // With neither a Windows account nor a name there are no credentials to try, so a 401 to
        // the first attempt is final.
        if (status == 401 && attempt == 0 && !prm.bUseWinAccount && prm.strAccountName.empty())
            return FailStatus(m_CmdReq, "WS4QW8ZKX2MH7BC");
        if (status != 401)
            break;
    }
    if (m_bEnded)
        return false;
    // Reached with the first answer other than 401, or with the 401 that followed Basic; only 200
    // to 299 lets the logon succeed.
    if (!IsSuccess(m_CmdReq.GetStatusCode()))
        return FailStatus(m_CmdReq, "WSZ8C4KQ2XHM7WT");
    return true;
}

// The line "g_SrvParms = {...}" of the search page: its JSON up to the line end.
bool CWebSess::ReadSrvParms(CTxtFieldTable* schema)
{
    std::string json, id;
    // Works on the answer m_CmdReq still holds from RunLogon, so no other command may run on that
    // request in between. While the line is not found whole, the error carries the full answer;
    // after that only the JSON.
    const int r = ScanSrvParms(m_CmdReq.GetResponseText(), schema, &json, &id);
    if (r == kScanNoLine)
        return Fail("WSK4X8QZ2MW7HCB", kSessErrInvalidData, {}, m_CmdReq.GetAnswerWithDescription());
    if (r == kScanNoLineEnd)
        return Fail("WSQ2H7KZ8XC4MWB", kSessErrInvalidData, {}, m_CmdReq.GetAnswerWithDescription());
    if (r == kScanBadFields)
        return Fail("WS7MZK2QX8HW4CB", kSessErrInvalidData, {}, json);
    if (r == kScanBadId)
        return Fail("WSC8ZQ4XK2MH7WB", kSessErrInvalidData, {}, json);
    SetSessionId(id);
    Log("Vqs SrvParms: " + json + "\r\n");
    return true;
}

// Needs neither a session nor the network. json is filled as soon as the line is found whole, so a
// caller can report it even when the fields or the id are refused; id is filled only with kScanOk.
int CWebSess::ScanSrvParms(const std::string& page, CTxtFieldTable* schema, std::string* json, std::string* id)
{
    json->clear();
    id->clear();
    const size_t at = page.find(kSrvParmsKey);
    if (at == std::string::npos)
        return kScanNoLine;
    // The key is 14 characters long and its last one is the brace: a key found at 100 gives a JSON
    // that begins at 113.
    const size_t begin = at + std::string_view(kSrvParmsKey).size() - 1;
    const size_t end = page.find("\r\n", begin);
    if (end == std::string::npos)
        return kScanNoLineEnd;
    *json = page.substr(begin, end - begin);
    const std::string fields = JsonToTxtFields(json->c_str());
    schema->Reset();
    // Parse has to use up the whole text; a smaller result means that a part did not fit the
    // schema.
    if (fields.empty() || schema->Parse(fields.c_str()) != int64_t(fields.size()) || !FieldsInBounds(*schema))
        return kScanBadFields;
    const std::string given = TextOf((*schema)[1]);
    // A page without a session id opens no session; one beyond any GUID's length, or one the
    // command bodies could not carry, neither.
    if (given.empty() || given.size() > kMaxSessIdBytes || !IsSafeValue(given))
        return kScanBadId;
    *id = given;
    return kScanOk;
}

bool CWebSess::BuildBody(const Fields& fields, std::string* body, const char* site, CMessError* err)
{
    // Nothing more goes out for a session that was ended.
    if (m_bEnded)
        return Fail(site, kSessErrCancelled, LoadStr(IDS_WEB_SESSION_ENDED), {}, err);
    // The id always comes first, then each field as name=value behind a separator. Names and
    // values go in unescaped, which is why both are tested. On a refused value only the field's
    // name is reported and the caller's body stays unchanged.
    std::string b = "Sess=" + GetSessionId();
    for (const auto& f : fields) {
        if (!IsSafeValue(f.second) || !IsSafeValue(f.first)) {
            (err ? err : m_pErr)->SetError(site, kErrBadValue, LoadStr(IDS_WEB_UNSAFE_VALUE), f.first);
            return false;
        }
        b.append(kSep);
        b += f.first + "=" + f.second;
    }
    *body = std::move(b);
    return true;
}

bool CWebSess::RunRequest(CVQSRequest& req, const char* site)
{
    if (!req.Start(m_pErr)) {
        m_pErr->AddPoint(site);
        return false;
    }
    // An end of the session that came before the start could not cancel the request.
    if (m_bEnded)
        req.Cancel();
    // The wait uses the same limit as a repeated attempt, so one setting bounds both;
    // PrepareFileOps gives kFileOpsWaitMs this way. True means only that the request has ended,
    // and CheckCommandEnd still has to judge how.
    const int32_t bound = req.m_Prm.nRepeatTimeout > 0 ? req.m_Prm.nRepeatTimeout : kDefaultWaitMs;
    if (!req.WaitDone(bound, m_pErr, site))
        return false;
    return true;
}

bool CWebSess::CheckCommandEnd(CVQSRequest& req, const char* site)
{
    // An ended session stopped the command: whatever it was to do is not done.
    if (m_bEnded)
        return Fail(site, kSessErrCancelled, LoadStr(IDS_WEB_SESSION_ENDED), req.GetName());
    // The request's own error is tested before the status, because without a complete transfer the
    // status does not tell the outcome.
    if (req.HasError())
        return FailRequest(req, site);
    if (!IsSuccess(req.GetStatusCode()))
        return FailStatus(req, site);
    return true;
}

bool CWebSess::ParseAnswer(
    CVQSRequest& req, CTxtFieldTable& schema, bool critErr, int echoIndex, const std::string& echo, const char* site)
{
    const std::string answer = req.GetResponseText();
    Log(req.GetName() + ", resp.: " + answer + "\r\n");
    return ParseAnswerText(answer, schema, critErr, echoIndex, echo, site);
}

// Turns the JSON into field text and parses that into schema. With critErr set, CritErr is looked
// for first through a table of its own, so the server's message is reported before the answer is
// measured against the full schema. Index 0 is the record itself, hence an echoIndex of 0 asks for
// no echo.
bool CWebSess::ParseAnswerText(const std::string& answer, CTxtFieldTable& schema, bool critErr, int echoIndex,
    const std::string& echo, const char* site)
{
    schema.Reset();
    // A blank answer is accepted and leaves the schema reset, unless an echo is asked for. An
    // answer that has text but converts to nothing is refused.
    const bool empty = answer.find_first_not_of(" \t\r\n") == std::string::npos;
    const std::string fields = empty ? std::string() : JsonToTxtFields(answer.c_str());
    if (!empty && fields.empty())
        return Fail(site, kSessErrInvalidData, {}, answer);
    if (critErr && !fields.empty()) {
        CTxtFieldTable crit(FlatSchema({{TXTF_TEXT, "CritErr"}}));
        if (crit.Parse(fields.c_str()) != int64_t(fields.size()))
            return Fail(site, kSessErrInvalidData, {}, answer);
        if (crit[1].Given())
            return Fail(site, 0, TextOf(crit[1]), answer);
    }
    if (!fields.empty() && (schema.Parse(fields.c_str()) != int64_t(fields.size()) || !FieldsInBounds(schema)))
        return Fail(site, kSessErrInvalidData, {}, answer);
    // The echo tells that the answer is the one to this command: it must be there and equal.
    if (echoIndex > 0 && (!schema[size_t(echoIndex)].Given() || TextOf(schema[size_t(echoIndex)]) != echo))
        return Fail(site, kSessErrInvalidData, {}, answer);
    return true;
}

bool CWebSess::CheckErrorKeys(
    const CTxtFieldTable& schema, int srvErr, int noRights, const std::string& answer, const char* site)
{
    // An index of 0 or less leaves that test out; the server error is reported before missing
    // rights when both are set.
    if (srvErr > 0 && IntOf(schema[size_t(srvErr)]) != 0)
        return Fail(site, 0, LoadStr(IDS_WEB_SERVER_ERROR), answer);
    if (noRights > 0 && IntOf(schema[size_t(noRights)]) != 0)
        return Fail(site, 0, LoadStr(IDS_WEB_NO_RIGHTS), answer);
    return true;
}

bool CWebSess::DoReqFileOps(const std::string& ops, std::string* answer, CTxtFieldTable* schema)
{
    if (!schema || !answer || ops.empty())
        return false;
    Log("CWebSess::DoReqFileOps: " + ops + ">>\r\n");
    // The command request is shared with the logon, so callbacks left by an earlier use are
    // dropped before it is set up again.
    m_CmdReq.ClearCallbacks();
    if (!PrepareFileOps(m_CmdReq, ops) || !RunRequest(m_CmdReq, "WSW2QZ7KX4HM8CB"))
        return false;
    return ReadFileOpsAnswer(m_CmdReq, ops, answer, schema);
}

bool CWebSess::PrepareFileOps(CVQSRequest& req, const std::string& ops)
{
    PrepareSessRequest(req.m_Prm);
    // Set after PrepareSessRequest, which resets all parameters; RunRequest also takes its waiting
    // time from here.
    req.m_Prm.nRepeatTimeout = kFileOpsWaitMs;
    return BuildBody({{"ReqFileOps", ops}}, &req.m_Prm.body, "WSH4XQ8ZK2MC7WB");
}

bool CWebSess::ReadFileOpsAnswer(CVQSRequest& req, const std::string& ops, std::string* answer, CTxtFieldTable* schema)
{
    if (!CheckCommandEnd(req, "WSM7XK2QZ8HW4CT"))
        return false;
    *answer = req.GetResponseText();
    // Parsed without the critical error and echo tests of ParseAnswer, because the schema holds
    // both fields itself and they are judged below, each with its own error site.
    if (!ParseAnswer(req, *schema, false, 0, {}, "WST8HZ4KQ2XM7CB"))
        return false;
    if ((*schema)[kOpsCritErr].Given())
        return Fail("WSQ7XZ2K8HMW4CB", 0, TextOf((*schema)[kOpsCritErr]), *answer);
    if (!(*schema)[kOpsEcho].Given() || TextOf((*schema)[kOpsEcho]) != ops)
        return Fail("WS2KXQ8Z4HMC7WT", kSessErrInvalidData, {}, *answer);
    Log("CWebSess::DoReqFileOps<<\r\n");
    return true;
}

bool CWebSess::RestartStatusRequest(CMessError* err)
{
    // The parameters may only be changed once the old request is idle, which Cancel sees to.
    m_StatReq.Cancel();
    PrepareSessRequest(m_StatReq.m_Prm);
    m_StatReq.m_Prm.pLog = CommonLog();
    m_StatReq.m_Prm.nMaxAnswer = kMaxStatusAnswerBytes;
    // Zero means that no status request has run in this session: the next one then carries no
    // previous answer and starts without a delay.
    m_statStart = 0;
    return StartStatusRequest(err);
}

bool CWebSess::StartStatusRequest(CMessError* err)
{
    // A session that is shutting down starts nothing, and that counts as success.
    if (m_bStatOff)
        return true;
    // The answer to the last status request goes back with the next one.
    const std::string previous = m_statStart.load() == 0 ? std::string() : TrimSpaceRight(m_StatReq.GetResponseText());
    Fields fields;
    if (!previous.empty())
        fields.emplace_back("PAnsw", previous);
    CMessError local;
    CMessError& e = err ? *err : local;
    if (!BuildBody(fields, &m_StatReq.m_Prm.body, "WS8ZK4QX2HM7CWB", &e))
        return false;
    // Status requests start at least a second apart; one the server held longer goes at once.
    const uint64_t now = TickMs();
    // If the last start was at 5000 and it is now 5300, the delay is 700 and the new start is
    // noted as 6000, the time at which the transfer really begins. At 7200 the delay is 0.
    const uint64_t last = m_statStart.load();
    const uint64_t delay = (last && now < last + kStatusSpacingMs) ? last + kStatusSpacingMs - now : 0;
    m_StatReq.m_Prm.nStartDelay = int32_t(delay);
    // Stored before Start, since the request can run and finish on the network thread before Start
    // returns.
    m_statStart = now + delay;
    if (!m_StatReq.Start(&e)) {
        e.AddPoint("WSK2QX7Z8HMC4WB");
        return false;
    }
    return true;
}

// Runs on the network thread under the request's lock. A request that ends while the session is
// being closed is ignored here.
void CWebSess::OnStatFinished(void* self)
{
    auto* s = static_cast<CWebSess*>(self);
    if (!s->m_bStatOff)
        s->StatReqFinished();
}

void CWebSess::StatReqFinished() { }

void CWebSess::EndSession()
{
    // Set before Cancel, so that a finished operation running at this moment starts no further
    // status request. The id goes last, and IsSessionOpen is false from then on. A running command
    // is not cancelled here.
    m_bStatOff = true;
    m_StatReq.Cancel();
    SetSessionId({});
}

// Makes the link under which a recording is opened, always with hvk in front of the scheme. A full
// address from the server is used as it is if its host is accepted; otherwise the link is put
// together from the file folder, the guid if there is one, and the file name. link is empty after
// a failure.
bool CWebSess::BuildFileLink(const std::string& fullUrl, const std::string& guid, const std::string& playFile,
    std::string* link, CMessError* err)
{
    link->clear();
    if (!fullUrl.empty()) {
        UrlParts parts;
        // Accepted are the session's own server and the hosts listed in the options, compared
        // whole and without regard to letter case. Port and scheme play no part, and a subdomain
        // of a listed host needs an entry of its own.
        bool allowed = SplitUrl(fullUrl, parts) && LowerAscii(parts.host) == LowerAscii(m_strServer);
        for (const std::string& h : m_Prm.arrFileHosts)
            allowed = allowed || (SplitUrl(fullUrl, parts) && LowerAscii(parts.host) == LowerAscii(h));
        if (!allowed)
            return Fail("WS4HXQ2ZK8MW7CT", kSessErrInvalidData, LoadStr(IDS_WEB_FOREIGN_LINK), fullUrl, err);
        *link = "hvk" + fullUrl;
        return true;
    }
    // Without a full address the file name is the one part that cannot be left out. Guid G1 and
    // file f.x give a link ending in Vqs_Files/G1/f.x, and without the guid in Vqs_Files/f.x.
    if (playFile.empty())
        return Fail("WSZ2XK4Q8HMC7WB", kSessErrInvalidData, {}, "PlPlyFile", err);
    *link = "hvk" + m_strFileFolder + (guid.empty() ? std::string() : "/" + guid) + "/" + playFile;
    return true;
}
