// An IMPfFile over a byte vector: recordings built in memory by tests, the fuzz harness and
// callers that already hold a whole file. It follows the interface's failure rules (throws a
// COneErrInfo* the catcher deletes), and can be told to fail, so error paths can be tested
// without a real device.
#pragma once
#include "IMPfFile.h"

#include <cstdint>
#include <string>
#include <vector>

class CHvkMemFile : public IMPfFile {
public:
    CHvkMemFile() = default;
    // An open file holding the bytes.
    explicit CHvkMemFile(std::vector<uint8_t> bytes, std::string path = "memory.hvk");
    CHvkMemFile(const uint8_t* bytes, size_t size, std::string path = "memory.hvk");
    virtual ~CHvkMemFile() = default;

    std::vector<uint8_t>& Bytes() { return m_bytes; }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

    // Every later Read throws this system code (0: reads work again).
    void FailReads(uint32_t code) { m_failRead = code; }
    // Open fails with this system code (0: opens work).
    void FailOpen(uint32_t code) { m_failOpen = code; }
    // Number of Read calls so far.
    unsigned ReadCount() const { return m_reads; }

    bool Open(const std::string& path, uint32_t flags, COneErrInfo* err) override;
    std::string GetFileName() const override;
    std::string GetFilePath() const override;
    void GetFileTimes(uint64_t* creation, uint64_t* lastAccess, uint64_t* lastWrite) override;
    uint64_t Seek(int64_t offset, int origin) override;
    uint64_t SeekToBegin() override { return Seek(0, begin); }
    uint64_t SeekToEnd() override { return Seek(0, end); }
    uint64_t GetPosition() override { return m_open ? m_pos : 0; }
    uint64_t GetLength() override { return m_open ? m_bytes.size() : 0; }
    void SetLength(uint64_t length) override;
    bool IsOpen() const override { return m_open; }
    uint32_t Read(void* buffer, uint32_t count) override;
    uint32_t ReadExact(void* buffer, uint32_t count) override;
    void Write(const void* buffer, uint32_t count) override;
    bool LockRange(uint64_t offset, uint64_t length, int32_t mode) override;
    void UnlockRange(uint64_t offset, uint64_t length) override;
    void Flush() override { }
    void Close() override { m_open = false; }

private:
    [[noreturn]] void Throw(const char* site, uint32_t code, const std::string& arg) const;

    std::vector<uint8_t> m_bytes;
    std::string m_path;
    uint64_t m_pos = 0;
    bool m_open = false;
    uint32_t m_failRead = 0;
    uint32_t m_failOpen = 0;
    unsigned m_reads = 0;
};
