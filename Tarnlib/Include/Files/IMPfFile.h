// The random-access file interface through which every recording, export target and side file
// is read and written. The recording reader and writer take any IMPfFile, so they never know
// whether the bytes come from a local file (CMPfFile), an HTTP range reader or a stream handed
// in by the desktop.
//
// Failure rules, the same for every implementation:
// - Open never throws; it fills the caller's error record and returns false.
// - Every other operation reports a failure by throwing a COneErrInfo* that the catcher owns
//   (and deletes).
// - On a closed file every operation does nothing and reports nothing: positions and lengths
//   read 0, Read returns 0 (so ReadExact of a non-zero count throws code 38), LockRange
//   returns false.
// - A short Read at the end of the file is no error; only ReadExact treats it as one.
#pragma once
#include "FileOpenFlags.h"

#include <cstdint>
#include <string>

class COneErrInfo;

struct IMPfFile : FileOpenFlags {
    // Seek origins.
    enum : int { begin = 0, current = 1, end = 2 };

    // Mode bits of LockRange.
    enum : int32_t {
        lockFailImmediately = 0x1,
        lockExclusive = 0x2,
        lockRemember = 0x40000000,       // keep the range as the file's remembered lock (unlocked by Close)
        lockWait = int32_t(0x80000000u), // wait for the lock; without it the lock fails at once
    };

    // 0
    virtual bool Open(const std::string& path, uint32_t flags, COneErrInfo* err) = 0;
    // 1: the part of the full path behind the last separator; empty when not open
    virtual std::string GetFileName() const = 0;
    // 2: the full path; empty when not open
    virtual std::string GetFilePath() const = 0;
    // 3: each given output is set to 0 first; times are 100 ns units since 1601-01-01 UTC
    virtual void GetFileTimes(uint64_t* creation, uint64_t* lastAccess, uint64_t* lastWrite) = 0;
    // 4-7
    virtual uint64_t Seek(int64_t offset, int origin) = 0;
    virtual uint64_t SeekToBegin() = 0;
    virtual uint64_t SeekToEnd() = 0;
    virtual uint64_t GetPosition() = 0;
    // 8, 9: SetLength leaves the file pointer at the new end
    virtual uint64_t GetLength() = 0;
    virtual void SetLength(uint64_t length) = 0;
    // 10
    virtual bool IsOpen() const = 0;
    // 11: bytes read; a short count at the end of the file is no error
    virtual uint32_t Read(void* buffer, uint32_t count) = 0;
    // 12: returns count; any other number of bytes read throws code 38
    virtual uint32_t ReadExact(void* buffer, uint32_t count) = 0;
    // 13: all bytes or a throw (112 on a short write)
    virtual void Write(const void* buffer, uint32_t count) = 0;
    // 14: true when locked; false when refused at once or not open
    virtual bool LockRange(uint64_t offset, uint64_t length, int32_t mode) = 0;
    // 15
    virtual void UnlockRange(uint64_t offset, uint64_t length) = 0;
    // 16
    virtual void Flush() = 0;
    // 17
    virtual void Close() = 0;

protected:
    // Not deleted through the interface: an implementation is destroyed through its own class.
    ~IMPfFile() = default;
};
