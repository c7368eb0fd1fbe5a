// The file interface of the media library: 64-bit positions, reads and writes of up to 2 GiB a
// call, failures in the media library's error convention (MuError.h). The MP4 layer reads and
// writes every file through it; tests put in files of their own.
#pragma once
#include "ErrDescr.h"

#include <cstdint>
#include <string>

class IFileMuPltf {
public:
    virtual std::string GetFileName() const = 0;
    virtual bool IsOpen() const = 0;
    virtual bool IsReadOnly() const = 0;
    // Bytes read (short only at the end of the file); 0 on failure. Success clears d.
    virtual uint32_t Read(void* buffer, int32_t count, ErPr_ERR_DESCR* d = nullptr) = 0;
    // Bytes written; 0 on failure. Success clears d.
    virtual uint32_t Write(const void* buffer, int32_t count, ErPr_ERR_DESCR* d = nullptr) = 0;
    virtual bool Flush(ErPr_ERR_DESCR* d = nullptr) = 0;
    // Ends the file at length (the position is left there).
    virtual bool SetLength(uint64_t length, ErPr_ERR_DESCR* d = nullptr) = 0;
    // 0 on failure. Success clears d.
    virtual int64_t GetFileSize(ErPr_ERR_DESCR* d = nullptr) = 0;
    // 0 on failure. Success clears d.
    virtual int64_t GetPosition(ErPr_ERR_DESCR* d = nullptr) = 0;
    virtual bool SeekFromBegin(int64_t distance, ErPr_ERR_DESCR* d = nullptr) = 0;
    virtual bool SeekFromCurrent(int64_t distance, ErPr_ERR_DESCR* d = nullptr) = 0;
    virtual bool SeekFromEnd(int64_t distance, ErPr_ERR_DESCR* d = nullptr) = 0;
    // The system's descriptor of the file, for copies inside the kernel; -1 for files without one.
    virtual int Descriptor() const { return -1; }
    virtual ~IFileMuPltf() = default;
};
