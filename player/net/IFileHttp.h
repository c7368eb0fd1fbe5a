// The range reader of a recording on an HTTP(S) server. One reader connects to one object,
// probes it once (HEAD, or GET for object-storage hosts that only sign GET), then serves byte
// ranges: a range request opened at a position is read piece by piece until the caller seeks
// elsewhere. Each request is one curl easy handle on the reader's own multi handle, driven by
// the calling thread; the body is written straight into the caller's buffer and the transfer
// pauses while that buffer is full. Every wait polls in short steps, is bounded by the
// time-out and ends at once on Abort (any thread).
//
// Failures are recorded in the reader's error record and returned as result codes (Connect,
// OpenRequest, SendRequest: 1 done, 0 aborted, -2 the server closed the connection, -1 other)
// or thrown as a copy of that record (SeekFromBegin, ReadContent).
//
// The reader is also the footer connection of a recording the server still records.
#pragma once
#include "OneErrInfo.h"
#include "WorkServices.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class CReleaseModeDebug;

class CIFileHttp : public IWorkFooterConn {
public:
    enum State : uint32_t { IStateUninit = 0, IStateSessInit, IStateConnect, IStateRequestHead, IStateRequestData };
    enum : int { kSchemeHttp = 3, kSchemeHttps = 4 };

    // Error numbers of the reader beside HTTP statuses.
    static constexpr int kErrTimeout = 258;
    static constexpr int kErrAborted = 1223;
    static constexpr int kErrClosed = 12031;
    static constexpr int kErrChanged = 409;
    static constexpr int kErrNoRanges = 50;

    // What every reader uses: the authorities to trust (empty: the system's), the User-Agent,
    // the log channel (null: nothing is logged) and the host suffix of the object-storage
    // service whose signed addresses accept only GET. Set at start-up, read by new readers.
    struct Defaults {
        std::string caFile;
        std::string userAgent;
        CReleaseModeDebug* log = nullptr;
        std::string getOnlySuffix = ".amazonaws.com";
    };
    static void SetDefaults(const Defaults& d);
    static Defaults GetDefaults();

    CIFileHttp();
    ~CIFileHttp() override;
    CIFileHttp(const CIFileHttp&) = delete;
    CIFileHttp& operator=(const CIFileHttp&) = delete;

    bool InitSession(bool useProxy, uint32_t timeoutMs, bool checkModified);
    void CloseSession();
    void Disconnect();
    int Connect(const std::string& host, uint16_t port, const std::string& user, const std::string& password,
        const std::string& objectPath, const std::string& urlText, int scheme, bool probe);
    int OpenRequest(const std::string& verb);
    int SendRequest();
    // length -1: open-ended. Throws COneErrInfo*.
    int64_t SeekFromBegin(int64_t position, int64_t length);
    // Bytes read (0 at the end of the response). Throws COneErrInfo*.
    uint32_t ReadContent(void* buffer, uint32_t size);
    void Abort() override;
    void ResetEvents();

    int64_t GetContentLengthValue() const;
    void SetContentLength(int64_t length);
    int64_t GetStreamPos() const { return m_streamPos; }
    void GetRemoteInfo(int64_t* length, int64_t* lastModified) const;
    std::string GetServerFileName() const { return m_serverFileName; }
    uint32_t GetState() const { return m_state.load(); }
    // A request or read waits for the server's answer just now (any thread may ask).
    bool IsWaiting() const { return m_waiting.load(); }
    // The wait going on has taken half its time-out already: the server is slow.
    bool IsSlow() const { return m_slowOut->load(); }
    // The slow flag is kept in the owner's flag (which outlives the reader) instead.
    void ReportSlowTo(std::atomic<bool>* flag) { m_slowOut = flag ? flag : &m_slow; }
    bool IsConnected() const { return m_connected; }
    const COneErrInfo& GetError() const { return m_err; }
    static std::string StateName(uint32_t state);

    // What the reader takes of an answer's header lines (the status line first): the content
    // length and modification time as a probe reads them, the server's file name, and whether
    // the Content-Range fits a request of length bytes at position (-1: open-ended).
    struct AnswerInfo {
        bool infoOk = false;
        int64_t length = 0;
        int64_t lastModified = 0;
        bool rangeOk = false;
        int64_t rangeEnd = -1;
        std::string fileName;
    };
    static AnswerInfo ReadAnswerLines(const std::vector<std::string>& lines, int64_t position, int64_t length);

    // The footer connection.
    int InitSession(bool useProxy, uint32_t timeoutMs) override;
    int Connect(const std::string& url) override;
    bool SeekFromBegin(uint64_t pos) override;
    uint64_t GetContentLength() const override;
    uint32_t ReadContent(uint8_t* buf, uint32_t size) override;
    uint32_t GetErrorCode() const override { return m_err.GetCode(); }
    std::string GetErrorText() const override;

private:
    struct Transfer;
    enum class Wait { Headers, Body };

    // Drives the transfer until the condition of the wait holds; a result code.
    int Drive(Wait what, uint32_t timeoutMs, const char* site);
    void CloseRequest();
    bool TakeAbort();
    int Fail(const char* site, int code, const std::string& text, const std::string& ext = {});
    [[noreturn]] void Throw(const char* site, int code, const std::string& text, const std::string& ext = {});
    [[noreturn]] void ThrowRecorded();
    std::string StatusText(long status) const;
    void LogHeaders();
    bool CheckContentRange(int64_t position, int64_t length);
    bool QueryContentInfo(bool withLastModified);
    std::string ServerFileNameOfAnswer() const;
    void Log(const std::string& text) const;
    std::string Header(const char* name) const;

    COneErrInfo m_err;
    Defaults m_defaults;
    void* m_multi = nullptr; // CURLM*
    Transfer* m_req = nullptr;
    std::atomic<bool> m_abort {false};
    bool m_session = false, m_connected = false;
    bool m_useProxy = true, m_secure = false, m_checkModified = false;
    uint32_t m_timeout = 15000;
    std::string m_host, m_user, m_password, m_objectPath, m_urlText, m_serverFileName;
    uint16_t m_port = 0;
    int64_t m_streamPos = -1;
    int64_t m_lengthAtRequest = -1;
    int64_t m_lastModified = 0;
    int64_t m_answerLength = 0; // the footer connection's answer
    mutable std::mutex m_lock;  // guards m_contentLength
    int64_t m_contentLength = 0;
    std::atomic<uint32_t> m_state {IStateUninit};
    std::atomic<bool> m_waiting {false};
    std::atomic<bool> m_slow {false};
    std::atomic<bool>* m_slowOut = &m_slow;
};

// The URL as it may be logged: no user part, every query value masked.
std::string LoggedUrl(const std::string& url);
