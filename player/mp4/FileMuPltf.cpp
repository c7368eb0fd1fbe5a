/*
 * Carries out file access on the one descriptor held in m_fd, handing the work to the pf functions
 * and turning their error codes into ErPr_ERR_DESCR reports. Open closes the previous file, then
 * records descriptor, flags and name together. Reads, writes and seeks share the descriptor's
 * current position, so each affects the next. The seeks and GetPosition all go through SetPointer.
 * Failures are reported under Windows API names such as ReadFile, although the pf layer does the
 * work.
 */
#include "FileMuPltf.h"

#include "MuError.h"
#include "PosixFile.h"
#include "StdClasses2.h"
#include "Win32Error.h"

namespace pf = hvk::platform;

namespace {

// Read only is tested first and overrides the other bits, so flags 5 opens for reading. Between
// the other two kMustExist wins: flags 12 opens an existing file and creates nothing.
pf::FileOpenSpec SpecFor(int32_t flags)
{
    pf::FileOpenSpec how;
    if (flags & CFileMuPltf::kReadOnly) {
        how.access = pf::FileAccess::Read;
        how.share = pf::kShareRead;
        how.disposition = pf::FileDisposition::OpenExisting;
        return how;
    }
    how.access = pf::FileAccess::ReadWrite;
    how.share = pf::kShareNone;
    if (flags & CFileMuPltf::kMustExist)
        how.disposition = pf::FileDisposition::OpenExisting;
    else if (flags & CFileMuPltf::kMustNotExist)
        how.disposition = pf::FileDisposition::CreateNew; // O_CREAT | O_EXCL
    else
        how.disposition = pf::FileDisposition::OpenAlways;
    return how;
}

} // namespace

CFileMuPltf::~CFileMuPltf()
{
    // An exception leaving a destructor would end the program, so everything is caught here; an
    // error thrown as a descriptor pointer must also be freed.
    try {
        Close(nullptr);
    } catch (ErPr_ERR_DESCR* e) {
        ErPr_FreeErrDescr(e);
    } catch (...) { }
}

bool CFileMuPltf::Fail(ErPr_ERR_DESCR* d, uint32_t code, const char* function, int line) const
{
    return MuFail(d, code, function, m_name.c_str(), __FILE__, line);
}

bool CFileMuPltf::Open(const std::string& name, int32_t flags, ErPr_ERR_DESCR* d)
{
    if (!Close(d))
        return false;
    uint32_t err = 0;
    const int fd = pf::OpenFile(name, SpecFor(flags), &err);
    // Reports the name argument because m_name still holds the previous file's name; the members
    // change only after a successful open.
    if (fd < 0)
        return MuFail(d, err, "CreateFile", name.c_str(), __FILE__, __LINE__);
    m_fd = fd;
    m_flags = flags;
    m_name = name;
    return true;
}

bool CFileMuPltf::Close(ErPr_ERR_DESCR* d)
{
    if (m_fd < 0)
        return true;
    const int fd = m_fd;
    m_fd = -1; // forgotten before it is closed: a failed close is not retried
    if (const uint32_t err = pf::CloseFile(fd))
        return Fail(d, err, "CloseHandle", __LINE__);
    return true;
}

std::string CFileMuPltf::GetFileName() const
{
    return IsOpen() ? m_name : std::string();
}

uint32_t CFileMuPltf::Read(void* buffer, int32_t count, ErPr_ERR_DESCR* d)
{
    // Rejected before the cast to size_t, which would turn -1 into a huge count.
    if (count < 0)
        return Fail(d, pf::kErrInvalidParameter, "ReadFile", __LINE__);
    size_t got = 0;
    if (const uint32_t err = pf::ReadNext(m_fd, buffer, size_t(count), &got)) {
        Fail(d, err, "ReadFile", __LINE__);
        return 0;
    }
    // Clearing d lets a caller tell 0 bytes at the end of the file from a failure, which also
    // returns 0.
    ErPr_ClearErrDescr(d);
    return uint32_t(got);
}

uint32_t CFileMuPltf::Write(const void* buffer, int32_t count, ErPr_ERR_DESCR* d)
{
    if (count < 0)
        return Fail(d, pf::kErrInvalidParameter, "WriteFile", __LINE__);
    size_t put = 0;
    if (const uint32_t err = pf::WriteNext(m_fd, buffer, size_t(count), &put)) {
        Fail(d, err, "WriteFile", __LINE__);
        return 0;
    }
    ErPr_ClearErrDescr(d);
    return uint32_t(put);
}

bool CFileMuPltf::Flush(ErPr_ERR_DESCR* d)
{
    if (const uint32_t err = pf::SyncFile(m_fd))
        return Fail(d, err, "FlushFileBuffers", __LINE__);
    return true;
}

bool CFileMuPltf::SetLength(uint64_t length, ErPr_ERR_DESCR* d)
{
    // Positions are signed 64-bit, so a greater length would turn negative in the seek.
    if (length > uint64_t(INT64_MAX))
        return Fail(d, pf::kErrInvalidParameter, "SetEndOfFile", __LINE__);
    // Seeking first leaves the position at the new end; it stays moved even if the size change
    // then fails.
    if (!SeekFromBegin(int64_t(length), d))
        return false;
    if (const uint32_t err = pf::SetFileSize(m_fd, length))
        return Fail(d, err, "SetEndOfFile", __LINE__);
    return true;
}

int64_t CFileMuPltf::GetFileSize(ErPr_ERR_DESCR* d)
{
    uint64_t size = 0;
    if (const uint32_t err = pf::GetFileSize(m_fd, &size)) {
        Fail(d, err, "GetFileSizeEx", __LINE__);
        return 0;
    }
    ErPr_ClearErrDescr(d);
    return int64_t(size);
}

int64_t CFileMuPltf::GetPosition(ErPr_ERR_DESCR* d)
{
    int64_t pos = 0;
    // Moving by 0 from the current position (origin 1) reports it without changing it.
    if (!SetPointer(0, &pos, 1, d))
        return 0;
    ErPr_ClearErrDescr(d);
    return pos;
}

bool CFileMuPltf::SetPointer(int64_t distance, int64_t* newPos, int origin, ErPr_ERR_DESCR* d)
{
    uint64_t pos = 0;
    if (const uint32_t err = pf::SeekFile(m_fd, distance, origin, &pos))
        return Fail(d, err, "SetFilePointerEx", __LINE__);
    if (newPos)
        *newPos = int64_t(pos);
    return true;
}

bool CFileMuPltf::SeekFromBegin(int64_t distance, ErPr_ERR_DESCR* d)
{
    return SetPointer(distance, nullptr, 0, d);
}

bool CFileMuPltf::SeekFromCurrent(int64_t distance, ErPr_ERR_DESCR* d)
{
    return SetPointer(distance, nullptr, 1, d);
}

bool CFileMuPltf::SeekFromEnd(int64_t distance, ErPr_ERR_DESCR* d)
{
    return SetPointer(distance, nullptr, 2, d);
}
