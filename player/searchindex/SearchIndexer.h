// The passes that keep the search index current. A pass walks every indexed root (the walk
// rules of CFolderWalk, folders left out passed over), reads again only the recordings whose
// size, modification time or inode differ from their row, adds the new ones and drops the rows
// of files that are gone or no longer covered. One pass at a time: the passes of every process
// take an flock on the lock file beside the index. The status is INCREMENTAL_CRAWL while a pass
// runs, else IDLE.
#pragma once
#include "CrawlScope.h"

class CSearchIndexDb;

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

struct IndexPassStats {
    int64_t listed = 0;     // recordings found in the roots
    int64_t read = 0;       // read because they were new or changed
    int64_t unreadable = 0; // of those, the ones that are no readable recording
    int64_t dropped = 0;    // rows of files gone or no longer covered
    std::string notice;     // set when the pass found the index damaged and made it anew
};

struct IndexStatus {
    std::string status; // "IDLE" or "INCREMENTAL_CRAWL"
    std::vector<CCrawlScope::Root> roots;
    int64_t files = 0;
};

class CSearchIndexer {
public:
    enum class Result { Done, Busy, Failed };

    // dbPath: the index file (CSearchIndexDb::DefaultPath() for the user's own).
    explicit CSearchIndexer(std::string dbPath);

    // Adds a folder to index (include) or to leave out; the next pass takes it into account.
    bool AddRoot(const std::string& folder, bool include, std::string* err);
    // Forgets a root; the next pass drops what it alone covered.
    bool RemoveRoot(const std::string& folder, std::string* err);
    // One incremental pass. wait: wait for a pass of another process, else return Busy.
    // stop (may be null) ends the pass early; what was read so far stays. An index file that
    // SQLite finds damaged is renamed to "<file>.damaged" (an older one replaced) and made
    // anew with the folders that can still be read from it; the pass then indexes them
    // afresh and its notice says so.
    Result Update(IndexPassStats* stats, std::string* err, bool wait, const std::atomic<int>* stop = nullptr);
    bool Status(IndexStatus* out, std::string* err);
    // The notice of the last renewal of a damaged index, once: the next call gives none.
    std::string TakeNotice();

    const std::string& Path() const { return m_path; }

private:
    Result Pass(CSearchIndexDb& db, IndexPassStats& s, std::string* err, const std::atomic<int>* stop, int* code);
    bool Renew(std::string* notice, std::string* err);

    std::string m_path;
};
