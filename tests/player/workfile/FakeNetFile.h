// Test double of the network file: an IWorkNetFile over a local file.
#pragma once
#include "MPfFile.h"
#include "OneErrInfo.h"
#include "WorkServices.h"

#include <atomic>
#include <string>
#include <vector>

// A network file over a local file; "busy" makes every read report the server's lock.
class FakeNetFile : public IWorkNetFile {
public:
    explicit FakeNetFile(std::string path, std::string url) : m_path(std::move(path)), m_url(std::move(url)) {
        COneErrInfo e;
        m_file.Open(m_path, 32, &e);
    }
    static inline std::atomic<bool> busy{false};
    bool Open(const std::string&, uint32_t, COneErrInfo*) override { return m_file.IsOpen(); }
    std::string GetFileName() const override { return m_url.substr(m_url.rfind('/') + 1); }
    std::string GetFilePath() const override { return m_url; }
    void GetFileTimes(uint64_t* a, uint64_t* b, uint64_t* c) override { m_file.GetFileTimes(a, b, c); }
    uint64_t Seek(int64_t o, int origin) override { return m_file.Seek(o, origin); }
    uint64_t SeekToBegin() override { return m_file.SeekToBegin(); }
    uint64_t SeekToEnd() override { return m_file.SeekToEnd(); }
    uint64_t GetPosition() override { return m_file.GetPosition(); }
    uint64_t GetLength() override { return m_file.GetLength(); }
    void SetLength(uint64_t) override {}
    bool IsOpen() const override { return m_file.IsOpen(); }
    uint32_t Read(void* b, uint32_t n) override {
        if (busy) {
            auto* e = new COneErrInfo;
            e->SetError("NET", int(kBusyCode), "invalid server response", "");
            throw e;
        }
        return m_file.Read(b, n);
    }
    uint32_t ReadExact(void* b, uint32_t n) override {
        if (Read(b, n) != n) {
            auto* e = new COneErrInfo;
            e->SetError("NET", 38, "", "");
            throw e;
        }
        return n;
    }
    void Write(const void*, uint32_t) override {}
    bool LockRange(uint64_t, uint64_t, int32_t) override { return false; }
    void UnlockRange(uint64_t, uint64_t) override {}
    void Flush() override {}
    void Close() override {}
    std::string GetUrl() const override { return m_url; }
    void SetProxy(bool, uint32_t) override {}
    void SetKnownLength(uint64_t) override {}
    int InitCache(uint64_t, uint64_t, bool, const std::string&) override { return 0; }
    void SetReadBlock(uint32_t b) override { m_block = b; }
    uint32_t GetReadBlock() const override { return m_block; }
    void ResetReadEvent() override { ++resetCount; }
    void QueueAreas(const CWorkBook*, uint64_t dataStart, uint64_t dataEnd, uint32_t readBlock) override {
        queued.push_back({dataStart, dataEnd, readBlock});
    }
    struct Queued {
        uint64_t dataStart, dataEnd;
        uint32_t readBlock;
    };
    std::vector<Queued> queued;
    int resetCount = 0;

private:
    std::string m_path, m_url;
    CMPfFile m_file;
    uint32_t m_block = 0;
};

