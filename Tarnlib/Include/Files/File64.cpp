/*
 * A file object over one descriptor, whose state is the descriptor, an owned flag, a
 * close-on-delete flag and the path. Open and CreateUniqueFile fill these; transfers, seeks and
 * length changes call the platform layer and turn a non-zero code into a thrown CFileException.
 * Close, Abort and Detach return the object to the closed state, descriptor -1. Only an owning
 * object closes the descriptor, so one borrowed through AttachFrom is just forgotten. The free
 * functions at the end work on paths alone.
 */
#include "File64.h"

#include "DriveType.h"
#include "FileException.h"
#include "FileFlagMap.h"
#include "PosixFile.h"
#include "Win32Error.h"

#include <climits>
#include <fcntl.h>
#include <sys/stat.h>

namespace pf = hvk::platform;

namespace {

// Seek64 gives this code the cause badSeek itself, and SetLength64 reports it for a length that no
// signed offset can hold.
constexpr uint32_t kErrNegativeSeek = 131;

void FillException(CFileException* e, uint32_t code, const std::string& path)
{
    if (!e)
        return;
    e->m_cause = CFileException::OsErrorToCause(code);
    e->m_lOsError = int32_t(code);
    e->m_strFileName = path;
}

bool IsWindowsForm(const std::string& path)
{
    // A colon in second place is enough, so a relative name such as a:b counts as Windows form as
    // well.
    return path.find('\\') != std::string::npos || (path.size() >= 2 && path[1] == ':');
}

} // namespace

// An object that only borrows its descriptor leaves it open. CloseFile is called directly because
// Close can throw.
CFile64::~CFile64()
{
    // Never throws: a failing close in a destructor has nobody to tell.
    if (m_fd >= 0 && m_bOwnsHandle && m_bCloseOnDelete)
        pf::CloseFile(m_fd);
    m_fd = -1;
}

void CFile64::ThrowFileError(uint32_t code) const
{
    // Takes the path from m_strFileName, so it must run before that is cleared; Close builds its
    // own exception for this reason.
    throw new CFileException(CFileException::OsErrorToCause(code), int32_t(code), m_strFileName);
}

std::string CFile64::GetFileName() const
{
    return pf::FileNamePart(m_strFileName);
}

bool CFile64::Open(const std::string& path, uint32_t flags, CFileException* e)
{
    const std::string full = MakeFullPath(path);
    Close();
    uint32_t code = 0;
    int fd = pf::OpenFile(full, OpenSpecFromFlags(flags), &code);
    if (fd < 0) {
        FillException(e, code, full);
        return false;
    }
    m_fd = fd;
    m_bOwnsHandle = true;
    m_bCloseOnDelete = true;
    m_strFileName = full;
    return true;
}

uint32_t CFile64::Read(void* buffer, uint32_t count)
{
    // Nothing is asked of the descriptor for 0 bytes, so this succeeds even on a closed file.
    if (count == 0)
        return 0;
    size_t got = 0;
    if (uint32_t code = pf::ReadNext(m_fd, buffer, count, &got))
        ThrowFileError(code);
    return uint32_t(got);
}

void CFile64::Write(const void* buffer, uint32_t count)
{
    if (count == 0)
        return;
    if (uint32_t code = pf::WriteNext(m_fd, buffer, count, nullptr))
        ThrowFileError(code);
}

void CFile64::ReadAt64(uint64_t offset, void* buffer, size_t count)
{
    size_t got = 0;
    if (uint32_t code = pf::ReadAt(m_fd, offset, buffer, count, &got))
        ThrowFileError(code);
    // Unlike in Read, a short transfer is an error here: callers get the whole block or an
    // exception.
    if (got != count)
        ThrowFileError(pf::kErrHandleEof);
}

void CFile64::WriteAt64(uint64_t offset, const void* buffer, size_t count)
{
    if (uint32_t code = pf::WriteAt(m_fd, offset, buffer, count, nullptr))
        ThrowFileError(code);
}

void CFile64::Flush()
{
    if (!IsOpen())
        return;
    if (uint32_t code = pf::SyncFile(m_fd))
        ThrowFileError(code);
}

void CFile64::Close()
{
    uint32_t code = 0;
    if (IsOpen()) {
        if (m_bOwnsHandle)
            code = pf::CloseFile(m_fd);
        m_fd = -1;
        m_bCloseOnDelete = false;
        m_bOwnsHandle = false;
    }
    // The descriptor is already given up at this point, so the object counts as closed even when
    // an exception follows. The path is copied because that exception still needs it.
    const std::string path = m_strFileName;
    m_strFileName.clear();
    if (code)
        throw new CFileException(CFileException::OsErrorToCause(code), int32_t(code), path);
}

void CFile64::Abort()
{
    if (IsOpen() && m_bOwnsHandle)
        pf::CloseFile(m_fd);
    m_fd = -1;
    m_bCloseOnDelete = false;
    m_bOwnsHandle = false;
    m_strFileName.clear();
}

uint64_t CFile64::Seek64(int64_t offset, int origin)
{
    uint64_t pos = 0;
    if (uint32_t code = pf::SeekFile(m_fd, offset, origin, &pos)) {
        if (code == kErrNegativeSeek)
            throw new CFileException(CFileException::badSeek, int32_t(code), m_strFileName);
        ThrowFileError(code);
    }
    return pos;
}

uint64_t CFile64::GetLength64()
{
    uint64_t size = 0;
    if (uint32_t code = pf::GetFileSize(m_fd, &size))
        ThrowFileError(code);
    return size;
}

void CFile64::SetLength64(uint64_t length)
{
    // Seek64 takes a signed offset, and a larger length would turn negative in the cast.
    if (length > uint64_t(INT64_MAX))
        throw new CFileException(CFileException::badSeek, int32_t(kErrNegativeSeek), m_strFileName);
    // Seeking first means that a failed seek leaves the size as it was.
    Seek64(int64_t(length), begin);
    if (uint32_t code = pf::SetFileSize(m_fd, length))
        ThrowFileError(code);
}

uint32_t CFile64::CreateUniqueFile(
    const std::string& folder, const std::string& prefix, const std::string& extension, uint32_t flags, bool exact)
{
    Close();
    if (IsWindowsForm(folder)) {
        // Such a folder would become part of a file name in the current folder.
        m_strFileName = folder + prefix + extension;
        return pf::kErrBadPathname;
    }
    const std::string sep = (folder.empty() || folder.back() == '/') ? "" : "/";
    pf::FileOpenSpec req;
    req.access = pf::FileAccess::ReadWrite;
    req.share = ((flags & uniqueShareRead) ? pf::kShareRead : 0u) | ((flags & uniqueShareWrite) ? pf::kShareWrite : 0u);
    // A taken name has to come back as an error, since the loop below uses that to move on to the
    // next number.
    req.disposition = pf::FileDisposition::CreateNew;
    req.sequential = (flags & uniqueSequential) != 0;
    req.permissions = 0600;

    uint32_t lastCode = pf::kErrFileExists;
    int failures = 0;
    // With exact there is a single pass, so a taken name is returned as the error.
    const int last = exact ? 1 : 999;
    for (int n = 1; n <= last; ++n) {
        const std::string name = exact ? prefix + extension : prefix + std::to_string(n) + extension;
        m_strFileName = MakeFullPath(folder + sep + name);
        uint32_t code = 0;
        int fd = -1;
        if (flags & uniqueDeleteOnClose) {
            // An unnamed file cannot collide, so the name is checked for the numbering only.
            struct stat st;
            if (::lstat(m_strFileName.c_str(), &st) == 0) {
                lastCode = pf::kErrFileExists;
                continue;
            }
            const size_t slash = m_strFileName.rfind('/');
            const std::string dir = slash == std::string::npos ? std::string(".")
                : slash == 0                                   ? std::string("/")
                                                               : m_strFileName.substr(0, slash);
            // Without a slash, rfind gives npos and slash + 1 wraps to 0, so the whole path is the
            // name; /x.tmp splits into / and x.tmp.
            fd = pf::CreateDeleteOnCloseFile(dir, m_strFileName.substr(slash + 1), pf::TempFileKind::Auto, &code);
        } else {
            fd = pf::OpenFile(m_strFileName, req, &code);
        }
        if (fd >= 0) {
            if (req.sequential)
                posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
            m_fd = fd;
            m_bOwnsHandle = true;
            m_bCloseOnDelete = true;
            return 0;
        }
        lastCode = code;
        if (code == pf::kErrFileExists || code == pf::kErrAlreadyExists)
            continue; // an existing file or folder of that name: try the next number
        // Only failures other than a taken name count, so a folder that refuses every file ends
        // the loop after 10 tries, not 999.
        if (++failures >= 10)
            break;
    }
    return lastCode;
}

void CFile64::TakeOver(CFile64& other)
{
    Close();
    m_fd = other.m_fd;
    m_strFileName = other.m_strFileName;
    // Ownership is passed on as it was: taking over from an object that only borrowed the
    // descriptor leaves this one a borrower too.
    m_bOwnsHandle = other.m_bOwnsHandle;
    m_bCloseOnDelete = true;
    other.m_fd = -1;
    other.m_bCloseOnDelete = false;
    other.m_bOwnsHandle = false;
    other.m_strFileName.clear();
}

// The descriptor is usable here only as long as the other object keeps it open.
void CFile64::AttachFrom(const CFile64& other)
{
    Close();
    m_fd = other.m_fd;
    m_bOwnsHandle = false; // closing here must not close the other's descriptor
    m_strFileName = other.GetFilePath();
}

// Closing the descriptor is up to the caller from here on, so it has to be fetched with Descriptor
// beforehand.
void CFile64::Detach()
{
    m_fd = -1;
    m_bOwnsHandle = false;
    m_strFileName.clear();
}

std::string MakeFullPath(const std::string& path)
{
    std::string full;
    return pf::FullPathName(path, full) == 0 ? full : path;
}

bool IsPathOnDriveType(const std::string& path, int kind)
{
    if (kind < 0 || kind > 2)
        return false;
    if (IsWindowsForm(path)) {
        // No drive letters here; a UNC path is the one Windows form that still means remote.
        return kind == 2 && path.compare(0, 2, "\\\\") == 0;
    }
    // A relative path matches no kind, whatever the current folder is.
    if (path.empty() || path[0] != '/')
        return false;
    const pf::DriveKind k = pf::GetDriveKind(path);
    switch (kind) {
    // Local covers removable and RAM disks as well; a drive kind named in none of these cases
    // gives false for every request.
    case 0: return k == pf::DriveKind::Fixed || k == pf::DriveKind::Removable || k == pf::DriveKind::RamDisk;
    case 1: return k == pf::DriveKind::CdRom;
    default: return k == pf::DriveKind::Remote;
    }
}
