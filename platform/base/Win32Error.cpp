#include "Win32Error.h"

#include <cerrno>

namespace hvk::platform {

namespace {
struct ErrnoMapping {
    int err;
    uint32_t win32;
    // The code shows this errno's text: it has no other meaning here. Codes our layers also
    // raise for conditions of their own (a missing folder on the way, a share or lock
    // conflict, data in the wrong form, the fallback 31) are described in words of their own.
    bool textSource;
};

constexpr ErrnoMapping kErrnoTable[] = {
    {0, kErrSuccess, true},
    {ENOENT, kErrFileNotFound, true},
    {ENOTDIR, kErrPathNotFound, false},
    {ELOOP, kErrPathNotFound, false},
    {EMFILE, kErrTooManyOpenFiles, true},
    {ENFILE, kErrTooManyOpenFiles, false},
    {EACCES, kErrAccessDenied, true},
    {EPERM, kErrAccessDenied, false},
    {EROFS, kErrWriteProtect, true},
    {EBADF, kErrInvalidHandle, true},
    {ENOMEM, kErrNotEnoughMemory, true},
    {EXDEV, kErrNotSameDevice, true},
    {EIO, kErrGenFailure, false},
    {EAGAIN, kErrLockViolation, false},
    {EDEADLK, kErrLockViolation, false},
    {ENOLCK, kErrLockViolation, false},
    {ESPIPE, kErrSeek, true},
    {EEXIST, kErrFileExists, true},
    {EINVAL, kErrInvalidParameter, true},
    {EPIPE, kErrBrokenPipe, true},
    {ENOSPC, kErrDiskFull, true},
    {EDQUOT, kErrDiskFull, false},
    {EFBIG, kErrDiskFull, false},
    {ENOSYS, kErrCallNotImplemented, true},
    {EOPNOTSUPP, kErrNotSupported, true},
    {ENAMETOOLONG, kErrFilenameExcedRange, true},
    {ENOTEMPTY, kErrDirNotEmpty, true},
    {EBUSY, kErrBusy, true},
    {ETXTBSY, kErrSharingViolation, false},
    {ETIMEDOUT, kErrSemTimeout, true},
    {EISDIR, kErrAccessDenied, false},
    {EINTR, kErrOperationAborted, false},
    {ECANCELED, kErrOperationAborted, true},
    {EFAULT, kErrNoAccess, true},
    {ENXIO, kErrNotReady, true},
    {ENODEV, kErrNotReady, false},
    {EILSEQ, kErrInvalidData, false},
    {EOVERFLOW, kErrInvalidParameter, false},
};
} // namespace

uint32_t Win32FromErrno(int err)
{
    for (const auto& m : kErrnoTable)
        if (m.err == err)
            return m.win32;
    return kErrGenFailure;
}

int ErrnoOfWin32(uint32_t code)
{
    for (const auto& m : kErrnoTable)
        if (m.win32 == code && m.textSource)
            return m.err;
    return -1;
}

uint32_t LastWin32Error()
{
    return Win32FromErrno(errno);
}

} // namespace hvk::platform
