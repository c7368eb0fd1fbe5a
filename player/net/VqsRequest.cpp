/*
 * Runs one HTTP request as a curl transfer on the network thread, with repeats, cancelling, size
 * limits and an event log. Start prepares the easy handle through RunAttempt and hands it over;
 * curl then calls Read for the body, Header for the answer's head and Write for its content.
 * OnTransferDone or OnTransferRemoved closes the run through Complete, which calls Finished unless
 * cancelled and releases waiters. The recursive m_lock guards the shared state and is held during
 * callbacks, so waits for the network thread are made without it. m_inNet tells whether a run is
 * open, across its repeats as well.
 */
#include "VqsRequest.h"

#include "MessError.h"
#include "ReleaseModeDebug.h"
#include "STLHelper.h"
#include "VqsNet.h"
#include "VqsProtocol.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdarg>
#include <cstring>
#include <unistd.h>

namespace WINHTTP {

namespace {

std::atomic<uint32_t> g_requestNumber {0};
// Shared by all requests and counted from 1, so a token is not reused by a later cancel and 0
// stands for no cancel.
std::atomic<uint64_t> g_cancelToken {0};

// Size of the buffer through which pieces pass to Consume and from Produce.
constexpr uint32_t kIoSize = 65536;
// One bound for the whole of Cancel: getting the lock and waiting for the end.
constexpr int kCancelWaitMs = 5000;
// Longer than any step the network thread takes under a request's lock (Cancel's own bound).
constexpr int kForgetWaitMs = 15000;
constexpr uint32_t kErrBusy = 170;
constexpr uint32_t kErrNoNetwork = 1231; // the network location cannot be reached
constexpr uint32_t kErrConnection = 12030;

unsigned ThreadId()
{
    return unsigned(::gettid());
}

// The connection was lost while sending or receiving. OnTransferDone repeats these cases; timeouts
// and failed connects are reported at once.
bool IsDropped(int code)
{
    return code == CURLE_SEND_ERROR || code == CURLE_RECV_ERROR || code == CURLE_GOT_NOTHING;
}

// The system error that stands for a curl result, and the step that failed.
struct CurlFailure {
    uint32_t code;
    const char* call;
};

// Several curl results share a code, and unlisted ones become 12152 with "?" as the step.
// OnTransferDone tests for 12157 to log a secure failure, so that value must change in both
// places.
CurlFailure FailureOf(int code)
{
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT: return {12002, "API_RECEIVE_RESPONSE"};
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return {12007, "API_SEND_REQUEST"};
    case CURLE_COULDNT_CONNECT: return {12029, "API_SEND_REQUEST"};
    case CURLE_URL_MALFORMAT: return {12005, "API_SEND_REQUEST"};
    case CURLE_UNSUPPORTED_PROTOCOL: return {12006, "API_SEND_REQUEST"};
    case CURLE_PEER_FAILED_VERIFICATION: return {12045, "API_SEND_REQUEST"};
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE: return {12157, "API_SEND_REQUEST"};
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING: return {kErrConnection, "API_RECEIVE_RESPONSE"};
    case CURLE_PARTIAL_FILE: return {12031, "API_READ_DATA"};
    case CURLE_WRITE_ERROR: return {12152, "API_READ_DATA"};
    case CURLE_READ_ERROR:
    case CURLE_ABORTED_BY_CALLBACK:
    case CURLE_SEND_FAIL_REWIND: return {12152, "API_WRITE_DATA"};
    default: return {12152, "?"};
    }
}

bool IsPowerOfTwo(uint32_t n)
{
    // Clearing the lowest set bit leaves nothing for a power of two: 8 & 7 is 0, while 6 & 5 is 4.
    // Zero has to be excluded separately.
    return n != 0 && (n & (n - 1)) == 0;
}

} // namespace

// The transfer's events, named as the log has always named them.
enum CVQSRequest::Notify : int {
    // The values index both kNotifyNames and m_counters, so a new event needs its name at the same
    // position.
    kSendingRequest,
    kSendRequestComplete,
    kWriteComplete,
    kHeadersAvailable,
    kReadComplete,
    kRequestError,
    kSecureFailure,
    kHandleClosing,
    kNotifyCount
};

namespace {
constexpr const char* kNotifyNames[] = {"SENDING_REQUEST", "SENDREQUEST_COMPLETE", "WRITE_COMPLETE",
    "HEADERS_AVAILABLE", "READ_COMPLETE", "REQUEST_ERROR", "SECURE_FAILURE", "HANDLE_CLOSING"};
} // namespace

// With a null net, the installed network is looked up when an attempt begins, not here.
CVQSRequest::CVQSRequest(CVqsNet* net) : m_net(net) { }

CVQSRequest::~CVQSRequest()
{
    Cancel();
    // The network thread may still have a removal of ours to run, which takes our lock: wait
    // for it without holding the lock.
    CVqsNet* net = nullptr;
    {
        std::lock_guard<std::recursive_timed_mutex> g(m_lock);
        net = m_runNet;
    }
    if (net && !net->Forget(this, kForgetWaitMs)) {
        // The thread is stuck elsewhere: the handle may still be in its hands, so it is left.
        Log("UVqs %s: the network thread did not let go within %d ms (RQ4WZX8KQ2HMC7T)\r\n", GetName().c_str(),
            kForgetWaitMs);
        m_easy = nullptr;
        m_headers = nullptr;
    }
    if (m_easy)
        curl_easy_cleanup(static_cast<CURL*>(m_easy));
    // Freed after the easy handle, which refers to this list without copying it. A null list is
    // accepted.
    curl_slist_free_all(static_cast<curl_slist*>(m_headers));
}

// Returns false when the request is still running or the attempt cannot be set up; the reason goes
// to err if given. True means that the transfer was handed over, and its outcome comes later.
bool CVQSRequest::Start(CMessError* err)
{
    CMessError local;
    CMessError& e = err ? *err : local;
    if (!LeaveOldNet()) {
        e.SetError("RQ7TBD4MWX2KZ9A", kErrBusy, {}, GetName());
        return false;
    }
    std::lock_guard<std::recursive_timed_mutex> g(m_lock);
    // Checked again because the lock was free between LeaveOldNet and here, and another thread may
    // have started the request.
    if (m_inNet) {
        e.SetError("RQ7TBD4MWX2KZ9A", kErrBusy, {}, GetName());
        return false;
    }
    // Per-run state is reset here and per-attempt state in RunAttempt, so repeats keep the number
    // and their count.
    m_number = ++g_requestNumber;
    m_cancel = false;
    m_cancelToken = 0;
    m_attempt = 0;
    m_repeats = 0;
    return RunAttempt(&e, std::max<int32_t>(m_Prm.nStartDelay, 0));
}

// A request that is to run on another network thread than its last leaves the old one first,
// outside the lock (the old thread may have a callback of ours to finish).
bool CVQSRequest::LeaveOldNet()
{
    CVqsNet* next = m_net ? m_net : CVqsNet::Installed();
    CVqsNet* old = nullptr;
    {
        std::lock_guard<std::recursive_timed_mutex> g(m_lock);
        if (m_inNet)
            return false;
        old = m_runNet;
    }
    // With no next network this succeeds too; RunAttempt then reports the missing network.
    if (!old || !next || old == next)
        return true;
    if (!old->Forget(this, kForgetWaitMs))
        return false;
    std::lock_guard<std::recursive_timed_mutex> g(m_lock);
    // The lock was released during Forget, so the pointer is cleared only if it still names the
    // network just left.
    if (m_runNet == old)
        m_runNet = nullptr;
    return true;
}

// Called with m_lock held, by Start and by OnTransferDone for a repeat. Everything known from an
// earlier attempt is dropped, so the getters never mix two answers.
bool CVQSRequest::RunAttempt(CMessError* err, int delayMs)
{
    ++m_attempt;
    m_startTick = m_prevTick = m_lastTick = VqsProtocol::TickMs();
    m_errCount = 0;
    m_err.Clear();
    std::memset(m_counters, 0, sizeof m_counters);
    // Content is discarded while this is 0; Header sets the wanted handling when the final
    // answer's headers are complete.
    m_handling = 0;
    m_answer.clear();
    m_status = 0;
    m_statusText.clear();
    m_contentType.clear();
    // -1 means that the server has named no length.
    m_contentLength = -1;
    m_rawHeaders.clear();
    m_headersDone = false;
    if (!m_io.Reserve(kIoSize)) {
        err->SetError("RQJ2V8ZP4XQW6TN", 14);
        return false;
    }
    m_io.length = 0;
    CVqsNet* net = m_net ? m_net : CVqsNet::Installed();
    if (!net) {
        err->SetError("RQ5NHZ3KCW8TQ2M", kErrNoNetwork, {}, UrlText());
        return false;
    }
    if (m_runNet && m_runNet != net)
        m_runNet->Forget(this, kForgetWaitMs); // a repeat on the old thread; a start left it before
    m_runNet = net;
    // RestartBody comes first, because SetUpEasy computes the announced body length from the
    // m_extraLeft it sets.
    if (!RestartBody() || !SetUpEasy(err)) {
        // RestartBody reports into m_err and SetUpEasy into err; an empty err therefore means that
        // the reason is in m_err.
        if (!err->IsError())
            err->SetFromOneErr("RQ3CFW9LJ2ZXB7D", &m_err);
        return false;
    }
    Log("UVqs Th.%u Start %s\r\n", ThreadId(), GetDescription().c_str());
    // The state is complete before the hand-over. The callbacks need m_lock, which the caller
    // still holds, so they cannot see a half-prepared attempt.
    m_done.Reset();
    m_inNet = true;
    Note(kSendingRequest, 0);
    net->Add(this, delayMs);
    return true;
}

// Puts the sending position back to the start. A producer (nExtraSource 2) is rewound from the
// second attempt on, since on the first it has given nothing yet.
bool CVQSRequest::RestartBody()
{
    m_bodySent = 0;
    m_pieceSent = 0;
    m_io.length = 0;
    m_extraLeft = m_Prm.nExtraSource == 2 ? m_Prm.nStreamLength : m_Prm.nExtraLength;
    if (m_Prm.nExtraSource == 2 && m_attempt > 1)
        return RewindProducer(m_err);
    return true;
}

// Without the scheme, and with port 0 left out: server "host", port 8080 and object "/x" give
// "host:8080/x".
std::string CVQSRequest::UrlText() const
{
    std::string url = m_Prm.strServer;
    if (m_Prm.nPort)
        url += ":" + std::to_string(m_Prm.nPort);
    return url + m_Prm.strObject;
}

bool CVQSRequest::SetUpEasy(CMessError* err)
{
    if (!m_easy)
        m_easy = curl_easy_init();
    CURL* h = static_cast<CURL*>(m_easy);
    if (!h) {
        err->SetError("RQ8DMQ2HZK4WV6C", 14, {}, UrlText());
        return false;
    }
    // The reset clears the options but keeps open connections, so a repeat or a next request can
    // reuse them. It also drops the handle's reference to the old header list, which is freed
    // next.
    curl_easy_reset(h);
    curl_slist_free_all(static_cast<curl_slist*>(m_headers));
    m_headers = nullptr;
    const CVqsNet::Config& cfg = m_runNet->GetConfig();
    const std::string url = m_Prm.strScheme + "://" + UrlText();
    // Read must deliver exactly this many bytes, as the length is announced to the server.
    const uint64_t total = m_Prm.body.size() + m_extraLeft;
    bool ok = curl_easy_setopt(h, CURLOPT_URL, url.c_str()) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
    // The cast matters: ReadDone turns the void pointer back into an IVqsTransfer*, whose address
    // may differ from that of the whole object.
    curl_easy_setopt(h, CURLOPT_PRIVATE, static_cast<IVqsTransfer*>(this));
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, m_curlError);
    m_curlError[0] = 0;
    // Keeps curl from using signals for timeouts, which do not suit a process with several
    // threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    // Certificates are always checked; a redirect is not followed, so nothing goes elsewhere.
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    if (!cfg.caFile.empty())
        curl_easy_setopt(h, CURLOPT_CAINFO, cfg.caFile.c_str());
    if (!cfg.userAgent.empty())
        curl_easy_setopt(h, CURLOPT_USERAGENT, cfg.userAgent.c_str());
    // Zero selects curl's own default for connecting, not an endless wait; negative settings are
    // treated the same.
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(std::max<int32_t>(m_Prm.nResolveTimeout, 0)));
    // Limits the whole transfer, with a value of its own for repeats. Zero or less sets no limit.
    const int32_t bound = m_attempt > 1 ? m_Prm.nRepeatTimeout : m_Prm.nFirstTimeout;
    if (bound > 0)
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(bound));
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &CVQSRequest::OnHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &CVQSRequest::OnWrite);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
    // A GET that carries a body takes the POST branch, and CURLOPT_CUSTOMREQUEST puts its verb
    // back.
    if (m_Prm.strVerb == "GET" && total == 0) {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(total));
        curl_easy_setopt(h, CURLOPT_READFUNCTION, &CVQSRequest::OnRead);
        curl_easy_setopt(h, CURLOPT_READDATA, this);
        // Lets curl send the body again from the start, for example after a logon step.
        curl_easy_setopt(h, CURLOPT_SEEKFUNCTION, &CVQSRequest::OnSeek);
        curl_easy_setopt(h, CURLOPT_SEEKDATA, this);
        if (m_Prm.strVerb != "POST")
            curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, m_Prm.strVerb.c_str());
    }
    curl_slist* list = nullptr;
    // Splits the text at line ends and skips empty lines. "A: 1\r\nB: 2" gives two headers; for
    // the last one end is the text's size, so pos moves past it and the loop ends.
    for (size_t pos = 0; pos < m_Prm.strHeaders.size();) {
        size_t end = m_Prm.strHeaders.find("\r\n", pos);
        if (end == std::string::npos)
            end = m_Prm.strHeaders.size();
        if (end > pos)
            list = curl_slist_append(list, m_Prm.strHeaders.substr(pos, end - pos).c_str());
        pos = end + 2;
    }
    // The whole body goes at once; no pause for a "100 Continue" the server may never send.
    list = curl_slist_append(list, "Expect:");
    // curl keeps a pointer to the list, so it has to live as long as the transfer may use it.
    m_headers = list;
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, list);
    SetCredentials();
    // Only a refused address or protocol list fails the set-up; the results of the other options
    // are not looked at.
    if (!ok) {
        err->SetError("RQ4WZ7KXN2HCQ9P", 12005, {}, url);
        return false;
    }
    return true;
}

// Credentials only where they are safe: never with a session body, name and password only over
// a secure connection, and never to another host (redirects are not followed at all).
void CVQSRequest::SetCredentials()
{
    CURL* h = static_cast<CURL*>(m_easy);
    // A body that starts with "Sess=" already carries its session.
    if (m_Prm.nAuthScheme == 0 || m_Prm.body.compare(0, 5, "Sess=") == 0)
        return;
    const bool secure = m_Prm.strScheme == "https";
    long curlAuth = CURLAUTH_NONE;
    // A scheme whose conditions do not hold is dropped, not replaced by another: Basic or Digest
    // over http, or with bUseWinAccount set, leaves the request without credentials.
    switch (m_Prm.nAuthScheme) {
    case kAuthNegotiate: curlAuth = CURLAUTH_NEGOTIATE; break;
    case kAuthNtlm: curlAuth = m_Prm.bUseWinAccount ? CURLAUTH_NONE : CURLAUTH_NTLM; break;
    case kAuthDigest: curlAuth = (!m_Prm.bUseWinAccount && secure) ? CURLAUTH_DIGEST : CURLAUTH_NONE; break;
    case kAuthBasic: curlAuth = (!m_Prm.bUseWinAccount && secure) ? CURLAUTH_BASIC : CURLAUTH_NONE; break;
    default: break;
    }
    if (curlAuth == CURLAUTH_NONE)
        return;
    curl_easy_setopt(h, CURLOPT_HTTPAUTH, curlAuth);
    curl_easy_setopt(h, CURLOPT_UNRESTRICTED_AUTH, 0L);
    if (curlAuth == CURLAUTH_NEGOTIATE && m_Prm.bUseWinAccount) {
        // The user's own ticket: curl wants an empty name for it.
        curl_easy_setopt(h, CURLOPT_USERPWD, ":");
        return;
    }
    curl_easy_setopt(h, CURLOPT_USERNAME, m_Prm.strUserName.c_str());
    curl_easy_setopt(h, CURLOPT_PASSWORD, m_Prm.strPassword.c_str());
}

// Once the lock is obtained, an open run is marked, its removal queued and its end awaited. A
// cancelled run ends through Complete(false), so Finished is not called for it. May be called from
// any thread, and does nothing when no run is open.
void CVQSRequest::Cancel()
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCancelWaitMs);
    CVqsNet* net = nullptr;
    {
        // The lock is taken even when the request has ended: its finished operation runs under
        // it, and once Cancel returns the owner sets the next request's parameters, which that
        // operation may still be reading. On the network thread (Cancel from a finished
        // operation) the lock is already this thread's. Bounded: a finished operation that
        // waits for a lock the caller holds must not hang it.
        std::unique_lock<std::recursive_timed_mutex> g(m_lock, std::defer_lock);
        if (!g.try_lock_until(until)) {
            Log("UVqs cancel: the request stays busy (RQ8KZX2QW4HMC7T)\r\n");
            return;
        }
        if (!m_inNet)
            return;
        // From now on Header and Write return 0 and Read aborts, so curl may end the transfer
        // before the removal is reached. Either way leads to Complete.
        m_cancel = true;
        m_cancelToken = ++g_cancelToken;
        const uint64_t now = VqsProtocol::TickMs();
        Log("UVqs Th.%u +%u/%u cancel %s\r\n", ThreadId(), unsigned(now - m_lastTick), Elapsed(), GetName().c_str());
        net = m_runNet;
        // Queued while m_lock is held, so the network's own lock is taken second. The network
        // thread never holds its own lock during a callback, which keeps the two from blocking
        // each other.
        net->Remove(this, m_cancelToken);
    }
    // On the network thread the removal runs after this callback: no waiting there.
    if (net->IsNetThread())
        return;
    // Waits without the lock, which the ending callback needs, for what remains of the bound: if
    // getting the lock took 2000 ms, 3000 ms are left.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (!m_done.Wait(int(std::max<long long>(left.count(), 0))))
        Log("UVqs %s cancel: no end within %d ms (RQM6XWQ2ZT8KH4C)\r\n", GetName().c_str(), kCancelWaitMs);
}

// A timeout cancels the request, so the call can last up to kCancelWaitMs longer than timeoutMs.
// The caller's site marks the error.
bool CVQSRequest::WaitDone(int timeoutMs, CMessError* err, const char* site)
{
    if (m_done.Wait(timeoutMs))
        return true;
    Cancel();
    if (err) {
        err->SetError(site, 258, {}, GetName() + " " + UrlText());
        err->AddPoint("RQ2KD8FWZ6XV4TB");
    }
    return false;
}

bool CVQSRequest::IsRunning() const
{
    std::lock_guard<std::recursive_timed_mutex> g(m_lock);
    return m_inNet;
}

// The transfer has ended by itself: cancelled, answered or failed. A dropped connection may lead
// to another attempt instead of an end.
void CVQSRequest::OnTransferDone(int curlCode)
{
    std::lock_guard<std::recursive_timed_mutex> g(m_lock);
    if (!m_inNet)
        return;
    if (m_cancel) {
        Complete(false);
        return;
    }
    // Any complete HTTP answer counts as success here, a 404 as well; callers judge it by
    // GetStatusCode.
    if (curlCode == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(static_cast<CURL*>(m_easy), CURLINFO_RESPONSE_CODE, &status);
        // Header normally has the status already; curl's value fills in when it has none.
        if (m_status == 0)
            m_status = uint32_t(status);
        Complete(true);
        return;
    }
    const CurlFailure f = FailureOf(curlCode);
    std::string detail = curl_easy_strerror(CURLcode(curlCode));
    // curl's buffer describes this very failure and is preferred to the general text for the code.
    if (m_curlError[0])
        detail = m_curlError;
    Note(kRequestError, 0, FormatStr(" In %s Err %u %s", f.call, f.code, detail.c_str()));
    if (curlCode == CURLE_PEER_FAILED_VERIFICATION || f.code == 12157)
        Note(kSecureFailure, 0,
            curlCode == CURLE_PEER_FAILED_VERIFICATION ? " Fl=0x8 INVALID_CA"
                                                       : " Fl=0x80000000 SECURITY_CHANNEL_ERROR");
    // Nothing is repeated once an error has been recorded, for example by a failed Consume: the
    // cause would lie on this side.
    if (IsDropped(curlCode) && m_errCount == 0 && m_repeats < kMaxRepeats) {
        // The count is raised after it picks the pause, so the first repeat uses entry 0 and
        // kRepeatPauseMs needs at least kMaxRepeats entries.
        const int pause = kRepeatPauseMs[m_repeats++];
        Note(kHandleClosing, 0);
        CMessError local(1);
        // On success m_inNet stays true and m_done stays unset, so waiters go on waiting through
        // the repeat.
        if (RunAttempt(&local, pause))
            return;
        m_err.SetError(
            local.GetPoint().c_str(), int(local.GetCode()), local.GetText().c_str(), local.GetTextExt().c_str());
        // RunAttempt has set the count to 0 and cleared m_err, so the set-up error is entered
        // directly. HasError is then true when Finished runs.
        m_errCount = 1;
        Complete(true);
        return;
    }
    RecordError("RQV3XH8ZC2MK7QW", f.code, detail);
    Complete(true);
}

void CVQSRequest::OnTransferRemoved(uint64_t token)
{
    std::lock_guard<std::recursive_timed_mutex> g(m_lock);
    // A removal can arrive late, after the run has ended by itself and a new Start has set the
    // token to 0. The old token then no longer matches, and the new run goes on.
    if (m_inNet && m_cancel && token == m_cancelToken)
        Complete(false);
}

// Called with m_lock held. m_inNet is cleared before Finished so that Finished can call Start for
// a next request without being told that this one is busy.
void CVQSRequest::Complete(bool notifyFinished)
{
    Note(kHandleClosing, 0);
    m_inNet = false;
    if (notifyFinished && !m_cancel)
        Finished();
    // The finished operation may have started the next request: its end is what waiters want.
    if (!m_inNet)
        m_done.Set();
}

// The first error of an attempt wins. When Consume refuses data, curl reports a write error
// afterwards, and that must not cover the real cause.
void CVQSRequest::RecordError(const char* site, uint32_t code, const std::string& detail)
{
    if (m_errCount.fetch_add(1) != 0)
        return;
    std::string ext = "URL : " + UrlText();
    if (!detail.empty())
        ext += "\r\n" + detail;
    m_err.SetChannel(m_Prm.pLog);
    m_err.SetError(site, int(code), "", ext.c_str());
}

// curl takes plain functions, so the object travels in the last argument. A returned count other
// than the number of bytes given makes curl end the transfer.
size_t CVQSRequest::OnHeader(char* data, size_t size, size_t count, void* self)
{
    return static_cast<CVQSRequest*>(self)->Header(data, size * count);
}

size_t CVQSRequest::OnWrite(char* data, size_t size, size_t count, void* self)
{
    return static_cast<CVQSRequest*>(self)->Write(data, size * count);
}

size_t CVQSRequest::OnRead(char* data, size_t size, size_t count, void* self)
{
    return static_cast<CVQSRequest*>(self)->Read(data, size * count);
}

int CVQSRequest::OnSeek(void* self, int64_t offset, int origin)
{
    auto* r = static_cast<CVQSRequest*>(self);
    // Only a return to the very start is supported, as a producer cannot jump to a position.
    if (offset != 0 || origin != SEEK_SET)
        return CURL_SEEKFUNC_CANTSEEK;
    std::lock_guard<std::recursive_timed_mutex> g(r->m_lock);
    const bool produced = r->m_Prm.nExtraSource == 2;
    r->m_bodySent = 0;
    r->m_pieceSent = 0;
    r->m_io.length = 0;
    // The full length is owed again, as in RestartBody; without this Read would stop too early.
    r->m_extraLeft = produced ? r->m_Prm.nStreamLength : r->m_Prm.nExtraLength;
    if (produced && !r->RewindProducer(r->m_err))
        return CURL_SEEKFUNC_FAIL;
    return CURL_SEEKFUNC_OK;
}

// curl calls this for each header line, including the status line and the empty line that closes
// the block.
size_t CVQSRequest::Header(const char* data, size_t length)
{
    std::lock_guard<std::recursive_timed_mutex> g(m_lock);
    if (m_cancel)
        return 0;
    const std::string_view line(data, length);
    if (line.substr(0, 5) == "HTTP/") {
        // A new answer (an interim one or the one after a logon step) replaces the last.
        m_rawHeaders.clear();
        m_contentType.clear();
        m_contentLength = -1;
        m_headersDone = false;
        // "HTTP/1.1 404 Not Found" leaves "404 Not Found" in rest, so the status is 404 and the
        // text "Not Found". A line without a reason gives an empty text.
        const size_t sp = line.find(' ');
        const std::string rest = sp == std::string_view::npos ? std::string() : TrimSpace(line.substr(sp + 1));
        m_status = uint32_t(std::atoi(rest.c_str()));
        const size_t sp2 = rest.find(' ');
        m_statusText = sp2 == std::string::npos ? std::string() : rest.substr(sp2 + 1);
    }
    const std::string trimmed = TrimSpace(line);
    if (trimmed.empty()) {
        // Interim answers below 200 close their block without effect. The flag keeps a further
        // empty line from clearing the answer again.
        if (m_status >= 200 && !m_headersDone) {
            m_headersDone = true;
            // Content is taken from here on, and what an earlier answer of this attempt had
            // collected is dropped.
            m_handling = m_Prm.nAnswerHandling;
            m_answer.clear();
            Note(kSendRequestComplete, 0);
            Note(kHeadersAvailable, uint32_t(m_rawHeaders.size()));
            Log("UVqs %s +%u response: %u [%s], type=[%s], sz=%lld\r\n", GetName().c_str(), Elapsed(), m_status,
                m_statusText.c_str(), m_contentType.c_str(), static_cast<long long>(m_contentLength));
        }
        return length;
    }
    // Lines are joined with line breaks and none follows the last; the status line comes first.
    if (!m_rawHeaders.empty())
        m_rawHeaders += "\r\n";
    m_rawHeaders += trimmed;
    const size_t colon = trimmed.find(':');
    if (colon != std::string::npos) {
        // Header names do not depend on case, so "Content-Type" and "content-type" have to match
        // alike.
        const std::string name = VqsProtocol::LowerAscii(trimmed.substr(0, colon));
        const std::string value = TrimSpace(trimmed.substr(colon + 1));
        if (name == "content-type")
            m_contentType = value;
        else if (name == "content-length")
            m_contentLength = std::strtoll(value.c_str(), nullptr, 10);
    }
    return length;
}

size_t CVQSRequest::Write(const char* data, size_t length)
{
    std::lock_guard<std::recursive_timed_mutex> g(m_lock);
    if (m_cancel)
        return 0;
    Note(kReadComplete, uint32_t(length));
    // The room left is compared, not a sum: with a limit of 1000 and 900 bytes collected, 100 more
    // are accepted and 101 refused. The inner minimum keeps the unsigned subtraction from going
    // below zero.
    if (m_handling == 1) {
        // An answer beyond what the protocol needs is refused before it grows the process.
        if (length > m_Prm.nMaxAnswer - std::min<size_t>(m_answer.size(), m_Prm.nMaxAnswer)) {
            RecordError("RQ8MZQ4XK2HW7CB", 12152,
                FormatStr("The server's answer is longer than %u bytes.", unsigned(m_Prm.nMaxAnswer)));
            return 0;
        }
        m_answer.append(data, length);
        return length;
    }
    // Any handling other than 1 and 2 reads the content to its end and discards it, so the
    // transfer still finishes normally.
    if (m_handling != 2)
        return length;
    // Consume never gets more than the buffer holds: with a capacity of 65536, a block of 100000
    // bytes arrives as 65536 and 34464.
    for (size_t done = 0; done < length;) {
        const uint32_t piece = uint32_t(std::min<size_t>(length - done, m_io.capacity));
        std::memcpy(m_io.data, data + done, piece);
        m_io.length = piece;
        COneErrInfo err(m_Prm.pLog);
        if (!Consume(m_io, err)) {
            // The consumer's own error is kept if it gave one; otherwise a general one is
            // recorded, so a refusal always has a reason.
            if (err.IsError())
                RecordError(err.m_point.c_str(), err.GetCode(), err.GetErrText());
            else
                RecordError("RQ6PFK2XZWC9M4H", 12152, "consumer");
            return 0;
        }
        // Consume may itself call Cancel, since the lock is recursive; the rest of the block is
        // then not delivered.
        if (m_cancel)
            return 0;
        done += piece;
    }
    return length;
}

// Sends the command body first, then the extra data, either from memory or from the producer. One
// call returns bytes of one source only, and curl calls again until the announced length is
// reached.
size_t CVQSRequest::Read(char* data, size_t capacity)
{
    std::lock_guard<std::recursive_timed_mutex> g(m_lock);
    if (m_cancel)
        return CURL_READFUNC_ABORT;
    size_t out = 0;
    if (m_bodySent < m_Prm.body.size()) {
        out = std::min(capacity, m_Prm.body.size() - m_bodySent);
        std::memcpy(data, m_Prm.body.data() + m_bodySent, out);
        m_bodySent += out;
        return out;
    }
    // Zero tells curl that the body is complete.
    if (m_extraLeft == 0)
        return 0;
    if (m_Prm.nExtraSource != 2) {
        // The offset follows from what is left: of 1000 bytes with 400 to go, 600 are sent and
        // reading continues there.
        const uint64_t sent = m_Prm.nExtraLength - m_extraLeft;
        out = size_t(std::min<uint64_t>(capacity, m_extraLeft));
        std::memcpy(data, static_cast<const uint8_t*>(m_Prm.pExtraData) + sent, out);
        m_extraLeft -= out;
        Note(kWriteComplete, uint32_t(out));
        return out;
    }
    // The producer is asked again only when its last piece has gone out in full, because the piece
    // lies in the shared buffer.
    if (m_pieceSent >= m_io.length) {
        m_io.length = 0;
        m_pieceSent = 0;
        COneErrInfo err(m_Prm.pLog);
        if (!Produce(m_io, err) || m_io.length == 0 || m_io.length > m_extraLeft) {
            // A producer that fails, stops early or gives too much would send a body of another
            // length than the one announced: the request ends instead.
            if (err.IsError())
                RecordError(err.m_point.c_str(), err.GetCode(), err.GetErrText());
            else
                RecordError("RQ9ZB4KWQ7XM2VD", 12152,
                    FormatStr("producer: %u of %llu bytes", m_io.length, static_cast<unsigned long long>(m_extraLeft)));
            return CURL_READFUNC_ABORT;
        }
    }
    // A piece may be larger than curl's buffer: 50000 bytes with a capacity of 16384 go out as
    // three full parts and one of 848.
    out = std::min<size_t>(capacity, m_io.length - m_pieceSent);
    std::memcpy(data, m_io.data + m_pieceSent, out);
    m_pieceSent += uint32_t(out);
    if (m_pieceSent >= m_io.length) {
        // Counted when the whole piece is out, so the check on a new piece compares it with all
        // that is still owed.
        m_extraLeft -= m_io.length;
        Note(kWriteComplete, m_io.length);
    }
    return out;
}

// A request with nExtraSource 2 must override this; the default makes its first call for extra
// data fail.
bool CVQSRequest::Produce(CMemBuf&, COneErrInfo&)
{
    return false;
}

// Needed for answer handling 2; without an override the first block of content ends the request.
bool CVQSRequest::Consume(CMemBuf&, COneErrInfo&)
{
    return false;
}

// Called by Complete with m_lock held, so it should not wait for another thread that needs this
// request.
void CVQSRequest::Finished() { }

// Refuses by default, so a request with a producer cannot be repeated unless its class overrides
// this.
bool CVQSRequest::RewindProducer(COneErrInfo& err)
{
    err.SetError("RQ2HMX8WZK4QC7N", 12152, "", "the extra data cannot be sent again");
    return false;
}

bool CVQSRequest::HasError() const
{
    // The counter is atomic, so this can be asked without waiting for a running callback.
    return m_errCount.load() > 0;
}

void CVQSRequest::GetError(COneErrInfo& out) const
{
    std::lock_guard<std::recursive_timed_mutex> g(m_lock);
    if (m_errCount.load() > 0) {
        // Copying would replace the caller's log channel with the request's, so it is kept and put
        // back.
        CReleaseModeDebug* channel = out.GetChannel();
        out.CopyFrom(m_err);
        out.SetChannel(channel);
    } else {
        out.Clear();
    }
}

uint32_t CVQSRequest::GetStatusCode() const
{
    // The getters lock because the network thread changes these values; strings are returned as
    // copies. A call from another thread may have to wait until a running callback, Finished
    // included, is through.
    std::lock_guard<std::recursive_timed_mutex> g(m_lock);
    return m_status;
}

std::string CVQSRequest::GetStatusText() const
{
    std::lock_guard<std::recursive_timed_mutex> g(m_lock);
    return m_statusText;
}

std::string CVQSRequest::GetContentType() const
{
    std::lock_guard<std::recursive_timed_mutex> g(m_lock);
    return m_contentType;
}

int64_t CVQSRequest::GetContentLength() const
{
    std::lock_guard<std::recursive_timed_mutex> g(m_lock);
    return m_contentLength;
}

std::string CVQSRequest::GetRawHeaders() const
{
    std::lock_guard<std::recursive_timed_mutex> g(m_lock);
    return m_rawHeaders;
}

std::string CVQSRequest::GetResponseText() const
{
    std::lock_guard<std::recursive_timed_mutex> g(m_lock);
    // Filled with answer handling 1; with handling 2 the content has gone to Consume and this
    // stays empty.
    return m_answer;
}

int CVQSRequest::GetAttempt() const
{
    std::lock_guard<std::recursive_timed_mutex> g(m_lock);
    return m_attempt;
}

std::string CVQSRequest::GetName() const
{
    std::lock_guard<std::recursive_timed_mutex> g(m_lock);
    // The seventh request is "Rq.7" in the log and its second attempt "Rq.7.2".
    return m_attempt > 1 ? FormatStr("Rq.%u.%u", m_number, unsigned(m_attempt)) : FormatStr("Rq.%u", m_number);
}

std::string CVQSRequest::GetDescription() const
{
    std::lock_guard<std::recursive_timed_mutex> g(m_lock);
    // The body goes through RedactBody, because this text is written to the log at each start.
    return GetName()
        + FormatStr(" %s %s%s (%s)", m_Prm.strVerb.c_str(), m_Prm.strServer.c_str(), m_Prm.strObject.c_str(),
            VqsProtocol::RedactBody(m_Prm.body).c_str());
}

std::string CVQSRequest::GetAnswerWithDescription() const
{
    std::lock_guard<std::recursive_timed_mutex> g(m_lock);
    const std::string d = GetDescription();
    // The answer can hold a session id or links that grant access, so it is masked as well.
    return m_answer.empty() ? d : d + VqsProtocol::RedactText(m_answer);
}

std::string CVQSRequest::GetStatusDescription() const
{
    std::lock_guard<std::recursive_timed_mutex> g(m_lock);
    if (m_status == 404)
        return FormatStr("%u %s\r\n\r\nURL: %s", m_status, m_statusText.c_str(), UrlText().c_str());
    if (m_status >= 200 && m_status < 300)
        return "???";
    return FormatStr("%u %s", m_status, m_statusText.c_str());
}

uint32_t CVQSRequest::Elapsed() const
{
    // Counted from the set-up of the current attempt, so a start delay or a pause before a repeat
    // is included.
    return uint32_t(VqsProtocol::TickMs() - m_startTick);
}

void CVQSRequest::Log(const char* format, ...) const
{
    if (!m_Prm.pLog)
        return;
    char buf[CReleaseModeDebug::kPrintBufSize];
    va_list ap;
    va_start(ap, format);
    // Text longer than the buffer is cut off, not overrun.
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    m_Prm.pLog->Output(0, buf);
}

// One line per event, thinned out: the first, second, fourth, eighth ... of each kind, and
// past that only the rare kinds.
void CVQSRequest::Note(Notify kind, uint32_t size, const std::string& extra)
{
    // The times and counters are kept even when event logging is off, because Cancel reports the
    // time since the last event.
    m_prevTick = m_lastTick;
    m_lastTick = VqsProtocol::TickMs();
    const uint32_t n = ++m_counters[kind];
    if (!m_Prm.bLogNotify)
        return;
    // These kinds can occur once per block of data and would flood the log; the others are written
    // each time.
    const bool frequent = kind == kSendingRequest || kind == kReadComplete || kind == kWriteComplete;
    if (!IsPowerOfTwo(n) && frequent)
        return;
    std::string line
        = FormatStr("UVqs Th.%u Ev +%u/%u %s %u St=%s sz=%u", ThreadId(), unsigned(m_lastTick - m_prevTick),
            unsigned(m_lastTick - m_startTick), GetName().c_str(), n, kNotifyNames[kind], size);
    if (kind == kReadComplete || kind == kWriteComplete)
        line += FormatStr(" DataSz=%u", size);
    line += extra;
    // Passed as an argument, not as the format, because extra can hold percent signs from curl's
    // or the server's text.
    Log("%s\r\n", line.c_str());
}

} // namespace WINHTTP
