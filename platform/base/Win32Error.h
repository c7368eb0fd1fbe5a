// The error vocabulary of the system: Win32 error codes. Every platform layer reports its
// failures with these numbers, the ones the logs, the error boxes and the recordings' stored
// error records carry. errno values are mapped in one table.
#pragma once
#include <cstdint>

namespace hvk::platform {

enum Win32Error : uint32_t {
    kErrSuccess = 0,
    kErrInvalidFunction = 1,
    kErrFileNotFound = 2,
    kErrPathNotFound = 3,
    kErrTooManyOpenFiles = 4,
    kErrAccessDenied = 5,
    kErrInvalidHandle = 6,
    kErrNotEnoughMemory = 8,
    kErrInvalidData = 13,
    kErrOutOfMemory = 14,
    kErrNotSameDevice = 17,
    kErrNoMoreFiles = 18,
    kErrWriteProtect = 19,
    kErrNotReady = 21,
    kErrCrc = 23,
    kErrSeek = 25,
    kErrWriteFault = 29,
    kErrReadFault = 30,
    kErrGenFailure = 31,
    kErrSharingViolation = 32,
    kErrLockViolation = 33,
    kErrHandleEof = 38,
    kErrHandleDiskFull = 39,
    kErrNotSupported = 50,
    kErrFileExists = 80,
    kErrInvalidParameter = 87,
    kErrBrokenPipe = 109,
    kErrDiskFull = 112,
    kErrCallNotImplemented = 120,
    kErrSemTimeout = 121,
    kErrInsufficientBuffer = 122,
    kErrInvalidName = 123,
    kErrModNotFound = 126,
    kErrProcNotFound = 127,
    kErrDirNotEmpty = 145,
    kErrBadPathname = 161,
    kErrBusy = 170,
    kErrAlreadyExists = 183,
    kErrFilenameExcedRange = 206,
    kErrMoreData = 234,
    kErrWaitTimeout = 258,
    kErrNoMoreItems = 259,
    kErrDirectory = 267,
    kErrNotOwner = 288,
    kErrPartialCopy = 299,
    kErrOperationAborted = 995,
    kErrIoPending = 997,
    kErrNoAccess = 998,
    kErrNoneMapped = 1332,
    kErrCantOpenAnonymous = 1347,
    kErrFileCorrupt = 1392,
    kErrTimeout = 1460,
    kErrCancelled = 1223,
    kErrNotFound = 1168,
    kErrInternalError = 1359,
};

// Maps a POSIX errno value to the Win32 code that stands for it (31, general failure, for
// errno values that have no closer counterpart).
uint32_t Win32FromErrno(int err);

// The errno whose text describes the code, or -1 for codes that are not simply an errno's.
int ErrnoOfWin32(uint32_t code);

// The Win32 code for the calling thread's current errno.
uint32_t LastWin32Error();

} // namespace hvk::platform
