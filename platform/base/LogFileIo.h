// Files of the debug log: POSIX descriptors with byte-range locks between processes (OFD
// locks, so two descriptors of one process exclude each other as two processes do), appends
// that reach the file in one write() each, and the share rule "deny write" emulated by a
// lock on a marker byte far beyond any real data. Files are created mode 0600.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace hvk::platform {

class LogFile {
public:
    enum Flags : unsigned {
        kRead = 1,
        kWrite = 2,
        kCreate = 4, // create when missing; never truncates
        kAppend = 8, // every write goes to the end (O_APPEND)
    };
    enum class Share {
        Any,       // no share rule (readers)
        DenyNone,  // shared with other deny-none openers
        DenyWrite, // alone: fails while anyone else holds the file with a share rule
    };

    LogFile() = default;
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Win32 code: 0, or 32 (sharing violation) when the share rule refuses.
    uint32_t Open(const std::string& path, unsigned flags, Share share);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    const std::string& Path() const { return path_; }

    // Writes the whole block with one write() (continued only after a partial write).
    uint32_t Append(std::string_view block);
    uint32_t ReadAt(uint64_t off, char* buf, size_t n, size_t& got);
    uint32_t WriteAt(uint64_t off, const char* buf, size_t n);
    uint32_t GetLength(uint64_t& len);
    uint32_t SetLength(uint64_t len);
    uint32_t Flush();

    // Exclusive lock of [off, off + len) without waiting: 0 locked, 33 held elsewhere, 120
    // the file system has no locks, else the error.
    uint32_t TryLock(uint64_t off, uint64_t len);
    uint32_t Unlock(uint64_t off, uint64_t len);
    // Tries until locked, sleeping retryMs between tries; gives up with 1460 when more than
    // timeoutMs have passed since the first try. 120 and other errors end it at once.
    uint32_t LockWithRetry(uint64_t off, uint64_t len, unsigned timeoutMs, unsigned retryMs);

private:
    int fd_ = -1;
    std::string path_;
};

// Milliseconds of a monotonic clock, wrapping like a 32-bit tick count.
uint32_t TickCount();

} // namespace hvk::platform
