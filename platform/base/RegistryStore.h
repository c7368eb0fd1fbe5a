// The registry of the system: a hierarchical store of keys and typed values kept in SQLite.
// Two roots are backed by files:
//   HKEY_CURRENT_USER   $XDG_CONFIG_HOME/Varnel/HalvernPlayer/registry.db (default ~/.config/...)
//   HKEY_LOCAL_MACHINE  the installation's own store, PREFIX/share/HalvernPlayer/registry.db
//                       for a program in PREFIX/bin, when the installation wrote one (it holds
//                       the installation record); else /etc/xdg/Varnel/HalvernPlayer/registry.db.
//                       Read-only for users who cannot write the file.
// HVK_MACHINE_STORE=FILE (an absolute path) names the machine-wide store file.
// HVK_CONFIG_ROOT=DIR moves both, to DIR/user/registry.db and DIR/machine/registry.db (tests,
// scripts/run). Files are created mode 0600 (a user's) and 0644 (the machine-wide one).
// HKEY_CLASSES_ROOT opens the machine's "Software\Classes" keys. The other predefined roots
// exist but are empty and read-only, except for a store loaded under HKEY_USERS.
//
// Key and value names compare case-insensitively (ASCII letters); subkeys are
// enumerated in name order, values in the order they were first written. Results are the Win32
// error codes the callers expect: 2 not found, 5 access denied, 234 more data, 259 no more
// items, 1018 key deleted. Several threads and processes may use
// the store at once; a RegTransaction makes a sequence of writes (a whole tree) atomic.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace hvk::platform {

struct RegKeyObject;
using RegKey = RegKeyObject*;

// Value types, with the numbers stored data carries.
enum RegType : uint32_t {
    kRegNone = 0,
    kRegSz = 1,
    kRegExpandSz = 2,
    kRegBinary = 3,
    kRegDword = 4,
    kRegDwordBigEndian = 5,
    kRegLink = 6,
    kRegMultiSz = 7,
    kRegQword = 11,
};

// Access rights of a key handle (REGSAM bits). The view bits are accepted and ignored: there
// is one view here.
enum RegAccess : uint32_t {
    kKeyQueryValue = 0x0001,
    kKeySetValue = 0x0002,
    kKeyCreateSubKey = 0x0004,
    kKeyEnumerateSubKeys = 0x0008,
    kKeyNotify = 0x0010,
    kKeyCreateLink = 0x0020,
    kKeyWow64_64Key = 0x0100,
    kKeyWow64_32Key = 0x0200,
    kKeyDelete = 0x10000,
    kKeyReadControl = 0x20000,
    kKeyRead = 0x20019,
    kKeyWrite = 0x20006,
    kKeyAllAccess = 0xF003F,
};

// Returned for an operation on a handle whose key was deleted meanwhile.
constexpr uint32_t kErrKeyDeleted = 1018;

// The predefined roots: fixed handle values (0x80000000 and up), recognised by value.
RegKey RegClassesRoot();
RegKey RegCurrentUser();
RegKey RegLocalMachine();
RegKey RegUsers();
RegKey RegPerformanceData();
RegKey RegPerformanceText();
RegKey RegPerformanceNlsText();
RegKey RegCurrentConfig();
RegKey RegDynData();
bool RegIsPredefinedKey(RegKey key);

// Opens an existing key (a null or empty path opens the key itself again). Keys below the
// classes root are those of HKEY_LOCAL_MACHINE "Software\Classes"; the root takes no writes.
uint32_t RegOpenKey(RegKey parent, const char* subKey, uint32_t access, RegKey* result);
// Opens a key, creating it and any missing parents; created tells whether it was new.
uint32_t RegCreateKey(RegKey parent, const char* subKey, uint32_t access, RegKey* result, bool* created = nullptr);
// Closing a predefined root or a null handle does nothing.
uint32_t RegCloseKey(RegKey key);

// Win32 form: with data null only the size is returned; a buffer too small gives 234 with
// the needed size. A null or empty name is the key's unnamed value.
uint32_t RegQueryValue(RegKey key, const char* name, uint32_t* type, uint8_t* data, uint32_t* size);
uint32_t RegGetValue(RegKey key, const char* name, uint32_t* type, std::vector<uint8_t>* data);
uint32_t RegSetValue(RegKey key, const char* name, uint32_t type, const uint8_t* data, uint32_t size);
uint32_t RegDeleteValue(RegKey key, const char* name);

struct RegKeyInfo {
    uint32_t subKeys = 0;
    uint32_t maxSubKeyLen = 0; // bytes of the longest subkey name
    uint32_t values = 0;
    uint32_t maxValueNameLen = 0; // bytes of the longest value name
    uint32_t maxValueLen = 0;     // bytes of the largest value data
};
uint32_t RegQueryInfoKey(RegKey key, RegKeyInfo* info);

// Enumeration by index; 259 past the last item.
uint32_t RegEnumKey(RegKey key, uint32_t index, std::string* name);
uint32_t RegEnumValue(RegKey key, uint32_t index, std::string* name, uint32_t* type, std::vector<uint8_t>* data);

// Deletes one key without subkeys (5 when it has some, 2 when it is missing).
uint32_t RegDeleteKey(RegKey parent, const char* subKey);
// Deletes a key and everything below it; a missing key gives 2.
uint32_t RegDeleteTree(RegKey parent, const char* subKey);

// Loads a store file read-only under HKEY_USERS\name (another user's settings, which are
// only ever read): keys below it open as HKEY_USERS "name\\...". One file at a time; 183
// while another is loaded, the errno code when the file cannot be read, 1392 when it is no
// store. Unloading closes it; handles still open then find nothing.
uint32_t RegLoadKey(RegKey root, const char* name, const std::string& file);
uint32_t RegUnLoadKey(RegKey root, const char* name);

// The file behind a root (empty for the roots without one).
std::string RegStoreFile(RegKey root);
// The machine-wide store of an installation under prefix (PREFIX/share/HalvernPlayer/registry.db).
std::string RegInstalledStoreFile(const std::string& prefix);
// Makes file this process's machine-wide store (the installer writes an installation's own);
// an empty name goes back to the usual one.
void RegUseMachineStoreFile(const std::string& file);

// Makes the writes of one thread between Begin and Commit atomic on the store of the given
// key: other threads of the process wait, other processes see the old state until Commit.
// Transactions nest: only the outermost commits; a failed or abandoned inner one makes the
// outermost roll back. Destroying an uncommitted transaction rolls it back.
class RegTransaction {
public:
    explicit RegTransaction(RegKey anyKeyOfStore);
    ~RegTransaction();
    RegTransaction(const RegTransaction&) = delete;
    RegTransaction& operator=(const RegTransaction&) = delete;

    uint32_t Begin();
    uint32_t Commit();
    void Rollback();
    bool IsOutermost() const { return m_Outermost; }

private:
    int m_Store;
    bool m_Active = false;
    bool m_Outermost = false;
};

// Hooks for tests.
namespace regtest {
// The n-th write from now (1 = the next one) fails with 29 (write fault); 0 disables.
void FailWriteAfter(int n);
// Forces the machine store read-only (1), writable (0) or back to the file's rights (-1).
void SetMachineReadOnly(int mode);
// Drops the open connections (the next call reopens the files).
void CloseStores();
// How many key calls so far found their store held by another thread and waited for it.
int StoreLockWaits();
} // namespace regtest

} // namespace hvk::platform
