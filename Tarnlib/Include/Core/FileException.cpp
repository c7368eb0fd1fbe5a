/*
 * Turns Win32 error codes into a small set of causes, and causes into sentences for the user. The
 * two steps are separate: the constructor stores cause and code as given, so a caller holding only
 * a code converts it with OsErrorToCause first. The message depends on the cause and file name
 * alone, not on the stored code.
 */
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
    // Several codes share one cause, so the exact reason survives only in m_lOsError.
    case kErrPathNotFound:
    case kErrInvalidName:
    case kErrBadPathname:
    case kErrFilenameExcedRange:
    case kErrDirectory: return badPath;
    case kErrTooManyOpenFiles: return tooManyOpenFiles;
    case kErrAccessDenied:
    case kErrWriteProtect:
    // An existing file counts as refused access, since no cause stands for it alone.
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

// Also serves the inherited what(), which never needs its fallback here because each branch gives
// a non-empty text.
bool CFileException::GetErrorMessage(std::string& out) const
{
    const std::string name = m_strFileName.empty() ? std::string("(no name)") : m_strFileName;
    switch (m_cause) {
    case none: out = "The file operation succeeded."; break;
    case fileNotFound: out = "There is no file " + name + "."; break;
    case badPath: out = "The path " + name + " names a folder that does not exist or is not valid."; break;
    case tooManyOpenFiles: out = "The program already has as many files open as the system allows."; break;
    case accessDenied: out = "Permission to use " + name + " was refused."; break;
    case invalidFile: out = "The file " + name + " is not open."; break;
    case removeCurrentDir: out = "The folder " + name + " is the current folder and cannot be removed."; break;
    // OsErrorToCause yields this cause for no code; it appears only when set directly.
    case directoryFull: out = "The folder has no room for another entry, so " + name + " was not made."; break;
    case badSeek: out = "The position in " + name + " could not be changed."; break;
    case hardIO: out = "The device holding " + name + " failed to read or write."; break;
    case sharingViolation: out = "The file " + name + " is in use by another program."; break;
    case lockViolation: out = "Part of the file " + name + " is locked by another program."; break;
    case diskFull: out = "The disk has no space left for " + name + "."; break;
    case endOfFile: out = "The end of " + name + " came before the data that was to be read."; break;
    // Takes genericException and any number outside the enum, as m_cause is a plain int.
    default: out = "Using " + name + " failed for an unknown reason."; break;
    }
    return true;
}
