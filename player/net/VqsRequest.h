// One HTTP request to the web access server, from the connection to the last byte of the
// answer, run by the network thread (CVqsNet) over one curl easy handle that the object keeps
// for every request it carries. The owner sets the parameters, starts the request and waits for
// its completion event (or for the finished notification); the first failure is kept in the
// request's own error record. A connection dropped by the server is tried again a few times;
// Cancel ends a running request from any thread.
//
// The network thread runs the producer, consumer and finished operations under the request's
// re-entrant lock, so the finished operation may start the next request on the same object.
#pragma once
#include "MemBuf.h"
#include "NetEvent.h"
#include "OneErrInfo.h"
#include "VqsTransfer.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

class CMessError;
class CReleaseModeDebug;
class CVqsNet;

namespace WINHTTP {

// Authentication scheme bits of RequestPrm::nAuthScheme.
constexpr uint32_t kAuthBasic = 1;
constexpr uint32_t kAuthNtlm = 2;
constexpr uint32_t kAuthPassport = 4; // no such scheme here: it sends nothing
constexpr uint32_t kAuthDigest = 8;
constexpr uint32_t kAuthNegotiate = 16;

// Repeats of an attempt whose connection the server dropped, and the pause before each.
constexpr int kMaxRepeats = 3;
constexpr int kRepeatPauseMs[kMaxRepeats] = {250, 500, 1000};

// The largest answer collected in memory: the search page and the find results stay far
// below it.
constexpr uint32_t kMaxAnswerBytes = 8u << 20;

// The parameters of one request, set by the owner before each start.
struct RequestPrm {
    std::string strVerb = "GET";
    std::string strScheme = "http"; // "http" or "https"
    std::string strServer;          // host name
    int nPort = 0;                  // 0: the scheme's own port
    std::string strObject;          // page path, beginning with "/"
    std::string strHeaders;         // further request headers, CR LF separated
    std::string body;               // sent before any extra data
    uint32_t nAuthScheme = 0;
    bool bUseWinAccount = true; // the user's own logon (a Kerberos ticket) instead of the name below
    std::string strUserName;
    std::string strPassword;
    // Extra data behind the body: 1 a memory block, 2 pieces from the producer.
    uint32_t nExtraSource = 1;
    const void* pExtraData = nullptr;
    uint32_t nExtraLength = 0;
    uint32_t nStreamLength = 0; // bytes the producer delivers in all
    // The answer: 1 collected in memory, 2 each piece to the consumer, else read and dropped.
    uint32_t nAnswerHandling = 1;
    CReleaseModeDebug* pLog = nullptr; // null: nothing is logged
    bool bLogNotify = false;           // one line per event of the transfer (filtered)
    int32_t nResolveTimeout = 5000;    // ms to resolve the name and connect
    int32_t nRepeatTimeout = 0;        // ms a repeated attempt may take in all; 0: no limit
    // ms the first attempt may take in all (it then ends with 12002); 0: no limit, the owner's
    // wait bounds it. A request that nobody waits for needs it.
    int32_t nFirstTimeout = 0;
    int32_t nStartDelay = 0; // ms before the transfer begins (paces repeated polls)
    // Most bytes of an answer collected in memory; a longer one ends the request with 12152.
    uint32_t nMaxAnswer = kMaxAnswerBytes;
};

class CVQSRequest : public IVqsTransfer {
public:
    // net: the network thread to run on; null: the installed one at each start.
    explicit CVQSRequest(CVqsNet* net = nullptr);
    ~CVQSRequest() override;
    CVQSRequest(const CVQSRequest&) = delete;
    CVQSRequest& operator=(const CVQSRequest&) = delete;

    RequestPrm m_Prm;

    // Runs the first attempt; a failure to set it up is recorded in err (the request is then
    // idle and no finished notification follows).
    bool Start(CMessError* err);
    // Ends a running request without the finished notification and waits up to 5 s for it;
    // nothing happens to an idle request. Either way a finished operation under way on the
    // network thread has returned when Cancel does (within the same bound), so the owner may
    // then set the parameters of the next request.
    void Cancel();
    // Waits for the end of the request at most timeoutMs; at the limit the request is
    // cancelled and the error 258 recorded in err.
    bool WaitDone(int timeoutMs, CMessError* err, const char* site);
    bool IsRunning() const;

    bool HasError() const;
    // The request's error, or a cleared record when it has none.
    void GetError(COneErrInfo& out) const;

    uint32_t GetStatusCode() const;
    std::string GetStatusText() const;
    std::string GetContentType() const;
    int64_t GetContentLength() const; // -1 without the header
    std::string GetRawHeaders() const;
    std::string GetResponseText() const;
    int GetAttempt() const;
    const CNetEvent& DoneEvent() const { return m_done; }

    // "Rq.<number>", with ".<attempt>" on a repeated attempt.
    std::string GetName() const;
    // The name, verb, server, object and the body with its secrets masked.
    std::string GetDescription() const;
    // The description and the answer (secrets masked).
    std::string GetAnswerWithDescription() const;
    // "<status> <text>", with the URL for 404, "???" for a success.
    std::string GetStatusDescription() const;

    // IVqsTransfer, called on the network thread.
    void* EasyHandle() override { return m_easy; }
    void OnTransferDone(int curlCode) override;
    void OnTransferRemoved(uint64_t token) override;

protected:
    // Fills buf (up to its capacity) with the next piece of extra data and sets its length.
    virtual bool Produce(CMemBuf& buf, COneErrInfo& err);
    // Takes one piece of the answer.
    virtual bool Consume(CMemBuf& buf, COneErrInfo& err);
    // The request has ended (not after Cancel).
    virtual void Finished();
    // A repeated attempt sends the whole body again: the producer starts from its beginning.
    virtual bool RewindProducer(COneErrInfo& err);

private:
    enum Notify : int;
    bool LeaveOldNet();
    bool RunAttempt(CMessError* err, int delayMs);
    bool SetUpEasy(CMessError* err);
    void SetCredentials();
    void Complete(bool notifyFinished);
    void RecordError(const char* site, uint32_t code, const std::string& detail);
    void Note(Notify kind, uint32_t size, const std::string& extra = {});
    void Log(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    std::string UrlText() const;
    uint32_t Elapsed() const;

    static size_t OnHeader(char* data, size_t size, size_t count, void* self);
    static size_t OnWrite(char* data, size_t size, size_t count, void* self);
    static size_t OnRead(char* data, size_t size, size_t count, void* self);
    static int OnSeek(void* self, int64_t offset, int origin);
    size_t Header(const char* data, size_t length);
    size_t Write(const char* data, size_t length);
    size_t Read(char* data, size_t capacity);
    bool RestartBody();

    CVqsNet* m_net;
    CVqsNet* m_runNet = nullptr; // the thread of the running request
    mutable std::recursive_timed_mutex m_lock;
    void* m_easy = nullptr;    // CURL*
    void* m_headers = nullptr; // curl_slist*
    char m_curlError[256] = {};
    CNetEvent m_done {true};

    uint32_t m_number = 0;
    int m_attempt = 0;
    int m_repeats = 0;
    std::atomic<bool> m_inNet {false};
    bool m_cancel = false;
    uint64_t m_cancelToken = 0;

    uint32_t m_status = 0;
    std::string m_statusText;
    std::string m_contentType;
    int64_t m_contentLength = -1;
    std::string m_rawHeaders;
    bool m_headersDone = false;
    std::string m_answer;
    uint32_t m_handling = 0;

    COneErrInfo m_err;
    std::atomic<int> m_errCount {0};

    CMemBuf m_io;
    size_t m_bodySent = 0;
    uint64_t m_extraLeft = 0; // bytes of extra data still to send
    uint32_t m_pieceSent = 0; // of the current producer piece in m_io
    uint64_t m_startTick = 0;
    uint64_t m_prevTick = 0;
    uint64_t m_lastTick = 0;
    uint32_t m_counters[16] = {};
};

} // namespace WINHTTP
