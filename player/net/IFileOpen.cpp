/*
 * Opens a recording from a web address and keeps a user name and password for a server. OpenSteps
 * readies the work file's HTTP file, takes saved credentials when the address brings none, and
 * hands over to a loop that connects again until the recording opens, the user cancels or an error
 * ends it. The members carry the server name, the saved pair and the user's answers between these
 * steps. The free functions at the end split a login between the settings and the credential
 * store, under one shared form of the server name.
 */
#include "IFileOpen.h"

#include "AppInfo.h"
#include "CredStore.h"
#include "IFile.h"
#include "MessError.h"
#include "RegAccess.h"
#include "STLHelper.h"
#include "WebSess.h"
#include "WorkFile.h"

#include <algorithm>
#include <strings.h>

namespace {

constexpr const char* kCredService = "HttpServ";

// A backslash separates key levels, so a host holding one would land in nested keys; "a\b" becomes
// "a/b". Converting twice changes nothing, which lets HttpServKey take the name OpenSteps has
// already converted.
std::string ServerName(const std::string& host)
{
    std::string s = host;
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

} // namespace

CIFileOpenProc::CIFileOpenProc(IIFileOpenUi& ui, CWorkFile& wf, bool useProxy, uint32_t timeoutMs, bool hidePath)
    : m_ui(ui), m_wf(wf), m_useProxy(useProxy), m_timeout(timeoutMs), m_hidePath(hidePath)
{ }

// Gives null for another kind of file as well as for no file, and the work file keeps ownership.
// OpenSteps tests for null first; TakeSaved and Connect rely on that and use the pointer
// unchecked.
CIFile* CIFileOpenProc::File() const
{
    return dynamic_cast<CIFile*>(m_wf.pIFile.get());
}

bool CIFileOpenProc::IsHvkHttpLink(const std::string& text)
{
    return text.size() > 7 && strncasecmp(text.c_str(), "hvkhttp", 7) == 0;
}

std::string CIFileOpenProc::LinkToUrl(const std::string& text)
{
    return IsHvkHttpLink(text) ? text.substr(3) : text;
}

std::string CIFileOpenProc::GetShownName(const std::string& url, bool hidePath)
{
    return hidePath ? UrlFileName(url) : LoggedUrl(url);
}

int CIFileOpenProc::Fail(CMessError* err, const std::string& url)
{
    // The headline once: a cause that carries one of its own (the recording's open names the
    // file too) gives only its reason, right below.
    std::string cause = err->GetText();
    constexpr std::string_view kHead = "The program cannot open the file ";
    if (cause.compare(0, kHead.size(), kHead) == 0) {
        // Skips the headline and the line breaks after it, so a headline, "\r\n" and "Access
        // denied" leave "Access denied". Without a line break the search starts at size(), finds
        // nothing, and the cause becomes empty.
        const size_t reason = cause.find_first_not_of("\r\n", std::min(cause.find_first_of("\r\n"), cause.size()));
        cause = reason == std::string::npos ? std::string() : cause.substr(reason);
    }
    err->SetText(FormatStr("The program cannot open the file \"%s\".", GetShownName(url, m_hidePath).c_str())
        + (cause.empty() ? std::string() : "\r\n" + cause));
    return -1;
}

void CIFileOpenProc::TakeSaved(const std::string& server)
{
    CMessError noted;
    // A failed read is noted in a local error only: the open goes on without saved credentials and
    // can still ask on a 401.
    if (!ReadHttpServCred(server, &m_savedUser, &m_savedPassword, &noted))
        noted.AddPoint("IFOPENSTEPCRED1");
    if (m_savedUser.empty() || m_savedPassword.empty())
        return;
    CIFile* f = File();
    // Saved credentials travel only encrypted, or when the user says so for this open.
    if (f->IsSecure() || AgreedToPlain(server))
        f->SetCredentials(m_savedUser, m_savedPassword);
}

// Only a yes is kept, so later rounds of the same open do not ask again.
bool CIFileOpenProc::AgreedToPlain(const std::string& server)
{
    if (!m_plainAgreed)
        m_plainAgreed = m_ui.ConfirmPlainCredentials(server);
    return m_plainAgreed;
}

int CIFileOpenProc::OpenSteps(const std::string& url, const std::atomic<bool>& cancelled, CMessError* err)
{
    CIFile* f = File();
    if (!f) {
        err->SetError("IFOPENSTEPS0001", 87);
        return Fail(err, url);
    }
    if (!f->InitReader(m_useProxy, m_timeout) || !f->ParseUrl(url)) {
        err->SetFromOneErr("IFOPENSTEPS0002", &f->GetError());
        return Fail(err, url);
    }
    m_server = ServerName(f->GetHost());
    // Must come before TakeSaved, which may already ask about plain sending and set m_plainAgreed
    // for this server.
    m_prompted = m_remember = m_plainAgreed = false;
    if (f->GetUser().empty() && f->GetPassword().empty())
        TakeSaved(m_server);
    const int r = Connect(cancelled, err);
    if (r < 0)
        return Fail(err, url);
    return r;
}

int CIFileOpenProc::Connect(const std::atomic<bool>& cancelled, CMessError* err)
{
    CIFile* f = File();
    // Set once before the loop, so time spent in the logon dialog counts too. With 20000 ms and
    // pauses of 1000 ms, a busy server gets about twenty tries at most.
    const uint64_t deadline = m_ui.NowMs() + kDeadlineMs;
    for (;;) {
        if (cancelled)
            return 0;
        const int r = f->ConnectUrl();
        if (r == 0)
            return 0;
        if (r > 0) {
            // Runs only after the server has accepted the pair, and before the recording is
            // opened, so the login is kept even if that open fails. A failed save does not stop
            // the open.
            if (m_prompted && m_remember && (f->GetUser() != m_savedUser || f->GetPassword() != m_savedPassword)) {
                CMessError noted;
                if (!SaveHttpServCred(m_server, f->GetUser(), f->GetPassword(), &noted))
                    noted.AddPoint("IFOPENSTEPSAVE1");
            }
            if (!m_wf.OpenIWFile(m_hidePath)) {
                err->AddPoint("IFOPENSTEPOPEN1");
                return -1;
            }
            return 1;
        }
        // A refused password brings the dialog back with the last user name and an empty password.
        // The number of tries has no limit.
        if (f->GetError().GetCode() == 401) {
            std::string user = f->GetUser(), password;
            bool remember = false;
            if (!m_ui.LogonPrompt(m_server, &user, &password, &remember))
                return 0;
            // A password typed for a plain connection goes out only when the user agrees.
            if (!f->IsSecure() && !AgreedToPlain(m_server)) {
                err->SetError(
                    "IFOPENSTEPPLAIN", 5, "The password was not sent: the connection to the server is not encrypted.");
                return -1;
            }
            f->SetCredentials(user, password);
            m_prompted = true;
            m_remember = remember;
            continue;
        }
        // A closed connection counts as "still being prepared" only when the file has a server
        // tag; without one, -2 falls through to the general connection error.
        if (r == -2 && !f->GetServerTag().empty()) {
            if (m_ui.NowMs() < deadline) {
                m_ui.SleepMs(kRetryMs);
                continue;
            }
            err->SetError("IFOPENSTEPBUSY1", f->GetError().GetCode(),
                "The file is now being processed on the server. Try again later.");
            return -1;
        }
        err->SetFromOneErr("IFOPENSTEPCONN1", &f->GetError());
        return -1;
    }
}

// ---- saved credentials ------------------------------------------------------------------------

std::string HttpServKey(const std::string& server)
{
    return CAppInfo().GetRegistryRoot() + "\\" + kCredService + "\\" + ServerName(server);
}

// True does not mean that credentials were found: a missing key gives true with both strings
// empty, and a failed password lookup gives true with the user name alone. That is why TakeSaved
// tests both strings.
bool ReadHttpServCred(const std::string& server, std::string* user, std::string* password, CMessError* err)
{
    user->clear();
    password->clear();
    if (server.empty()) {
        err->SetError("IFCREDREAD00001", 87);
        return false;
    }
    CRegAccess key(err);
    const int open = key.OpenIfExists(HKEY_CURRENT_USER, HttpServKey(server).c_str(), KEY_READ);
    if (open < 0)
        return false;
    if (open == 0 || key.ReadStr("Username", user) <= 0)
        return true;
    std::string secret;
    hvk::platform::ICredStore& store = CWebSess::PasswordStore();
    if (store.Lookup(kCredService, ServerName(server), &secret))
        *password = std::move(secret);
    return true;
}

// The user name is written first, so when the credential store fails the result is false although
// the new name is already in the settings.
bool SaveHttpServCred(const std::string& server, const std::string& user, const std::string& password, CMessError* err)
{
    if (server.empty()) {
        err->SetError("IFCREDSAVE00001", 87);
        return false;
    }
    CRegAccess key(err);
    if (!key.Open(HKEY_CURRENT_USER, HttpServKey(server).c_str(), KEY_WRITE) || !key.SetStr("Username", user.c_str())) {
        err->AddPoint("IFCREDSAVE00002");
        return false;
    }
    if (password.empty())
        return true;
    if (!CWebSess::PasswordStore().Store(kCredService, ServerName(server), password)) {
        err->SetError("IFCREDSAVE00003", 5, "The password cannot be saved.");
        return false;
    }
    return true;
}
