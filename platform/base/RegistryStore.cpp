/*
 * Implements a tree of keys and typed values on SQLite files, one file per store. Most calls go
 * through OpenCall, which resolves the handle, takes the store's recursive lock and lets
 * Store::Ensure open or reopen the database; they then work on row ids with cached statements and
 * turn SQLite codes into Win32-style errors. A handle holds no connection, so it stays usable when
 * Ensure reopens the same file. RegTransaction keeps the lock from Begin to Commit or Rollback,
 * and a WriteScope used meanwhile becomes a savepoint inside it.
 */
#include "RegistryStore.h"
#include "ModuleList.h"
#include "Win32Error.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <mutex>
#include <sqlite3.h>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace hvk::platform {

// What a RegKey points to unless it is a predefined one. MakeHandle allocates it and RegCloseKey
// frees it. Deleting the key's row does not touch it, which is why several calls test the id with
// KeyAlive.
struct RegKeyObject {
    int store;  // index into g_Stores
    int64_t id; // row of the key
    uint32_t access;
};

namespace {

constexpr int kUserStore = 0;
constexpr int kMachineStore = 1;
// A store file loaded read-only under HKEY_USERS\<name> (another user's settings).
constexpr int kLoadedStore = 2;
constexpr int kNoStore = -1;
constexpr int64_t kRootId = 1;
// On an opened read-only store, RegOpenKey and RegCreateKey refuse a handle asked for with one of
// these bits, so the denial comes before the first write.
constexpr uint32_t kWriteBits = kKeySetValue | kKeyCreateSubKey | kKeyCreateLink | kKeyDelete;

// Predefined handles: never dereferenced, recognised by value.
constexpr uintptr_t kPredefined[] = {0x80000000u, 0x80000001u, 0x80000002u, 0x80000003u, 0x80000004u, 0x80000050u,
    0x80000060u, 0x80000005u, 0x80000006u};

RegKey Predefined(uintptr_t v)
{
    return reinterpret_cast<RegKey>(v);
}

// The user and machine roots alone have a store here. The other predefined handles get kNoStore,
// for which OpenCall gives its caller's `absent` answer; RegOpenKey redirects the classes root,
// and names below the loaded store, before it comes to that.
int PredefinedStore(RegKey key)
{
    const auto v = reinterpret_cast<uintptr_t>(key);
    if (v == 0x80000001u)
        return kUserStore;
    if (v == 0x80000002u)
        return kMachineStore;
    return kNoStore;
}

std::atomic<int> g_FailAfter {0};
// A negative value lets ComputeReadOnly look at the file's permissions, 1 makes the machine store
// read-only, and other values make it count as writable.
std::atomic<int> g_MachineReadOnly {-1};
std::atomic<int> g_LockWaits {0}; // calls that found their store held by another thread

// Counts one write; true when the test hook makes it fail.
bool InjectedFault()
{
    int n = g_FailAfter.load();
    // With a counter of 3 the first two calls return false, the third takes it from 1 to 0 and
    // returns true, and later ones pass again. A failed exchange reloads n, so two threads do not
    // count the same step.
    while (n > 0) {
        if (g_FailAfter.compare_exchange_weak(n, n - 1))
            return n == 1;
    }
    return false;
}

// Folds A to Z and nothing else, so names that differ in the case of other letters are different
// names. The result is stored in the fold columns; with another rule, existing rows whose fold
// would differ could no longer be found.
std::string Fold(std::string_view s)
{
    std::string f(s);
    for (char& c : f)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return f;
}

uint32_t FromSqlite(int rc)
{
    // Has to be tested on the extended code, before the mask below reduces it to the plain
    // constraint error, which would come out as kErrInternalError. Ensure turns the extended codes
    // on.
    if (rc == SQLITE_CONSTRAINT_FOREIGNKEY)
        return kErrKeyDeleted; // the key written to was deleted meanwhile
    // The low byte is the primary code: SQLITE_IOERR_READ is 266, and 266 & 0xFF = 10, which is
    // SQLITE_IOERR.
    switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_DONE:
    case SQLITE_ROW: return kErrSuccess;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return kErrBusy;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH: return kErrAccessDenied;
    case SQLITE_FULL: return kErrDiskFull;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return kErrFileCorrupt;
    case SQLITE_NOMEM: return kErrNotEnoughMemory;
    case SQLITE_CANTOPEN: return kErrPathNotFound;
    case SQLITE_IOERR: return kErrWriteFault;
    default: return kErrInternalError;
    }
}

// The machine store a process was told to use (the installer writing an installation's own).
std::mutex g_MachineFileMu;
std::string g_MachineFile;

// The store of the installation the running program belongs to, when that installation has
// one: a program in PREFIX/bin reads PREFIX/share/HalvernPlayer/registry.db.
const std::string& OwnInstallationStore()
{
    // Worked out once, at the first use, so a store file that appears later is not noticed. For
    // /opt/x/bin/prog the two parent_path steps give the prefix /opt/x.
    static const std::string file = [] {
        const std::string exe = MainProgramPath();
        if (exe.empty())
            return std::string();
        const std::string own = RegInstalledStoreFile(std::filesystem::path(exe).parent_path().parent_path());
        return ::access(own.c_str(), F_OK) == 0 ? own : std::string();
    }();
    return file;
}

// The first match wins: the file named through RegUseMachineStoreFile, then the two environment
// variables, then the program's own installation, then the system-wide path.
std::string MachineStorePath()
{
    {
        std::lock_guard<std::mutex> lock(g_MachineFileMu);
        if (!g_MachineFile.empty())
            return g_MachineFile;
    }
    // The installer names its store to the shell libraries it loads, whose copy of this layer
    // has no other way to learn it.
    if (const char* file = std::getenv("HVK_MACHINE_STORE"); file && *file == '/')
        return file;
    if (const char* root = std::getenv("HVK_CONFIG_ROOT"); root && *root)
        return std::string(root) + "/machine/registry.db";
    const std::string& own = OwnInstallationStore();
    return own.empty() ? std::string("/etc/xdg/Varnel/HalvernPlayer/registry.db") : own;
}

// The file and key name of the store loaded under HKEY_USERS (empty: none).
std::mutex g_LoadedMu;
std::string g_LoadedFile;
std::string g_LoadedName;

std::string LoadedStorePath()
{
    std::lock_guard<std::mutex> lock(g_LoadedMu);
    return g_LoadedFile;
}

// Ensure compares this path with the one it has open, so a changed variable or machine file leads
// to a reopen at the next call outside a transaction.
std::string StorePath(int store)
{
    if (store == kMachineStore)
        return MachineStorePath();
    if (store == kLoadedStore)
        return LoadedStorePath();
    if (const char* root = std::getenv("HVK_CONFIG_ROOT"); root && *root)
        return std::string(root) + "/user/registry.db";
    std::string base;
    // A relative XDG_CONFIG_HOME is ignored, as the XDG base directory specification demands.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::string(home) + "/.config";
    else
        base = "/tmp";
    return base + "/Varnel/HalvernPlayer/registry.db";
}

// Makes missing parents first by recursing on the part before the last slash: for /a/b/c with just
// /a present it creates /a/b and then /a/b/c. A path that exists counts as success if it is a
// directory.
bool MakeDirs(const std::string& dir, mode_t mode)
{
    if (dir.empty())
        return true;
    struct stat st { };
    if (::stat(dir.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    const auto slash = dir.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeDirs(dir.substr(0, slash), mode))
        return false;
    // EEXIST is accepted because another process may create the folder between the stat and this
    // call.
    return ::mkdir(dir.c_str(), mode) == 0 || errno == EEXIST;
}

// Every statement tolerates being run again, since Ensure runs them at each writable open. The
// root is row 1 with a NULL parent, and the unique index on (parent, fold) lets a parent hold a
// name once, whatever its ASCII case.
const char* const kSchema
    = "CREATE TABLE IF NOT EXISTS keys(id INTEGER PRIMARY KEY,"
      " parent INTEGER REFERENCES keys(id) ON DELETE CASCADE, name TEXT NOT NULL, fold TEXT NOT NULL);"
      "CREATE UNIQUE INDEX IF NOT EXISTS keys_child ON keys(parent, fold);"
      "INSERT OR IGNORE INTO keys(id, parent, name, fold) VALUES(1, NULL, '', '');"
      "CREATE TABLE IF NOT EXISTS vals(key INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,"
      " name TEXT NOT NULL, fold TEXT NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL,"
      " PRIMARY KEY(key, fold));";

// One file-backed root. Every access holds the recursive lock; a transaction keeps holding it
// from Begin to Commit, so the calls of other threads wait for the whole tree write.
struct Store {
    // Recursive because calls made inside a RegTransaction lock again what its Begin already
    // holds.
    std::recursive_mutex mu;
    sqlite3* db = nullptr;
    std::string path;
    // The process that opened the connection; a different getpid() means there was a fork since.
    pid_t pid = 0;
    bool readOnly = false;
    bool empty = false; // no file and none can be made: reads find nothing, writes are denied
    // Number of nested RegTransaction objects begun on this store. They belong to the thread that
    // holds mu, and SQL is run for the outermost one alone.
    int txDepth = 0;
    // Set when an inner transaction rolls back; the outermost Commit then rolls everything back.
    bool txFailed = false;
    // The key is the address of the SQL text, not its content, so Prepare must be given string
    // literals or other text that stays in place unchanged.
    std::map<const char*, sqlite3_stmt*> stmts;

    // The roots live as long as the module that holds them: the program, or a shell library that
    // a desktop host loads and unloads again. The connection is closed with them, so an unloaded
    // library leaves neither its memory nor its open file behind. A call still holding the lock
    // (a thread the program left running at its exit) keeps its connection.
    ~Store()
    {
        if (!mu.try_lock())
            return;
        Drop(pid == ::getpid());
        mu.unlock();
    }

    // Forgets the connection, so that the next Ensure starts afresh. The statements belong to the
    // connection and go with it: finalized before the close, or just forgotten when the connection
    // is abandoned.
    void Drop(bool close)
    {
        if (close && db) {
            for (auto& [sql, st] : stmts)
                sqlite3_finalize(st);
            sqlite3_close_v2(db);
        }
        // After fork the inherited connection belongs to the parent: it is abandoned, not closed,
        // because closing it could disturb the parent's locks and journal.
        stmts.clear();
        db = nullptr;
        empty = false;
        path.clear();
    }

    bool ForcedReadOnly(int store) const { return store == kMachineStore && g_MachineReadOnly.load() == 1; }

    // Must be called with mu held. Success means that either db is open or `empty` is set, so
    // callers have to look at `empty` before using db. After an error neither holds, and the next
    // call tries again.
    uint32_t Ensure(int store)
    {
        const std::string want = StorePath(store);
        const pid_t me = ::getpid();
        // Has to come before the path check, which would close the connection inherited from the
        // parent.
        if ((db || empty) && pid != me)
            Drop(false);
        // Inside a transaction the connection stays as it is, because closing it would lose the
        // writes made so far. A user store that fell back to read-only differs from
        // ComputeReadOnly here, so it is tried again at each call outside a transaction.
        if ((db || empty) && txDepth == 0 && (want != path || readOnly != ComputeReadOnly(store, want)))
            Drop(true);
        if (db || empty)
            return kErrSuccess;
        path = want;
        pid = me;
        readOnly = ComputeReadOnly(store, want);
        const auto slash = want.find_last_of('/');
        const std::string dir = want.substr(0, slash);
        // When the folder or the file cannot be made, the store falls back to read-only instead of
        // failing, so reads go on working.
        if (!readOnly) {
            if (!MakeDirs(dir, store == kUserStore ? 0700 : 0755))
                readOnly = true;
        }
        // The file has to be made here, because sqlite3_open_v2 below gets no create flag and
        // would fail without it. If another process creates the file first, this open simply opens
        // that one.
        if (!readOnly && ::access(want.c_str(), F_OK) != 0) {
            // The machine-wide store is read by every user; a user's own by that user only.
            const int fd = ::open(want.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, store == kUserStore ? 0600 : 0644);
            if (fd < 0)
                readOnly = true;
            else
                ::close(fd);
        }
        // Also the way out when no store is loaded: the path is then empty, access fails, and
        // handles left from before an unload find nothing.
        if (::access(want.c_str(), F_OK) != 0) {
            empty = true;
            return kErrSuccess;
        }
        const int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
        // SQLITE_OPEN_NOMUTEX switches off SQLite's own locking of the connection, so every use of
        // db has to happen under mu.
        int rc = sqlite3_open_v2(want.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            const uint32_t err = FromSqlite(rc);
            // A failed open can still hand back a connection, which has to be closed.
            sqlite3_close_v2(db);
            db = nullptr;
            path.clear();
            return err;
        }
        sqlite3_extended_result_codes(db, 1);
        // A lock held by another process is waited for up to 10 seconds before kErrBusy comes
        // back.
        sqlite3_busy_timeout(db, 10000);
        // SQLite sets this per connection, with off as the usual default. Without it, deleting a
        // key would leave its values and subkeys behind, and a write to a deleted key would go
        // through.
        sqlite3_exec(db, "PRAGMA foreign_keys=ON", nullptr, nullptr, nullptr);
        if (!readOnly) {
            rc = sqlite3_exec(db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;", nullptr, nullptr, nullptr);
            // Takes the write lock before the schema runs, so of two processes opening a new file
            // the second waits and then finds the tables present.
            rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            if (rc == SQLITE_OK) {
                rc = sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
                sqlite3_exec(db, rc == SQLITE_OK ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
            }
        } else {
            // Reading the table shows whether the file holds this schema. A zero-length file, for
            // example, has no tables and becomes an empty store, while a file that is not a
            // database is reported as kErrFileCorrupt.
            rc = sqlite3_exec(db, "SELECT 1 FROM keys LIMIT 1", nullptr, nullptr, nullptr);
            if (rc != SQLITE_OK && rc != SQLITE_NOTADB && rc != SQLITE_CORRUPT) {
                // A read-only file without our tables: nothing in it.
                Drop(true);
                // Set after Drop, which clears it; otherwise the next Ensure would see a different
                // path and open the file again.
                path = want;
                empty = true;
                return kErrSuccess;
            }
        }
        if (rc != SQLITE_OK) {
            const uint32_t err = FromSqlite(rc);
            Drop(true);
            return err;
        }
        return kErrSuccess;
    }

    // The loaded store is read-only whatever its file allows, and the user's counts as writable
    // here; Ensure finds out when its folder or file cannot be made.
    bool ComputeReadOnly(int store, const std::string& file) const
    {
        if (store == kLoadedStore)
            return true;
        if (store != kMachineStore)
            return false;
        const int forced = g_MachineReadOnly.load();
        if (forced >= 0)
            return forced == 1;
        if (::access(file.c_str(), F_OK) == 0)
            return ::access(file.c_str(), W_OK) != 0;
        // No file yet: writable when its folder is (or can be made).
        std::string dir = file.substr(0, file.find_last_of('/'));
        // Climbs to the nearest folder that exists: for /etc/xdg/Varnel/HalvernPlayer with just
        // /etc/xdg present, the write permission of /etc/xdg decides. Running out of folders
        // counts as read-only.
        while (!dir.empty() && ::access(dir.c_str(), F_OK) != 0)
            dir = dir.substr(0, dir.find_last_of('/'));
        return dir.empty() ? true : ::access(dir.c_str(), W_OK) != 0;
    }

    // Returns the kept statement, reset and with its bindings cleared, or compiles and keeps a new
    // one. On null the reason is in sqlite3_errcode. There is one statement per SQL text, so a
    // caller must not ask for the same text while it still reads a row from it.
    sqlite3_stmt* Prepare(const char* sql)
    {
        auto it = stmts.find(sql);
        if (it != stmts.end()) {
            sqlite3_reset(it->second);
            sqlite3_clear_bindings(it->second);
            return it->second;
        }
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
            return nullptr;
        stmts.emplace(sql, st);
        return st;
    }

    uint32_t Exec(const char* sql) { return FromSqlite(sqlite3_exec(db, sql, nullptr, nullptr, nullptr)); }
};

Store g_Stores[3];

// Keeps the statement usable for the next call whatever the outcome.
struct StmtReset {
    sqlite3_stmt* st;
    ~StmtReset()
    {
        // A SELECT left on a row would keep its read lock on the file and hold up writers in other
        // processes.
        if (st)
            sqlite3_reset(st);
    }
};

// SQLITE_TRANSIENT makes SQLite copy the text, which is needed because callers pass temporaries
// such as the result of Fold.
void BindText(sqlite3_stmt* st, int i, std::string_view s)
{
    // A null pointer would bind SQL NULL; an empty name is the text "".
    sqlite3_bind_text(st, i, s.data() ? s.data() : "", static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

// A write of several statements: its own transaction, or a savepoint inside an open one.
class WriteScope {
public:
    explicit WriteScope(Store& s) : m_S(s) { }
    uint32_t Begin()
    {
        // SQLite does not allow a BEGIN inside a transaction, hence the savepoint when a
        // RegTransaction is open.
        m_Nested = m_S.txDepth > 0;
        const uint32_t err = m_S.Exec(m_Nested ? "SAVEPOINT hvkop" : "BEGIN IMMEDIATE");
        m_Open = err == kErrSuccess;
        return err;
    }
    // Takes the result so far and returns the final one: success makes the writes stay, an error
    // undoes them and is passed back. After a failed Begin, or when called again, it does nothing,
    // so the destructor can follow an explicit End.
    uint32_t End(uint32_t err)
    {
        if (!m_Open)
            return err;
        m_Open = false;
        if (m_Nested) {
            // ROLLBACK TO undoes the writes but leaves the savepoint open, so the RELEASE is
            // needed in both cases.
            if (err != kErrSuccess)
                m_S.Exec("ROLLBACK TO hvkop");
            m_S.Exec("RELEASE hvkop");
            return err;
        }
        if (err == kErrSuccess) {
            err = m_S.Exec("COMMIT");
            if (err == kErrSuccess)
                return err;
        }
        // Also reached when COMMIT fails, for example as busy: the transaction can then still be
        // open and would make the next BEGIN fail.
        m_S.Exec("ROLLBACK");
        return err;
    }
    // Undoes the writes when the scope is left without End.
    ~WriteScope() { End(kErrInternalError); }

private:
    Store& m_S;
    bool m_Nested = false;
    bool m_Open = false;
};

// Resolves a handle to its store and key row.
uint32_t Resolve(RegKey key, int* store, int64_t* id, uint32_t* access)
{
    if (!key)
        return kErrInvalidHandle;
    // Tested before the handle is dereferenced, because a predefined one is a number and no
    // address. It is given all access, as it was not opened with any rights of its own.
    if (RegIsPredefinedKey(key)) {
        *store = PredefinedStore(key);
        *id = kRootId;
        *access = kKeyAllAccess;
        return kErrSuccess;
    }
    *store = key->store;
    *id = key->id;
    *access = key->access;
    return kErrSuccess;
}

// A call on one key: its handle resolved and its store open under the store's lock.
struct KeyCall {
    int store = kNoStore;
    int64_t id = 0;
    uint32_t access = 0;
    Store* s = nullptr; // null: no store, or an empty one
    // Released when the KeyCall goes out of scope. A StmtReset or WriteScope declared after it is
    // destroyed first and so still runs under the lock.
    std::unique_lock<std::recursive_mutex> lock;
};

// Resolves the handle, checks it grants `need` (none when 0), and opens its store.
// Without a store or with an empty one it answers `absent` and leaves c->s null.
uint32_t OpenCall(RegKey key, uint32_t need, uint32_t absent, KeyCall* c)
{
    if (uint32_t err = Resolve(key, &c->store, &c->id, &c->access); err != kErrSuccess)
        return err;
    if (need && !(c->access & need))
        return kErrAccessDenied;
    if (c->store == kNoStore)
        return absent;
    Store& s = g_Stores[c->store];
    // The attempt comes first so that calls which have to wait can be counted. It succeeds at once
    // when this thread already holds the lock, so nested calls are not counted.
    c->lock = std::unique_lock<std::recursive_mutex>(s.mu, std::try_to_lock);
    if (!c->lock.owns_lock()) {
        g_LockWaits.fetch_add(1);
        c->lock.lock();
    }
    if (uint32_t err = s.Ensure(c->store); err != kErrSuccess)
        return err;
    // When `absent` is kErrSuccess the caller has to test c->s before using it. When it is an
    // error, a successful return means that c->s is set.
    if (s.empty)
        return absent;
    c->s = &s;
    return kErrSuccess;
}

void ColumnText(sqlite3_stmt* st, int i, std::string* out)
{
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
    // The byte count is asked after the text, so it is the length of the UTF-8 form that call
    // returned.
    out->assign(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(st, i)));
}

void ColumnBlob(sqlite3_stmt* st, int i, std::vector<uint8_t>* out)
{
    const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(st, i));
    // SQLite returns a null pointer for a zero-length blob; the range is then empty and out is
    // cleared.
    out->assign(p, p + sqlite3_column_bytes(st, i));
}

// Tells whether the key's row still exists, since another handle or process may have deleted it. A
// failing query also answers false, which the callers report as kErrKeyDeleted.
bool KeyAlive(Store& s, int64_t id)
{
    sqlite3_stmt* st = s.Prepare("SELECT 1 FROM keys WHERE id=?");
    if (!st)
        return false;
    StmtReset r {st};
    sqlite3_bind_int64(st, 1, id);
    return sqlite3_step(st) == SQLITE_ROW;
}

// Looks one child up; 0 with id set, 2 when missing, or another error.
uint32_t FindChild(Store& s, int64_t parent, std::string_view name, int64_t* child)
{
    sqlite3_stmt* st = s.Prepare("SELECT id FROM keys WHERE parent=? AND fold=?");
    if (!st)
        return FromSqlite(sqlite3_errcode(s.db));
    StmtReset r {st};
    sqlite3_bind_int64(st, 1, parent);
    BindText(st, 2, Fold(name));
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
        *child = sqlite3_column_int64(st, 0);
        return kErrSuccess;
    }
    return rc == SQLITE_DONE ? kErrFileNotFound : FromSqlite(rc);
}

std::vector<std::string_view> SplitPath(const char* path)
{
    std::vector<std::string_view> parts;
    if (!path)
        return parts;
    std::string_view p(path);
    size_t start = 0;
    while (start <= p.size()) {
        const size_t end = p.find('\\', start);
        const std::string_view part
            = p.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!part.empty())
            parts.push_back(part);
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return parts;
}

// Walks a path below a key; 2 when a part is missing.
uint32_t Walk(Store& s, int64_t from, const char* path, int64_t* result)
{
    // Without parts the result is `from` itself, and whether that row exists is not checked here.
    int64_t id = from;
    for (std::string_view part : SplitPath(path)) {
        // id can be parent and result at once, because FindChild takes the parent by value and
        // writes the child just when it finds one.
        const uint32_t err = FindChild(s, id, part, &id);
        if (err != kErrSuccess)
            return err;
    }
    *result = id;
    return kErrSuccess;
}

RegKey MakeHandle(int store, int64_t id, uint32_t access)
{
    return new RegKeyObject {store, id, access};
}

// A null name and an empty one address the same value, stored under the empty text.
std::string_view ValueName(const char* name)
{
    return name ? std::string_view(name) : std::string_view();
}

// A statement on one value, with the key bound first and the value's folded name second; null
// when it cannot be prepared.
sqlite3_stmt* ValueStatement(Store& s, const char* sql, int64_t key, const char* name)
{
    sqlite3_stmt* st = s.Prepare(sql);
    if (st) {
        sqlite3_bind_int64(st, 1, key);
        BindText(st, 2, Fold(ValueName(name)));
    }
    return st;
}

// Opens a key's store to change one of its values: the handle must grant setting values, the
// store must be writable, and a fault a test injects fails the change before it starts.
uint32_t ValueWriteCall(RegKey key, KeyCall* c)
{
    if (uint32_t err = OpenCall(key, kKeySetValue, kErrAccessDenied, c); err != kErrSuccess)
        return err;
    if (c->s->readOnly)
        return kErrAccessDenied;
    if (InjectedFault())
        return kErrWriteFault;
    return kErrSuccess;
}

// True when subKey goes below the store loaded under HKEY_USERS; rest is the path inside it.
bool LoadedSubKey(const char* subKey, std::string* rest)
{
    // With "u1" loaded, U1\Software\X gives the rest Software\X, and U1 alone gives an empty rest,
    // which means the root of the loaded store.
    const auto parts = SplitPath(subKey);
    std::lock_guard<std::mutex> lock(g_LoadedMu);
    if (parts.empty() || g_LoadedName.empty() || Fold(parts[0]) != Fold(g_LoadedName))
        return false;
    rest->clear();
    for (size_t i = 1; i < parts.size(); ++i)
        *rest += (i > 1 ? "\\" : "") + std::string(parts[i]);
    return true;
}

} // namespace

// The accessor of each predefined root, by its place in kPredefined.
#define HVK_PREDEFINED_ROOT(name, index)                                                                               \
    RegKey name()                                                                                                      \
    {                                                                                                                  \
        return Predefined(kPredefined[index]);                                                                         \
    }
// The indexes have to follow the order of kPredefined. PredefinedStore compares with the numbers
// at places 1 and 2 directly, so those have to change together.
HVK_PREDEFINED_ROOT(RegClassesRoot, 0)
HVK_PREDEFINED_ROOT(RegCurrentUser, 1)
HVK_PREDEFINED_ROOT(RegLocalMachine, 2)
HVK_PREDEFINED_ROOT(RegUsers, 3)
HVK_PREDEFINED_ROOT(RegPerformanceData, 4)
HVK_PREDEFINED_ROOT(RegPerformanceText, 5)
HVK_PREDEFINED_ROOT(RegPerformanceNlsText, 6)
HVK_PREDEFINED_ROOT(RegCurrentConfig, 7)
HVK_PREDEFINED_ROOT(RegDynData, 8)
#undef HVK_PREDEFINED_ROOT

bool RegIsPredefinedKey(RegKey key)
{
    const auto v = reinterpret_cast<uintptr_t>(key);
    for (uintptr_t p : kPredefined)
        if (v == p)
            return true;
    return false;
}

std::string RegInstalledStoreFile(const std::string& prefix)
{
    return prefix + "/share/HalvernPlayer/registry.db";
}

// Takes effect at the next Ensure outside a transaction, which sees another path and reopens. An
// empty string brings back the usual search.
void RegUseMachineStoreFile(const std::string& file)
{
    std::lock_guard<std::mutex> lock(g_MachineFileMu);
    g_MachineFile = file;
}

// Gives the path the store would use now, without opening or creating the file. The result is
// empty for handles other than the user and machine roots.
std::string RegStoreFile(RegKey root)
{
    const int store = PredefinedStore(root);
    return store == kNoStore ? std::string() : StorePath(store);
}

uint32_t RegOpenKey(RegKey parent, const char* subKey, uint32_t access, RegKey* result)
{
    if (!result)
        return kErrInvalidParameter;
    *result = nullptr;
    // The classes root is the machine's "Software\Classes": the store keeps no classes per
    // user.
    if (parent == RegClassesRoot()) {
        std::string classes = "Software\\Classes";
        if (subKey && *subKey)
            classes += std::string("\\") + subKey;
        return RegOpenKey(RegLocalMachine(), classes.c_str(), access, result);
    }
    std::string loadedRest;
    if (parent == RegUsers() && LoadedSubKey(subKey, &loadedRest)) {
        // Stands for the root of the loaded store during the nested call. That call makes a handle
        // of its own from the numbers in it, so nothing points to this object afterwards.
        RegKeyObject loadedRoot {kLoadedStore, kRootId, kKeyRead};
        return RegOpenKey(&loadedRoot, loadedRest.c_str(), access, result);
    }
    KeyCall c;
    if (uint32_t err = OpenCall(parent, 0, kErrSuccess, &c); err != kErrSuccess)
        return err;
    // Without a file the root itself can still be opened and a subkey is not found, so a caller
    // sees an empty tree. The handle may carry kNoStore; later calls on it get their `absent`
    // answer.
    if (!c.s)
        return SplitPath(subKey).empty() ? (*result = MakeHandle(c.store, kRootId, access), kErrSuccess)
                                         : kErrFileNotFound;
    Store& s = *c.s;
    // Without this check a deleted parent would look like a missing subkey, and an empty path
    // would give a new handle to it.
    if (!KeyAlive(s, c.id))
        return kErrKeyDeleted;
    int64_t target;
    if (uint32_t err = Walk(s, c.id, subKey, &target); err != kErrSuccess)
        return err;
    // Comes after the walk, so a missing key is reported as not found even when write access was
    // asked for.
    if (s.readOnly && (access & kWriteBits))
        return kErrAccessDenied;
    *result = MakeHandle(c.store, target, access);
    return kErrSuccess;
}

uint32_t RegLoadKey(RegKey root, const char* name, const std::string& file)
{
    // A name with a backslash could not match later, because LoadedSubKey compares it with a
    // single part of the path.
    if (root != RegUsers() || !name || !*name || std::strchr(name, '\\') || file.empty())
        return kErrInvalidParameter;
    Store& s = g_Stores[kLoadedStore];
    // The store's lock is taken before g_LoadedMu, as Ensure does by way of StorePath. The
    // opposite order in one place could deadlock.
    std::lock_guard<std::recursive_mutex> hold(s.mu);
    {
        std::lock_guard<std::mutex> lock(g_LoadedMu);
        if (!g_LoadedName.empty())
            return kErrAlreadyExists;
    }
    // Has to be checked here, since Ensure takes a missing file for an empty store and reports
    // success.
    if (::access(file.c_str(), R_OK) != 0)
        return Win32FromErrno(errno);
    {
        std::lock_guard<std::mutex> lock(g_LoadedMu);
        g_LoadedFile = file;
        g_LoadedName = name;
    }
    s.Drop(s.pid == ::getpid());
    const uint32_t err = s.Ensure(kLoadedStore);
    // Takes the names back, so that a failed load leaves nothing loaded and can be repeated. The
    // nested call locks s.mu again, which the recursive mutex allows.
    if (err != kErrSuccess)
        RegUnLoadKey(root, name);
    return err;
}

uint32_t RegUnLoadKey(RegKey root, const char* name)
{
    if (root != RegUsers() || !name)
        return kErrInvalidParameter;
    Store& s = g_Stores[kLoadedStore];
    std::lock_guard<std::recursive_mutex> hold(s.mu);
    {
        std::lock_guard<std::mutex> lock(g_LoadedMu);
        if (g_LoadedName.empty() || Fold(g_LoadedName) != Fold(name))
            return kErrInvalidParameter;
        g_LoadedFile.clear();
        g_LoadedName.clear();
    }
    // Handles still open below the store remain allocated and must still be closed. With the path
    // now empty, calls on them find an empty store until another file is loaded.
    s.Drop(s.pid == ::getpid());
    return kErrSuccess;
}

// Follows the parts of the path that exist and creates the rest. For A\B\C with just A present,
// found stops at 1, and B is inserted under A and C under B in one WriteScope, so a failure leaves
// neither.
uint32_t RegCreateKey(RegKey parent, const char* subKey, uint32_t access, RegKey* result, bool* created)
{
    if (!result)
        return kErrInvalidParameter;
    *result = nullptr;
    if (created)
        *created = false;
    KeyCall c;
    if (uint32_t err = OpenCall(parent, 0, kErrAccessDenied, &c); err != kErrSuccess)
        return err;
    Store& s = *c.s;
    if (s.readOnly && (access & kWriteBits))
        return kErrAccessDenied;
    if (!KeyAlive(s, c.id))
        return kErrKeyDeleted;
    const auto parts = SplitPath(subKey);
    size_t found = 0;
    int64_t cur = c.id;
    for (; found < parts.size(); ++found) {
        int64_t next;
        const uint32_t err = FindChild(s, cur, parts[found], &next);
        if (err == kErrFileNotFound)
            break;
        if (err != kErrSuccess)
            return err;
        cur = next;
    }
    // A key that exists needs no write, so it can be opened for reading in a read-only store and
    // without the right to create subkeys.
    if (found < parts.size()) {
        if (s.readOnly)
            return kErrAccessDenied;
        if (!(c.access & kKeyCreateSubKey))
            return kErrAccessDenied;
        WriteScope w(s);
        uint32_t err = w.Begin();
        for (size_t i = found; err == kErrSuccess && i < parts.size(); ++i) {
            if (InjectedFault()) {
                err = kErrWriteFault;
                break;
            }
            sqlite3_stmt* st = s.Prepare("INSERT INTO keys(parent, name, fold) VALUES(?,?,?)");
            if (!st) {
                err = FromSqlite(sqlite3_errcode(s.db));
                break;
            }
            StmtReset r {st};
            sqlite3_bind_int64(st, 1, cur);
            BindText(st, 2, parts[i]);
            BindText(st, 3, Fold(parts[i]));
            const int rc = sqlite3_step(st);
            if (rc != SQLITE_DONE) {
                err = FromSqlite(rc);
                break;
            }
            // The new row is the parent of the next part. The id is that of the insert above
            // because the lock keeps other threads off this connection.
            cur = sqlite3_last_insert_rowid(s.db);
        }
        // The result of End counts, not the one before it: a COMMIT that fails turns success into
        // an error, and no handle is given out.
        err = w.End(err);
        if (err != kErrSuccess)
            return err;
        if (created)
            *created = true;
    }
    *result = MakeHandle(c.store, cur, access);
    return kErrSuccess;
}

uint32_t RegCloseKey(RegKey key)
{
    // Predefined handles were not allocated and must not be deleted; they and null are accepted as
    // a successful close.
    if (key && !RegIsPredefinedKey(key))
        delete key;
    return kErrSuccess;
}

uint32_t RegGetValue(RegKey key, const char* name, uint32_t* type, std::vector<uint8_t>* data)
{
    KeyCall c;
    if (uint32_t err = OpenCall(key, kKeyQueryValue, kErrFileNotFound, &c); err != kErrSuccess)
        return err;
    Store& s = *c.s;
    sqlite3_stmt* st = ValueStatement(s, "SELECT type, data FROM vals WHERE key=? AND fold=?", c.id, name);
    if (!st)
        return FromSqlite(sqlite3_errcode(s.db));
    StmtReset r {st};
    const int rc = sqlite3_step(st);
    // No row means that the value is missing or that the whole key is gone; a second query tells
    // the two apart.
    if (rc == SQLITE_DONE)
        return KeyAlive(s, c.id) ? kErrFileNotFound : kErrKeyDeleted;
    if (rc != SQLITE_ROW)
        return FromSqlite(rc);
    if (type)
        *type = static_cast<uint32_t>(sqlite3_column_int64(st, 0));
    if (data)
        ColumnBlob(st, 1, data);
    return kErrSuccess;
}

// Copies a value into the caller's buffer. Null data asks for the size alone. With a 12-byte value
// and *size at 8 it sets *size to 12, copies nothing and returns kErrMoreData; the type is already
// filled in then.
uint32_t RegQueryValue(RegKey key, const char* name, uint32_t* type, uint8_t* data, uint32_t* size)
{
    if (data && !size)
        return kErrInvalidParameter;
    std::vector<uint8_t> bytes;
    uint32_t t = 0;
    const uint32_t err = RegGetValue(key, name, &t, &bytes);
    if (err != kErrSuccess)
        return err;
    if (type)
        *type = t;
    const auto n = static_cast<uint32_t>(bytes.size());
    if (!size)
        return kErrSuccess;
    if (data) {
        if (*size < n) {
            *size = n;
            return kErrMoreData;
        }
        if (n)
            std::memcpy(data, bytes.data(), n);
    }
    *size = n;
    return kErrSuccess;
}

uint32_t RegSetValue(RegKey key, const char* name, uint32_t type, const uint8_t* data, uint32_t size)
{
    if (size && !data)
        return kErrInvalidParameter;
    KeyCall c;
    if (uint32_t err = ValueWriteCall(key, &c); err != kErrSuccess)
        return err;
    Store& s = *c.s;
    // When the folded name exists under this key, type and data are replaced and the name keeps
    // the case it was first written with. A deleted key needs no check of its own: the foreign key
    // rejects the row, and FromSqlite turns that into kErrKeyDeleted.
    sqlite3_stmt* st = s.Prepare("INSERT INTO vals(key, name, fold, type, data) VALUES(?,?,?,?,?)"
                                 " ON CONFLICT(key, fold) DO UPDATE SET type=excluded.type, data=excluded.data");
    if (!st)
        return FromSqlite(sqlite3_errcode(s.db));
    StmtReset r {st};
    const std::string_view n = ValueName(name);
    sqlite3_bind_int64(st, 1, c.id);
    BindText(st, 2, n);
    BindText(st, 3, Fold(n));
    sqlite3_bind_int64(st, 4, type);
    static const uint8_t kNothing = 0;
    // A null pointer would bind NULL, which the data column refuses, so an empty value points to a
    // dummy byte with length 0. SQLITE_STATIC makes no copy; data has to stay valid just until the
    // step below is done.
    sqlite3_bind_blob(st, 5, size ? data : &kNothing, static_cast<int>(size), SQLITE_STATIC);
    return FromSqlite(sqlite3_step(st));
}

uint32_t RegDeleteValue(RegKey key, const char* name)
{
    KeyCall c;
    if (uint32_t err = ValueWriteCall(key, &c); err != kErrSuccess)
        return err;
    Store& s = *c.s;
    sqlite3_stmt* st = ValueStatement(s, "DELETE FROM vals WHERE key=? AND fold=?", c.id, name);
    if (!st)
        return FromSqlite(sqlite3_errcode(s.db));
    StmtReset r {st};
    const int rc = sqlite3_step(st);
    if (rc != SQLITE_DONE)
        return FromSqlite(rc);
    // A DELETE that matches no row succeeds too, so the count decides. A key deleted meanwhile is
    // therefore reported as kErrFileNotFound.
    return sqlite3_changes(s.db) > 0 ? kErrSuccess : kErrFileNotFound;
}

namespace {
// Runs a query about one key (its id the only parameter) that answers one row of counts, and
// takes the row's columns in order.
uint32_t KeyCounts(Store& s, const char* sql, int64_t id, std::initializer_list<uint32_t*> out)
{
    sqlite3_stmt* st = s.Prepare(sql);
    if (!st)
        return FromSqlite(sqlite3_errcode(s.db));
    StmtReset r {st};
    sqlite3_bind_int64(st, 1, id);
    // Counts without GROUP BY give one row even when nothing matches, so any other outcome is an
    // error.
    if (int rc = sqlite3_step(st); rc != SQLITE_ROW)
        return FromSqlite(rc);
    int column = 0;
    for (uint32_t* o : out)
        *o = static_cast<uint32_t>(sqlite3_column_int64(st, column++));
    return kErrSuccess;
}
} // namespace

uint32_t RegQueryInfoKey(RegKey key, RegKeyInfo* info)
{
    if (!info)
        return kErrInvalidParameter;
    *info = RegKeyInfo {};
    KeyCall c;
    // Without a store the key is there and holds nothing.
    if (uint32_t err = OpenCall(key, kKeyQueryValue, kErrSuccess, &c); err != kErrSuccess || !c.s)
        return err;
    Store& s = *c.s;
    if (!KeyAlive(s, c.id))
        return kErrKeyDeleted;
    // length() counts characters in text but bytes in a blob, hence the cast: a name of one
    // two-byte UTF-8 character counts 2. max() over no rows is NULL, which coalesce turns into 0.
    if (uint32_t err
        = KeyCounts(s, "SELECT count(*), coalesce(max(length(CAST(name AS BLOB))), 0) FROM keys WHERE parent=?", c.id,
            {&info->subKeys, &info->maxSubKeyLen});
        err != kErrSuccess)
        return err;
    return KeyCounts(s,
        "SELECT count(*), coalesce(max(length(CAST(name AS BLOB))), 0), coalesce(max(length(data)), 0)"
        " FROM vals WHERE key=?",
        c.id, {&info->values, &info->maxValueNameLen, &info->maxValueLen});
}

namespace {
// Steps an enumeration query (key id, row offset) to its index-th row: success leaves the
// statement on that row in *row, which resets it when the caller is done.
uint32_t StepNthRow(KeyCall& c, const char* sql, uint32_t index, StmtReset* row)
{
    Store& s = *c.s;
    sqlite3_stmt* st = s.Prepare(sql);
    if (!st)
        return FromSqlite(sqlite3_errcode(s.db));
    // Handed over before the step, so the statement is reset after errors as well, while on
    // success the row stays readable once this function has returned.
    row->st = st;
    sqlite3_bind_int64(st, 1, c.id);
    sqlite3_bind_int64(st, 2, index);
    const int rc = sqlite3_step(st);
    // Also the answer for a key deleted meanwhile, as it has no rows left.
    if (rc == SQLITE_DONE)
        return kErrNoMoreItems;
    return rc == SQLITE_ROW ? kErrSuccess : FromSqlite(rc);
}
} // namespace

uint32_t RegEnumKey(RegKey key, uint32_t index, std::string* name)
{
    if (!name)
        return kErrInvalidParameter;
    KeyCall c;
    if (uint32_t err = OpenCall(key, kKeyEnumerateSubKeys, kErrNoMoreItems, &c); err != kErrSuccess)
        return err;
    StmtReset r {nullptr};
    // The offset is counted anew in each call, so a key created or deleted between two calls
    // shifts the entries sorted after it. A caller that deletes while it enumerates has to allow
    // for that.
    if (uint32_t err = StepNthRow(c, "SELECT name FROM keys WHERE parent=? ORDER BY fold LIMIT 1 OFFSET ?", index, &r);
        err != kErrSuccess)
        return err;
    ColumnText(r.st, 0, name);
    return kErrSuccess;
}

uint32_t RegEnumValue(RegKey key, uint32_t index, std::string* name, uint32_t* type, std::vector<uint8_t>* data)
{
    KeyCall c;
    if (uint32_t err = OpenCall(key, kKeyQueryValue, kErrNoMoreItems, &c); err != kErrSuccess)
        return err;
    StmtReset r {nullptr};
    // Values come in the order they were first set: the implicit rowid grows with each insert, and
    // replacing a value in RegSetValue keeps its row.
    if (uint32_t err
        = StepNthRow(c, "SELECT name, type, data FROM vals WHERE key=? ORDER BY rowid LIMIT 1 OFFSET ?", index, &r);
        err != kErrSuccess)
        return err;
    sqlite3_stmt* st = r.st;
    if (name)
        ColumnText(st, 0, name);
    if (type)
        *type = static_cast<uint32_t>(sqlite3_column_int64(st, 1));
    if (data)
        ColumnBlob(st, 2, data);
    return kErrSuccess;
}

namespace {
// Deletes a key together with its values. With tree false a key that has subkeys is refused; with
// tree true everything below it goes as well.
uint32_t DeleteKeyImpl(RegKey parent, const char* subKey, bool tree)
{
    KeyCall c;
    if (uint32_t err = OpenCall(parent, 0, kErrFileNotFound, &c); err != kErrSuccess)
        return err;
    Store& s = *c.s;
    int64_t target;
    if (uint32_t err = Walk(s, c.id, subKey, &target); err != kErrSuccess)
        return err;
    // An empty path on a root handle leads to row 1, and deleting that would take the whole store
    // along.
    if (s.readOnly || target == kRootId)
        return kErrAccessDenied;
    // The cascade would remove subkeys without an error, so they have to be looked for first.
    if (!tree) {
        sqlite3_stmt* st = s.Prepare("SELECT 1 FROM keys WHERE parent=? LIMIT 1");
        if (!st)
            return FromSqlite(sqlite3_errcode(s.db));
        StmtReset r {st};
        sqlite3_bind_int64(st, 1, target);
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW)
            return kErrAccessDenied;
        if (rc != SQLITE_DONE)
            return FromSqlite(rc);
    }
    if (InjectedFault())
        return kErrWriteFault;
    WriteScope w(s);
    uint32_t err = w.Begin();
    if (err == kErrSuccess) {
        // The references cascade: values and every key below go with the key.
        sqlite3_stmt* st = s.Prepare("DELETE FROM keys WHERE id=?");
        if (!st) {
            err = FromSqlite(sqlite3_errcode(s.db));
        } else {
            StmtReset r {st};
            sqlite3_bind_int64(st, 1, target);
            err = FromSqlite(sqlite3_step(st));
        }
    }
    return w.End(err);
}
} // namespace

uint32_t RegDeleteKey(RegKey parent, const char* subKey)
{
    return DeleteKeyImpl(parent, subKey, false);
}
uint32_t RegDeleteTree(RegKey parent, const char* subKey)
{
    return DeleteKeyImpl(parent, subKey, true);
}

// Takes just the store from the handle, so the key may be closed afterwards. A null handle or a
// root without a store leaves kNoStore, which Begin refuses.
RegTransaction::RegTransaction(RegKey anyKeyOfStore)
{
    int store = kNoStore;
    int64_t id;
    uint32_t access;
    if (Resolve(anyKeyOfStore, &store, &id, &access) != kErrSuccess)
        store = kNoStore;
    m_Store = store;
}

RegTransaction::~RegTransaction()
{
    if (m_Active)
        Rollback();
}

uint32_t RegTransaction::Begin()
{
    // A second Begin on an active object succeeds without locking again, so a single Commit still
    // ends it.
    if (m_Active || m_Store == kNoStore)
        return m_Active ? kErrSuccess : kErrInvalidHandle;
    Store& s = g_Stores[m_Store];
    // Stays locked after a successful return. Commit or Rollback has to run on the same thread,
    // because a mutex can be unlocked only by its owner.
    s.mu.lock();
    uint32_t err = s.Ensure(m_Store);
    // A nested transaction just raises the count. The outermost one takes the file's write lock at
    // once, so waiting for another process happens here and not at the first write.
    if (err == kErrSuccess && s.txDepth == 0) {
        s.txFailed = false;
        // A read-only or empty store gets no transaction: its writes are refused anyway.
        if (s.db && !s.readOnly)
            err = s.Exec("BEGIN IMMEDIATE");
    }
    if (err != kErrSuccess) {
        s.mu.unlock();
        return err;
    }
    m_Outermost = s.txDepth == 0;
    ++s.txDepth;
    m_Active = true;
    return kErrSuccess;
}

uint32_t RegTransaction::Commit()
{
    if (!m_Active)
        return kErrInvalidParameter;
    Store& s = g_Stores[m_Store];
    m_Active = false;
    uint32_t err = kErrSuccess;
    // An inner Commit just lowers the count, and its writes become final with the outermost one.
    // If an inner transaction rolled back, the depth went from 2 to 1 with txFailed set; the outer
    // Commit then goes from 1 to 0, rolls back and returns kErrOperationAborted.
    if (--s.txDepth == 0 && s.db && !s.readOnly) {
        if (s.txFailed) {
            s.Exec("ROLLBACK");
            err = kErrOperationAborted;
        } else {
            err = s.Exec("COMMIT");
            if (err != kErrSuccess)
                s.Exec("ROLLBACK");
        }
    }
    s.mu.unlock();
    return err;
}

void RegTransaction::Rollback()
{
    if (!m_Active)
        return;
    Store& s = g_Stores[m_Store];
    m_Active = false;
    if (--s.txDepth == 0) {
        if (s.db && !s.readOnly)
            s.Exec("ROLLBACK");
    } else {
        // There is no savepoint for an inner transaction, so its writes cannot be undone alone.
        // They stay visible to this thread until the outermost one undoes everything.
        s.txFailed = true;
    }
    s.mu.unlock();
}

namespace regtest {
void FailWriteAfter(int n)
{
    // Zero or a negative count switches the hook off.
    g_FailAfter.store(n > 0 ? n : 0);
}
void SetMachineReadOnly(int mode)
{
    g_MachineReadOnly.store(mode);
}
int StoreLockWaits()
{
    return g_LockWaits.load();
}
void CloseStores()
{
    for (Store& s : g_Stores) {
        std::lock_guard<std::recursive_mutex> lock(s.mu);
        // The lock waits for transactions of other threads; a depth above 0 here is one of this
        // thread, whose connection has to stay open.
        if (s.txDepth == 0)
            s.Drop(s.pid == ::getpid());
    }
}
} // namespace regtest

} // namespace hvk::platform
