/*
 * Keeps recent log text in a ring file of limited size, copies that ring out to an ordinary log,
 * and trims old days from the front of a log. The ring starts with an 8-byte write position n, and
 * its text begins at byte 8. After a wrap the bytes from 8 to n are the newer text and those from
 * n to the file's end the older, so readers take the second part first. With shared access,
 * writers and readers lock the 8 header bytes, and that lock stands for the whole ring. Functions
 * that return a number give 0 for success, else an error code.
 */
#include "HideProtFile.h"

#include "Win32Error.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <vector>

using hvk::platform::LogFile;
namespace pf = hvk::platform;

namespace {

// Piece size of all copying and searching here. FindClearOffset needs it to be well above its
// 25-byte match.
constexpr size_t kChunk = 65535;
// Locks meant to cover a whole file stop below the share markers.
constexpr uint64_t kWholeFile = (1ull << 62) - 1;

// The position is stored lowest byte first whatever the machine's own order: 1000 (0x3E8) is
// written as E8 03 and six zero bytes.
void PutLe64(char* p, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

uint64_t GetLe64(const char* p)
{
    uint64_t v = 0;
    // Goes from the highest byte down. The cast to uint8_t keeps a byte of 0x80 or more from being
    // sign-extended into the upper bits.
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | static_cast<uint8_t>(p[i]);
    return v;
}

// Creates missing parents first by calling itself on the path before the last slash; it stops at
// an existing entry, which must be a folder, or at the root. New folders are open to their owner
// only.
bool MakeFolder(const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    const size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeFolder(path.substr(0, slash)))
        return false;
    // EEXIST counts as success because another process may create the folder between the stat and
    // this call.
    return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

bool IsRegularFile(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Day number of a local calendar date (days since 1970-01-01).
int64_t DayNumber(int y, int m, int d)
{
    // Counts years from March, so a leap day falls at the end of its year, and groups them into
    // eras of 400 years, or 146097 days. For 1970-01-01 y becomes 1969, era 4, yoe 369, doy 306
    // and doe 135080; 584388 + 135080 - 719468 gives 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + static_cast<unsigned>(d) - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Any character that is not a digit makes the whole result 0, which FindClearOffset takes as "no
// date here".
int Digits(const char* p, int n)
{
    int v = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return 0;
        v = v * 10 + (p[i] - '0');
    }
    return v;
}

} // namespace

// A relative XDG_STATE_HOME is ignored and HOME is used instead. An empty result means neither is
// usable, and OpenHide then fails without creating anything.
std::string CHideProtFile::StateFolder()
{
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && *state == '/')
        return state;
    const char* home = std::getenv("HOME");
    if (home && *home)
        return std::string(home) + "/.local/state";
    return std::string();
}

void CHideProtFile::SetLimits(
    uint32_t lenKiB, bool multiAccess, uint32_t lockTimeOut, uint32_t retryDelay, bool noFlush)
{
    // The product is taken in 32 bits, so the limit stays below 4 GiB; 4194304 KiB would wrap to
    // 0.
    m_maxSize = static_cast<uint64_t>(static_cast<uint32_t>(lenKiB * 1024u));
    m_multiAccess = multiAccess;
    m_lockTimeOut = lockTimeOut;
    m_retryDelay = retryDelay;
    m_noFlush = noFlush;
}

bool CHideProtFile::OpenHide(bool noFlush, const std::string& folderName, const std::string& fileName, uint32_t lenKiB,
    bool multiAccess, uint32_t lockTimeOut, uint32_t retryDelay)
{
    Close();
    // Must come before OpenInFolder, which picks the share mode from m_multiAccess.
    SetLimits(lenKiB, multiAccess, lockTimeOut, retryDelay, noFlush);
    // One place only: the user's own state folder. A machine-wide folder would let other
    // users read the log's recent history.
    const std::string base = StateFolder();
    if (base.empty())
        return false;
    return OpenInFolder(base + "/" + folderName, fileName);
}

bool CHideProtFile::OpenInFolder(const std::string& folder, const std::string& fileName)
{
    Close();
    if (!MakeFolder(folder))
        return false;
    const std::string path = folder + "/" + fileName;
    if (m_file.Open(path, LogFile::kRead | LogFile::kWrite | LogFile::kCreate,
            m_multiAccess ? LogFile::Share::DenyNone : LogFile::Share::DenyWrite)
        != 0)
        return false;
    m_path = path;
    return true;
}

void CHideProtFile::Close()
{
    m_file.Close();
}

// Callers unlock only when locked comes back true; a return of 0 alone does not mean that a lock
// is held, since single access and file systems without locks give 0 as well.
uint32_t CHideProtFile::LockHeader(bool& locked)
{
    locked = false;
    if (!m_multiAccess)
        return 0;
    const uint32_t e = m_file.LockWithRetry(0, 8, m_lockTimeOut, m_retryDelay);
    if (e == pf::kErrCallNotImplemented) {
        m_multiAccess = false; // the file system has no locks: go on without
        return 0;
    }
    locked = e == 0;
    return e;
}

// A file of 8 bytes or less holds no text, so n stays 8. The value read is not checked here; each
// caller compares it with 8 and the length.
uint32_t CHideProtFile::ReadHeader(uint64_t length, uint64_t& n)
{
    n = 8;
    if (length <= 8)
        return 0;
    char h[8];
    size_t got = 0;
    if (uint32_t e = m_file.ReadAt(0, h, 8, got))
        return e;
    if (got == 8)
        n = GetLe64(h);
    return 0;
}

uint32_t CHideProtFile::WriteText(const std::string& text)
{
    if (!m_file.IsOpen())
        return pf::kErrInvalidHandle;
    bool locked = false;
    const uint32_t le = LockHeader(locked);
    if (le == pf::kErrTimeout) {
        // Another process holds the ring longer than we wait: keep the text for the next
        // write instead of dropping it (bounded by the ring's own size).
        m_heldBack += text;
        if (m_maxSize > 8 && m_heldBack.size() > m_maxSize)
            m_heldBack.erase(0, m_heldBack.size() - static_cast<size_t>(m_maxSize));
        // Reported as success, since the text is kept in m_heldBack and goes out ahead of the next
        // text that gets the lock.
        return 0;
    }
    if (le != 0)
        return le;
    std::string block;
    const std::string* out = &text;
    if (!m_heldBack.empty()) {
        block = std::move(m_heldBack);
        m_heldBack.clear();
        block += text;
        out = &block;
    }
    uint32_t err = 0;
    // Runs once; the loop form lets each failure break out to the unlocking below.
    do {
        uint64_t length = 0, n = 8;
        if ((err = m_file.GetLength(length)) || (err = ReadHeader(length, n)))
            break;
        // A new file, or a position outside the file, starts the ring afresh at byte 8.
        if (n < 8 || n > length)
            n = 8;
        // A text is not split at the wrap. With a limit of 1024, n = 1000 and 50 new bytes, the
        // file is cut to 1000, the text goes to 8..58 and n becomes 58; 58..1000 is then the older
        // part. The cut removes what an earlier, longer round left behind n, which would otherwise
        // be read as text following this round's.
        if (n + out->size() >= m_maxSize) {
            if ((err = m_file.SetLength(n)))
                break;
            n = 8;
        }
        // Text first, header second: if this write fails, the header still holds the earlier
        // position.
        if ((err = m_file.WriteAt(n, out->data(), out->size())))
            break;
        n += out->size();
        char h[8];
        PutLe64(h, n);
        if ((err = m_file.WriteAt(0, h, 8)))
            break;
        if (!m_noFlush)
            err = m_file.Flush();
    } while (false);
    if (locked) {
        const uint32_t ue = m_file.Unlock(0, 8);
        if (!err)
            err = ue;
    }
    return err;
}

// Appends to text without clearing it, so ReadTail can join two ranges. It takes no lock itself;
// ReadTail calls it while holding the header lock.
uint32_t CHideProtFile::ReadRange(uint64_t offset, uint32_t count, std::string* text)
{
    if (!m_file.IsOpen())
        return pf::kErrInvalidHandle;
    if (!text)
        return 0x80004003u; // E_POINTER
    uint64_t length = 0;
    if (uint32_t e = m_file.GetLength(length))
        return e;
    if (offset > length)
        return pf::kErrInvalidData;
    uint64_t end = offset + count;
    if (end > length)
        end = length;
    std::vector<char> buf(kChunk);
    while (offset < end) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(kChunk, end - offset));
        size_t got = 0;
        if (uint32_t e = m_file.ReadAt(offset, buf.data(), want, got))
            return e;
        if (got == 0)
            break;
        // Takes a chunk only up to its first zero byte, while the offset still moves on by all the
        // bytes read.
        text->append(buf.data(), strnlen(buf.data(), got));
        offset += got;
    }
    return 0;
}

uint32_t CHideProtFile::ReadTail(uint32_t count, std::string* text)
{
    if (!m_file.IsOpen())
        return pf::kErrInvalidHandle;
    if (!text)
        return 0x80004003u;
    text->clear();
    bool locked = false;
    const uint32_t le = LockHeader(locked);
    // A time-out is not an error here: the caller gets 0 and an empty text.
    if (le == pf::kErrTimeout)
        return 0;
    if (le)
        return le;
    uint32_t err = 0;
    do {
        uint64_t length = 0, n = 8;
        if ((err = m_file.GetLength(length)))
            break;
        if (length <= 8)
            break;
        if ((err = ReadHeader(length, n)))
            break;
        if (n < 8 || n > length)
            break;
        const uint64_t newer = n - 8;
        if (newer >= count) {
            err = ReadRange(n - count, count, text);
            break;
        }
        // The older part supplies what the newer one lacks. With length 1000, n = 58 and count
        // 100, newer is 50 and from is 950, so 950..1000 is read and then 8..58. The comparison
        // with count guards the unsigned subtraction; a count larger than all the text starts at
        // n.
        const uint64_t from = length + newer > count ? std::max<uint64_t>(n, length + newer - count) : n;
        if (from < length && (err = ReadRange(from, static_cast<uint32_t>(length - from), text)))
            break;
        err = ReadRange(8, static_cast<uint32_t>(newer), text);
    } while (false);
    if (locked) {
        const uint32_t ue = m_file.Unlock(0, 8);
        if (!err)
            err = ue;
    }
    return err;
}

namespace {

// Copies the bytes [from, end) of src to dst from offset to on, each chunk flushed; stops
// early at the end of src.
uint32_t CopyChunks(LogFile& src, uint64_t from, uint64_t end, LogFile& dst, uint64_t to)
{
    // Source and target may be the same file as long as to lies before from: each chunk is in the
    // buffer before it is written, and writing never reaches bytes still to be read.
    std::vector<char> buf(kChunk);
    while (from < end) {
        size_t got = 0;
        if (uint32_t e = src.ReadAt(from, buf.data(), static_cast<size_t>(std::min<uint64_t>(kChunk, end - from)), got))
            return e;
        if (got == 0)
            break;
        if (uint32_t e = dst.WriteAt(to, buf.data(), got))
            return e;
        if (uint32_t e = dst.Flush())
            return e;
        from += got;
        to += got;
    }
    return 0;
}

} // namespace

uint32_t CopyFileRange(LogFile& src, LogFile& dst, uint64_t offset, uint64_t count)
{
    if (!src.IsOpen() || !dst.IsOpen())
        return pf::kErrInvalidHandle;
    uint64_t length = 0;
    if (uint32_t e = src.GetLength(length))
        return e;
    if (offset > length)
        return pf::kErrInvalidData;
    uint64_t end = std::min(offset + count, length);
    uint64_t at = 0;
    // The target position is the present end of dst, so successive calls append one range after
    // another.
    if (uint32_t e = dst.GetLength(at))
        return e;
    return CopyChunks(src, offset, end, dst, at);
}

uint32_t CopyHideToLog(const std::string& hidePath, const std::string& logPath, bool multiAccess, uint32_t lockTimeOut,
    uint32_t retryDelay)
{
    if (hidePath.empty() || logPath.empty() || !IsRegularFile(hidePath))
        return 0;
    const LogFile::Share share = multiAccess ? LogFile::Share::DenyNone : LogFile::Share::DenyWrite;
    LogFile hide, log;
    // Locking the ring's header needs a descriptor open for writing too.
    if (uint32_t e
        = hide.Open(hidePath, multiAccess ? LogFile::kRead | LogFile::kWrite : LogFile::kRead, LogFile::Share::Any))
        return e;
    bool hideLocked = false, logLocked = false;
    if (multiAccess) {
        const uint32_t e = hide.LockWithRetry(0, 8, lockTimeOut, retryDelay);
        if (e == 0)
            hideLocked = true;
        else if (e != pf::kErrCallNotImplemented)
            return e; // a time-out changes nothing and says so
    }
    uint32_t err = 0;
    do {
        uint64_t length = 0, n = 0;
        if ((err = hide.GetLength(length)))
            break;
        char h[8];
        size_t got = 0;
        // A ring without text or with a short header ends here with err 0, and the log file is
        // left untouched.
        if (length <= 8 || (err = hide.ReadAt(0, h, 8, got)) || got != 8)
            break;
        n = GetLe64(h);
        if (n < 8 || n > length)
            break;
        // Only now that the ring is known to hold text is the log file replaced.
        if ((err = log.Open(logPath, LogFile::kRead | LogFile::kWrite | LogFile::kCreate, share)))
            break;
        if (multiAccess) {
            const uint32_t e = log.LockWithRetry(0, kWholeFile, lockTimeOut, retryDelay);
            if (e == 0)
                logLocked = true;
            else if (e != pf::kErrCallNotImplemented) {
                err = e;
                break;
            }
        }
        // Emptied only once the lock is held or known to be unavailable. CopyFileRange appends, so
        // without this the ring's text would follow the old log.
        if ((err = log.SetLength(0)))
            break;
        // At n == 8 or n == length the text is one run in order. Otherwise the older part goes
        // first: with length 1000 and n = 58, bytes 58..1000 and then 8..58.
        if (n == 8 || n == length)
            err = CopyFileRange(hide, log, 8, length - 8);
        else if (!(err = CopyFileRange(hide, log, n, length - n)))
            err = CopyFileRange(hide, log, 8, n - 8);
    } while (false);
    if (logLocked) {
        const uint32_t e = log.Unlock(0, kWholeFile);
        if (!err)
            err = e;
    }
    if (hideLocked) {
        const uint32_t e = hide.Unlock(0, 8);
        if (!err)
            err = e;
    }
    return err;
}

// Finds where the part worth keeping begins; a cut of 0 means that nothing is to be removed, also
// when every dated marker is older than the limit. With 7 days on 20 March the limit is 13 March.
// Markers of 10, 12 and 15 March put the cut at the 12 March one, as that session's text runs on
// up to the next marker; a marker of 13 March itself would be the cut.
uint32_t FindClearOffset(LogFile& file, uint32_t days, uint64_t& cut)
{
    cut = 0;
    const time_t now = time(nullptr);
    struct tm lt;
    localtime_r(&now, &lt);
    const int64_t limit = DayNumber(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday) - static_cast<int64_t>(days);
    static constexpr char kMarker[] = "START PROTOCOL ";
    // The match is the 15-character marker plus 10 characters of date, with year, month and day at
    // 0, 5 and 8; the separators are not checked.
    constexpr size_t kMarkerLen = 15, kMatchLen = 25;
    std::vector<char> buf(kChunk);
    uint64_t pieceStart = 0; // file offset of buf[0]
    size_t have = 0;
    uint64_t readAt = 0;
    uint64_t lastOlder = 0;
    for (;;) {
        size_t got = 0;
        if (uint32_t e = file.ReadAt(readAt, buf.data() + have, kChunk - have, got))
            return e;
        readAt += got;
        have += got;
        // Also the usual end of the search: after the last piece only the 24 kept bytes remain and
        // nothing more is read.
        if (have < kMatchLen)
            return 0;
        for (size_t i = 0; i + kMatchLen <= have; ++i) {
            if (std::memcmp(buf.data() + i, kMarker, kMarkerLen) != 0)
                continue;
            const char* d = buf.data() + i + kMarkerLen;
            const int y = Digits(d, 4), m = Digits(d + 5, 2), dd = Digits(d + 8, 2);
            if (y == 0 || m == 0 || dd == 0)
                continue;
            const int64_t day = DayNumber(y, m, dd);
            const uint64_t off = pieceStart + i;
            if (day < limit) {
                lastOlder = off;
            } else if (day == limit) {
                cut = off;
                return 0;
            } else {
                cut = lastOlder;
                return 0;
            }
        }
        if (got == 0)
            return 0;
        // Keep the last 24 bytes so that no match is split between two pieces.
        const size_t keep = kMatchLen - 1;
        std::memmove(buf.data(), buf.data() + have - keep, keep);
        // Keeps pieceStart + i a true file offset: a full piece moves it on by 65535 - 24 = 65511.
        pieceStart += have - keep;
        have = keep;
    }
}

uint32_t CutFileFront(LogFile& file, uint64_t offset)
{
    if (offset == 0)
        return 0;
    uint64_t length = 0;
    if (uint32_t e = file.GetLength(length))
        return e;
    if (offset > length)
        return pf::kErrInvalidData;
    // Moves the kept text to the front, and only then shortens the file; the other order would cut
    // off text not yet moved.
    if (uint32_t e = CopyChunks(file, offset, length, file, 0))
        return e;
    return file.SetLength(length - offset);
}

uint32_t AutoClearLog(
    const std::string& path, uint32_t days, bool multiAccess, uint32_t lockTimeOut, uint32_t retryDelay)
{
    if (!IsRegularFile(path))
        return 0;
    LogFile file;
    if (uint32_t e = file.Open(
            path, LogFile::kRead | LogFile::kWrite, multiAccess ? LogFile::Share::DenyNone : LogFile::Share::DenyWrite))
        return e;
    bool locked = false;
    uint64_t lockLen = 0;
    if (multiAccess) {
        const uint32_t first = pf::TickCount();
        for (;;) {
            uint64_t length = 0;
            if (uint32_t e = file.GetLength(length))
                return e;
            // The length is read anew for each try, so growth while waiting is covered. lockLen is
            // kept because the unlock must name the same range.
            lockLen = length + 5;
            const uint32_t e = file.TryLock(0, lockLen);
            if (e == 0) {
                locked = true;
                break;
            }
            if (e == pf::kErrCallNotImplemented)
                break;
            if (e != pf::kErrLockViolation)
                return e;
            // The unsigned difference stays right when the tick count wraps past 32 bits.
            if (pf::TickCount() - first > lockTimeOut)
                return 0; // the log stays whole; nothing was changed
            // Splits milliseconds into seconds and nanoseconds: 1500 gives 1 and 500000000, as
            // nanosleep rejects a nanosecond part of a full second or more.
            struct timespec ts
                = {static_cast<time_t>(retryDelay / 1000), static_cast<long>(retryDelay % 1000) * 1000000L};
            nanosleep(&ts, nullptr);
        }
    }
    uint64_t cut = 0;
    uint32_t err = FindClearOffset(file, days, cut);
    if (!err && cut)
        err = CutFileFront(file, cut);
    if (locked) {
        const uint32_t e = file.Unlock(0, lockLen);
        if (!err)
            err = e;
    }
    return err;
}
