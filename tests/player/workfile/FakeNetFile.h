// Test doubles of the network layer: an IWorkNetFile over a local file, and a footer
// connection that serves a local file as the footer resource.
#pragma once
#include "MPfFile.h"
#include "OneErrInfo.h"
#include "WorkServices.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

// A network file over a local file. "busy" stands for a recording the server still records:
// the first plain read of each object reports the server's lock, reads with a range of their
// own are served.
class FakeNetFile : public IWorkNetFile {
public:
    explicit FakeNetFile(std::string path, std::string url) : m_path(std::move(path)), m_url(std::move(url))
    {
        COneErrInfo e;
        m_file.Open(m_path, 64, &e);
    }
    static inline std::atomic<bool> busy {false};
    // Last length the reader told (any thread), and how often.
    static inline std::atomic<uint64_t> knownLength {0};
    static inline std::atomic<int> knownCount {0};
    bool Open(const std::string&, uint32_t, COneErrInfo*) override { return m_file.IsOpen(); }
    std::string GetFileName() const override { return m_url.substr(m_url.rfind('/') + 1); }
    std::string GetFilePath() const override { return m_url; }
    void GetFileTimes(uint64_t* a, uint64_t* b, uint64_t* c) override { m_file.GetFileTimes(a, b, c); }
    uint64_t Seek(int64_t o, int origin) override { return m_file.Seek(o, origin); }
    uint64_t SeekToBegin() override { return m_file.SeekToBegin(); }
    uint64_t SeekToEnd() override { return m_file.SeekToEnd(); }
    uint64_t GetPosition() override { return m_file.GetPosition(); }
    uint64_t GetLength() override { return m_file.GetLength(); }
    void SetLength(uint64_t) override { }
    bool IsOpen() const override { return m_file.IsOpen(); }
    uint32_t Read(void* b, uint32_t n) override
    {
        if (busy && !m_refused) {
            m_refused = true;
            auto* e = new COneErrInfo;
            e->SetError("NET", int(kBusyCode), "invalid server response", "");
            throw e;
        }
        return m_file.Read(b, n);
    }
    uint32_t ReadRange(uint64_t pos, void* b, uint32_t n) override
    {
        ++rangeReads;
        m_file.Seek(int64_t(pos), IMPfFile::begin);
        return m_file.Read(b, n);
    }
    uint32_t ReadExact(void* b, uint32_t n) override
    {
        if (Read(b, n) != n) {
            auto* e = new COneErrInfo;
            e->SetError("NET", 38, "", "");
            throw e;
        }
        return n;
    }
    void Write(const void*, uint32_t) override { }
    bool LockRange(uint64_t, uint64_t, int32_t) override { return false; }
    void UnlockRange(uint64_t, uint64_t) override { }
    void Flush() override { }
    void Close() override { }
    std::string GetUrl() const override { return m_url; }
    void SetProxy(bool, uint32_t) override { }
    void SetKnownLength(uint64_t len) override
    {
        knownLength = len;
        ++knownCount;
    }
    int InitCache(uint64_t, uint64_t, int, const std::string&) override { return 0; }
    void SetReadBlock(uint32_t b) override { m_block = b; }
    uint32_t GetReadBlock() const override { return m_block; }
    void ResetReadEvent() override { ++resetCount; }
    void QueueAreas(const CWorkBook*, uint64_t dataStart, uint64_t dataEnd, uint32_t readBlock) override
    {
        queued.push_back({dataStart, dataEnd, readBlock});
    }
    struct Queued {
        uint64_t dataStart, dataEnd;
        uint32_t readBlock;
    };
    std::vector<Queued> queued;
    int resetCount = 0;
    int rangeReads = 0;

private:
    std::string m_path, m_url;
    CMPfFile m_file;
    uint32_t m_block = 0;
    bool m_refused = false;
};

// Serves the bytes of a local file (the recorder's footer stream) as the footer resource.
class FakeFooterConn : public IWorkFooterConn {
public:
    static inline std::mutex mx;
    static inline std::string backing;      // under mx
    static inline std::string connectedUrl; // under mx
    static inline std::atomic<int> requests {0};
    static inline std::atomic<bool> refuseConnect {false};

    int InitSession(bool, uint32_t) override { return 1; }
    int Connect(const std::string& url) override
    {
        std::lock_guard lock(mx);
        connectedUrl = url;
        m_url = url;
        if (refuseConnect) {
            m_err = 12029;
            return 0;
        }
        return 1;
    }
    bool SeekFromBegin(uint64_t pos) override
    {
        ++requests;
        std::string path;
        {
            std::lock_guard lock(mx);
            path = backing;
        }
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            m_err = 404;
            return false;
        }
        m_buf.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        m_buf.erase(m_buf.begin(), m_buf.begin() + std::min<size_t>(size_t(pos), m_buf.size()));
        m_at = 0;
        return true;
    }
    uint64_t GetContentLength() const override { return m_buf.size(); }
    uint32_t ReadContent(uint8_t* b, uint32_t n) override
    {
        const size_t k = std::min<size_t>(n, m_buf.size() - m_at);
        std::copy_n(m_buf.begin() + std::ptrdiff_t(m_at), k, b);
        m_at += k;
        return uint32_t(k);
    }
    uint32_t GetErrorCode() const override { return m_err; }
    // Like a real layer's text, it names the address it failed on.
    std::string GetErrorText() const override { return m_err ? "request failed: " + m_url : ""; }

private:
    std::vector<char> m_buf;
    std::string m_url;
    size_t m_at = 0;
    uint32_t m_err = 0;
};
