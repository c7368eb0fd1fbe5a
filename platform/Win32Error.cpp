/*
 * Translates errno values into Win32 error codes through one constant table, searched from the
 * top. LastWin32Error feeds the thread's current errno into the same lookup, so it must be called
 * before anything else can overwrite errno.
 */
#include "Win32Error.h"

#include <cerrno>

namespace hvk::platform {

namespace {
struct ErrnoMapping {
    int err;
    uint32_t win32;
};

// Several errno values share one code, so the mapping cannot be reversed. The entry for 0 keeps
// success from reaching the fallback.
constexpr ErrnoMapping kErrnoTable[] = {
    {0, kErrSuccess},
    {ENOENT, kErrFileNotFound},
    {ENOTDIR, kErrPathNotFound},
    {ELOOP, kErrPathNotFound},
    {EMFILE, kErrTooManyOpenFiles},
    {ENFILE, kErrTooManyOpenFiles},
    {EACCES, kErrAccessDenied},
    {EPERM, kErrAccessDenied},
    {EROFS, kErrWriteProtect},
    {EBADF, kErrInvalidHandle},
    {ENOMEM, kErrNotEnoughMemory},
    {EXDEV, kErrNotSameDevice},
    {EIO, kErrGenFailure},
    {EAGAIN, kErrLockViolation},
    {EDEADLK, kErrLockViolation},
    {ENOLCK, kErrLockViolation},
    {ESPIPE, kErrSeek},
    {EEXIST, kErrFileExists},
    {EINVAL, kErrInvalidParameter},
    {EPIPE, kErrBrokenPipe},
    {ENOSPC, kErrDiskFull},
    {EDQUOT, kErrDiskFull},
    {EFBIG, kErrDiskFull},
    {ENOSYS, kErrCallNotImplemented},
    {EOPNOTSUPP, kErrNotSupported},
    {ENAMETOOLONG, kErrFilenameExcedRange},
    {ENOTEMPTY, kErrDirNotEmpty},
    {EBUSY, kErrBusy},
    {ETXTBSY, kErrSharingViolation},
    {ETIMEDOUT, kErrSemTimeout},
    {EISDIR, kErrAccessDenied},
    {EINTR, kErrOperationAborted},
    {ECANCELED, kErrOperationAborted},
    {EFAULT, kErrNoAccess},
    {ENXIO, kErrNotReady},
    {ENODEV, kErrNotReady},
    {EILSEQ, kErrInvalidData},
    {EOVERFLOW, kErrInvalidParameter},
};
} // namespace

uint32_t Win32FromErrno(int err)
{
    for (const auto& m : kErrnoTable)
        if (m.err == err)
            return m.win32;
    // Any value without an entry becomes the general failure, so an unknown error never looks like
    // success.
    return kErrGenFailure;
}

uint32_t LastWin32Error()
{
    return Win32FromErrno(errno);
}

} // namespace hvk::platform
