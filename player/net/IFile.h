// A recording on an HTTP(S) server as a random-access file. The work file reads it like a local
// one: before the cache is opened every read is a request of its own; afterwards a read-ahead
// thread keeps the block cache filled for some seconds of playback ahead of the position, and
// while the player jumps or plays backwards ("online") reads fetch what they miss themselves,
// widening small fetches by up to 64 KiB on either side. Read boundaries (cut areas,
// attachments inside the data, the data end) are never crossed by read-ahead.
//
// Error numbers of reads: 33 data not cached yet (the work file reads again), 38 a short exact
// read, 30 a failed read of the cache file, and those of the reader.
#pragma once
#include "IFileCache.h"
#include "IFileHttp.h"
#include "OneErrInfo.h"
#include "ShareLink.h"
#include "WorkServices.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CWorkBook;

class CIFile : public IWorkNetFile {
public:
    static constexpr uint32_t kFetchUnit = 65536;
    static constexpr int kErrNotCached = 33;
    static constexpr int kErrShortRead = 38;

    // What every new file uses: the cache file prefix (the application's short name), the log
    // channel and the share-link hosts. Set at start-up.
    struct Config {
        std::string cachePrefix = "hvk";
        CReleaseModeDebug* log = nullptr;
        ShareHosts share;
    };
    static void SetConfig(const Config& c);
    static Config GetConfig();
    // The factories the application installs into the work file.
    static std::unique_ptr<IWorkNetFile> MakeNetFile(const std::string& url);
    static std::unique_ptr<IWorkFooterConn> MakeFooterConn();

    explicit CIFile(std::string serverTag = {});
    ~CIFile() override;
    CIFile(const CIFile&) = delete;
    CIFile& operator=(const CIFile&) = delete;

    bool InitReader(bool useProxy, uint32_t timeoutMs);
    bool ParseUrl(const std::string& url);
    std::string GetHost() const { return m_host; }
    std::string GetUser() const { return m_user; }
    std::string GetPassword() const { return m_password; }
    bool IsSecure() const { return m_scheme == CIFileHttp::kSchemeHttps; }
    void SetCredentials(const std::string& user, const std::string& password);
    // 1 connected, 0 aborted, -2 closed by the server, -1 failed (error in GetError).
    int ConnectUrl();
    bool QueryRemoteInfo(bool refresh, int64_t* length, int64_t* lastModified);
    void SetAreas(const CWorkBook* book, int64_t dataStart, int64_t dataLength, int64_t margin);
    void SetKnownEnd(int64_t end);
    void SetByteRate(uint32_t bytesPerSec);
    bool OpenCache(int64_t dataStart, uint32_t cacheSec, uint32_t playSec, const std::string& folder);
    void SetBackward(bool on);
    void Abort();
    int GetReaderState() const;
    // A wait on the server has taken half its time-out (the wait dialog says so).
    bool IsServerSlow() const;
    const COneErrInfo& GetError() const { return m_err; }
    void SetServerTag(const std::string& tag) override { m_serverTag = tag; }
    std::string GetServerTag() const override { return m_serverTag; }
    // For tests and the log: the cache's block count and the file's path.
    size_t CachedBlockCount() const { return m_cache.BlockCount(); }
    std::string CachePath() const { return m_cache.Path(); }
    int64_t NextBoundary(int64_t p) const;

    // IMPfFile
    bool Open(const std::string&, uint32_t, COneErrInfo*) override { return true; }
    std::string GetFileName() const override;
    std::string GetFilePath() const override;
    void GetFileTimes(uint64_t* a, uint64_t* b, uint64_t* c) override;
    uint64_t Seek(int64_t offset, int origin) override;
    uint64_t SeekToBegin() override { return Seek(0, begin); }
    uint64_t SeekToEnd() override { return Seek(0, end); }
    uint64_t GetPosition() override;
    uint64_t GetLength() override;
    void SetLength(uint64_t) override { }
    bool IsOpen() const override;
    uint32_t Read(void* buffer, uint32_t count) override;
    uint32_t ReadExact(void* buffer, uint32_t count) override;
    void Write(const void*, uint32_t) override { }
    bool LockRange(uint64_t, uint64_t, int32_t) override { return true; }
    void UnlockRange(uint64_t, uint64_t) override { }
    void Flush() override { }
    void Close() override;

    // IWorkNetFile
    std::string GetUrl() const override { return m_url; }
    void SetProxy(bool useProxy, uint32_t timeoutMs) override { InitReader(useProxy, timeoutMs); }
    void SetKnownLength(uint64_t length) override;
    int InitCache(uint64_t dataStart, uint64_t cacheSize, int cachePlay, const std::string& folder) override;
    void SetReadBlock(uint32_t bytes) override { SetByteRate(bytes); }
    uint32_t GetReadBlock() const override;
    void ResetReadEvent() override;
    void QueueAreas(const CWorkBook* book, uint64_t dataStart, uint64_t dataEnd, uint32_t readBlock) override;
    void SetOnline(bool online) override;
    void SetPlayRate(uint64_t bytesPerSec) override;
    void SetPlayBackwards(bool backwards) override { SetBackward(backwards); }
    void CancelWait() override { Abort(); }
    int GetState() const override { return GetReaderState(); }
    int PrepareAddress() override { return 1; }
    uint32_t ReadRange(uint64_t pos, void* buf, uint32_t count) override;

private:
    int64_t Pos() const;
    void Advance(int64_t n);
    int64_t Length() const;
    // Bytes of [p, p + n) from the reader into the buffer (fewer at the end of the object).
    // Open-ended unless bounded or the server still records the file.
    int64_t Fetch(CIFileHttp& reader, int64_t p, int64_t n, void* buffer, bool bounded = false);
    int64_t ClipFetch(int64_t p, int64_t limit, int64_t n) const;
    uint32_t ReadDirect(void* buffer, uint32_t size);
    void ResumeCheck();
    uint32_t ReadOnline(char* buffer, uint32_t size);
    int64_t FetchWidened(int64_t p, int64_t n, char* out);
    [[noreturn]] void ThrowError(const char* site, int code, const std::string& ext = {});
    [[noreturn]] void ThrowPublished(const char* site);
    bool HasPublished() const;
    void CacheReadLoop();
    void OnFetchFailure(COneErrInfo* e, uint32_t* lastErr, int* count);
    // Sleeps up to ms, ending early on stop (or, with untilOnline, when online is set).
    void Pause(int ms, bool untilOnline = false);
    void StopCacheThread();
    void Prot(const std::string& text) const;
    std::unique_ptr<CIFileHttp> NewReader(bool checkModified) const;

    COneErrInfo m_err;
    mutable std::mutex m_threadErrMx;
    COneErrInfo m_threadErr; // under m_threadErrMx
    CIFileCache m_cache;
    std::atomic<bool> m_slow {false}; // the reader's slow flag, read from the UI thread
    // Replaced by the thread that opens the file while Abort may come from any other: the
    // replacement, Abort's use and the state the view polls are under m_readerMx (the owning
    // thread reads it freely).
    mutable std::mutex m_readerMx;
    std::unique_ptr<CIFileHttp> m_reader;
    std::string m_serverTag;
    bool m_useProxy = true;
    uint32_t m_timeout = 15000;
    Config m_config;

    mutable std::mutex m_posMx;
    int64_t m_pos = 0; // under m_posMx

    std::thread m_thread;
    std::atomic<bool> m_backward {false}, m_stop {false}, m_running {false}, m_online {false}, m_idle {true},
        m_resumeCheck {false}, m_busy {false}, m_ownFetch {false};
    std::mutex m_sleepMx;
    std::condition_variable m_sleepCv;

    std::string m_url, m_host, m_objectPath, m_user, m_password;
    uint16_t m_port = 0;
    int m_scheme = 0;

    mutable std::mutex m_rateMx;
    uint32_t m_byteRate = 0, m_cacheSec = 0, m_playSec = 0; // under m_rateMx

    mutable std::mutex m_boundMx;
    std::vector<int64_t> m_bounds; // under m_boundMx, sorted
    int64_t m_knownEnd = -1;       // under m_boundMx
    int64_t m_dataStart = 0;
};

// The file name of a URL: its last path segment, before any query or fragment.
std::string UrlFileName(const std::string& url);
