// IMPfFile over a local file. Not locked: the owner serialises every use (the file pointer is
// shared). Byte-range locks are between descriptors (other processes, or other objects of
// this one), never between threads using one object.
//
// Operations that may run in destructors take an optional log sink: with a sink an error is
// written to it and nothing is thrown; without one a COneErrInfo* is thrown.
#pragma once
#include "IMPfFile.h"
#include "PosixFile.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

class CReleaseModeDebug;
struct ErPr_ERR_DESCR;

class CMPfFile : public IMPfFile {
public:
    CMPfFile() = default;
    // Virtual: the recording base owns one through a type derived from it.
    virtual ~CMPfFile();
    CMPfFile(const CMPfFile&) = delete;
    CMPfFile& operator=(const CMPfFile&) = delete;

    bool Open(const std::string& path, uint32_t flags, COneErrInfo* err) override;
    std::string GetFileName() const override;
    std::string GetFilePath() const override;
    void GetFileTimes(uint64_t* creation, uint64_t* lastAccess, uint64_t* lastWrite) override;
    uint64_t Seek(int64_t offset, int origin) override;
    uint64_t SeekToBegin() override { return Seek(0, begin); }
    uint64_t SeekToEnd() override { return Seek(0, end); }
    uint64_t GetPosition() override { return Seek(0, current); }
    uint64_t GetLength() override;
    void SetLength(uint64_t length) override;
    bool IsOpen() const override { return m_fd >= 0; }
    uint32_t Read(void* buffer, uint32_t count) override;
    uint32_t ReadExact(void* buffer, uint32_t count) override;
    void Write(const void* buffer, uint32_t count) override;
    bool LockRange(uint64_t offset, uint64_t length, int32_t mode) override;
    void UnlockRange(uint64_t offset, uint64_t length) override;
    void Flush() override;
    void Close() override { CloseEx(nullptr); }

    bool LockRangeEx(uint64_t offset, uint64_t length, int32_t mode, CReleaseModeDebug* sink);
    void UnlockRangeEx(uint64_t offset, uint64_t length, CReleaseModeDebug* sink);
    // Closes the descriptor in every case; a failure to release the remembered lock or to
    // close is reported afterwards.
    void CloseEx(CReleaseModeDebug* sink);

    // The descriptor, for the platform layer's callers (-1 when closed).
    int Descriptor() const { return m_fd; }

    // How delete-on-close temporaries are made and how many names are tried (tests).
    static void SetTempFileKind(hvk::platform::TempFileKind kind);
    static void SetTempNameTries(int tries);
    static constexpr int kDefaultTempNameTries = 10000;
    // How long a waiting lock sleeps before it tries again (tests shorten it), and how often
    // this file's waiting locks met a holder so far.
    static void SetLockRetryPeriod(std::chrono::milliseconds period);
    static constexpr std::chrono::milliseconds kDefaultLockRetry {300};
    uint32_t LockWaits() const { return m_lockWaits.load(); }

private:
    bool OpenTemp(COneErrInfo* err);
    // Reports an error of a failing call: to the sink when given, else thrown.
    void Report(const char* site, const char* function, const std::string& argument, uint32_t code,
        CReleaseModeDebug* sink) const;
    [[noreturn]] void Throw(const char* site, const char* function, const std::string& argument, uint32_t code) const;

    uint64_t m_lockStart = 0;
    uint64_t m_lockLength = 0; // 0: no range remembered
    std::atomic<uint32_t> m_lockWaits {0};
    std::string m_fullPath;
    std::string m_fileName;
    int m_fd = -1;
    uint64_t m_position = 0; // the file pointer; I/O is positional
};
