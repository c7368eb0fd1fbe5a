/*
 * Runs the statements of a search over the index file and reports failures to an error object. The
 * order is Open, then Execute with a rowset, then ReadRows, which empties that rowset into
 * columns; ReadImage uses a statement of its own and can come in between. All of them share one
 * connection, and Close ends it together with its statements and its transaction.
 */
#include "WSearchDb.h"

#include "MessError.h"
#include "STLHelper.h"

#include <sqlite3.h>

namespace {
constexpr uint32_t kDbEPointer = 0x80004003;
constexpr uint32_t kDbEFail = 0x80004005;
constexpr uint32_t kDbErrorsInCommand = 0x80040E14;
} // namespace

COleDbErr::COleDbErr(int code, int dbCode, std::string dbMessage)
    : m_code(code), m_dbCode(dbCode), m_message(std::move(dbMessage))
{ }

// Empty when the database gave no message, as with the pointer errors raised in this class.
std::string COleDbErr::GetInfoText() const
{
    if (m_message.empty())
        return std::string();
    return "source:[SQLite]\r\n" + FormatStr("helpcontext:[%d]\r\n", m_dbCode);
}

std::string COleDbErr::GetDescription() const
{
    return m_message;
}

// Without an error object the global one takes the errors.
CWSearchDb::CWSearchDb(CMessError* err, std::string path) : m_pErr(err ? err : &g_MessErr), m_path(std::move(path)) { }

CWSearchDb::~CWSearchDb()
{
    Close();
}

void CWSearchDb::Fail(const char* site, uint32_t code, int dbCode, const std::string& message)
{
    const COleDbErr e(int(code), dbCode, message);
    // An empty text takes the system text of the code.
    m_pErr->SetError(site, code, e.GetDescription(), e.GetInfoText());
}

bool CWSearchDb::Open()
{
    // Lets an open object be opened again: the old statements and connection go first.
    Close();
    m_db = std::make_unique<CSearchIndexDb>();
    std::string why;
    if (!m_db->Open(m_path, false, &why)) {
        Fail("QJ4T8WZC2MB6KXN", kDbEFail, m_db->LastCode(), why + " [" + m_path + "]");
        return false;
    }
    // One read transaction from here to Close: every statement of the search reads the same
    // state of the index, and the file's locks are taken once, not once for each candidate's
    // image. Without it every statement is a transaction of its own, which answers alike.
    m_inTransaction = m_db->Exec("BEGIN", {}, nullptr);
    return true;
}

bool CWSearchDb::Execute(const CIndexQuery* query, int rowset)
{
    if (!m_db || !m_db->IsOpen()) {
        Fail("X7PC3NQ9VH2LTRD", kDbEPointer, 0, std::string());
        return false;
    }
    if (!query || query->sql.empty()) {
        Fail("D5LW9KM3ZQ7BHXA", kDbEPointer, 0, std::string());
        return false;
    }
    // The old rowset goes before the new statement is prepared, so after a failure ReadRows cannot
    // return rows of the query before.
    m_rowset.reset();
    auto st = std::make_unique<CIndexStmt>();
    std::string why;
    if (!st->Prepare(m_db->Handle(), query->sql, query->binds, &why)) {
        Fail("H2RN6TX8CW4PJVQ", kDbErrorsInCommand, st->Code(), why);
        return false;
    }
    if (rowset)
        m_rowset = std::move(st);
    return true;
}

// The columns must point to at least count lists, one for each column of the query. They are
// emptied first, and after a failed step they keep the rows read so far.
bool CWSearchDb::ReadRows(std::vector<std::string>* columns, int count)
{
    if (!m_db || !m_db->IsOpen() || !m_rowset || !columns || count <= 0) {
        Fail("B9VK4QH7MX2ZNTC", kDbEPointer, 0, std::string());
        return false;
    }
    for (int c = 0; c < count; ++c)
        columns[c].clear();
    std::string why;
    int rc;
    while ((rc = m_rowset->Step(&why)) == 1)
        for (int c = 0; c < count; ++c)
            columns[c].push_back(m_rowset->Text(c));
    if (rc < 0) {
        Fail("T6MZ3WB8KQ5XRHL", kDbEFail, m_rowset->Code(), why);
        return false;
    }
    return true;
}

// False means that there is no usable image; nothing goes to the error object. The view belongs to
// the kept statement's current row, so it must be used before the next ReadImage or Close.
bool CWSearchDb::ReadImage(const std::string& path, std::string_view* out)
{
    *out = std::string_view();
    if (!m_db || !m_db->IsOpen())
        return false;
    const std::vector<IndexBind> binds = {IndexBind::Text(path)};
    // Prepared at the first call and then only bound to the next path, as a search may ask for
    // many images.
    if (!m_image) {
        auto st = std::make_unique<CIndexStmt>();
        if (!st->Prepare(m_db->Handle(), "SELECT image FROM files WHERE path = ?", binds, nullptr))
            return false;
        m_image = std::move(st);
    } else if (!m_image->Rebind(binds, nullptr)) {
        return false;
    }
    if (m_image->Step(nullptr) != 1)
        return false;
    *out = m_image->BlobView(0);
    return !out->empty();
}

void CWSearchDb::Close()
{
    // Statements go before the commit and the connection last, since they depend on it. A second
    // call finds nothing to do.
    m_image.reset();
    m_rowset.reset();
    if (m_db && m_inTransaction)
        m_db->Exec("COMMIT", {}, nullptr);
    m_inTransaction = false;
    m_db.reset();
}
