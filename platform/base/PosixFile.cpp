/*
 * Carries out Win32-style file calls on plain descriptors, with failures of system calls turned
 * into error codes by Fail. OpenFile opens the file, checks and places share markers under an
 * flock gate, and only then truncates, so an open refused by the share rule leaves the contents
 * alone. Markers and data locks are OFD locks on the same descriptor, and ClampRange keeps the two
 * apart. Transfer and WriteAll hold the retry loops for WriteAt, ReadNext and WriteNext. ReadNext,
 * WriteNext, SeekFile and the output side of CopyFileRange use the file pointer; ReadAt and
 * WriteAt take explicit offsets.
 */
#include "PosixFile.h"

#include "Win32Error.h"
#include "WinTime.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace hvk::platform {

namespace {

// Share markers live at the top of the offset range; data locks are clamped below them.
constexpr off_t kMarkerBase = INT64_MAX - 15;
// Each marker is the offset of a one-byte lock. The first pair says what an opener does itself,
// the second what it forbids to others.
constexpr off_t kHasRead = kMarkerBase + 1;
constexpr off_t kHasWrite = kMarkerBase + 2;
constexpr off_t kDeniesRead = kMarkerBase + 3;
constexpr off_t kDeniesWrite = kMarkerBase + 4;

uint32_t Fail()
{
    return LastWin32Error();
}

// A missing file (2) is told from a missing folder on the way (3): the callers' messages differ.
uint32_t MissingCode(const std::string& path)
{
    // For "/a/b.txt" the result is 3 when /a is missing or not a folder, else 2. A bare name, or
    // one directly under the root, gives 2 without a look at the parent.
    size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return kErrFileNotFound;
    struct stat st;
    std::string parent = path.substr(0, slash);
    if (::stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return kErrPathNotFound;
    return kErrFileNotFound;
}

bool MakeLock(struct flock& fl, short type, off_t start, off_t len)
{
    fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = len;
    // OFD lock commands require l_pid to be 0; the kernel rejects the request otherwise.
    fl.l_pid = 0;
    return true;
}

// True when a descriptor other than fd holds a lock on the byte that a write lock would meet.
bool OtherHolds(int fd, off_t start, off_t len, uint32_t* err)
{
    struct flock fl;
    MakeLock(fl, F_WRLCK, start, len);
    // This only asks and places nothing. A write lock conflicts with shared and exclusive locks
    // alike, so the kernel either describes a lock in the way or sets l_type to F_UNLCK. On
    // failure the result is false too, so callers have to look at err as well.
    if (fcntl(fd, F_OFD_GETLK, &fl) != 0) {
        *err = Fail();
        return false;
    }
    *err = 0;
    return fl.l_type != F_UNLCK;
}

uint32_t HoldMarker(int fd, off_t at, bool readable)
{
    struct flock fl;
    // Read locks coexist, so several openers can hold the same marker at once; they need a
    // descriptor open for reading.
    MakeLock(fl, readable ? F_RDLCK : F_WRLCK, at, 1);
    return fcntl(fd, F_OFD_SETLK, &fl) == 0 ? 0 : Fail();
}

// Checks the other openers' markers and puts up ours. Called with the flock gate held.
uint32_t ApplyShare(int fd, bool wantRead, bool wantWrite, unsigned share, bool readable)
{
    struct Probe {
        bool needed;
        off_t marker;
    };
    // Our wishes are checked against what others deny, and our denials against what others do. A
    // reader that shares only reading probes kDeniesRead and kHasWrite, so one open writer refuses
    // it with 32.
    const Probe probes[] = {
        {wantRead, kDeniesRead},
        {wantWrite, kDeniesWrite},
        {!(share & kShareRead), kHasRead},
        {!(share & kShareWrite), kHasWrite},
    };
    for (const auto& p : probes) {
        if (!p.needed)
            continue;
        uint32_t err = 0;
        if (OtherHolds(fd, p.marker, 1, &err))
            return kErrSharingViolation;
        if (err)
            return err;
    }
    // Markers go up only after the probes have passed. If placing one fails halfway, the earlier
    // ones stay until OpenFile closes the descriptor.
    const Probe holds[] = {
        {wantRead, kHasRead},
        {wantWrite, kHasWrite},
        {!(share & kShareRead), kDeniesRead},
        {!(share & kShareWrite), kDeniesWrite},
    };
    for (const auto& h : holds) {
        if (!h.needed)
            continue;
        if (uint32_t err = HoldMarker(fd, h.marker, readable))
            return err;
    }
    return 0;
}

// Clamps a user range below the markers; false when it starts inside or above them.
bool ClampRange(uint64_t offset, uint64_t length, off_t* start, off_t* len)
{
    if (offset >= uint64_t(kMarkerBase))
        return false;
    // Comparing against the room left avoids overflow in offset + length: offset 100 with the
    // largest length ends at kMarkerBase.
    uint64_t endExcl = (length > uint64_t(kMarkerBase) - offset) ? uint64_t(kMarkerBase) : offset + length;
    *start = off_t(offset);
    *len = off_t(endExcl - offset);
    return true;
}

uint64_t ToFileTime(const struct timespec& ts)
{
    constexpr int64_t kEpochSec = int64_t(kFileTimeUnixEpoch / 10000000ull);
    // Times before 1601 have no unsigned form and become 0. Below, nanoseconds round down to 100
    // ns units, so 250 ns adds 2.
    if (ts.tv_sec < -kEpochSec)
        return 0;
    return uint64_t(ts.tv_sec + kEpochSec) * 10000000ull + uint64_t(ts.tv_nsec) / 100;
}

} // namespace

// The order matters: open, refuse folders, apply the share rule, truncate, give the read hints. A
// failure after the open closes the descriptor, which also drops markers already placed.
int OpenFile(const std::string& path, const FileOpenSpec& req, uint32_t* err)
{
    uint32_t dummy = 0;
    if (!err)
        err = &dummy;
    *err = 0;
    if (path.empty()) {
        *err = kErrPathNotFound;
        return -1;
    }
    bool wantRead = req.access == FileAccess::Read || req.access == FileAccess::ReadWrite;
    bool wantWrite = req.access == FileAccess::Write || req.access == FileAccess::ReadWrite;

    int flags = req.inheritable ? 0 : O_CLOEXEC;
    switch (req.disposition) {
    case FileDisposition::OpenExisting: break;
    case FileDisposition::OpenAlways:
    // O_TRUNC is left out for CreateAlways because it would empty the file before the share check;
    // ftruncate does the cutting further down.
    case FileDisposition::CreateAlways: flags |= O_CREAT; break;
    case FileDisposition::CreateNew: flags |= O_CREAT | O_EXCL; break;
    }
    if (req.writeThrough)
        flags |= O_DSYNC;

    int fd = -1;
    bool readable = wantRead;
    if (req.access == FileAccess::None) {
        // Attributes only; no data access, so no share markers either.
        fd = ::open(path.c_str(), flags | O_PATH);
    } else if (req.access == FileAccess::Write) {
        // A readable descriptor can hold the shared marker locks; write-only descriptors would
        // have to take exclusive ones. Fall back to write-only when reading is not permitted.
        fd = ::open(path.c_str(), flags | O_RDWR, req.permissions);
        // Set before the write-only retry, so a descriptor from that retry counts as not readable
        // and passes by the share step below.
        readable = fd >= 0;
        if (fd < 0 && errno == EACCES)
            fd = ::open(path.c_str(), flags | O_WRONLY, req.permissions);
    } else {
        fd = ::open(path.c_str(), flags | (wantWrite ? O_RDWR : O_RDONLY), req.permissions);
    }
    if (fd < 0) {
        *err = errno == ENOENT ? MissingCode(path) : Fail();
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        *err = Fail();
        ::close(fd);
        return -1;
    }
    // A read-only open of a folder succeeds on POSIX, so the refusal has to be made here on the
    // descriptor.
    if (S_ISDIR(st.st_mode)) {
        *err = kErrAccessDenied;
        ::close(fd);
        return -1;
    }

    if (req.access != FileAccess::None && (readable || !wantWrite)) {
        // The gate only serialises the check-and-mark of concurrent opens. Someone holding an
        // flock on the file for good (a lock file) must not hang the open: after a second the
        // check runs without the gate.
        bool gated = false;
        // A thousand tries with 1 ms sleeps make up the second. An error other than "busy" or an
        // interruption ends the loop at once, and the check then runs without the gate.
        for (int i = 0; i < 1000; ++i) {
            if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
                gated = true;
                break;
            }
            if (errno != EWOULDBLOCK && errno != EINTR)
                break;
            usleep(1000);
        }
        uint32_t shareErr = ApplyShare(fd, wantRead, wantWrite, req.share, readable);
        if (gated)
            flock(fd, LOCK_UN);
        if (shareErr) {
            *err = shareErr;
            ::close(fd);
            return -1;
        }
    }
    if (req.disposition == FileDisposition::CreateAlways && st.st_size != 0 && ftruncate(fd, 0) != 0) {
        *err = Fail();
        ::close(fd);
        return -1;
    }
    // Sequential wins when both hints are set. The results are ignored because the advice does not
    // change what is read.
    if (req.sequential)
        posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    else if (req.randomAccess)
        posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
    return fd;
}

uint32_t CloseFile(int fd)
{
    if (fd < 0)
        return kErrInvalidHandle;
    // The descriptor is gone even when close reports EINTR; never retry.
    if (::close(fd) != 0 && errno != EINTR)
        return Fail();
    return 0;
}

uint32_t ReadAt(int fd, uint64_t offset, void* buffer, size_t count, size_t* got)
{
    size_t done = 0;
    auto* p = static_cast<char*>(buffer);
    while (done < count) {
        // off_t is signed, so an offset past INT64_MAX would turn negative. The test runs again
        // for each piece; a count of 0 skips the loop and succeeds without looking at the offset.
        if (offset + done > uint64_t(INT64_MAX)) {
            if (got)
                *got = done;
            return kErrInvalidParameter;
        }
        ssize_t n = ::pread(fd, p + done, count - done, off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (got)
                *got = done;
            return Fail();
        }
        // End of file is no error: the call returns 0 and the caller sees it by *got being less
        // than count.
        if (n == 0)
            break;
        done += size_t(n);
    }
    if (got)
        *got = done;
    return 0;
}

namespace {

// Repeats a read or write until count bytes are moved, end of file or an error other than an
// interruption; done holds what was moved. Returns 0 or the error.
template<class Io> uint32_t Transfer(size_t count, size_t& done, Io&& io)
{
    while (done < count) {
        // io gets the bytes moved so far and resumes behind them: with 10 asked and 6 moved, the
        // next call starts at 6 and asks for 4.
        const ssize_t n = io(done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Fail();
        }
        if (n == 0)
            break;
        done += size_t(n);
    }
    return 0;
}

// A write that moves less than asked without an error ran out of room.
template<class Io> uint32_t WriteAll(size_t count, size_t* put, Io&& io)
{
    size_t done = 0;
    const uint32_t rc = Transfer(count, done, io);
    // Set before the error check, so the caller learns how much was written when the write fails
    // too.
    if (put)
        *put = done;
    if (rc)
        return rc;
    return done == count ? 0u : uint32_t(kErrDiskFull);
}

} // namespace

uint32_t WriteAt(int fd, uint64_t offset, const void* buffer, size_t count, size_t* put)
{
    const auto* p = static_cast<const char*>(buffer);
    // The buffer position and the file offset advance together by what earlier rounds wrote.
    return WriteAll(count, put, [&](size_t at) { return ::pwrite(fd, p + at, count - at, off_t(offset + at)); });
}

uint32_t ReadNext(int fd, void* buffer, size_t count, size_t* got)
{
    size_t done = 0;
    auto* p = static_cast<char*>(buffer);
    // On a blocking pipe this waits until count bytes have come or the writers have closed, not
    // just for the first chunk.
    const uint32_t rc = Transfer(count, done, [&](size_t at) { return ::read(fd, p + at, count - at); });
    if (got)
        *got = done;
    return rc;
}

uint32_t WriteNext(int fd, const void* buffer, size_t count, size_t* put)
{
    const auto* p = static_cast<const char*>(buffer);
    return WriteAll(count, put, [&](size_t at) { return ::write(fd, p + at, count - at); });
}

uint32_t CopyFileRange(int fdIn, uint64_t offset, int fdOut, uint64_t count, uint64_t* copied)
{
    uint64_t done = 0;
    *copied = 0;
    while (done < count) {
        loff_t in = loff_t(offset + done);
        // Asks for at most 1 GiB at a time: 2.5 GiB goes as 1, 1 and 0.5 when the kernel copies
        // each piece whole.
        const size_t piece = size_t(std::min<uint64_t>(count - done, uint64_t(1) << 30));
        // The input offset is passed in, so fdIn's file pointer stays put; the null output offset
        // makes the kernel write at fdOut's pointer and advance it.
        const ssize_t n = ::copy_file_range(fdIn, &in, fdOut, nullptr, piece, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const bool unsupported = errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP;
            // "Not supported" is reported only while nothing has been copied, so the caller can
            // start over with a buffer. Later the output already holds data, and the mapped error
            // goes back with *copied telling how far it got.
            if (unsupported && done == 0)
                return kErrNotSupported;
            return Fail();
        }
        if (n == 0)
            break;
        done += uint64_t(n);
        *copied = done;
    }
    return 0;
}

uint32_t SeekFile(int fd, int64_t offset, int origin, uint64_t* newPos)
{
    const int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : -1;
    if (whence < 0)
        return kErrInvalidParameter;
    // Offsets may be negative for origins 1 and 2: -10 from the end of a 100-byte file lands on
    // 90.
    off_t r = ::lseek(fd, off_t(offset), whence);
    if (r < 0)
        return errno == EINVAL ? 131u : Fail(); // 131: a negative seek
    if (newPos)
        *newPos = uint64_t(r);
    return 0;
}

uint32_t GetFileSize(int fd, uint64_t* size)
{
    struct stat st;
    if (fstat(fd, &st) != 0) {
        *size = 0;
        return Fail();
    }
    *size = uint64_t(st.st_size);
    return 0;
}

uint32_t SetFileSize(int fd, uint64_t size)
{
    // A larger value would turn negative as off_t. Growing a file is allowed, and the new part
    // reads as zeros.
    if (size > uint64_t(INT64_MAX))
        return kErrInvalidParameter;
    while (ftruncate(fd, off_t(size)) != 0) {
        if (errno != EINTR)
            return Fail();
    }
    return 0;
}

uint32_t SyncFile(int fd)
{
    if (fsync(fd) != 0 && errno != EINVAL) // EINVAL: the file does not support syncing
        return Fail();
    return 0;
}

uint32_t GetFileTimes(int fd, uint64_t* creation, uint64_t* lastAccess, uint64_t* lastWrite)
{
    struct statx sx { };
    // The empty path with AT_EMPTY_PATH makes statx describe the descriptor itself.
    if (statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return Fail();
    auto ts = [](const struct statx_timestamp& t) {
        struct timespec s;
        s.tv_sec = t.tv_sec;
        s.tv_nsec = t.tv_nsec;
        return ToFileTime(s);
    };
    // The mask tells whether the file system really supplied a birth time; without the bit that
    // field means nothing.
    if (creation)
        *creation = (sx.stx_mask & STATX_BTIME) ? ts(sx.stx_btime) : ts(sx.stx_mtime);
    if (lastAccess)
        *lastAccess = ts(sx.stx_atime);
    if (lastWrite)
        *lastWrite = ts(sx.stx_mtime);
    return 0;
}

uint32_t LockFileRange(int fd, uint64_t offset, uint64_t length, bool exclusive, bool wait)
{
    // For fcntl a length of 0 means "to the end of the offset range", which would take in the
    // share markers, so it must not get that far.
    if (length == 0)
        return 0;
    off_t start = 0, len = 0;
    if (!ClampRange(offset, length, &start, &len))
        return kErrInvalidParameter;
    const int cmd = wait ? F_OFD_SETLKW : F_OFD_SETLK;
    struct flock fl;
    MakeLock(fl, exclusive ? F_WRLCK : F_RDLCK, start, len);
    for (;;) {
        if (fcntl(fd, cmd, &fl) == 0)
            return 0;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EACCES)
            return kErrLockViolation;
        // EBADF is singled out because fcntl gives it when the access mode does not fit the lock
        // type. For a descriptor that is not open, the F_GETFL below fails and reports that.
        if (errno != EBADF)
            return Fail();
        break;
    }
    // The descriptor's access mode does not allow that lock type: read-only for an exclusive
    // lock, write-only for a shared one. Take the other type, after making sure nobody else
    // holds the range when exclusiveness was asked.
    int acc = fcntl(fd, F_GETFL);
    if (acc < 0)
        return Fail();
    acc &= O_ACCMODE;
    if (exclusive && acc == O_RDONLY) {
        for (;;) {
            uint32_t err = 0;
            bool held = OtherHolds(fd, start, len, &err);
            if (err)
                return err;
            // The read lock taken here keeps out others' write locks but not their read locks,
            // which is why the range is first tested for locks of either kind.
            if (!held) {
                MakeLock(fl, F_RDLCK, start, len);
                if (fcntl(fd, F_OFD_SETLK, &fl) == 0)
                    return 0;
                if (errno != EAGAIN && errno != EACCES && errno != EINTR)
                    return Fail();
            }
            if (!wait)
                return kErrLockViolation;
            // The test cannot block, so waiting means asking again every 10 ms.
            usleep(10000);
        }
    }
    if (!exclusive && acc == O_WRONLY) {
        // This is stricter than asked: the write lock also shuts out other shared holders while it
        // is held.
        MakeLock(fl, F_WRLCK, start, len);
        for (;;) {
            if (fcntl(fd, cmd, &fl) == 0)
                return 0;
            if (errno == EINTR)
                continue;
            return (errno == EAGAIN || errno == EACCES) ? kErrLockViolation : Fail();
        }
    }
    // Reached when the access mode does not explain the refusal, for example a shared lock asked
    // on an O_PATH descriptor.
    return kErrInvalidHandle;
}

uint32_t UnlockFileRange(int fd, uint64_t offset, uint64_t length)
{
    if (length == 0)
        return 0;
    off_t start = 0, len = 0;
    // The same clamp as in LockFileRange, so the same offset and length release what was locked
    // and leave the markers in place.
    if (!ClampRange(offset, length, &start, &len))
        return kErrInvalidParameter;
    struct flock fl;
    MakeLock(fl, F_UNLCK, start, len);
    return fcntl(fd, F_OFD_SETLK, &fl) == 0 ? 0 : Fail();
}

int CreateDeleteOnCloseFile(const std::string& folder, const std::string& name, TempFileKind kind, uint32_t* err)
{
    uint32_t dummy = 0;
    if (!err)
        err = &dummy;
    *err = 0;
    std::string dir = folder.empty() ? std::string(".") : folder;
    if (kind == TempFileKind::Auto) {
        // The file has no name and vanishes with its last descriptor. Kernels that do not know
        // O_TMPFILE see an attempt to open a folder for writing and answer EISDIR, hence that code
        // in the list below.
        int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd >= 0)
            return fd;
        // Only "this file system cannot do it" falls back; a missing or forbidden folder is
        // the caller's error.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            *err = Fail();
            return -1;
        }
    }
    std::string path = dir;
    // back() is defined because an empty folder was replaced by "." above.
    if (path.back() != '/')
        path += '/';
    path += name;
    // O_EXCL makes an existing name fail; without it the unlink below could remove somebody else's
    // file. After the unlink the contents live on through the descriptor.
    int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        *err = Fail();
        return -1;
    }
    if (::unlink(path.c_str()) != 0) {
        *err = Fail();
        ::close(fd);
        return -1;
    }
    return fd;
}

uint32_t FullPathName(const std::string& path, std::string& full)
{
    full.clear();
    if (path.empty())
        return kErrInvalidParameter;
    std::string joined;
    if (path[0] == '/') {
        joined = path;
    } else {
        std::vector<char> buf(PATH_MAX);
        if (!getcwd(buf.data(), buf.size()))
            return Fail();
        joined = buf.data();
        joined += '/';
        joined += path;
    }
    // Noted before the split, because empty segments are dropped there: "/a/./b/../c/" leaves the
    // parts a and c and comes out as "/a/c/".
    const bool trailing = joined.back() == '/';
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < joined.size()) {
        size_t j = joined.find('/', i);
        if (j == std::string::npos)
            j = joined.size();
        std::string seg = joined.substr(i, j - i);
        if (seg == "..") {
            // ".." at the root is ignored, so "/../x" becomes "/x". Links are not looked up, so
            // "link/.." gives the folder that holds the link, not the parent of its target.
            if (!parts.empty())
                parts.pop_back();
        } else if (!seg.empty() && seg != ".") {
            parts.push_back(std::move(seg));
        }
        i = j + 1;
    }
    std::string out;
    for (const auto& p : parts) {
        out += '/';
        out += p;
    }
    // A path whose parts have all cancelled out is the root.
    if (out.empty() || trailing)
        out += '/';
    // PATH_MAX counts the terminating zero, so PATH_MAX - 1 characters is the longest result
    // accepted.
    if (out.size() >= size_t(PATH_MAX))
        return kErrInsufficientBuffer;
    full = std::move(out);
    return 0;
}

std::string FileNamePart(const std::string& fullPath)
{
    size_t slash = fullPath.rfind('/');
    // "/a/b" gives "b", "/a/" gives an empty string, and a name without a slash comes back whole.
    return slash == std::string::npos ? fullPath : fullPath.substr(slash + 1);
}

PathKind GetPathKind(const std::string& path, bool noFollow, uint32_t* err)
{
    if (err)
        *err = 0;
    struct stat st;
    // A link whose target is gone is Missing through stat but Link through lstat.
    int rc = noFollow ? ::lstat(path.c_str(), &st) : ::stat(path.c_str(), &st);
    if (rc != 0) {
        // Only these two codes mean a plain absence, with *err left at 0. Other failures also
        // return Missing but set *err, so a caller that must tell them apart has to pass err.
        if (errno == ENOENT || errno == ENOTDIR)
            return PathKind::Missing;
        if (err)
            *err = Fail();
        return PathKind::Missing;
    }
    if (S_ISLNK(st.st_mode))
        return PathKind::Link;
    if (S_ISDIR(st.st_mode))
        return PathKind::Folder;
    if (S_ISREG(st.st_mode))
        return PathKind::File;
    return PathKind::Other;
}

} // namespace hvk::platform
