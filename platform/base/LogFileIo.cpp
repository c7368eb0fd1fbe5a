/*
 * File access for a log, with results as Win32 codes. Open takes the descriptor and, unless
 * sharing is unrestricted, a lock on a marker byte that stands for the share rule; the other
 * methods need that descriptor and return kErrInvalidHandle without it. Reads and writes loop over
 * partial transfers and interrupted calls. Range locks use the same lock mechanism as the share
 * rule, so closing the descriptor drops both.
 */
#include "LogFileIo.h"

#include "Win32Error.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace hvk::platform {

namespace {

// One byte at offset 2^62, far beyond real file data, so the share lock does not collide with
// range locks on the contents.
constexpr off_t kShareMarker = static_cast<off_t>(1) << 62;

// Sets or clears a lock without waiting. OFD locks belong to the open file description, so two
// opens of one file conflict even within one process.
int SetLock(int fd, short type, uint64_t off, uint64_t len)
{
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(off);
    fl.l_len = static_cast<off_t>(len);
    // The kernel rejects OFD lock requests whose l_pid is not 0.
    fl.l_pid = 0;
    return fcntl(fd, F_OFD_SETLK, &fl);
}

uint32_t LockError(int err)
{
    if (err == EAGAIN || err == EACCES)
        return kErrLockViolation;
    if (err == EINVAL || err == ENOLCK || err == EOPNOTSUPP || err == ENOSYS)
        return kErrCallNotImplemented;
    return Win32FromErrno(err);
}

} // namespace

uint32_t TickCount()
{
    using namespace std::chrono;
    // The 32-bit count wraps after about 49.7 days, so compare ticks only by unsigned subtraction.
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

LogFile::~LogFile()
{
    Close();
}

uint32_t LogFile::Open(const std::string& path, unsigned flags, Share share)
{
    Close();
    int oflags = O_CLOEXEC;
    // The share rule is a lock, and locks of either kind need read and write access.
    if ((flags & kWrite) && ((flags & kRead) || share != Share::Any))
        oflags |= O_RDWR;
    else if (flags & kWrite)
        oflags |= O_WRONLY;
    else
        oflags |= O_RDONLY;
    if (flags & kCreate)
        oflags |= O_CREAT;
    if (flags & kAppend)
        oflags |= O_APPEND;
    const int fd = ::open(path.c_str(), oflags, 0600);
    if (fd < 0)
        return LastWin32Error();
    if (share != Share::Any) {
        if (SetLock(fd, share == Share::DenyWrite ? F_WRLCK : F_RDLCK, kShareMarker, 1) != 0) {
            const uint32_t e = LockError(errno);
            // Where the file system has no such locks, the file is opened without the share rule
            // rather than refused.
            if (e != kErrCallNotImplemented) {
                ::close(fd);
                return e == kErrLockViolation ? kErrSharingViolation : e;
            }
        }
    }
    fd_ = fd;
    path_ = path;
    return kErrSuccess;
}

void LogFile::Close()
{
    if (fd_ >= 0)
        ::close(fd_); // releases the descriptor's OFD locks too
    fd_ = -1;
}

uint32_t LogFile::Append(std::string_view block)
{
    if (fd_ < 0)
        return kErrInvalidHandle;
    const char* p = block.data();
    size_t left = block.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return LastWin32Error();
        }
        if (n == 0)
            return kErrDiskFull;
        p += n;
        left -= static_cast<size_t>(n);
    }
    return kErrSuccess;
}

uint32_t LogFile::ReadAt(uint64_t off, char* buf, size_t n, size_t& got)
{
    got = 0;
    if (fd_ < 0)
        return kErrInvalidHandle;
    while (got < n) {
        const ssize_t r = ::pread(fd_, buf + got, n - got, static_cast<off_t>(off + got));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return LastWin32Error();
        }
        // End of file is no error: the caller sees success with got below n.
        if (r == 0)
            break;
        got += static_cast<size_t>(r);
    }
    return kErrSuccess;
}

uint32_t LogFile::WriteAt(uint64_t off, const char* buf, size_t n)
{
    if (fd_ < 0)
        return kErrInvalidHandle;
    size_t done = 0;
    while (done < n) {
        const ssize_t r = ::pwrite(fd_, buf + done, n - done, static_cast<off_t>(off + done));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return LastWin32Error();
        }
        if (r == 0)
            return kErrDiskFull;
        done += static_cast<size_t>(r);
    }
    return kErrSuccess;
}

uint32_t LogFile::GetLength(uint64_t& len)
{
    len = 0;
    if (fd_ < 0)
        return kErrInvalidHandle;
    // Moves the file offset to the end, where Append writes next even without kAppend; ReadAt does
    // not use this offset.
    const off_t end = ::lseek(fd_, 0, SEEK_END);
    if (end < 0)
        return LastWin32Error();
    len = static_cast<uint64_t>(end);
    return kErrSuccess;
}

uint32_t LogFile::SetLength(uint64_t len)
{
    if (fd_ < 0)
        return kErrInvalidHandle;
    return ::ftruncate(fd_, static_cast<off_t>(len)) == 0 ? kErrSuccess : LastWin32Error();
}

uint32_t LogFile::Flush()
{
    if (fd_ < 0)
        return kErrInvalidHandle;
    // EINVAL means that the descriptor is of a kind that can't be synchronized, which counts as
    // success.
    return ::fdatasync(fd_) == 0 || errno == EINVAL ? kErrSuccess : LastWin32Error();
}

uint32_t LogFile::TryLock(uint64_t off, uint64_t len)
{
    if (fd_ < 0)
        return kErrInvalidHandle;
    if (len == 0)
        return kErrSuccess;
    return SetLock(fd_, F_WRLCK, off, len) == 0 ? kErrSuccess : LockError(errno);
}

uint32_t LogFile::Unlock(uint64_t off, uint64_t len)
{
    if (fd_ < 0)
        return kErrInvalidHandle;
    // To fcntl a length of 0 means everything from off onward, which would also release the share
    // marker.
    if (len == 0)
        return kErrSuccess;
    return SetLock(fd_, F_UNLCK, off, len) == 0 ? kErrSuccess : LockError(errno);
}

uint32_t LogFile::LockWithRetry(uint64_t off, uint64_t len, unsigned timeoutMs, unsigned retryMs)
{
    const uint32_t first = TickCount();
    for (;;) {
        const uint32_t e = TryLock(off, len);
        if (e != kErrLockViolation)
            return e;
        // The subtraction holds across a wrap: from 0xFFFFFFF0 to 0x10 is 32 ms. The check follows
        // an attempt, so a timeout of 0 still tries at least once.
        if (TickCount() - first > timeoutMs)
            return kErrTimeout;
        std::this_thread::sleep_for(std::chrono::milliseconds(retryMs ? retryMs : 1));
    }
}

} // namespace hvk::platform
