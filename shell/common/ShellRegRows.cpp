/*
 * Writes, checks and deletes text values under HKEY_LOCAL_MACHINE for lists of rows. Write opens
 * one transaction and sends each row through WriteRow, so a row that fails takes the earlier ones
 * back with it. AreWritten reads the same rows again through ReadText and compares them.
 * DeleteTrees works key by key without a transaction.
 */
#include "ShellRegRows.h"

#include "RegistryStore.h"
#include "Win32Error.h"

#include <vector>

namespace hp = hvk::platform;

namespace {

struct KeyHandle {
    hp::RegKey h = nullptr;
    ~KeyHandle() { hp::RegCloseKey(h); }
};

// The stored value of a row's key, or false when it cannot be read.
bool ReadText(const ShellRegRow& row, std::string* out)
{
    // Declared before the open so that its destructor closes the key on each return below.
    KeyHandle k;
    if (hp::RegOpenKey(hp::RegLocalMachine(), row.key.c_str(), hp::kKeyRead, &k.h) != 0)
        return false;
    uint32_t type = 0;
    std::vector<uint8_t> data;
    if (hp::RegGetValue(k.h, row.value.c_str(), &type, &data) != 0 || type != hp::kRegSz)
        return false;
    out->assign(data.begin(), data.end());
    // WriteRow stores the terminating zero as part of the data, so it has to go before the
    // comparison: "Both" is stored as 5 bytes and comes back as 4 characters.
    while (!out->empty() && out->back() == '\0')
        out->pop_back();
    return true;
}

uint32_t WriteRow(const ShellRegRow& row)
{
    KeyHandle k;
    if (uint32_t e = hp::RegCreateKey(hp::RegLocalMachine(), row.key.c_str(), hp::kKeyAllAccess, &k.h))
        return e;
    if (row.keepExisting) {
        uint32_t type = 0;
        uint32_t size = 0;
        // Only existence is asked for, with no data buffer. A value found counts as success, so
        // the transaction goes on with the next row.
        if (hp::RegQueryValue(k.h, row.value.c_str(), &type, nullptr, &size) == 0)
            return 0;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(row.data.c_str());
    return hp::RegSetValue(k.h, row.value.c_str(), hp::kRegSz, bytes, uint32_t(row.data.size() + 1));
}

} // namespace

HRESULT CShellRegRows::Write(const std::vector<ShellRegRow>& rows)
{
    hp::RegTransaction tx(hp::RegLocalMachine());
    if (uint32_t e = tx.Begin())
        return HRESULT_FROM_WIN32(e);
    for (const ShellRegRow& row : rows)
        if (uint32_t e = WriteRow(row)) {
            tx.Rollback();
            return HRESULT_FROM_WIN32(e);
        }
    // A commit code of 0 becomes S_OK; a failed commit is returned like a failed row.
    return HRESULT_FROM_WIN32(tx.Commit());
}

HRESULT CShellRegRows::DeleteTrees(const std::vector<std::string>& keys)
{
    for (const std::string& key : keys) {
        const uint32_t e = hp::RegDeleteTree(hp::RegLocalMachine(), key.c_str());
        // Trees deleted before a failure stay deleted. Since a missing key passes, the same list
        // can simply be run again.
        if (e != 0 && e != hp::kErrFileNotFound)
            return HRESULT_FROM_WIN32(e);
    }
    return S_OK;
}

bool CShellRegRows::AreWritten(const std::vector<ShellRegRow>& rows)
{
    for (const ShellRegRow& row : rows) {
        std::string text;
        if (!ReadText(row, &text) || (!row.keepExisting && text != row.data))
            return false;
    }
    return true;
}
