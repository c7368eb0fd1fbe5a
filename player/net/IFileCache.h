// The disk cache of a recording read over HTTP: one private temporary file (mode 0600, removed
// when closed, held by a lock so that the start-up clean-up of a later run leaves it alone) and
// the map of the blocks of the remote file it holds, by their start. Blocks never overlap; one
// that continues the last block appended extends it. A block is published in the map only
// after its bytes are written, so a reader on another thread never sees bytes not yet there.
#pragma once
#include <cstdint>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class COneErrInfo;

class CIFileCache {
public:
    static constexpr int64_t kNone = std::numeric_limits<int64_t>::max();

    struct Block {
        int64_t start = 0, length = 0, cachePos = 0;
        int64_t End() const { return start + length; }
    };

    CIFileCache() = default;
    ~CIFileCache();
    CIFileCache(const CIFileCache&) = delete;
    CIFileCache& operator=(const CIFileCache&) = delete;

    // Creates the cache file "<prefix>-ifc-XXXXXX" in the folder; false with the error.
    bool Open(const std::string& folder, const std::string& prefix, COneErrInfo* err);
    // Empties the map, closes and removes the file.
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    const std::string& Path() const { return m_path; }

    // Bytes of [p, p + n) the blocks cover without a gap from p; the blocks used when asked.
    int64_t GetCachedRun(int64_t p, int64_t n, std::vector<Block>* used = nullptr) const;
    // Smallest block start at or after p (kNone when none).
    int64_t NextBlockStart(int64_t p) const;
    // Largest block end at or before p, but at least floor.
    int64_t CachedEndBefore(int64_t p, int64_t floor) const;
    // Copies the listed blocks' bytes from p on (at most n); throws error 30 on a short read.
    int64_t ReadFromCache(int64_t p, const std::vector<Block>& used, void* buffer, int64_t n) const;
    // Appends the bytes to the file, then publishes them; throws on a failed write.
    void StoreBlock(int64_t p, const void* data, int64_t n);
    int64_t GetFill() const { return m_fill; }
    size_t BlockCount() const;

    // Removes cache files of earlier runs that no running program holds.
    static void RemoveStale(const std::string& folder, const std::string& prefix);

private:
    int m_fd = -1;
    std::string m_path;
    int64_t m_fill = 0; // written only by the one thread that fetches at a time
    mutable std::mutex m_lock;
    std::map<int64_t, Block> m_blocks; // under m_lock
    int64_t m_lastStart = -1;          // under m_lock
};
