#include "FileException.h"

#include "Win32Error.h"

using namespace hvk::platform;

CFileException::CFileException(int cause, int32_t osError, std::string fileName)
    : m_cause(cause), m_lOsError(osError), m_strFileName(std::move(fileName))
{ }

int CFileException::OsErrorToCause(uint32_t osError)
{
    switch (osError) {
    case kErrSuccess: return none;
    case kErrFileNotFound: return fileNotFound;
    case kErrPathNotFound:
    case kErrInvalidName:
    case kErrBadPathname:
    case kErrFilenameExcedRange:
    case kErrDirectory: return badPath;
    case kErrTooManyOpenFiles: return tooManyOpenFiles;
    case kErrAccessDenied:
    case kErrWriteProtect:
    case kErrFileExists:
    case kErrAlreadyExists: return accessDenied;
    case kErrInvalidHandle: return invalidFile;
    case kErrDirNotEmpty: return removeCurrentDir;
    case kErrSeek: return badSeek;
    case kErrNotReady:
    case kErrCrc:
    case kErrWriteFault:
    case kErrReadFault:
    case kErrGenFailure: return hardIO;
    case kErrSharingViolation: return sharingViolation;
    case kErrLockViolation: return lockViolation;
    case kErrHandleDiskFull:
    case kErrDiskFull: return diskFull;
    case kErrHandleEof: return endOfFile;
    default: return genericException;
    }
}

bool CFileException::GetErrorMessage(std::string& out) const
{
    const std::string name = m_strFileName.empty() ? std::string("an unnamed file") : m_strFileName;
    switch (m_cause) {
    case none: out = "No error occurred."; break;
    case fileNotFound: out = name + " was not found."; break;
    case badPath: out = "All or part of the path " + name + " is invalid."; break;
    case tooManyOpenFiles: out = "There are too many open files."; break;
    case accessDenied: out = "Access to " + name + " was denied."; break;
    case invalidFile: out = "An invalid file handle was associated with " + name + "."; break;
    case removeCurrentDir: out = name + " could not be removed because it is the current directory."; break;
    case directoryFull: out = name + " could not be created because the directory is full."; break;
    case badSeek: out = "Seek failed on " + name + "."; break;
    case hardIO: out = "A hardware I/O error was reported while accessing " + name + "."; break;
    case sharingViolation: out = "A sharing violation occurred while accessing " + name + "."; break;
    case lockViolation: out = "A locking violation occurred while accessing " + name + "."; break;
    case diskFull: out = "Disk full while accessing " + name + "."; break;
    case endOfFile: out = "An attempt was made to access " + name + " past its end."; break;
    default: out = "An unexpected error occurred while accessing " + name + "."; break;
    }
    return true;
}
