/*
 * Wraps SQLite for the search index. CIndexStmt owns one prepared statement and takes it from
 * Prepare through Step and the column readers to Finalize. CSearchIndexDb owns the connection, and
 * its Exec and QueryText run each statement through a local CIndexStmt. Opening with create makes
 * the file and brings its tables up to the current schema, while read-only opening just compares
 * the schema number. Both classes keep an SQLite result code beside the message they give out,
 * from which a caller can tell a damaged file from another failure.
 */
#include "SearchIndexDb.h"

#include "XdgFolders.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The position in this table is the group number, from which CreateSchema derives the stored
// property ids, so reordering the names would change the ids.
const char* const kGroupNames[16] = {"Contents", "Speaker", "PublNotes", "PrivNotes", "Comment", "RecDate", "Prop01",
    "Prop02", "Prop03", "Prop04", "Prop05", "Prop06", "Prop07", "Prop08", "Prop09", "Prop10"};
constexpr const char* kOwnFmtid = "{D61F0B38-9A27-4E54-8C93-2B7E4A1D6F05}";
// The position of "RecDate" in kGroupNames; the two must change together.
constexpr int kRecDateGroup = 5;

// Makes every leading part of the path in turn: "/a/b" gives "/a", then "/a/b". Starting at 1
// keeps the leading slash from counting as an empty folder name. A part that exists already is no
// failure, and errno is left for the caller's message.
bool MakeFolders(const std::string& dir)
{
    for (size_t i = 1; i <= dir.size(); ++i)
        if (i == dir.size() || dir[i] == '/') {
            const std::string part = dir.substr(0, i);
            if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
                return false;
        }
    return true;
}

// Lists the columns for the CREATE statements in entry order. With codes, each entry gives its
// "mp" column directly before its "se" column, the order in which the indexer binds its values.
std::string Columns(bool codes)
{
    std::string cols;
    for (int e = 0; e <= CSearchIndexDb::kDockFields; ++e) {
        if (codes)
            cols += CSearchIndexDb::CodeColumn(e, true) + ", " + CSearchIndexDb::CodeColumn(e, false);
        else
            cols += CSearchIndexDb::TextColumn(e);
        cols += e < CSearchIndexDb::kDockFields ? ", " : "";
    }
    return cols;
}

} // namespace

CIndexStmt::~CIndexStmt()
{
    Finalize();
}

// An earlier statement is finalized first, so one object can serve several queries in turn. A
// failed bind counts as a failed Prepare and leaves no statement, but m_code survives Finalize, so
// Code() still tells the reason.
bool CIndexStmt::Prepare(sqlite3* db, const std::string& sql, const std::vector<IndexBind>& binds, std::string* err)
{
    Finalize();
    m_db = db;
    m_code = db ? sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &m_stmt, nullptr) : SQLITE_MISUSE;
    if (m_code == SQLITE_OK && Bind(binds))
        return true;
    // The message belongs to the connection and is copied before Finalize makes another call on
    // it.
    if (err)
        *err = db ? sqlite3_errmsg(db) : "no database";
    Finalize();
    return false;
}

// SQLite counts parameters from 1, so binds[0] goes to parameter 1. SQLITE_TRANSIENT makes SQLite
// copy the bytes, which lets callers pass temporary vectors. An empty string still has a non-null
// data pointer and is therefore stored as empty text or an empty blob, not as NULL.
bool CIndexStmt::Bind(const std::vector<IndexBind>& binds)
{
    for (size_t i = 0; m_code == SQLITE_OK && i < binds.size(); ++i) {
        const IndexBind& b = binds[i];
        const int at = int(i + 1);
        const int n = int(b.text.size());
        m_code = b.isInt ? sqlite3_bind_int64(m_stmt, at, b.num)
            : b.isBlob   ? sqlite3_bind_blob(m_stmt, at, b.text.data(), n, SQLITE_TRANSIENT)
                         : sqlite3_bind_text(m_stmt, at, b.text.data(), n, SQLITE_TRANSIENT);
    }
    return m_code == SQLITE_OK;
}

bool CIndexStmt::Rebind(const std::vector<IndexBind>& binds, std::string* err)
{
    if (!m_stmt) {
        m_code = SQLITE_MISUSE;
        if (err)
            *err = "no statement";
        return false;
    }
    // SQLite refuses to bind to a statement in the middle of a run, so the reset comes first. Its
    // result only repeats the error of the last step and is ignored. Clearing the bindings turns a
    // parameter left out this time into NULL instead of keeping its old value.
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
    m_code = SQLITE_OK;
    if (Bind(binds))
        return true;
    if (err)
        *err = sqlite3_errmsg(m_db);
    return false;
}

int CIndexStmt::Step(std::string* err)
{
    if (!m_stmt) {
        m_code = SQLITE_MISUSE;
        if (err)
            *err = "no statement";
        return -1;
    }
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return 1;
    if (rc == SQLITE_DONE)
        return 0;
    // m_code changes only on an error, so after a clean run Code() still gives the result of the
    // binding.
    m_code = sqlite3_extended_errcode(m_db);
    if (err)
        *err = sqlite3_errmsg(m_db);
    return -1;
}

std::string CIndexStmt::Blob(int col) const
{
    return std::string(BlobView(col));
}

std::string_view CIndexStmt::BlobView(int col) const
{
    // The pointer is fetched before the length, so that the length fits the form SQLite has just
    // returned. SQL NULL and a blob of no bytes both come out as an empty view.
    const void* b = m_stmt ? sqlite3_column_blob(m_stmt, col) : nullptr;
    return b ? std::string_view(static_cast<const char*>(b), size_t(sqlite3_column_bytes(m_stmt, col)))
             : std::string_view();
}

std::string CIndexStmt::Text(int col) const
{
    const unsigned char* t = m_stmt ? sqlite3_column_text(m_stmt, col) : nullptr;
    // Building the string with the byte count keeps any zero bytes within the text.
    return t ? std::string(reinterpret_cast<const char*>(t), size_t(sqlite3_column_bytes(m_stmt, col))) : std::string();
}

int64_t CIndexStmt::Int(int col) const
{
    return m_stmt ? sqlite3_column_int64(m_stmt, col) : 0;
}

void CIndexStmt::Reset()
{
    if (m_stmt)
        sqlite3_reset(m_stmt);
}

// Clearing the pointer makes a second call, or the destructor after it, do nothing.
void CIndexStmt::Finalize()
{
    if (m_stmt)
        sqlite3_finalize(m_stmt);
    m_stmt = nullptr;
}

CSearchIndexDb::~CSearchIndexDb()
{
    Close();
}

// Without a data folder the path is empty, which Open refuses.
std::string CSearchIndexDb::DefaultPath()
{
    const std::string data = hvk::platform::GetSpecialFolderPath(hvk::platform::SpecialFolder::AppData);
    return data.empty() ? std::string() : data + "/Varnel/HalvernPlayer/search/index.db";
}

std::string CSearchIndexDb::LockPath(const std::string& dbPath)
{
    return dbPath + ".lock";
}

std::string CSearchIndexDb::TextColumn(int entry)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "Prop%02d", entry);
    return entry == 0 ? std::string("Contents") : std::string(buf);
}

// Puts the prefix before the text column's name: entry 3 gives "mpProp03" or "seProp03", entry 0
// "mpContents" or "seContents".
std::string CSearchIndexDb::CodeColumn(int entry, bool metaPhone)
{
    return (metaPhone ? "mp" : "se") + TextColumn(entry);
}

bool CSearchIndexDb::Open(const std::string& path, bool create, std::string* err)
{
    Close();
    if (path.empty()) {
        if (err)
            *err = "no index file";
        return false;
    }
    if (create) {
        // A path without a slash, or directly below "/", needs no folder made.
        const size_t slash = path.rfind('/');
        if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash))) {
            if (err)
                *err = std::string("cannot create the index folder: ") + std::strerror(errno);
            return false;
        }
        // The file is made with the user's own rights only before SQLite writes to it.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (err)
                *err = std::string("cannot create the index file: ") + std::strerror(errno);
            return false;
        }
        ::close(fd);
    }
    const int flags = create ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY;
    // SQLITE_OPEN_CREATE is not needed: with create the file exists by now, and SQLite takes an
    // empty file as a new database. NOMUTEX leaves out SQLite's own locking, so two threads must
    // not use this connection at the same time.
    m_code = sqlite3_open_v2(path.c_str(), &m_db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    // SQLite can hand out a handle even when opening fails; it supplies the message and must still
    // be closed.
    if (m_code != SQLITE_OK) {
        if (err)
            *err = m_db ? sqlite3_errmsg(m_db) : "cannot open the index";
        Close();
        return false;
    }
    // A lock held by another connection is waited for, up to five seconds, before a call fails as
    // busy.
    sqlite3_busy_timeout(m_db, 5000);
    // The index is read through a mapping of the file: a search reads every candidate's image,
    // which a read call per page would copy once more.
    sqlite3_exec(m_db, "PRAGMA mmap_size = 1073741824", nullptr, nullptr, nullptr);
    // The index can always be made again from the recordings: a commit need not wait for the
    // disk, and WAL keeps the file whole after a crash.
    // A new file takes pages of 16 KiB (an existing one keeps its own): a recording's image
    // then fills one or two pages, not five, and a pass writes a quarter of the pages.
    if (create)
        sqlite3_exec(m_db, "PRAGMA page_size = 16384; PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL", nullptr,
            nullptr, nullptr);
    if (create && !CreateSchema(err)) {
        Close();
        return false;
    }
    // A missing meta table ends here too, since GetMeta then returns an empty string. An index of
    // schema 1 is refused until an opening with create has upgraded it.
    if (!create && GetMeta("schema") != std::to_string(kSchema)) {
        m_code = SQLITE_CORRUPT;
        if (err)
            *err = "the file is no search index of this program";
        Close();
        return false;
    }
    return true;
}

void CSearchIndexDb::Close()
{
    // Unlike sqlite3_close, the v2 call accepts statements that are still open and frees the
    // connection after the last of them.
    if (m_db)
        sqlite3_close_v2(m_db);
    m_db = nullptr;
}

// Rows are stepped over and thrown away. Only the first statement in sql is run, which is why the
// script in CreateSchema goes through sqlite3_exec instead.
bool CSearchIndexDb::Exec(const std::string& sql, const std::vector<IndexBind>& binds, std::string* err)
{
    CIndexStmt st;
    if (!st.Prepare(m_db, sql, binds, err)) {
        m_code = st.Code();
        return false;
    }
    int rc;
    while ((rc = st.Step(err)) == 1) { }
    m_code = st.Code();
    return rc == 0;
}

// An error and a missing row both give an empty string, and m_code is left alone.
std::string CSearchIndexDb::QueryText(const std::string& sql, const std::vector<IndexBind>& binds)
{
    CIndexStmt st;
    if (!st.Prepare(m_db, sql, binds, nullptr) || st.Step(nullptr) != 1)
        return std::string();
    return st.Text(0);
}

std::string CSearchIndexDb::GetMeta(const std::string& key)
{
    return QueryText("SELECT value FROM meta WHERE key = ?", {IndexBind::Text(key)});
}

bool CSearchIndexDb::SetMeta(const std::string& key, const std::string& value, std::string* err)
{
    return Exec("INSERT INTO meta(key, value) VALUES(?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
        {IndexBind::Text(key), IndexBind::Text(value)}, err);
}

// In the full set-up the schema row is written last, after the tables and props. If it stops
// earlier, the next opening with create runs it again, which IF NOT EXISTS and INSERT OR REPLACE
// allow.
bool CSearchIndexDb::CreateSchema(std::string* err)
{
    const std::string have = QueryText("SELECT value FROM meta WHERE key = 'schema'", {});
    if (have == std::to_string(kSchema))
        return true;
    // The first layout lacks the search images: the column is added and every row made to look
    // changed, so the next pass reads each recording again and keeps its image.
    if (have == "1")
        return Exec("ALTER TABLE files ADD COLUMN image BLOB", {}, err) && Exec("UPDATE files SET mtime = -1", {}, err)
            && SetMeta("schema", std::to_string(kSchema), err);
    // The FTS5 tables name no file: the indexer uses files.id as their rowid, and that alone ties
    // a row of texts or codes to its recording.
    const std::string sql = "BEGIN;"
                            "CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT);"
                            "CREATE TABLE IF NOT EXISTS roots(path TEXT PRIMARY KEY, kind INTEGER NOT NULL);"
                            "CREATE TABLE IF NOT EXISTS files(id INTEGER PRIMARY KEY, path TEXT NOT NULL UNIQUE,"
                            " dir TEXT NOT NULL, name TEXT NOT NULL, lname TEXT NOT NULL, size INTEGER,"
                            " mtime INTEGER, inode INTEGER, readable INTEGER, image BLOB);"
                            "CREATE INDEX IF NOT EXISTS files_dir ON files(dir);"
                            "CREATE VIRTUAL TABLE IF NOT EXISTS texts USING fts5("
        + Columns(false)
        + ", tokenize = 'trigram case_sensitive 1');"
          "CREATE VIRTUAL TABLE IF NOT EXISTS codes USING fts5("
        + Columns(true)
        + ", tokenize = 'ascii');"
          "CREATE TABLE IF NOT EXISTS recdays(file INTEGER NOT NULL, day INTEGER NOT NULL,"
          " PRIMARY KEY(file, day)) WITHOUT ROWID;"
          "CREATE INDEX IF NOT EXISTS recdays_day ON recdays(day);"
          "CREATE TABLE IF NOT EXISTS props(name TEXT PRIMARY KEY, fmtid TEXT NOT NULL, pid INTEGER NOT NULL);"
          "COMMIT;";
    char* msg = nullptr;
    m_code = sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &msg);
    if (m_code != SQLITE_OK) {
        if (err)
            *err = msg ? msg : "cannot create the index tables";
        sqlite3_free(msg);
        // sqlite3_exec stops at the failing statement with the transaction still open. m_code
        // keeps the error of the script, not the result of the rollback.
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
    // The names and ids of the own property set: the plain property of every group but the
    // contents, the two word lists of every group but the recording dates.
    for (int g = 0; g < 16; ++g)
        for (int v = 0; v < 3; ++v) {
            // Of the 48 combinations three are skipped, so props receives 45 rows.
            if ((g == 0 && v == 0) || (g == kRecDateGroup && v != 0))
                continue;
            const char* prefix = v == 0 ? "" : v == 1 ? "mp" : "se";
            // Group 1, "Speaker", gives id 1 for the plain name, 0x1001 for "mpSpeaker" and 0x2001
            // for "seSpeaker".
            const int pid = g + (v == 1 ? 0x1000 : v == 2 ? 0x2000 : 0);
            if (!Exec("INSERT OR REPLACE INTO props(name, fmtid, pid) VALUES(?, ?, ?)",
                    {IndexBind::Text(std::string("Varnel.HVK.") + prefix + kGroupNames[g]), IndexBind::Text(kOwnFmtid),
                        IndexBind::Int(pid)},
                    err))
                return false;
        }
    return SetMeta("status", "IDLE", err) && SetMeta("schema", std::to_string(kSchema), err);
}
