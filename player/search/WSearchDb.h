// The search engine's client of the search index: opened on the find worker, one statement
// per index scope (BuildIndexQuery's, every value bound), the answer rows read into text
// arrays, closed at the end of the search; all of it inside one read transaction. Every
// failure is recorded in the error object with the database's description and an information
// block, and the operation returns false.
#pragma once
#include "IndexQuery.h"
#include "SearchIndexDb.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CMessError;

// One failure of a database call: its code and what the database said of it.
class COleDbErr {
public:
    explicit COleDbErr(int code, int dbCode = 0, std::string dbMessage = std::string());
    // "source:[SQLite]\r\n" and "helpcontext:[%d]\r\n" (the database's own code) when the
    // database said something; empty otherwise.
    std::string GetInfoText() const;
    // The database's message, else the system text of the code.
    std::string GetDescription() const;
    int Code() const { return m_code; }

private:
    int m_code;
    int m_dbCode;
    std::string m_message;
};

class CWSearchDb {
public:
    // err: the application's error object when null. path: the index file.
    explicit CWSearchDb(CMessError* err, std::string path = CSearchIndexDb::DefaultPath());
    ~CWSearchDb();

    // Opens the index for reading; drops what the object held first.
    bool Open();
    // Prepares the query with its values; with rowset set its rows wait for ReadRows.
    bool Execute(const CIndexQuery* query, int rowset);
    // Empties the arrays and appends one text per row to each of the first columns. A row
    // that cannot be read fails the whole reading: an answer cut short is no answer.
    bool ReadRows(std::vector<std::string>* columns, int count);
    // The search image kept in the row of the file, valid until the next image is read or the
    // index closed; false when the row has none or cannot be read (nothing is recorded: the
    // caller reads the file instead).
    bool ReadImage(const std::string& path, std::string_view* out);
    void Close();

private:
    void Fail(const char* site, uint32_t code, int dbCode, const std::string& message);

    CMessError* m_pErr;
    std::string m_path;
    std::unique_ptr<CSearchIndexDb> m_db;
    std::unique_ptr<CIndexStmt> m_rowset;
    std::unique_ptr<CIndexStmt> m_image;
    bool m_inTransaction = false;
};
