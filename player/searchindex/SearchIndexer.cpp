/*
 * Keeps the search index in step with the recordings on disk. A pass loads the known rows, walks
 * the included folders, reads the recordings whose identity has changed, and then drops the rows
 * it did not meet, writing through PassWriter in batched transactions. A lock file keeps two
 * passes from running at once. If the database proves damaged, Update has Renew set it aside under
 * that lock, and a second pass fills a new one. The folder list cannot be derived from the
 * recordings, so every change to it is also copied to a text file that Renew can fall back on.
 */
#include "SearchIndexer.h"

#include "FolderWalk.h"
#include "MessError.h"
#include "RecordingTexts.h"
#include "SearchIndexDb.h"

#include <sqlite3.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace {

// A first pass over a large tree commits now and then, so that searches find what it has
// indexed so far; each commit writes the index's new pages once more.
constexpr int kFilesPerCommit = 1000;

// What an earlier pass stored of a file: the id that its texts, codes and days hang on, and the
// identity to compare with the disk.
struct FileRow {
    int64_t id = 0;
    FileIdentity identity;
};

// The lock of the passes: an flock on the file beside the index, released with the descriptor.
class PassLock {
public:
    ~PassLock()
    {
        // The lock file itself stays. If it were deleted, another pass could lock a new file of
        // the same name while this one still held the old.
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
        // With wait, flock blocks until the holder is gone; without it, a held lock gives
        // EWOULDBLOCK and the answer 0, with err untouched. A signal may interrupt the wait, which
        // is then taken up again.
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

// Resolving links and relative parts gives a folder the same key in roots however it was typed. If
// the folder is gone realpath fails, and the trimmed text still lets RemoveRoot look for it.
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
    // The kept statements belong to the connection of db, which must stay open as long as the
    // writer is in use.
    explicit PassWriter(CSearchIndexDb& db) : m_db(db) { }

    // IMMEDIATE takes the write lock at once, so a database busy elsewhere shows up here and not
    // halfway through a batch.
    bool Begin(std::string* err) { return m_db.Exec("BEGIN IMMEDIATE", {}, err); }
    bool Commit(std::string* err) { return m_db.Exec("COMMIT", {}, err); }

    // The texts are moved into the statements.
    bool Write(
        const std::string& path, const FileIdentity& st, const FileRow* old, RecordingTexts* texts, std::string* err)
    {
        // Null texts mean an unreadable recording. It still gets its row, with readable 0 and an
        // empty image, so later passes skip it until its identity changes. A known file keeps its
        // id, while its old texts, codes and days are dropped and written anew.
        int64_t id = old ? old->id : 0;
        if (old) {
            if (!Drop(id, false, err)
                || !Run("UPDATE files SET size = ?, mtime = ?, inode = ?, readable = ?, image = ? WHERE id = ?",
                    {IndexBind::Int(st.size), IndexBind::Int(st.mtime), IndexBind::Int(st.inode),
                        IndexBind::Int(texts ? 1 : 0), Image(texts), IndexBind::Int(id)},
                    err))
                return false;
        } else {
            const std::string name = NameOfPath(path);
            if (!Run("INSERT INTO files(path, dir, name, lname, size, mtime, inode, readable, image) "
                     "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)",
                    {IndexBind::Text(path), IndexBind::Text(FolderOfPath(path)), IndexBind::Text(name),
                        IndexBind::Text(AsciiLower(name)), IndexBind::Int(st.size), IndexBind::Int(st.mtime),
                        IndexBind::Int(st.inode), IndexBind::Int(texts ? 1 : 0), Image(texts)},
                    err))
                return false;
            // Must be read before WriteTexts, whose own inserts on this connection would replace
            // the value.
            id = sqlite3_last_insert_rowid(m_db.Handle());
        }
        return !texts || WriteTexts(id, *texts, err);
    }

    // Removes a file's texts, codes and days, and with row its row too.
    bool Drop(int64_t id, bool row, std::string* err)
    {
        // Write passes row as false, because it updates the files row and goes on using its id.
        const std::vector<IndexBind> b = {IndexBind::Int(id)};
        return Run("DELETE FROM texts WHERE rowid = ?", b, err) && Run("DELETE FROM codes WHERE rowid = ?", b, err)
            && Run("DELETE FROM recdays WHERE file = ?", b, err)
            && (!row || Run("DELETE FROM files WHERE id = ?", b, err));
    }

private:
    // Runs a statement of the pass, prepared at its first run and kept for the next.
    bool Run(const std::string& sql, const std::vector<IndexBind>& binds, std::string* err)
    {
        // The SQL text is the key. Since values are bound and never written into the text, the map
        // stays as small as the number of different statements.
        std::unique_ptr<CIndexStmt>& st = m_stmts[sql];
        if (!st) {
            st = std::make_unique<CIndexStmt>();
            if (!st->Prepare(m_db.Handle(), sql, binds, err)) {
                // The empty entry makes the next call prepare the statement again instead of
                // rebinding one that does not exist.
                st.reset();
                return false;
            }
        } else if (!st->Rebind(binds, err)) {
            return false;
        }
        int rc;
        while ((rc = st->Step(err)) == 1) { }
        st->Reset();
        return rc == 0;
    }

    // Moves only the image out, so it can be taken once per recording; the other members are still
    // whole when WriteTexts needs them.
    static IndexBind Image(RecordingTexts* texts)
    {
        return IndexBind::Blob(texts ? std::move(texts->image) : std::string());
    }

    bool WriteTexts(int64_t id, RecordingTexts& t, std::string* err)
    {
        constexpr int n = CSearchIndexDb::kDockFields + 1;
        // The file's id comes first as the rowid. With 11 entries, texts binds 12 values and codes
        // 23, in exactly the column order that InsertSql writes.
        std::vector<IndexBind> texts = {IndexBind::Int(id)}, codes = {IndexBind::Int(id)};
        texts.reserve(n + 1);
        codes.reserve(2 * n + 1);
        for (int e = 0; e < n; ++e) {
            texts.push_back(IndexBind::Text(std::move(t.text[e])));
            codes.push_back(IndexBind::Text(std::move(t.metaPhone[e])));
            codes.push_back(IndexBind::Text(std::move(t.soundEx[e])));
        }
        // The column names are fixed, so each text is put together once and shared by all writers.
        static const std::string textsSql = InsertSql(false), codesSql = InsertSql(true);
        if (!Run(textsSql, texts, err) || !Run(codesSql, codes, err))
            return false;
        for (int day : t.days)
            if (!Run("INSERT OR IGNORE INTO recdays(file, day) VALUES(?, ?)", {IndexBind::Int(id), IndexBind::Int(day)},
                    err))
                return false;
        return true;
    }

    // The insert of a file's texts (or its codes): the rowid, then every column.
    static std::string InsertSql(bool codes)
    {
        // Each entry brings its own leading comma, as the rowid and its mark always stand first:
        // "INSERT INTO texts(rowid, Contents, Prop01" and so on, with one mark per column.
        std::string cols, marks;
        for (int e = 0; e <= CSearchIndexDb::kDockFields; ++e) {
            cols += codes ? ", " + CSearchIndexDb::CodeColumn(e, true) + ", " + CSearchIndexDb::CodeColumn(e, false)
                          : ", " + CSearchIndexDb::TextColumn(e);
            marks += codes ? ", ?, ?" : ", ?";
        }
        return std::string("INSERT INTO ") + (codes ? "codes" : "texts") + "(rowid" + cols + ") VALUES(?" + marks + ")";
    }

    CSearchIndexDb& m_db;
    std::unordered_map<std::string, std::unique_ptr<CIndexStmt>> m_stmts;
};

// The images are not selected, which keeps the map small. An error partway fails the whole load:
// with half the rows missing, known files would look new, and inserting them would break the
// UNIQUE rule on path.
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
        // Leaving out a folder also leaves out everything below it, as its subfolders are never
        // asked for. An included folder further down is still reached, because Pass starts from
        // each included root.
        if (!scope.Includes(folder))
            continue;
        CFolderWalk::Files(folder, "*.hvk", files, stop);
        std::vector<std::string> subs;
        walk.Subfolders(folder, &subs, stop);
        // The stack is taken from the back, so pushing in reverse visits subfolders in their
        // listed order: for a and b it holds b, a, and a comes next.
        todo.insert(todo.end(), subs.rbegin(), subs.rend());
    }
}

// A file that is no sound database any more, as SQLite finds it on opening or on any step.
bool IsDamage(int code)
{
    // An extended code keeps its primary code in the low byte: SQLITE_CORRUPT_VTAB is 267, and 267
    // & 0xFF is 11, SQLITE_CORRUPT.
    const int primary = code & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// The folders of the index are also kept in a small text file beside it ("1<TAB>path" a line,
// 0 for a folder left out), so that they outlast damage even to the index's header.
std::string RootsCopyPath(const std::string& path)
{
    return path + ".folders";
}

// Failures are not reported, as the database remains the main record and the copy is only a
// fallback. Writing to a ".new" file and renaming it means a reader finds either the old copy or
// the new one, never a half-written one.
void KeepRootsCopy(CSearchIndexDb& db, const std::string& path)
{
    std::string text;
    CIndexStmt st;
    if (!st.Prepare(db.Handle(), "SELECT path, kind FROM roots", {}, nullptr))
        return;
    while (st.Step(nullptr) == 1)
        text += std::string(st.Int(1) != 0 ? "1" : "0") + "\t" + st.Text(0) + "\n";
    st.Finalize();
    const std::string copy = RootsCopyPath(path);
    const std::string part = copy + ".new";
    if (FILE* f = std::fopen(part.c_str(), "wb")) {
        // Buffered bytes may fail to reach the disk only at fclose, so both results must be good
        // before the rename.
        const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
        if (std::fclose(f) == 0 && written)
            ::rename(part.c_str(), copy.c_str());
        else
            ::unlink(part.c_str());
    }
}

// The folders a damaged index still tells, as far as it can be read; else those of the copy
// beside it; none when neither can be read.
std::vector<CCrawlScope::Root> SalvageRoots(const std::string& path)
{
    std::vector<CCrawlScope::Root> roots;
    sqlite3* db = nullptr;
    // Opened directly, because CSearchIndexDb::Open would turn away a file whose schema number can
    // no longer be read.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        CIndexStmt st;
        // Folders read before an error are kept, and a single one is enough for the copy not to be
        // consulted.
        if (st.Prepare(db, "SELECT path, kind FROM roots", {}, nullptr))
            while (st.Step(nullptr) == 1)
                roots.push_back({st.Text(0), st.Int(1) != 0});
        st.Finalize();
    }
    // SQLite wants the handle closed even after a failed opening; a null one does no harm.
    sqlite3_close_v2(db);
    if (!roots.empty())
        return roots;
    if (FILE* f = std::fopen(RootsCopyPath(path).c_str(), "rb")) {
        std::string line;
        for (int c = std::fgetc(f); c != EOF; c = std::fgetc(f)) {
            if (c != '\n') {
                line += char(c);
                continue;
            }
            // "1<TAB>/rec" gives the path "/rec", included. A line needs at least one character
            // after the tab, and a last line without its newline is ignored as incomplete.
            if (line.size() > 2 && line[1] == '\t')
                roots.push_back({line.substr(2), line[0] == '1'});
            line.clear();
        }
        std::fclose(f);
    }
    return roots;
}

} // namespace

CSearchIndexer::CSearchIndexer(std::string dbPath) : m_path(std::move(dbPath)) { }

// Adding a known folder again only sets its kind, so this also switches a folder between indexed
// and left out. Its recordings enter or leave the index at the next pass.
bool CSearchIndexer::AddRoot(const std::string& folder, bool include, std::string* err)
{
    if (!IsExistingFolder(folder)) {
        *err = "The folder \"" + folder + "\" cannot be found.";
        return false;
    }
    CSearchIndexDb db;
    if (!db.Open(m_path, true, err)
        || !db.Exec("INSERT INTO roots(path, kind) VALUES(?, ?) ON CONFLICT(path) DO UPDATE SET kind = excluded.kind",
            {IndexBind::Text(AbsoluteFolder(folder)), IndexBind::Int(include ? 1 : 0)}, err))
        return false;
    KeepRootsCopy(db, m_path);
    return true;
}

bool CSearchIndexer::RemoveRoot(const std::string& folder, std::string* err)
{
    CSearchIndexDb db;
    if (!db.Open(m_path, true, err))
        return false;
    const std::string path = AbsoluteFolder(folder);
    // DELETE succeeds even when it matches nothing, so an unknown folder has to be found out
    // beforehand. Both spellings are tried, since the stored path may be the resolved one or the
    // trimmed text.
    if (db.QueryText("SELECT path FROM roots WHERE path = ? OR path = ?",
              {IndexBind::Text(path), IndexBind::Text(TrimFolderSlash(folder))})
            .empty()) {
        *err = "The folder \"" + folder + "\" is not a folder of the index.";
        return false;
    }
    if (!db.Exec("DELETE FROM roots WHERE path = ? OR path = ?",
            {IndexBind::Text(path), IndexBind::Text(TrimFolderSlash(folder))}, err))
        return false;
    KeepRootsCopy(db, m_path);
    return true;
}

// An opening that fails through damage does not end the call, because Renew can still put a new
// file in place; any other failure does. The lock is taken before the pass or the renewal and held
// until the return, so no other pass works on the file while it is being replaced.
CSearchIndexer::Result CSearchIndexer::Update(
    IndexPassStats* stats, std::string* err, bool wait, const std::atomic<int>* stop)
{
    IndexPassStats local;
    IndexPassStats& s = stats ? *stats : local;
    s = IndexPassStats();
    CSearchIndexDb db;
    const bool opened = db.Open(m_path, true, err);
    if (!opened && !IsDamage(db.LastCode()))
        return Result::Failed;
    PassLock lock;
    const int held = lock.Take(CSearchIndexDb::LockPath(m_path), wait, err);
    if (held <= 0)
        return held == 0 ? Result::Busy : Result::Failed;
    if (opened) {
        int code = 0;
        const Result r = Pass(db, s, err, stop, &code);
        if (r != Result::Failed || !IsDamage(code))
            return r;
    }
    // The index can always be made again from the recordings: a damaged file is set aside and
    // the folders it covered are indexed anew.
    db.Close();
    std::string notice;
    // The old connection is closed by now. Renew puts a new file at the same path, and db must be
    // opened again to reach it.
    if (!Renew(&notice, err) || !db.Open(m_path, true, err))
        return Result::Failed;
    s = IndexPassStats();
    s.notice = notice;
    int code = 0;
    // The code is not looked at this time, so one call renews the index at most once.
    return Pass(db, s, err, stop, &code);
}

CSearchIndexer::Result CSearchIndexer::Pass(
    CSearchIndexDb& db, IndexPassStats& s, std::string* err, const std::atomic<int>* stop, int* code)
{
    CCrawlScope scope;
    std::unordered_map<std::string, FileRow> rows;
    // The status is written before the first transaction begins, so other connections can see the
    // crawl while it runs.
    if (!scope.Load(db) || !LoadRows(db, &rows, err) || !db.SetMeta("status", "INCREMENTAL_CRAWL", err)) {
        *code = sqlite3_errcode(db.Handle());
        if (err->empty())
            *err = "cannot read the index";
        return Result::Failed;
    }

    PassWriter writer(db);
    // Shared by all roots, so a recording below both "/a" and "/a/b" is handled once although both
    // list it. It also tells the clean-up at the end which rows to keep.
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
            // The identity is taken before the recording is read. If the file changes in between,
            // the older identity is stored and the next pass reads it again.
            FileIdentity st;
            // The path is already in seen, so a file whose identity cannot be had right now keeps
            // its old row.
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
                // A new transaction begins at once, so one is open for the next write and for the
                // last Commit.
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
    // A stopped pass commits as well: what it has written is kept, and the result is Done.
    ok = ok && writer.Commit(err);
    // The code is read before the ROLLBACK and the status change, either of which would replace it
    // on the connection. Update needs it to recognise damage.
    if (!ok) {
        *code = sqlite3_errcode(db.Handle());
        db.Exec("ROLLBACK", {}, nullptr);
    }
    // A failure here goes to its own string, so that err keeps the real cause.
    std::string ignored;
    db.SetMeta("status", "IDLE", &ignored);
    return ok ? Result::Done : Result::Failed;
}

bool CSearchIndexer::Renew(std::string* notice, std::string* err)
{
    // Must come before the renaming, after which nothing is left at the path to read.
    const std::vector<CCrawlScope::Root> roots = SalvageRoots(m_path);
    const std::string aside = m_path + ".damaged";
    // The "-wal" file may hold commits that are not yet in the main file, so the three move
    // together. The side files need not exist, hence ENOENT passes. Files set aside earlier under
    // the same names are replaced.
    for (const char* part : {"", "-wal", "-shm"}) {
        const std::string from = m_path + part;
        if (::rename(from.c_str(), (aside + part).c_str()) != 0 && errno != ENOENT) {
            *err = "cannot set the damaged index aside: " + std::string(std::strerror(errno));
            return false;
        }
    }
    CSearchIndexDb db;
    if (!db.Open(m_path, true, err))
        return false;
    for (const CCrawlScope::Root& r : roots)
        if (!db.Exec("INSERT OR REPLACE INTO roots(path, kind) VALUES(?, ?)",
                {IndexBind::Text(r.path), IndexBind::Int(r.include ? 1 : 0)}, err))
            return false;
    KeepRootsCopy(db, m_path);
    *notice = "The search index was damaged. It was set aside as \"" + aside + "\" and is built anew"
        + (roots.empty() ? std::string(": add the folders to index again.")
                         : " for its " + std::to_string(roots.size()) + (roots.size() == 1 ? " folder." : " folders."));
    // Kept in the new index as well, so that TakeNotice can still hand it out in a later run.
    return db.SetMeta("notice", *notice, err);
}

// Gives a notice out once, by deleting it after reading. The deletion needs write access, so the
// index is opened with create, which also makes it if there is none.
std::string CSearchIndexer::TakeNotice()
{
    CSearchIndexDb db;
    std::string err;
    if (!db.Open(m_path, true, &err))
        return std::string();
    const std::string notice = db.GetMeta("notice");
    if (!notice.empty())
        db.Exec("DELETE FROM meta WHERE key = 'notice'", {}, &err);
    return notice;
}

// Opens read-only, so asking for the status never creates an index; a missing one is reported as
// an error.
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
    // Counts unreadable recordings too, as they have rows. If the query fails, the text is empty
    // and the count becomes 0.
    out->files = std::atoll(db.QueryText("SELECT count(*) FROM files", {}).c_str());
    return true;
}
