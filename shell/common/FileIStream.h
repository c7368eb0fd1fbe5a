// The random-access file over a stream that a desktop host hands a shell library: the
// recording reader reads a recording through it as through any IMPfFile. Read-only: writes
// and length changes fail. The stream is not referenced or released here: the object that
// received it keeps it alive while the adapter is attached. The size is taken once, when the
// stream is attached. Failures are thrown as COneErrInfo* like every IMPfFile's.
#pragma once
#include "HvkShellApi.h"
#include "IMPfFile.h"

#include <cstdint>
#include <string>

class CFileIStream : public IMPfFile {
public:
    CFileIStream() = default;
    virtual ~CFileIStream() = default;
    CFileIStream(const CFileIStream&) = delete;
    CFileIStream& operator=(const CFileIStream&) = delete;

    // Opens nothing (the stream is attached separately): whether a stream is attached.
    bool Open(const std::string& path, uint32_t flags, COneErrInfo* err) override;
    std::string GetFileName() const override { return std::string(); }
    // The stream's own name (UTF-8), empty without a stream or when it has none.
    std::string GetFilePath() const override;
    void GetFileTimes(uint64_t* creation, uint64_t* lastAccess, uint64_t* lastWrite) override;
    uint64_t Seek(int64_t offset, int origin) override;
    uint64_t SeekToBegin() override { return SeekFrom(0, begin); }
    uint64_t SeekToEnd() override { return SeekFrom(0, end); }
    uint64_t GetPosition() override { return SeekFrom(0, current); }
    // The size kept at Attach; a stream that grew since is not asked again.
    uint64_t GetLength() override { return m_size; }
    // Refused (code 5): the adapter never changes a recording.
    void SetLength(uint64_t length) override;
    bool IsOpen() const override { return m_stream != nullptr; }
    uint32_t Read(void* buffer, uint32_t count) override;
    uint32_t ReadExact(void* buffer, uint32_t count) override;
    // Refused (code 5).
    void Write(const void* buffer, uint32_t count) override;
    bool LockRange(uint64_t, uint64_t, int32_t) override { return false; }
    void UnlockRange(uint64_t, uint64_t) override { }
    void Flush() override { }
    // Forgets the stream and the size (nothing is released).
    void Close() override;

    // Keeps the stream and takes its size from Stat (0 when Stat fails).
    void Attach(IStream* stream);

private:
    uint64_t SeekFrom(int64_t offset, int origin);
    void RequireStream(const char* site, const char* function) const;

    IStream* m_stream = nullptr;
    uint64_t m_size = 0;
};
