#include "SearchIndexer.h"

#include "FolderWalk.h"
#include "MessError.h"
#include "RecordingTexts.h"
#include "SearchIndexDb.h"

#include <sqlite3.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace {

constexpr int kFilesPerCommit = 200;

struct FileRow {
    int64_t id = 0;
    FileIdentity identity;
};

// The lock of the passes: an flock on the file beside the index, released with the descriptor.
class PassLock {
public:
    ~PassLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // 1 held, 0 busy, -1 error.
    int Take(const std::string& path, bool wait, std::string* err)
    {
        m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0) {
            *err = std::string("cannot open the index lock: ") + std::strerror(errno);
            return -1;
        }
        while (::flock(m_fd, LOCK_EX | (wait ? 0 : LOCK_NB)) != 0) {
            if (errno == EINTR)
                continue;
            if (errno == EWOULDBLOCK)
                return 0;
            *err = std::string("cannot lock the index: ") + std::strerror(errno);
            return -1;
        }
        return 1;
    }

private:
    int m_fd = -1;
};

std::string AbsoluteFolder(const std::string& folder)
{
    char buf[PATH_MAX];
    if (::realpath(folder.c_str(), buf))
        return buf;
    return TrimFolderSlash(folder);
}

// The writing side of one pass: the statements prepared once, a transaction per batch.
class PassWriter {
public:
    explicit PassWriter(CSearchIndexDb& db) : m_db(db) { }

    bool Begin(std::string* err) { return m_db.Exec("BEGIN IMMEDIATE", {}, err); }
    bool Commit(std::string* err) { return m_db.Exec("COMMIT", {}, err); }

    bool Write(const std::string& path, const FileIdentity& st, const FileRow* old, const RecordingTexts* texts,
        std::string* err)
    {
        int64_t id = old ? old->id : 0;
        if (old) {
            if (!Drop(id, false, err)
                || !m_db.Exec("UPDATE files SET size = ?, mtime = ?, inode = ?, readable = ? WHERE id = ?",
                    {IndexBind::Int(st.size), IndexBind::Int(st.mtime), IndexBind::Int(st.inode),
                        IndexBind::Int(texts ? 1 : 0), IndexBind::Int(id)},
                    err))
                return false;
        } else {
            const std::string name = NameOfPath(path);
            if (!m_db.Exec("INSERT INTO files(path, dir, name, lname, size, mtime, inode, readable) "
                           "VALUES(?, ?, ?, ?, ?, ?, ?, ?)",
                    {IndexBind::Text(path), IndexBind::Text(FolderOfPath(path)), IndexBind::Text(name),
                        IndexBind::Text(AsciiLower(name)), IndexBind::Int(st.size), IndexBind::Int(st.mtime),
                        IndexBind::Int(st.inode), IndexBind::Int(texts ? 1 : 0)},
                    err))
                return false;
            id = sqlite3_last_insert_rowid(m_db.Handle());
        }
        return !texts || WriteTexts(id, *texts, err);
    }

    // Removes a file's texts, codes and days, and with row its row too.
    bool Drop(int64_t id, bool row, std::string* err)
    {
        const std::vector<IndexBind> b = {IndexBind::Int(id)};
        return m_db.Exec("DELETE FROM texts WHERE rowid = ?", b, err)
            && m_db.Exec("DELETE FROM codes WHERE rowid = ?", b, err)
            && m_db.Exec("DELETE FROM recdays WHERE file = ?", b, err)
            && (!row || m_db.Exec("DELETE FROM files WHERE id = ?", b, err));
    }

private:
    bool WriteTexts(int64_t id, const RecordingTexts& t, std::string* err)
    {
        constexpr int n = CSearchIndexDb::kDockFields + 1;
        std::vector<IndexBind> texts = {IndexBind::Int(id)}, codes = {IndexBind::Int(id)};
        std::string marks, codeMarks;
        for (int e = 0; e < n; ++e) {
            texts.push_back(IndexBind::Text(t.text[e]));
            codes.push_back(IndexBind::Text(t.metaPhone[e]));
            codes.push_back(IndexBind::Text(t.soundEx[e]));
            marks += ", ?";
            codeMarks += ", ?, ?";
        }
        if (!m_db.Exec("INSERT INTO texts(rowid" + Cols(false) + ") VALUES(?" + marks + ")", texts, err)
            || !m_db.Exec("INSERT INTO codes(rowid" + Cols(true) + ") VALUES(?" + codeMarks + ")", codes, err))
            return false;
        for (int day : t.days)
            if (!m_db.Exec("INSERT OR IGNORE INTO recdays(file, day) VALUES(?, ?)",
                    {IndexBind::Int(id), IndexBind::Int(day)}, err))
                return false;
        return true;
    }

    static std::string Cols(bool codes)
    {
        std::string s;
        for (int e = 0; e <= CSearchIndexDb::kDockFields; ++e)
            s += codes ? ", " + CSearchIndexDb::CodeColumn(e, true) + ", " + CSearchIndexDb::CodeColumn(e, false)
                       : ", " + CSearchIndexDb::TextColumn(e);
        return s;
    }

    CSearchIndexDb& m_db;
};

bool LoadRows(CSearchIndexDb& db, std::unordered_map<std::string, FileRow>* rows, std::string* err)
{
    CIndexStmt st;
    if (!st.Prepare(db.Handle(), "SELECT path, id, size, mtime, inode FROM files", {}, err))
        return false;
    int rc;
    while ((rc = st.Step(err)) == 1)
        (*rows)[st.Text(0)] = {st.Int(1), {st.Int(2), st.Int(3), st.Int(4)}};
    return rc == 0;
}

// The recordings below an indexed root, by the walk's rules, leaving out the folders the
// scope leaves out.
void ListRoot(
    const std::string& root, const CCrawlScope& scope, std::vector<std::string>* files, const std::atomic<int>* stop)
{
    CFolderWalk walk(root);
    if (!walk.Enter(root))
        return;
    std::vector<std::string> todo = {root};
    while (!todo.empty() && !(stop && stop->load())) {
        const std::string folder = todo.back();
        todo.pop_back();
        if (!scope.Includes(folder))
            continue;
        CFolderWalk::Files(folder, "*.hvk", files, stop);
        std::vector<std::string> subs;
        walk.Subfolders(folder, &subs, stop);
        todo.insert(todo.end(), subs.rbegin(), subs.rend());
    }
}

} // namespace

CSearchIndexer::CSearchIndexer(std::string dbPath) : m_path(std::move(dbPath)) { }

bool CSearchIndexer::AddRoot(const std::string& folder, bool include, std::string* err)
{
    if (!IsExistingFolder(folder)) {
        *err = "The folder \"" + folder + "\" cannot be found.";
        return false;
    }
    CSearchIndexDb db;
    return db.Open(m_path, true, err)
        && db.Exec("INSERT INTO roots(path, kind) VALUES(?, ?) ON CONFLICT(path) DO UPDATE SET kind = excluded.kind",
            {IndexBind::Text(AbsoluteFolder(folder)), IndexBind::Int(include ? 1 : 0)}, err);
}

bool CSearchIndexer::RemoveRoot(const std::string& folder, std::string* err)
{
    CSearchIndexDb db;
    if (!db.Open(m_path, true, err))
        return false;
    const std::string path = AbsoluteFolder(folder);
    if (db.QueryText("SELECT path FROM roots WHERE path = ? OR path = ?",
              {IndexBind::Text(path), IndexBind::Text(TrimFolderSlash(folder))})
            .empty()) {
        *err = "The folder \"" + folder + "\" is not a folder of the index.";
        return false;
    }
    return db.Exec("DELETE FROM roots WHERE path = ? OR path = ?",
        {IndexBind::Text(path), IndexBind::Text(TrimFolderSlash(folder))}, err);
}

CSearchIndexer::Result CSearchIndexer::Update(
    IndexPassStats* stats, std::string* err, bool wait, const std::atomic<int>* stop)
{
    IndexPassStats local;
    IndexPassStats& s = stats ? *stats : local;
    s = IndexPassStats();
    CSearchIndexDb db;
    if (!db.Open(m_path, true, err))
        return Result::Failed;
    PassLock lock;
    const int held = lock.Take(CSearchIndexDb::LockPath(m_path), wait, err);
    if (held <= 0)
        return held == 0 ? Result::Busy : Result::Failed;

    CCrawlScope scope;
    std::unordered_map<std::string, FileRow> rows;
    if (!scope.Load(db) || !LoadRows(db, &rows, err) || !db.SetMeta("status", "INCREMENTAL_CRAWL", err))
        return Result::Failed;

    PassWriter writer(db);
    std::unordered_set<std::string> seen;
    bool ok = writer.Begin(err);
    int pending = 0;
    for (const CCrawlScope::Root& root : scope.Roots()) {
        if (!ok || !root.include)
            continue;
        std::vector<std::string> files;
        ListRoot(root.path, scope, &files, stop);
        for (const std::string& path : files) {
            if (!ok || (stop && stop->load()) || !seen.insert(path).second)
                continue;
            ++s.listed;
            FileIdentity st;
            if (!GetFileIdentity(path, &st))
                continue;
            const auto it = rows.find(path);
            const FileRow* old = it == rows.end() ? nullptr : &it->second;
            if (old && old->identity == st)
                continue;
            ++s.read;
            RecordingTexts texts;
            CMessError quiet(CMessError::Switches {false, false, true});
            const bool readable = ReadRecordingTexts(path, &texts, &quiet);
            s.unreadable += readable ? 0 : 1;
            ok = writer.Write(path, st, old, readable ? &texts : nullptr, err);
            if (ok && ++pending >= kFilesPerCommit) {
                ok = writer.Commit(err) && writer.Begin(err);
                pending = 0;
            }
        }
    }
    // Rows of files that are gone or that no root covers any more; a stopped pass has not seen
    // everything, so it drops nothing.
    if (ok && !(stop && stop->load()))
        for (const auto& [path, row] : rows)
            if (!seen.count(path) && ok) {
                ok = writer.Drop(row.id, true, err);
                ++s.dropped;
            }
    ok = ok && writer.Commit(err);
    if (!ok)
        db.Exec("ROLLBACK", {}, nullptr);
    std::string ignored;
    db.SetMeta("status", "IDLE", &ignored);
    return ok ? Result::Done : Result::Failed;
}

bool CSearchIndexer::Status(IndexStatus* out, std::string* err)
{
    *out = IndexStatus();
    CSearchIndexDb db;
    if (!db.Open(m_path, false, err))
        return false;
    CCrawlScope scope;
    if (!scope.Load(db)) {
        *err = "cannot read the folders of the index";
        return false;
    }
    out->roots = scope.Roots();
    out->status = db.GetMeta("status");
    out->files = std::atoll(db.QueryText("SELECT count(*) FROM files", {}).c_str());
    return true;
}
