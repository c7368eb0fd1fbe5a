// A file of the media library on a POSIX descriptor (platform/base/PosixFile): close-on-exec,
// 64-bit positions, reads and writes repeated until the whole count or the end of the file.
//
// Open flags: 1 read only (must exist; others may read it), 4 read and write, must exist,
// 8 read and write, must not exist (created exclusively), anything else read and write,
// opened or created. The share modes are the platform's advisory ones.
#pragma once
#include "IFileMuPltf.h"

class CFileMuPltf : public IFileMuPltf {
public:
    enum : int32_t { kReadOnly = 1, kMustExist = 4, kMustNotExist = 8 };

    CFileMuPltf() = default;
    CFileMuPltf(const CFileMuPltf&) = delete;
    CFileMuPltf& operator=(const CFileMuPltf&) = delete;
    ~CFileMuPltf() override;

    // Closes an open file first (its failure fails the open).
    bool Open(const std::string& name, int32_t flags, ErPr_ERR_DESCR* d = nullptr);
    bool Close(ErPr_ERR_DESCR* d = nullptr);

    std::string GetFileName() const override;
    bool IsOpen() const override { return m_fd >= 0; }
    bool IsReadOnly() const override { return (m_flags & kReadOnly) != 0; }
    uint32_t Read(void* buffer, int32_t count, ErPr_ERR_DESCR* d = nullptr) override;
    uint32_t Write(const void* buffer, int32_t count, ErPr_ERR_DESCR* d = nullptr) override;
    bool Flush(ErPr_ERR_DESCR* d = nullptr) override;
    bool SetLength(uint64_t length, ErPr_ERR_DESCR* d = nullptr) override;
    int64_t GetFileSize(ErPr_ERR_DESCR* d = nullptr) override;
    int64_t GetPosition(ErPr_ERR_DESCR* d = nullptr) override;
    bool SeekFromBegin(int64_t distance, ErPr_ERR_DESCR* d = nullptr) override;
    bool SeekFromCurrent(int64_t distance, ErPr_ERR_DESCR* d = nullptr) override;
    bool SeekFromEnd(int64_t distance, ErPr_ERR_DESCR* d = nullptr) override;
    int Descriptor() const override { return m_fd; }

    // The common step of the seeks: origin 0 begin, 1 current, 2 end; newPos may be null.
    bool SetPointer(int64_t distance, int64_t* newPos, int origin, ErPr_ERR_DESCR* d = nullptr);

private:
    bool Fail(ErPr_ERR_DESCR* d, uint32_t code, const char* function, int line) const;

    int m_fd = -1;
    int32_t m_flags = 0;
    std::string m_name;
};
