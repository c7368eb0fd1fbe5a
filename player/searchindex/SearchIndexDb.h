// The search index file: one SQLite database per user, created mode 0600, holding
//   files    one row per recording seen (path, folder, name, lower-case name, size, mtime in
//            nanoseconds, inode, whether it could be read, and its search image: what a search
//            reads of it, so that an unchanged recording need not be opened again);
//   texts    FTS5 (trigram, case-sensitive) over the upper-cased contents and docket fields 1-10;
//   codes    FTS5 over the Double Metaphone and Soundex-type word lists of the same texts;
//   recdays  the days (YYYYMMDD) of each recording's items;
//   props    the property names and ids the index answers for;
//   roots    the folders indexed (kind 1) and left out (kind 0);
//   meta     schema version and status.
// A statement is prepared and every value bound: no text from outside ever becomes SQL.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// One value bound to a statement's parameter.
struct IndexBind {
    bool isInt = false;
    int64_t num = 0;
    std::string text;
    bool isBlob = false; // the text's bytes as a blob

    static IndexBind Text(std::string t) { return {false, 0, std::move(t), false}; }
    static IndexBind Int(int64_t n) { return {true, n, {}, false}; }
    static IndexBind Blob(std::string bytes) { return {false, 0, std::move(bytes), true}; }
};

class CIndexStmt {
public:
    CIndexStmt() = default;
    ~CIndexStmt();
    CIndexStmt(const CIndexStmt&) = delete;
    CIndexStmt& operator=(const CIndexStmt&) = delete;

    // Prepares the statement over db and binds the values in order; false with the database's
    // message in err.
    bool Prepare(sqlite3* db, const std::string& sql, const std::vector<IndexBind>& binds, std::string* err);
    // Resets the prepared statement and binds new values in order, for another run.
    bool Rebind(const std::vector<IndexBind>& binds, std::string* err);
    // 1 a row, 0 done, -1 an error (message in err).
    int Step(std::string* err);
    std::string Text(int col) const;
    std::string Blob(int col) const;
    // The same without a copy: valid until the statement steps, is reset or finalised.
    std::string_view BlobView(int col) const;
    int64_t Int(int col) const;
    void Reset();
    void Finalize();
    int Code() const { return m_code; }

private:
    bool Bind(const std::vector<IndexBind>& binds);

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
    int m_code = 0;
};

class CSearchIndexDb {
public:
    static constexpr int kSchema = 2;
    static constexpr int kDockFields = 10;

    CSearchIndexDb() = default;
    ~CSearchIndexDb();
    CSearchIndexDb(const CSearchIndexDb&) = delete;
    CSearchIndexDb& operator=(const CSearchIndexDb&) = delete;

    // $XDG_DATA_HOME/Varnel/HalvernPlayer/search/index.db.
    static std::string DefaultPath();
    // The lock file of the passes beside the index.
    static std::string LockPath(const std::string& dbPath);

    // Opens the file; with create the folder (0700) and file (0600) are made and the schema set
    // up. Read-only opening refuses a missing file. False with the reason in err.
    bool Open(const std::string& path, bool create, std::string* err);
    void Close();
    bool IsOpen() const { return m_db != nullptr; }
    sqlite3* Handle() const { return m_db; }
    int LastCode() const { return m_code; }

    // Runs one statement to its end with bound values.
    bool Exec(const std::string& sql, const std::vector<IndexBind>& binds, std::string* err);
    // The first column of the first row, empty when there is none.
    std::string QueryText(const std::string& sql, const std::vector<IndexBind>& binds);

    std::string GetMeta(const std::string& key);
    bool SetMeta(const std::string& key, const std::string& value, std::string* err);

    // Column names of the tables, in column order: "Contents", "Prop01".."Prop10"; the word
    // lists "mpContents", "seContents", "mpProp01".."seProp10".
    static std::string TextColumn(int entry);
    static std::string CodeColumn(int entry, bool metaPhone);

private:
    bool CreateSchema(std::string* err);

    sqlite3* m_db = nullptr;
    int m_code = 0;
};
