/*
 * Keeps fetched pieces of a recording in a temporary file and finds them again by their offset in
 * the recording. StoreBlock appends bytes at m_fill and then enters them in m_blocks, which is
 * ordered by start offset. GetCachedRun copies the blocks covering a range, and ReadFromCache
 * turns them into reads of the file. m_lock guards the index but not the file or m_fill, so stores
 * must not overlap each other or Open and Close.
 */
#include "IFileCache.h"

#include "ErrTexts.h"
#include "OneErrInfo.h"
#include "Win32Error.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

std::string CachePrefix(const std::string& prefix)
{
    return prefix + "-ifc-";
}

// Throws a pointer, so a handler has to catch COneErrInfo* rather than a reference.
[[noreturn]] void ThrowIo(const char* site, uint32_t code, const std::string& ext)
{
    auto* e = new COneErrInfo;
    e->SetError(site, int(code), "", ext.c_str());
    throw e;
}

std::string CacheHexOf(int64_t v)
{
    return BinToHexText(&v, sizeof v);
}

} // namespace

CIFileCache::~CIFileCache()
{
    Close();
}

bool CIFileCache::Open(const std::string& folder, const std::string& prefix, COneErrInfo* err)
{
    Close();
    std::string tmpl = (std::filesystem::path(folder) / (CachePrefix(prefix) + "XXXXXX")).string();
    // mkostemp replaces the X characters in place, so tmpl holds the real path afterwards.
    const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC); // mode 0600
    if (fd < 0) {
        err->SetError("IFCACHEOPEN0001", int(hvk::platform::Win32FromErrno(errno)), "", folder.c_str());
        return false;
    }
    // Held while open: the clean-up of another run removes only files nobody holds.
    ::flock(fd, LOCK_EX | LOCK_NB);
    m_fd = fd;
    m_path = tmpl;
    m_fill = 0;
    return true;
}

void CIFileCache::Close()
{
    {
        std::lock_guard lock(m_lock);
        m_blocks.clear();
        m_lastStart = -1;
    }
    if (m_fd >= 0) {
        ::unlink(m_path.c_str());
        ::close(m_fd);
    }
    m_fd = -1;
    m_path.clear();
    m_fill = 0;
}

size_t CIFileCache::BlockCount() const
{
    std::lock_guard lock(m_lock);
    return m_blocks.size();
}

// Returns how many bytes from p are cached without a gap, at most n, or 0 if p itself is not
// cached. With blocks [0,100) and [100,150), p = 40 and n = 200 give 110.
int64_t CIFileCache::GetCachedRun(int64_t p, int64_t n, std::vector<Block>* used) const
{
    std::lock_guard lock(m_lock);
    auto it = m_blocks.upper_bound(p);
    if (it == m_blocks.begin())
        return 0;
    --it;
    int64_t at = p;
    const int64_t end = p + n;
    while (it != m_blocks.end() && at < end && it->second.start <= at && it->second.End() > at) {
        if (used)
            used->push_back(it->second);
        at = it->second.End();
        ++it;
    }
    return std::min(at, end) - p;
}

int64_t CIFileCache::NextBlockStart(int64_t p) const
{
    std::lock_guard lock(m_lock);
    const auto it = m_blocks.lower_bound(p);
    return it == m_blocks.end() ? kNone : it->first;
}

// A block reaching beyond p is passed over. With blocks [0,100) and [200,300), p = 250 and floor =
// 50 give 100.
int64_t CIFileCache::CachedEndBefore(int64_t p, int64_t floor) const
{
    std::lock_guard lock(m_lock);
    int64_t best = floor;
    // Blocks do not overlap, so the block starting last at or before p has the largest end.
    auto it = m_blocks.upper_bound(p);
    while (it != m_blocks.begin()) {
        --it;
        if (it->second.End() <= p) {
            best = std::max(best, it->second.End());
            break;
        }
    }
    return best;
}

// Expects the blocks in ascending order, as GetCachedRun delivers them, and returns a short count
// if they end early. pread needs no shared file position.
int64_t CIFileCache::ReadFromCache(int64_t p, const std::vector<Block>& used, void* buffer, int64_t n) const
{
    auto* out = static_cast<char*>(buffer);
    int64_t done = 0;
    for (const Block& b : used) {
        if (done >= n)
            break;
        const int64_t at = p + done;
        if (at < b.start || at >= b.End())
            continue;
        const int64_t k = std::min(b.End() - at, n - done);
        // For a block starting at 1000 with cachePos 5000, offset 1200 is read at 5200.
        const ssize_t r = ::pread(m_fd, out + done, size_t(k), off_t(b.cachePos + (at - b.start)));
        if (r != ssize_t(k))
            ThrowIo("IFCACHEREAD0001", 30, CacheHexOf(at) + " " + CacheHexOf(k) + " " + CacheHexOf(r));
        done += k;
    }
    return done;
}

void CIFileCache::StoreBlock(int64_t p, const void* data, int64_t n)
{
    if (n <= 0)
        return;
    const int64_t cachePos = m_fill;
    const auto* in = static_cast<const char*>(data);
    for (int64_t done = 0; done < n;) {
        const ssize_t w = ::pwrite(m_fd, in + done, size_t(n - done), off_t(cachePos + done));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            ThrowIo("IFCACHESTORE001", w < 0 ? hvk::platform::Win32FromErrno(errno) : 112, CacheHexOf(p));
        done += w;
    }
    // Advanced only after the whole write, so a failed store enters no block and the next one
    // overwrites its remains. The index follows last, so a block found there is already readable.
    m_fill += n;
    std::lock_guard lock(m_lock);
    if (m_lastStart >= 0) {
        Block& last = m_blocks[m_lastStart];
        // Growing the last block needs adjacency in both the recording and the cache file, because
        // one block maps to one contiguous stretch of each.
        if (last.End() == p && last.cachePos + last.length == cachePos) {
            last.length += n;
            return;
        }
    }
    m_blocks[p] = Block {p, n, cachePos};
    m_lastStart = p;
}

void CIFileCache::RemoveStale(const std::string& folder, const std::string& prefix)
{
    std::error_code ec;
    const std::string head = CachePrefix(prefix);
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.compare(0, head.size(), head) != 0 || !entry.is_regular_file(ec))
            continue;
        const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        // Getting the lock proves that no running instance holds the file.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(entry.path().c_str());
        ::close(fd);
    }
}
