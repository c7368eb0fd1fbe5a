/*
 * Reads one HTTP or HTTPS object as a positioned byte stream through libcurl's multi interface,
 * with at most one request open. A session comes first, then Connect stores the target and may
 * probe it, a seek opens a ranged GET, and reads take its body from there. Drive pumps curl for
 * headers and body alike, while the Transfer callbacks fill the caller's buffer or a pending store
 * that the next read empties first. Failures are recorded in m_err, then returned as a code or
 * thrown as a heap copy; the overloads near the end turn those throws into plain return values.
 */
#include "IFileHttp.h"

#include "PathUtil.h"
#include "ReleaseModeDebug.h"
#include "STLHelper.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>
#include <strings.h>

namespace {

using Clock = std::chrono::steady_clock;

// Upper bound of one poll in Drive, so the abort flag and the deadline are looked at again after
// 50 ms at the latest even when the socket stays silent.
constexpr int kPollStepMs = 50;
// The longest object and the most header bytes of one answer the reader takes.
constexpr int64_t kMaxContentLength = int64_t(1) << 50;
constexpr size_t kMaxHeaderBytes = 64u << 10;
// The least rate that makes progress: a read that waited its whole time-out must have got at
// least this much a second of it (or all it asked for), else the server is too slow to read.
constexpr uint64_t kLeastBytesPerSec = 1024;
// Body bytes kept while no caller's buffer takes them; beyond this the transfer pauses.
constexpr size_t kPendingMax = 65536;
constexpr int kErrBusy = int(IWorkNetFile::kBusyCode);

std::mutex g_defaultsMx;
CIFileHttp::Defaults g_defaults; // under g_defaultsMx

std::string Lower(std::string s)
{
    // The lambda takes unsigned char because tolower is undefined for the negative values a plain
    // char gives for bytes above 0x7F.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

bool EndsWith(const std::string& s, const std::string& suffix)
{
    // An empty suffix matches nothing, so with no getOnlySuffix set Connect probes with HEAD
    // rather than treating each host as a GET-only one.
    return !suffix.empty() && s.size() >= suffix.size()
        && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A Last-Modified value as 100 ns units since 1601; false when it is none or a time that the
// unit cannot count (a server's date far beyond any file's).
bool LastModifiedOf(const std::string& value, int64_t* out)
{
    constexpr int64_t kEpochGap = 11644473600LL; // seconds from 1601 to 1970
    constexpr int64_t kUnitsPerSec = 10000000LL;
    const time_t t = value.empty() ? time_t(-1) : curl_getdate(value.c_str(), nullptr);
    // -1 is curl's failure value, so the second before 1970 is refused with it. The upper bound is
    // tested before the arithmetic, as the product would overflow: INT64_MAX / 10000000 -
    // 11644473600 = 910692730085 seconds is the last time that fits. Time 0 becomes
    // 116444736000000000. On failure *out keeps its old value.
    if (t == time_t(-1) || int64_t(t) < -kEpochGap || int64_t(t) > INT64_MAX / kUnitsPerSec - kEpochGap)
        return false;
    *out = (int64_t(t) + kEpochGap) * kUnitsPerSec;
    return true;
}

// Header values that may be logged; every other header is logged by name only.
bool IsLoggedHeader(const std::string& name)
{
    static const char* const k[] = {"content-length", "content-type", "last-modified", "content-disposition",
        "content-range", "accept-ranges", "date", "connection"};
    const std::string n = Lower(name);
    return std::any_of(std::begin(k), std::end(k), [&](const char* w) { return n == w; });
}

// The file name of a Content-Disposition line: the text after `filename="` up to the next quote.
std::string DispositionName(const std::string& line)
{
    const std::string low = Lower(line);
    // The search runs on the lower-case copy but the name is cut from the original line, which
    // works because Lower keeps the length and so the offsets. A name without quotes, or one whose
    // closing quote is absent, gives an empty string.
    const size_t at = low.find("filename=\"");
    if (at == std::string::npos)
        return {};
    const size_t start = at + 10;
    const size_t end = line.find('"', start);
    return end == std::string::npos ? std::string() : line.substr(start, end - start);
}

// A name from the server is used in titles and proposed file names: its base name only, no
// control characters, none of the characters a file name cannot hold, at most 255 bytes.
std::string SafeServerName(std::string name)
{
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    name.erase(
        std::remove_if(name.begin(), name.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; }), name.end());
    // Tested after the control characters are gone: a dot, a control byte and a dot have become
    // ".." by now and are caught here.
    if (name == "." || name == "..")
        name.clear();
    ReplaceBadNameChars(name, '_');
    if (name.size() > 255) {
        // name[cut] is the first byte dropped. If it is a continuation byte (10xxxxxx), the
        // character began earlier and goes as a whole: with a two-byte character at 254 and 255,
        // cut steps back to 254 and stops there on the lead byte.
        size_t cut = 255;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut; // never half a UTF-8 character
        name.resize(cut);
    }
    return name;
}

// "bytes first-last..." of a Content-Range header: both numbers plain decimal digits that fit.
bool ParseContentRange(const std::string& cr, int64_t* first, int64_t* last)
{
    constexpr std::string_view kUnit = "bytes";
    if (cr.compare(0, kUnit.size(), kUnit) != 0)
        return false;
    const char* p = cr.data() + kUnit.size();
    const char* end = cr.data() + cr.size();
    while (p < end && (*p == ' ' || *p == '\t'))
        ++p;
    // Reads one number at p and moves p past it. The first character is tested because from_chars
    // would take a minus sign; a number too large for int64_t fails through r.ec.
    auto number = [&](int64_t* out) {
        if (p == end || *p < '0' || *p > '9')
            return false;
        const auto r = std::from_chars(p, end, *out);
        if (r.ec != std::errc())
            return false;
        p = r.ptr;
        return true;
    };
    if (!number(first) || p == end || *p++ != '-')
        return false;
    return number(last);
}

// The reader's error numbers (kErrTimeout, kErrClosed, ...) for what curl reports: the codes
// its callers and the error texts know.
int ErrorOf(CURLcode rc, bool* closed)
{
    *closed = false;
    switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return 12007;
    case CURLE_COULDNT_CONNECT: return 12029;
    case CURLE_OPERATION_TIMEDOUT: return CIFileHttp::kErrTimeout;
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    // These four count as a connection that ended early, a body shorter than its Content-Length
    // among them. Drive then returns -2 in place of -1.
    case CURLE_PARTIAL_FILE: *closed = true; return CIFileHttp::kErrClosed;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE: return 12045;
    case CURLE_SSL_CONNECT_ERROR: return 12157;
    case CURLE_URL_MALFORMAT: return 12005;
    default: return 12004;
    }
}

} // namespace

// One request: its easy handle and what has come of its answer so far.
struct CIFileHttp::Transfer {
    // The handle and the header list are freed by CloseRequest, not by this struct, so a Transfer
    // that holds them must be handed to m_req.
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    // True once the multi handle holds the easy handle, which must then be taken out of it before
    // it is freed.
    bool added = false;
    bool head = false;
    std::vector<std::string> lines; // header lines of the final answer, status line first
    size_t headerBytes = 0;         // of every answer so far (interim ones too)
    long status = 0;
    bool headersDone = false;
    bool done = false;
    CURLcode result = CURLE_OK;
    // The caller's buffer while ReadContent runs.
    char* dst = nullptr;
    // Size of the caller's buffer and the bytes already in it; both are 0 between reads, so
    // OnWrite then leaves dst alone.
    size_t room = 0, got = 0;
    // Body bytes that arrived with no room for them. They come before anything still in curl, so
    // ReadContent hands them out first.
    std::string pending;
    bool paused = false;
    int64_t end = -1; // exclusive end of the asked range; -1 open-ended
    // curl writes into this array while the request runs, so it has to live as long as the easy
    // handle; being part of the heap object, its address does not move.
    char error[CURL_ERROR_SIZE] = {};

    static size_t OnHeader(char* p, size_t size, size_t n, void* ud)
    {
        auto* t = static_cast<Transfer*>(ud);
        // Header lines are kept: an answer whose headers do not end is refused.
        t->headerBytes += size * n;
        // Returning another count than was given makes curl end the transfer with an error.
        if (t->headerBytes > kMaxHeaderBytes)
            return 0;
        std::string line(p, size * n);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        // A status line starts a new answer, so the lines of an interim one are dropped: after
        // "HTTP/1.1 100 Continue" and then "HTTP/1.1 206 Partial Content" the list starts with the
        // second and status is 206.
        if (line.compare(0, 5, "HTTP/") == 0) {
            t->lines.clear();
            const size_t sp = line.find(' ');
            t->status = sp == std::string::npos ? 0 : std::strtol(line.c_str() + sp + 1, nullptr, 10);
        } else if (line.empty()) {
            // The empty line ends a header block, but a 1xx block is followed by the real answer,
            // so waiting goes on after it.
            if (t->status >= 200)
                t->headersDone = true;
            return size * n;
        }
        t->lines.push_back(std::move(line));
        return size * n;
    }

    static size_t OnWrite(char* p, size_t size, size_t n, void* ud)
    {
        auto* t = static_cast<Transfer*>(ud);
        const size_t len = size * n;
        t->headersDone = true;
        // The whole chunk must be accepted or refused. With room 1000, got 900 and a chunk of 300
        // bytes, 100 go to the caller and 200 to pending.
        if (t->dst && t->got < t->room) {
            const size_t k = std::min(len, t->room - t->got);
            std::memcpy(t->dst + t->got, p, k);
            t->got += k;
            t->pending.append(p + k, len - k);
            return len;
        }
        // Tested before appending, so pending can pass the limit by one chunk. On a pause curl
        // keeps the refused chunk and delivers it again after ReadContent resumes the transfer;
        // nothing of it may be stored here.
        if (t->pending.size() >= kPendingMax) {
            t->paused = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        t->pending.append(p, len);
        return len;
    }
};

// Reaches objects constructed afterwards; an existing one goes on with the copy its constructor
// took.
void CIFileHttp::SetDefaults(const Defaults& d)
{
    std::lock_guard lock(g_defaultsMx);
    g_defaults = d;
}

CIFileHttp::Defaults CIFileHttp::GetDefaults()
{
    std::lock_guard lock(g_defaultsMx);
    return g_defaults;
}

CIFileHttp::CIFileHttp() : m_defaults(GetDefaults())
{
    m_err.SetChannel(m_defaults.log);
}

CIFileHttp::~CIFileHttp()
{
    Log("~CIFileHttp>>\r\n");
    CloseSession();
    Log("~CIFileHttp<<\r\n");
}

std::string CIFileHttp::StateName(uint32_t state)
{
    static const char* const k[]
        = {"IStateUninit", "IStateSessInit", "IStateConnect", "IStateRequestHead", "IStateRequestData"};
    return state < 5 ? k[state] : FormatStr("State%i", int(state));
}

void CIFileHttp::Log(const std::string& text) const
{
    if (m_defaults.log)
        m_defaults.log->Print(0, "http_%x: %s", unsigned(reinterpret_cast<uintptr_t>(this)), text.c_str());
}

bool CIFileHttp::InitSession(bool useProxy, uint32_t timeoutMs, bool checkModified)
{
    // Calling this on an open session starts afresh: the request, the connection and the old multi
    // handle go first.
    CloseSession();
    Log(FormatStr("InitSession>>(useIEproxy: %d, timeout: %d)\r\n", int(useProxy), int(timeoutMs)));
    m_useProxy = useProxy;
    m_timeout = timeoutMs;
    m_checkModified = checkModified;
    ResetEvents();
    m_multi = curl_multi_init();
    if (!m_multi) {
        m_err.SetError("IHTTPINITSESS01", 14, "The network session cannot be started.", "");
        Log("InitSession<<\r\n");
        return false;
    }
    m_session = true;
    m_state = IStateSessInit;
    Log("InitSession<<\r\n");
    return true;
}

void CIFileHttp::CloseSession()
{
    Log("CloseSession>>\r\n");
    // Must come before the multi handle is cleaned up, because it takes the easy handle out of it.
    Disconnect();
    if (m_multi)
        curl_multi_cleanup(static_cast<CURLM*>(m_multi));
    m_multi = nullptr;
    m_session = false;
    m_state = IStateUninit;
    Log("CloseSession<<\r\n");
}

void CIFileHttp::Disconnect()
{
    Log("Disconnect>>\r\n");
    CloseRequest();
    m_connected = false;
    // -1 stands for no known position, so the next seek cannot match an earlier stream.
    m_streamPos = -1;
    SetContentLength(0);
    m_lastModified = 0;
    // An abort that no wait has taken yet is dropped here and does not end the first wait of the
    // next connection.
    ResetEvents();
    m_state = m_session ? IStateSessInit : IStateUninit;
    Log("Disconnect<<\r\n");
}

void CIFileHttp::CloseRequest()
{
    if (!m_req)
        return;
    // The order matters to curl: the easy handle leaves the multi handle before it is cleaned up,
    // and the header list, which curl uses without copying, is freed after the handle.
    if (m_req->added)
        curl_multi_remove_handle(static_cast<CURLM*>(m_multi), m_req->easy);
    curl_easy_cleanup(m_req->easy);
    curl_slist_free_all(m_req->headers);
    delete m_req;
    m_req = nullptr;
}

void CIFileHttp::Abort()
{
    Log("HTTP abort\r\n");
    // The flag is set before the wake-up, so that the loop in Drive finds it when its poll
    // returns. With no wait running it stays set and ends the next one, unless a disconnect or a
    // new session clears it.
    m_abort = true;
    if (m_multi)
        curl_multi_wakeup(static_cast<CURLM*>(m_multi));
}

void CIFileHttp::ResetEvents()
{
    m_abort = false;
}

bool CIFileHttp::TakeAbort()
{
    // Reads and clears in one step, so one abort ends one wait.
    return m_abort.exchange(false);
}

int64_t CIFileHttp::GetContentLengthValue() const
{
    std::lock_guard lock(m_lock);
    return m_contentLength;
}

void CIFileHttp::SetContentLength(int64_t length)
{
    std::lock_guard lock(m_lock);
    m_contentLength = length;
}

void CIFileHttp::GetRemoteInfo(int64_t* length, int64_t* lastModified) const
{
    if (length)
        *length = GetContentLengthValue();
    if (lastModified)
        *lastModified = m_lastModified;
}

int CIFileHttp::Fail(const char* site, int code, const std::string& text, const std::string& ext)
{
    // The record stays in m_err for GetErrorText and ThrowRecorded; the fixed -1 lets callers fail
    // and return in one statement.
    m_err.SetError(site, code, text.c_str(), ext.c_str());
    return -1;
}

void CIFileHttp::Throw(const char* site, int code, const std::string& text, const std::string& ext)
{
    m_err.SetError(site, code, text.c_str(), ext.c_str());
    ThrowRecorded();
}

void CIFileHttp::ThrowRecorded()
{
    // m_err must be filled before this call. With the request gone the next seek has to open a new
    // one, whatever m_streamPos says.
    CloseRequest();
    // While m_checkModified is set, the codes other than these two are replaced, a time-out or an
    // abort included; callers that must tell those apart cannot do so by the code.
    if (m_checkModified && m_err.GetCode() != uint32_t(kErrChanged) && m_err.GetCode() != uint32_t(kErrBusy)) {
        // A recording the server handed out and then took away or replaced reads as gone.
        m_err.m_descr.code = 404;
    }
    // The catcher owns the copy and must delete it. m_err keeps its own record, so the error text
    // can still be asked for later.
    auto* copy = new COneErrInfo;
    copy->CopyFrom(m_err);
    throw copy;
}

int CIFileHttp::Connect(const std::string& host, uint16_t port, const std::string& user, const std::string& password,
    const std::string& objectPath, const std::string& urlText, int scheme, bool probe)
{
    // On an open connection the address arguments are ignored and at most the probe is repeated;
    // call Disconnect first to reach another object.
    if (m_connected) {
        Log("Connect>>\r\n");
    } else {
        Disconnect();
        // The user name is masked, and LoggedUrl hides the query values: "/a?k=v" is logged as
        // "/a?k=***".
        Log(FormatStr("Connect>>(svr: %s:%d, user: %s, object: %s, scheme: %d, [%s])\r\n", host.c_str(), int(port),
            user.empty() ? "" : "***", LoggedUrl("x:" + objectPath).substr(2).c_str(), scheme,
            LoggedUrl(urlText).c_str()));
        m_secure = scheme == kSchemeHttps;
        m_host = host, m_port = port, m_user = user, m_password = password;
        m_objectPath = objectPath, m_urlText = urlText;
        m_state = IStateConnect;
        if (!m_session) {
            Log("Connect<< -1\r\n");
            return Fail("IHTTPCONNECT001", 6, "The network session is not open.");
        }
        m_connected = true;
    }
    int r = 1;
    if (probe) {
        // HEAD spares the body. For hosts with the GET-only suffix a plain GET is sent, and
        // CloseRequest drops it once the headers have been read.
        const std::string verb = EndsWith(Lower(m_host), Lower(m_defaults.getOnlySuffix)) ? "GET" : "HEAD";
        r = OpenRequest(verb);
        if (r == 1)
            r = SendRequest();
        if (r == 1) {
            const long status = m_req->status;
            Log(FormatStr("Connect status: %ld \r\n", status));
            // Nothing but 200 passes; a redirect ends here as an error too, since it is not
            // followed. StatusText needs the answer's lines, so it must run before CloseRequest.
            if (status != 200)
                r = Fail("IHTTPCONNECT002", int(status), StatusText(status));
        }
        m_serverFileName.clear();
        if (r == 1) {
            LogHeaders();
            m_serverFileName = ServerFileNameOfAnswer();
            // The result is not tested: an answer without a usable length or date still connects,
            // and the values it lacks stay as they were, 0 after a Disconnect.
            QueryContentInfo(true);
        }
        CloseRequest();
        // Undoing the connection lets the next Connect take its new arguments instead of the
        // stored ones.
        if (r != 1)
            Disconnect();
    }
    Log(FormatStr("Connect<< %d\r\n", r));
    return r;
}

CIFileHttp::AnswerInfo CIFileHttp::ReadAnswerLines(
    const std::vector<std::string>& lines, int64_t position, int64_t length)
{
    CIFileHttp r;
    // Runs the header checks on given lines with no network, using a request that has no curl
    // handle. The lines must begin with the status line, because Header skips the first. rangeEnd
    // stays -1 when the range is refused or the length is negative.
    r.m_req = new Transfer;
    r.m_req->lines = lines;
    AnswerInfo out;
    out.infoOk = r.QueryContentInfo(true);
    out.length = r.GetContentLengthValue();
    out.lastModified = r.m_lastModified;
    out.fileName = r.ServerFileNameOfAnswer();
    out.rangeOk = r.CheckContentRange(position, length);
    out.rangeEnd = r.m_req->end;
    r.CloseRequest();
    return out;
}

std::string CIFileHttp::ServerFileNameOfAnswer() const
{
    // The first such line decides, even when no usable name can be taken from it. 20 is the length
    // of the lower-case text compared.
    for (const std::string& line : m_req->lines)
        if (Lower(line).compare(0, 20, "content-disposition:") == 0)
            return SafeServerName(DispositionName(line));
    return {};
}

std::string CIFileHttp::StatusText(long status) const
{
    std::string reason;
    // The reason is what follows the second space, "Not Found" in "HTTP/1.1 404 Not Found". A
    // status line without one gets the wording below for 404, 401 and 407, and empty brackets
    // otherwise.
    if (m_req && !m_req->lines.empty()) {
        const std::string& first = m_req->lines.front();
        const size_t sp1 = first.find(' ');
        const size_t sp2 = sp1 == std::string::npos ? sp1 : first.find(' ', sp1 + 1);
        if (sp2 != std::string::npos)
            reason = first.substr(sp2 + 1);
    }
    if (reason.empty()) {
        if (status == 404)
            reason = "The requested item was not found.";
        else if (status == 401)
            reason = "Access is denied.";
        else if (status == 407)
            reason = "Access to the proxy is denied.";
    }
    std::string text = FormatStr("Server returns error status code %u (%s).", unsigned(status), reason.c_str());
    if (status == 404)
        text += "\r\nThe link may be out of date. Try to get a new link to this file.";
    return text;
}

void CIFileHttp::LogHeaders()
{
    if (!m_req)
        return;
    for (size_t i = 0; i < m_req->lines.size(); ++i) {
        const std::string& line = m_req->lines[i];
        const size_t colon = line.find(':');
        // The status line and lines without a colon are logged whole. Other headers, cookies for
        // instance, show their value just when IsLoggedHeader lists them.
        if (i == 0 || colon == std::string::npos || IsLoggedHeader(line.substr(0, colon)))
            Log("RAW: " + line + "\r\n");
        else
            Log("RAW: " + line.substr(0, colon) + ": ***\r\n");
    }
}

std::string CIFileHttp::Header(const char* name) const
{
    if (!m_req)
        return {};
    const std::string want = Lower(name) + ":";
    // Starts after the status line. The first match wins, and an absent header looks the same as
    // one with an empty value.
    for (size_t i = 1; i < m_req->lines.size(); ++i) {
        const std::string& line = m_req->lines[i];
        if (Lower(line.substr(0, want.size())) == want) {
            size_t v = want.size();
            while (v < line.size() && line[v] == ' ')
                ++v;
            return line.substr(v);
        }
    }
    return {};
}

bool CIFileHttp::QueryContentInfo(bool withLastModified)
{
    const std::string len = Header("Content-Length");
    int64_t length = -1;
    // from_chars alone would accept "-5" and stop quietly in "12abc", hence the digit test below;
    // too many digits show up in parsed.ec. The upper limit of 2^50 leaves ample space for adding
    // positions and lengths in int64_t.
    const auto parsed = std::from_chars(len.data(), len.data() + len.size(), length);
    // Digits only, and a length that positions and ranges can be counted in.
    if (len.empty() || len.find_first_not_of("0123456789") != std::string::npos || parsed.ec != std::errc()
        || length > kMaxContentLength) {
        Fail("IHTTPCONTINFO01", 12150, "Unexpected server error.\r\nThe requested header was not found.",
            FormatStr("len=%d", int(len.size())));
        return false;
    }
    // Stored before the date is looked at, so a false for a bad Last-Modified still leaves the new
    // length in place.
    SetContentLength(length);
    if (!withLastModified)
        return true;
    if (!LastModifiedOf(Header("Last-Modified"), &m_lastModified)) {
        Fail("IHTTPCONTINFO02", 12150, "Unexpected server error.\r\nThe requested header was not found.");
        return false;
    }
    return true;
}

int CIFileHttp::OpenRequest(const std::string& verb)
{
    Log("OpenRequest " + verb + "\r\n");
    // Prepares the request without sending it, which lets SeekFromBegin add its Range header
    // before SendRequest. Any earlier request ends here.
    CloseRequest();
    m_state = verb == "HEAD" ? IStateRequestHead : IStateRequestData;
    if (!m_connected)
        return Fail("IHTTPOPENREQ001", 6, "The reader is not connected.");
    auto t = std::make_unique<Transfer>();
    t->easy = curl_easy_init();
    if (!t->easy)
        return Fail("IHTTPOPENREQ002", 14, "The request cannot be made.");
    CURL* h = t->easy;
    t->head = verb == "HEAD";
    // Port 0 means none was given and is left out, so that the default of the scheme applies. The
    // path has to bring its own leading slash.
    const std::string url = std::string(m_secure ? "https" : "http") + "://" + m_host
        + (m_port ? ":" + std::to_string(m_port) : std::string()) + m_objectPath;
    bool ok = curl_easy_setopt(h, CURLOPT_URL, url.c_str()) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, t->error);
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    // Certificates are always checked; a redirect is not followed, so nothing goes elsewhere.
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 also demands that the certificate names the host connected to.
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    if (!m_defaults.caFile.empty())
        curl_easy_setopt(h, CURLOPT_CAINFO, m_defaults.caFile.c_str());
    if (!m_defaults.userAgent.empty())
        curl_easy_setopt(h, CURLOPT_USERAGENT, m_defaults.userAgent.c_str());
    // The environment's proxy when asked, else none even when the environment names one.
    if (!m_useProxy)
        curl_easy_setopt(h, CURLOPT_PROXY, "");
    // Bounds the connecting alone; the wait as a whole is bounded by the deadline in Drive.
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(m_timeout));
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, t.get());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Transfer::OnWrite);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, t.get());
    // Without NOBODY curl would expect a body after the headers of a HEAD. CUSTOMREQUEST changes
    // just the verb sent, so other verbs are handled like a GET.
    if (t->head)
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    else if (verb != "GET")
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, verb.c_str());
    if (!m_user.empty() || !m_password.empty()) {
        curl_easy_setopt(h, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
        curl_easy_setopt(h, CURLOPT_UNRESTRICTED_AUTH, 0L);
        curl_easy_setopt(h, CURLOPT_USERNAME, m_user.c_str());
        curl_easy_setopt(h, CURLOPT_PASSWORD, m_password.c_str());
    }
    t->headers = curl_slist_append(nullptr, "Cache-Control: no-cache");
    // From here CloseRequest frees the handle and the list, also when the address turns out to be
    // unusable just below.
    m_req = t.release();
    if (!ok)
        return Fail("IHTTPOPENREQ003", 12005, "The address cannot be used.", LoggedUrl(url));
    return 1;
}

int CIFileHttp::SendRequest()
{
    Log("SendRequest\r\n");
    if (!m_req)
        return Fail("IHTTPSENDREQ001", 6, "No request is open.");
    // Set here and not in OpenRequest, because headers may be appended to the list in between.
    curl_easy_setopt(m_req->easy, CURLOPT_HTTPHEADER, m_req->headers);
    if (curl_multi_add_handle(static_cast<CURLM*>(m_multi), m_req->easy) != CURLM_OK)
        return Fail("IHTTPSENDREQ002", 12004, "The request cannot be sent.");
    m_req->added = true;
    // 1 means that headers have arrived, whatever their status, so callers must test that
    // themselves. 0 is an abort, -1 a failure and -2 a connection that was closed.
    const int r = Drive(Wait::Headers, m_timeout, "IHTTPSENDREQ003");
    // Drive records no error for an abort, so that is done here; ReadContent does the same for its
    // own wait.
    if (r == 0)
        m_err.SetError("IHTTPSENDREQ004", kErrAborted, "", "");
    return r;
}

int CIFileHttp::Drive(Wait what, uint32_t timeoutMs, const char* site)
{
    // The destructors of the two flag holders clear the flags on each way out of the loop.
    struct WaitingFlag {
        std::atomic<bool>& flag;
        explicit WaitingFlag(std::atomic<bool>& f) : flag(f) { flag = true; }
        ~WaitingFlag() { flag = false; }
    } waiting(m_waiting);
    struct SlowFlag {
        std::atomic<bool>& flag;
        ~SlowFlag() { flag = false; }
    } slow {*m_slowOut};
    auto* multi = static_cast<CURLM*>(m_multi);
    const auto start = Clock::now();
    // Set once for the whole wait and not extended by arriving bytes, so a large read from a slow
    // server can time out with part of its data.
    const auto deadline = start + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (TakeAbort())
            return 0;
        int running = 0;
        // OnHeader and OnWrite run inside this call, on this thread, and change the fields of
        // m_req tested below.
        curl_multi_perform(multi, &running);
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &queued))
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == m_req->easy) {
                m_req->done = true;
                m_req->result = msg->data.result;
            }
        // A body wait is over when the buffer is full or the answer has ended with nothing left
        // over.
        const bool ready = what == Wait::Headers
            ? m_req->headersDone
            : (m_req->got == m_req->room || (m_req->done && m_req->pending.empty()));
        // Complete headers count even if the transfer failed afterwards; that failure shows up
        // when the body is read. A failed transfer during a body wait goes on to the error below
        // even with a full buffer.
        if (ready && (m_req->result == CURLE_OK || what == Wait::Headers))
            return 1;
        if (m_req->done && m_req->result != CURLE_OK) {
            bool closed = false;
            const int code = ErrorOf(m_req->result, &closed);
            const std::string text = m_req->error[0] ? m_req->error : curl_easy_strerror(m_req->result);
            Fail(site, code, closed ? "The connection with the server was closed." : text, text);
            return closed ? -2 : -1;
        }
        // The transfer ended without an error, so nothing more can come; ReadContent reports the
        // end by a count below the size asked.
        if (m_req->done)
            return 1;
        const auto now = Clock::now();
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        if (left <= 0)
            return Fail(site, kErrTimeout, "The operation timed out.");
        // Half the time-out without what was asked: the waiting user is told the server is slow.
        if (now - start > std::chrono::milliseconds(timeoutMs / 2))
            *m_slowOut = true;
        // Returns early on socket activity or on the wake-up from Abort, and sleeps no longer than
        // the time left.
        curl_multi_poll(multi, nullptr, 0, int(std::min<long long>(left, kPollStepMs)), nullptr);
    }
}

bool CIFileHttp::CheckContentRange(int64_t position, int64_t length)
{
    // "bytes first-last/total": the answer must start where asked and end inside the range.
    const std::string cr = Header("Content-Range");
    int64_t first = -1, last = -1;
    // For position 1000 and length 500, "bytes 1000-1499/9000" passes and so does the shorter
    // "bytes 1000-1199/9000"; an end of 1500 or another start is refused.
    if (!ParseContentRange(cr, &first, &last) || first != position || last < first
        || (length >= 0 && last > position + length - 1)) {
        Fail("IHTTPSEEKRANGE1", 13, "The server answered with another range than asked.", "Content-Range: " + cr);
        return false;
    }
    // Set to what the server really sends, 1200 for the shorter answer above, so that a later seek
    // does not count on bytes that will not come.
    if (length >= 0)
        m_req->end = last + 1;
    return true;
}

int64_t CIFileHttp::SeekFromBegin(int64_t position, int64_t length)
{
    const int64_t cl = GetContentLengthValue();
    Log(FormatStr("SeekFromBegin>> %lld-%lld\r\n", (long long)position, (long long)length));
    // The open answer can serve on if it has data left and reaches far enough. After a seek to 0
    // for 4000 bytes and a read of 1000, a seek to 1000 for 3000 goes on with it, while one for
    // 5000 or an open-ended one needs a new request.
    const bool covers = m_req && m_req->headersDone && !(m_req->done && m_req->pending.empty())
        && (m_req->end < 0 || (length >= 0 && position + length <= m_req->end));
    if (position == m_streamPos && covers && cl == m_lengthAtRequest)
        return position;
    m_lengthAtRequest = cl;
    // Stays -1 until the new answer has passed all checks, so a throw on the way leaves no
    // position behind.
    m_streamPos = -1;
    CloseRequest();
    if (OpenRequest("GET") != 1)
        ThrowRecorded();
    std::string range = FormatStr("Range: bytes=%lld-", (long long)position);
    // Both ends of a Range are inclusive: position 1000 and length 500 ask for "bytes=1000-1499".
    // A negative length leaves the end open.
    if (length >= 0)
        range += std::to_string(position + length - 1);
    Log("AddRequestHeaders: " + range + " \r\n");
    m_req->headers = curl_slist_append(m_req->headers, range.c_str());
    m_req->end = length >= 0 ? position + length : -1;
    if (SendRequest() != 1)
        ThrowRecorded();
    const long status = m_req->status;
    Log(FormatStr("Request status: %ld \r\n", status));
    // Just an open-ended request turns 423 into the busy code, which ThrowRecorded leaves as it
    // is; for a bounded one it is an ordinary status error.
    if (status == 423 && length < 0)
        Throw("IHTTPSEEKBUSY01", kErrBusy, "The recording is still being recorded on the server.");
    if (status != 200 && status != 206)
        Throw("IHTTPSEEKSTAT01", int(status), StatusText(status));
    // A server that ignores the range sends the object from its first byte: those bytes must
    // never be taken for the ones asked for.
    if (status == 200 && position != 0)
        Throw("IHTTPSEEKRANGE2", kErrNoRanges, "The server does not support reading parts of the file.");
    // A 200 that gets this far starts at byte 0 as asked, though it may run on past the wanted
    // end; it needs no range check.
    if (status == 206 && !CheckContentRange(position, length))
        ThrowRecorded();
    if (m_checkModified) {
        int64_t now = 0;
        // The date must equal the one the probe stored in m_lastModified, or parts of two
        // different files could be joined. A missing date is an error here, unlike in the probe.
        if (!LastModifiedOf(Header("Last-Modified"), &now))
            Throw("IHTTPSEEKMODIF1", 12150, "Unexpected server error.\r\nThe requested header was not found.");
        if (now != m_lastModified)
            Throw("IHTTPSEEKMODIF2", kErrChanged, "The file has been changed on the server.");
    }
    m_streamPos = position;
    Log(FormatStr("SeekFromBegin<< pos=%lld\r\n", (long long)position));
    return position;
}

uint32_t CIFileHttp::ReadContent(void* buffer, uint32_t size)
{
    Log(FormatStr("ReadContent>> size=%d\r\n", int(size)));
    if (!m_req || !m_req->headersDone)
        Throw("IHTTPREADCONT01", 6, "No answer is open.");
    Transfer& t = *m_req;
    // The buffer fields must be in place before the pause is lifted: curl_easy_pause may call
    // OnWrite before it returns.
    t.dst = static_cast<char*>(buffer);
    t.room = size;
    t.got = std::min<size_t>(size, t.pending.size());
    std::memcpy(t.dst, t.pending.data(), t.got);
    t.pending.erase(0, t.got);
    // Resumed just when pending did not fill the buffer; otherwise the transfer stays paused and
    // its data waits in curl.
    if (t.got < t.room && t.paused) {
        t.paused = false;
        curl_easy_pause(t.easy, CURLPAUSE_CONT);
    }
    int r = 1;
    if (t.got < t.room && !t.done)
        r = Drive(Wait::Body, m_timeout, "IHTTPREADCONT02");
    // Copied and cleared before any throw or return, so that a later callback cannot write into a
    // buffer the caller has taken back.
    const size_t got = t.got, room = t.room;
    t.dst = nullptr;
    t.room = t.got = 0;
    if (r == 0)
        Throw("IHTTPREADCONT03", kErrAborted, "");
    // A slow server's bytes that came before the time-out are delivered while it keeps the
    // least rate; one that drips is given up rather than read for ever.
    if (r < 0 && m_err.GetCode() == uint32_t(kErrTimeout) && got > 0
        && got < std::min<uint64_t>(room, kLeastBytesPerSec * m_timeout / 1000))
        Throw("IHTTPREADSLOW01", kErrTimeout, "The server sends the file too slowly to read it.",
            FormatStr("%zu bytes in %u ms", got, unsigned(m_timeout)));
    // Only a time-out with enough bytes gets past this. With 20000 ms and 65536 bytes asked, the
    // least is min(65536, 1024 * 20000 / 1000) = 20480: 30000 bytes are delivered, 20000 have
    // thrown above.
    if (r < 0 && !(got > 0 && m_err.GetCode() == uint32_t(kErrTimeout)))
        ThrowRecorded();
    // Now the position of the next unread byte; a seek to exactly there can go on with the same
    // answer.
    m_streamPos += int64_t(got);
    Log(FormatStr("ReadContent<< readed=%d\r\n", int(got)));
    return uint32_t(got);
}

// ---- the footer connection ------------------------------------------------------------------

int CIFileHttp::InitSession(bool useProxy, uint32_t timeoutMs)
{
    // Without the modification check error codes stay as recorded instead of becoming 404, and no
    // Last-Modified is demanded.
    return InitSession(useProxy, timeoutMs, false) ? 1 : 0;
}

int CIFileHttp::Connect(const std::string& url)
{
    CURLU* u = curl_url();
    char *scheme = nullptr, *host = nullptr, *port = nullptr, *path = nullptr, *query = nullptr;
    // No flags are given, so curl guesses no scheme: an address without one is refused.
    const bool ok = u && curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK
        && curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK
        && curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK
        && curl_url_get(u, CURLUPART_PATH, &path, 0) == CURLUE_OK;
    std::string object, hostText, schemeText;
    long portNo = 0;
    if (ok) {
        // Port and query are optional, so their results are not tested; a null port becomes 0.
        // curl returns the query without its question mark, which is put back below.
        curl_url_get(u, CURLUPART_PORT, &port, 0);
        curl_url_get(u, CURLUPART_QUERY, &query, 0);
        object = std::string(path) + (query ? "?" + std::string(query) : std::string());
        hostText = host, schemeText = scheme;
        portNo = port ? std::strtol(port, nullptr, 10) : 0;
    }
    // The texts have been copied into strings by now. curl_free takes null, so parts that were not
    // found need no test.
    for (char* p : {scheme, host, port, path, query})
        curl_free(p);
    curl_url_cleanup(u);
    if (!ok || (schemeText != "http" && schemeText != "https")) {
        Fail("IHTTPFOOTCONN01", 12005, "The address cannot be used.", LoggedUrl(url));
        return 0;
    }
    // A user name in the address is not passed on. As there is no probe, success means that the
    // target is stored; the server is first contacted by the seek.
    const int r = Connect(
        hostText, uint16_t(portNo), {}, {}, object, url, schemeText == "https" ? kSchemeHttps : kSchemeHttp, false);
    return r == 1 ? 1 : 0;
}

bool CIFileHttp::SeekFromBegin(uint64_t pos)
{
    try {
        SeekFromBegin(int64_t(pos), -1);
    } catch (COneErrInfo* e) {
        // The thrown copy is deleted here, while m_err still holds the error for GetErrorText.
        delete e;
        return false;
    }
    // In a 206 this header counts the bytes of that answer, not of the file: a request from 900 in
    // a file of 1000 bytes gives 100. Without the header the result is 0.
    const std::string len = Header("Content-Length");
    m_answerLength = std::strtoll(len.c_str(), nullptr, 10);
    return true;
}

uint64_t CIFileHttp::GetContentLength() const
{
    return uint64_t(std::max<int64_t>(m_answerLength, 0));
}

uint32_t CIFileHttp::ReadContent(uint8_t* buf, uint32_t size)
{
    try {
        // The cast selects the throwing overload; without it this method would call itself.
        return ReadContent(static_cast<void*>(buf), size);
    } catch (COneErrInfo* e) {
        delete e;
        // 0 stands for a failure as well as for the end of the answer.
        return 0;
    }
}

std::string CIFileHttp::GetErrorText() const
{
    return m_err.GetErrText();
}

// ---- logging --------------------------------------------------------------------------------

std::string LoggedUrl(const std::string& url)
{
    std::string s = url;
    const size_t scheme = s.find("://");
    const size_t hostStart = scheme == std::string::npos ? 0 : scheme + 3;
    // The host part ends here, so an @ further on in the path or query is not taken for the end of
    // a user name. The last @ before this point counts, which covers a password that holds one
    // itself.
    const size_t pathStart = s.find_first_of("/?#", hostStart);
    const size_t at = s.rfind('@', pathStart == std::string::npos ? s.size() : pathStart);
    if (at != std::string::npos && at >= hostStart && scheme != std::string::npos)
        s.erase(hostStart, at + 1 - hostStart);
    const size_t q = s.find('?');
    if (q == std::string::npos)
        return s;
    const size_t hash = s.find('#', q);
    std::string out = s.substr(0, q + 1);
    const std::string query = s.substr(q + 1, hash == std::string::npos ? std::string::npos : hash - q - 1);
    // The bound includes query.size() so that an empty last part is visited and its & kept: "k=v&"
    // gives "k=***&". Setting b to e + 1 then ends the loop.
    for (size_t b = 0; b <= query.size();) {
        size_t e = query.find('&', b);
        if (e == std::string::npos)
            e = query.size();
        const std::string part = query.substr(b, e - b);
        const size_t eq = part.find('=');
        if (b > 0)
            out += '&';
        out += eq == std::string::npos ? part : part.substr(0, eq + 1) + "***";
        b = e + 1;
    }
    return out;
}
