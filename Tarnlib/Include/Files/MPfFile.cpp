/*
 * Wraps one descriptor and keeps its own 64-bit position, which Seek and SetLength set and which
 * Read and Write hand to positional I/O calls, then advance by the bytes moved. Open has to
 * succeed first; on a closed object Read returns 0 and Write does nothing. Open failures are
 * filled into the caller's COneErrInfo, while later ones go through Throw, or through Report where
 * a log sink may take them. CloseEx gives up the descriptor together with the one remembered lock
 * range. The temporary-file settings, the lock retry period and the last temporary number are
 * shared by the whole process.
 */
#include "MPfFile.h"

#include "MPfHelper.h"
#include "ErrDescr.h"
#include "FileFlagMap.h"
#include "OneErrInfo.h"
#include "PathUtil.h"
#include "ReleaseModeDebug.h"
#include "STLHelper.h"
#include "Win32Error.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

namespace pf = hvk::platform;

namespace {

constexpr const char* kModule = "Tarnlib/Include/CMPfFile.cpp";
// Covers targets past INT64_MAX as well as negative ones, in Seek and in SetLength.
constexpr uint32_t kMPfErrNegativeSeek = 131;
std::atomic<int64_t> g_lockRetryMs {CMPfFile::kDefaultLockRetry.count()};

std::atomic<int> g_tempKind {int(pf::TempFileKind::Auto)};
std::atomic<int> g_tempTries {CMPfFile::kDefaultTempNameTries};
// Last temporary number handed out in this process: unnamed temporaries cannot collide on
// disk, so numbers are kept distinct here (two in one millisecond get consecutive numbers).
std::atomic<uint64_t> g_lastTempNumber {0};

void FillDescr(ErPr_ERR_DESCR& d, const char* function, const std::string& argument, uint32_t code, int line)
{
    ErPr_SetErrDescr(
        &d, ERPR_KIND_SYSTEM, int(code), function, argument.empty() ? nullptr : argument.c_str(), kModule, line);
}

void FillRecord(
    COneErrInfo* err, const char* site, const char* function, const std::string& argument, uint32_t code, int line)
{
    // Without a record the caller gets just the false return and the details are dropped.
    if (!err)
        return;
    ErPr_ERR_DESCR d;
    FillDescr(d, function, argument, code, line);
    err->SetFromDescr(site, &d, nullptr, nullptr);
}

// yyyyMMddhhmmssmmm of the local time.
uint64_t LocalTimeNumber()
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    struct tm lt;
    localtime_r(&ts.tv_sec, &lt);
    // tm_year counts from 1900 and tm_mon from 0, hence the additions. Each multiplication makes
    // room for the next field, so 2024-03-05 14:07:09.123 becomes 20240305140709123.
    uint64_t n = uint64_t(lt.tm_year + 1900);
    n = n * 100 + uint64_t(lt.tm_mon + 1);
    n = n * 100 + uint64_t(lt.tm_mday);
    n = n * 100 + uint64_t(lt.tm_hour);
    n = n * 100 + uint64_t(lt.tm_min);
    n = n * 100 + uint64_t(lt.tm_sec);
    return n * 1000 + uint64_t(ts.tv_nsec / 1000000);
}

uint64_t NextTempNumber()
{
    uint64_t want = LocalTimeNumber();
    uint64_t last = g_lastTempNumber.load();
    for (;;) {
        // The clock value is taken when it is ahead of the last number, otherwise the successor:
        // with both ending in 123 the result ends in 124, and a clock set back keeps counting up.
        // A failed exchange reloads last, so n has to be computed again in each round.
        uint64_t n = want > last ? want : last + 1;
        if (g_lastTempNumber.compare_exchange_weak(last, n))
            return n;
    }
}

} // namespace

CMPfFile::~CMPfFile()
{
    // With a sink, CloseEx logs a failure instead of throwing; an exception leaving a destructor
    // would end the process.
    CloseEx(&g_ReleaseModeDebProt);
    if (m_fd >= 0) {
        pf::CloseFile(m_fd);
        m_fd = -1;
    }
}

void CMPfFile::SetTempFileKind(pf::TempFileKind kind)
{
    // OpenTemp reads this once per call, so a change affects temporaries made later, not open
    // ones.
    g_tempKind = int(kind);
}
void CMPfFile::SetTempNameTries(int tries)
{
    // At least one try, so that OpenTemp makes an attempt and has a code to report.
    g_tempTries = tries > 0 ? tries : 1;
}
void CMPfFile::SetLockRetryPeriod(std::chrono::milliseconds period)
{
    // At least 1 ms, so that a waiting LockRangeEx sleeps between attempts and does not spin.
    g_lockRetryMs = std::max<int64_t>(period.count(), 1);
}

void CMPfFile::Throw(const char* site, const char* function, const std::string& argument, uint32_t code) const
{
    ErPr_ERR_DESCR d;
    FillDescr(d, function, argument, code, __LINE__);
    COneErrInfo::ThrowFromDescr(nullptr, site, &d, nullptr, nullptr);
}

void CMPfFile::Report(
    const char* site, const char* function, const std::string& argument, uint32_t code, CReleaseModeDebug* sink) const
{
    // Throw does not return, so the code below needs no null check. Callers must still return
    // properly after Report, because with a sink they go on running.
    if (!sink)
        Throw(site, function, argument, code);
    COneErrInfo rec(nullptr);
    ErPr_ERR_DESCR d;
    FillDescr(d, function, argument, code, __LINE__);
    rec.SetFromDescr(site, &d, nullptr, nullptr);
    rec.ProtError(sink, "ERRORINFO>>");
}

bool CMPfFile::Open(const std::string& path, uint32_t flags, COneErrInfo* err)
{
    // A second Open would leak the first descriptor; callers never rely on keeping it.
    if (IsOpen())
        CloseEx(&g_ReleaseModeDebProt);
    // The remembered range belonged to the previous descriptor; left over, it would make CloseEx
    // unlock bytes that this one never locked.
    m_lockStart = m_lockLength = 0;
    m_position = 0;
    // The path is ignored for a temporary; OpenTemp makes up both names.
    if (flags & modeTemporary)
        return OpenTemp(err);

    std::string full;
    if (uint32_t code = pf::FullPathName(path, full)) {
        FillRecord(err, "R48CZO1GYCR4ICB", "GetFullPathName", path, code, __LINE__);
        return false;
    }
    m_fullPath = full;
    m_fileName = pf::FileNamePart(full);

    uint32_t code = 0;
    int fd = pf::OpenFile(m_fullPath, OpenSpecFromFlags(flags), &code);
    if (fd < 0) {
        FillRecord(err, "ZIJZJ4LEBRO2XV0", "CreateFile", m_fullPath, code, __LINE__);
        return false;
    }
    m_fd = fd;
    return true;
}

bool CMPfFile::OpenTemp(COneErrInfo* err)
{
    const std::string folder = GetTempFolder();
    if (folder.empty()) {
        FillRecord(err, "A1SWS69GFSF1HW0", "GetTempPath", {}, pf::kErrPathNotFound, __LINE__);
        return false;
    }
    const auto kind = pf::TempFileKind(g_tempKind.load());
    const int tries = g_tempTries.load();
    uint64_t number = NextTempNumber();
    uint32_t code = 0;
    // Bounded: a folder full of our names must end in an error, not in a loop.
    for (int i = 0; i < tries; ++i, ++number) {
        m_fileName = std::to_string(number) + ".tmp";
        m_fullPath = folder + m_fileName;
        int fd = pf::CreateDeleteOnCloseFile(folder, m_fileName, kind, &code);
        if (fd >= 0) {
            m_fd = fd;
            // Collisions may have carried number past what NextTempNumber stored. The shared value
            // is raised to it but never lowered: if 100 was stored, 100 and 101 were taken and 102
            // was created, 102 is stored and the next call starts above it.
            uint64_t last = g_lastTempNumber.load();
            while (number > last && !g_lastTempNumber.compare_exchange_weak(last, number)) { }
            return true;
        }
        // Only a name already taken moves on to the next number. Other errors end the search at
        // once, and the record names the path tried last.
        if (code != pf::kErrFileExists)
            break;
    }
    FillRecord(err, "4DDZGYJ2KRE4X2Y", "CreateFile", m_fullPath, code, __LINE__);
    return false;
}

std::string CMPfFile::GetFileName() const
{
    // The names survive a close or a failed open, so the open state decides whether they are
    // shown.
    return IsOpen() ? m_fileName : std::string();
}
std::string CMPfFile::GetFilePath() const
{
    return IsOpen() ? m_fullPath : std::string();
}

void CMPfFile::GetFileTimes(uint64_t* creation, uint64_t* lastAccess, uint64_t* lastWrite)
{
    if (creation)
        *creation = 0;
    if (lastAccess)
        *lastAccess = 0;
    if (lastWrite)
        *lastWrite = 0;
    if (!IsOpen())
        return;
    // Filled through locals, so a failed query leaves the zeros set above and not a partial set.
    uint64_t c = 0, a = 0, w = 0;
    if (pf::GetFileTimes(m_fd, &c, &a, &w) != 0)
        return;
    if (creation)
        *creation = c;
    if (lastAccess)
        *lastAccess = a;
    if (lastWrite)
        *lastWrite = w;
}

uint64_t CMPfFile::Seek(int64_t offset, int origin)
{
    if (!IsOpen())
        return 0;
    int64_t base = 0;
    switch (origin) {
    case begin: base = 0; break;
    case current: base = int64_t(m_position); break;
    case end: {
        uint64_t size = 0;
        if (uint32_t code = pf::GetFileSize(m_fd, &size))
            Throw("0C2AJI8NOBDOT6H", "SetFilePointer", m_fullPath, code);
        base = int64_t(size);
        break;
    }
    default: Throw("0C2AJI8NOBDOT6H", "SetFilePointer", m_fullPath, pf::kErrInvalidParameter);
    }
    // Written so that the test itself cannot overflow: a negative offset is added to a base that
    // is not negative, and a positive one is compared with the room left below INT64_MAX. From
    // base 10, offset -10 gives 0 and -11 throws. A throw leaves m_position as it was.
    if ((offset < 0 && base + offset < 0) || (offset > 0 && base > INT64_MAX - offset))
        Throw("0C2AJI8NOBDOT6H", "SetFilePointer", m_fullPath, kMPfErrNegativeSeek);
    m_position = uint64_t(base + offset);
    return m_position;
}

uint64_t CMPfFile::GetLength()
{
    if (!IsOpen())
        return 0;
    uint64_t size = 0;
    if (uint32_t code = pf::GetFileSize(m_fd, &size))
        Throw("9PZHSD47HFSH77U", "GetFileSize", m_fullPath, code);
    return size;
}

void CMPfFile::SetLength(uint64_t length)
{
    if (!IsOpen())
        return;
    if (length > uint64_t(INT64_MAX))
        Throw("0C2AJI8NOBDOT6H", "SetFilePointer", m_fullPath, kMPfErrNegativeSeek);
    // The position moves to the new end of the file, and stays there even when the resize below
    // fails and throws.
    m_position = length;
    if (uint32_t code = pf::SetFileSize(m_fd, length))
        Throw("MRC5ESZ9UVRRKEG", "SetEndOfFile", m_fullPath, code);
}

uint32_t CMPfFile::Read(void* buffer, uint32_t count)
{
    if (!IsOpen() || count == 0)
        return 0;
    size_t got = 0;
    if (uint32_t code = pf::ReadAt(m_fd, m_position, buffer, count, &got)) {
        // Bytes that arrived before the error still count, so the position is moved before the
        // throw.
        m_position += got;
        Throw("G945DYMYGKLFTVJ", "ReadFile", m_fullPath, code);
    }
    m_position += got;
    // A short count, 0 included, is not an error here; ReadExact turns it into one.
    return uint32_t(got);
}

uint32_t CMPfFile::ReadExact(void* buffer, uint32_t count)
{
    // The call is virtual, so an override of Read in a derived class supplies the bytes. A closed
    // file reads 0 and therefore throws below unless count is 0. The error text gives the wanted
    // count first: 40 of 100 bytes shows as read=100/40.
    uint32_t got = static_cast<IMPfFile*>(this)->Read(buffer, count);
    if (got != count)
        Throw("QQP5YITPLUAJZFZ", "ReadExact",
            FormatStr("file=[%s] read=%d/%d", m_fullPath.c_str(), int(count), int(got)), pf::kErrHandleEof);
    return count;
}

void CMPfFile::Write(const void* buffer, uint32_t count)
{
    if (!IsOpen() || count == 0)
        return;
    size_t put = 0;
    uint32_t code = pf::WriteAt(m_fd, m_position, buffer, count, &put);
    m_position += put;
    // The system's own code is reported only when nothing was written. After a partial write the
    // error is disk full, whatever the code, and the position already includes the bytes that were
    // written.
    if (code && put == 0)
        Throw("BLITMKCDZHSKMLW", "WriteFile", m_fullPath, code);
    if (put < count)
        Throw("3R7B6WFLEE0PIJX", "WriteFile", m_fullPath, pf::kErrDiskFull);
}

bool CMPfFile::LockRange(uint64_t offset, uint64_t length, int32_t mode)
{
    return LockRangeEx(offset, length, mode, nullptr);
}

void CMPfFile::UnlockRange(uint64_t offset, uint64_t length)
{
    UnlockRangeEx(offset, length, nullptr);
}

bool CMPfFile::LockRangeEx(uint64_t offset, uint64_t length, int32_t mode, CReleaseModeDebug* sink)
{
    if (!IsOpen())
        return false;
    // Waiting needs lockWait without lockFailImmediately; the latter wins when both are set.
    // Waiting is done by polling in the loop below, without a time limit.
    const bool failAtOnce = !(mode & lockWait) || (mode & lockFailImmediately);
    const bool exclusive = (mode & lockExclusive) != 0;
    for (;;) {
        uint32_t code = pf::LockFileRange(m_fd, offset, length, exclusive, false);
        if (code == 0) {
            if (mode & lockRemember) {
                // One range is remembered at a time, so a second lockRemember replaces the first.
                m_lockStart = offset;
                m_lockLength = length;
            }
            return true;
        }
        if (code != pf::kErrLockViolation) {
            Report("9V2QUPRYGOVWMQ1", "LockFileEx", m_fullPath, code, sink);
            return false;
        }
        if (failAtOnce)
            return false;
        ++m_lockWaits;
        std::this_thread::sleep_for(std::chrono::milliseconds(g_lockRetryMs.load()));
    }
}

void CMPfFile::UnlockRangeEx(uint64_t offset, uint64_t length, CReleaseModeDebug* sink)
{
    if (!IsOpen())
        return;
    if (uint32_t code = pf::UnlockFileRange(m_fd, offset, length)) {
        Report("M8ZJIQUWPBULIIG", "UnlockFileEx", m_fullPath, code, sink);
        return;
    }
    // Only an exact match forgets the remembered range; unlocking a part of it leaves it for
    // CloseEx to release.
    if (offset == m_lockStart && length == m_lockLength)
        m_lockStart = m_lockLength = 0;
}

void CMPfFile::Flush()
{
    if (!IsOpen())
        return;
    if (uint32_t code = pf::SyncFile(m_fd))
        Throw("P5IC38WF99DXTO3", "FlushFileBuffers", m_fullPath, code);
}

void CMPfFile::CloseEx(CReleaseModeDebug* sink)
{
    if (!IsOpen())
        return;
    uint32_t unlockCode = 0;
    if (m_lockLength != 0)
        unlockCode = pf::UnlockFileRange(m_fd, m_lockStart, m_lockLength);
    // All state is reset before any report, because Report may throw: the object then already
    // counts as closed, and another CloseEx returns at once.
    m_lockStart = m_lockLength = 0;
    const int fd = m_fd;
    m_fd = -1;
    m_position = 0;
    // The descriptor goes in every case (its locks with it); errors are reported after.
    const uint32_t closeCode = pf::CloseFile(fd);
    // At most one error is reported, and a failed unlock takes precedence over a failed close.
    if (unlockCode)
        Report("M8ZJIQUWPBULIIG", "UnlockFileEx", m_fullPath, unlockCode, sink);
    else if (closeCode)
        Report("JODAGL6W89HJ9LK", "CloseHandle", m_fullPath, closeCode, sink);
}
