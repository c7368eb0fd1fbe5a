/*
 * Wraps one open registry key and turns failures of the platform's registry calls into entries of
 * a CMessError. Open sets m_key, m_root and m_path together and Close clears them together; value
 * methods work on m_key and use root and path to describe errors. Reads are layered: QueryValue
 * makes the raw call, the Get methods check type and size, and the Read methods first test whether
 * the value exists, so a missing one is a plain 0 and not an error. Key trees are deleted
 * separately, by path and without the object's own key.
 */
#include "RegAccess.h"

#include "ErrTexts.h"
#include "MessError.h"
#include "Win32Error.h"

#include <cstring>
#include <vector>

namespace hp = hvk::platform;

namespace {

std::string KeyText(HKEY key)
{
    return HKeyText(reinterpret_cast<uintptr_t>(key));
}

// Lowest byte first, as a REG_DWORD is stored: 0x00020019 gives the bytes 19 00 02 00.
std::string Dump32(uint32_t v)
{
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    return BinToHexText(b, 4);
}

std::string DumpPointer(const void* p)
{
    if (!p)
        return BinToHexText(nullptr, 0);
    const auto v = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p));
    uint8_t b[8];
    for (int i = 0; i < 8; ++i)
        b[i] = static_cast<uint8_t>(v >> (8 * i));
    return BinToHexText(b, 8);
}

std::string JoinPath(const char* path, const std::string& name)
{
    if (!path || !*path)
        return name;
    return std::string(path) + '\\' + name;
}

} // namespace

// A caller's err is kept as a plain pointer and must outlive this object. Without one the object
// owns a CMessError, so the methods can use m_err without a null test.
CRegAccess::CRegAccess(CMessError* err) : m_err(err)
{
    if (!m_err) {
        m_own = std::make_unique<CMessError>(0);
        m_err = m_own.get();
    }
}

CRegAccess::~CRegAccess()
{
    Close();
}

// May be called repeatedly, since m_key is null after the first call. Open and the destructor both
// use it to release the handle.
void CRegAccess::Close()
{
    if (m_key)
        hp::RegCloseKey(m_key);
    m_key = nullptr;
    m_root = nullptr;
    m_path.clear();
}

std::string CRegAccess::ValueContext(const char* name) const
{
    return KeyText(m_key) + BracketLine(name) + KeyText(m_root) + BracketLine(m_path.c_str());
}

void CRegAccess::Fail(const char* site, uint32_t code, const std::string& ext, const std::string& context)
{
    m_err->SetError(site, code, {}, ext.empty() ? CTextOrId() : CTextOrId(ext));
    m_err->AddTextExt(context);
}

bool CRegAccess::CheckOpen(const char* site, const char* name)
{
    if (m_key)
        return true;
    Fail(site, hp::kErrInvalidParameter, {}, ValueContext(name));
    return false;
}

// The old key is released first, so after a failure the object is closed and not still on the
// previous key. KEY_CREATE_SUB_KEY in access selects create-or-open; without it a missing key is
// an error.
int CRegAccess::Open(HKEY root, const char* subKey, uint32_t access)
{
    Close();
    HKEY key = nullptr;
    const uint32_t err = (access & KEY_CREATE_SUB_KEY) ? hp::RegCreateKey(root, subKey, access, &key)
                                                       : hp::RegOpenKey(root, subKey, access, &key);
    if (err != hp::kErrSuccess) {
        Fail("FMX86QNF456R96I", err, {}, KeyText(root) + BracketLine(subKey) + Dump32(access));
        return 0;
    }
    m_key = key;
    m_root = root;
    m_path = subKey ? subKey : "";
    return 1;
}

int CRegAccess::OpenIfExists(HKEY root, const char* subKey, uint32_t access)
{
    // The probe gets the view bits of access so that it looks in the same registry view as the
    // Open below. When the key is missing Open is not reached, and a key opened earlier stays
    // open.
    const int exists = KeyExists(root, subKey, m_err, access & KEY_WOW64_RES);
    if (exists < 0) {
        m_err->AddPoint("OL43XMLIY3VXIZD");
        return -1;
    }
    if (exists == 0)
        return 0;
    if (!Open(root, subKey, access)) {
        m_err->AddPoint("WVWN4NEY4HQFX93");
        return -1;
    }
    return 1;
}

// Only "file not found" means missing. Another failure, such as denied access, gives -1 with an
// error, so an unreadable key is not taken for an absent one.
int CRegAccess::KeyExists(HKEY root, const char* subKey, CMessError* err, uint32_t viewBits)
{
    HKEY key = nullptr;
    const uint32_t code = hp::RegOpenKey(root, subKey, KEY_QUERY_VALUE | viewBits, &key);
    if (code == hp::kErrSuccess) {
        hp::RegCloseKey(key);
        return 1;
    }
    if (code == hp::kErrFileNotFound)
        return 0;
    CErrTarget target(err);
    target->SetError("QQJ24BDJSVHN07R", code, {}, KeyText(root) + BracketLine(subKey));
    return -1;
}

int CRegAccess::ValueExists(const char* name)
{
    if (!CheckOpen("DZKI12QJURJQTBG", name))
        return -1;
    uint32_t type = 0;
    uint32_t size = 0;
    // No buffer is passed, so only type and size come back. A value of type REG_NONE counts as
    // missing.
    const uint32_t err = hp::RegQueryValue(m_key, name, &type, nullptr, &size);
    if (err == hp::kErrSuccess)
        return type != REG_NONE ? 1 : 0;
    if (err == hp::kErrFileNotFound)
        return 0;
    Fail("ZEVEZNTKEISGULY", err, {}, ValueContext(name));
    return -1;
}

int CRegAccess::QueryValue(const char* name, uint32_t* type, void* data, uint32_t size)
{
    // Null data or size 0 turns the call into a pure size query; the platform never gets one
    // without the other.
    if (!data)
        size = 0;
    if (size == 0)
        data = nullptr;
    if (!CheckOpen("CH5TRVSR1QSMEZV", name))
        return -1;
    uint32_t t = 0;
    uint32_t n = size;
    const uint32_t err = hp::RegQueryValue(m_key, name, &t, static_cast<uint8_t*>(data), &n);
    if (err != hp::kErrSuccess) {
        Fail("JJRF87N6PML0URL", err, {}, ValueContext(name));
        return -1;
    }
    if (type)
        *type = t;
    return static_cast<int>(n);
}

// The first query learns type and size, the second copies. For a REG_BINARY value a null buffer or
// size 0 returns the stored size. Otherwise size must match exactly: for a 16-byte value a 20-byte
// buffer fails just as an 8-byte one does.
int CRegAccess::GetBin(const char* name, void* buf, uint32_t size)
{
    if (!CheckOpen("3PY1B3V0W44EQI8", name))
        return -1;
    uint32_t type = 0;
    const int stored = QueryValue(name, &type, nullptr, 0);
    if (stored < 0) {
        m_err->AddPoint("30SG1DM6AKXUI1Q");
        return -1;
    }
    if (type == REG_BINARY && (!buf || size == 0))
        return stored;
    if (type != REG_BINARY || static_cast<uint32_t>(stored) != size) {
        Fail("PMFS0U2XKTB9M1L", hp::kErrInvalidData,
            Dump32(type) + Dump32(size) + Dump32(static_cast<uint32_t>(stored)), ValueContext(name));
        return -1;
    }
    // Cleared only once type and size fit, so a refused call leaves the caller's buffer as it was.
    std::memset(buf, 0, size);
    const int read = QueryValue(name, nullptr, buf, size);
    if (read < 0) {
        m_err->AddPoint("ZTVLELJPPCMCHHY");
        return -1;
    }
    return read;
}

int CRegAccess::GetDword(const char* name, uint32_t* out)
{
    if (!out || !m_key) {
        Fail("LDHP3I6W0MS9VPN", hp::kErrInvalidParameter, DumpPointer(out), ValueContext(name));
        return 0;
    }
    uint32_t type = 0;
    const int stored = QueryValue(name, &type, nullptr, 0);
    if (stored < 0) {
        m_err->AddPoint("ADLW00ZKXM2HE1F");
        return 0;
    }
    if (type != REG_DWORD || stored != 4) {
        Fail("I1COBIUK47NCC7J", hp::kErrInvalidData, Dump32(type) + Dump32(static_cast<uint32_t>(stored)),
            ValueContext(name));
        return 0;
    }
    // Bytes are joined lowest first whatever the host's order: 01 02 00 00 becomes 0x0201 = 513. A
    // failed call leaves out unchanged.
    uint8_t b[4] = {};
    if (QueryValue(name, nullptr, b, 4) < 0) {
        m_err->AddPoint("VXW2LCORXDDYBFL");
        return 0;
    }
    *out = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
    return 1;
}

int CRegAccess::GetStr(const char* name, std::string* out, bool expand)
{
    if (!out || !m_key) {
        Fail("PGY5TGYMYAX0QFE", hp::kErrInvalidParameter, DumpPointer(out), ValueContext(name));
        return 0;
    }
    uint32_t type = 0;
    const int stored = QueryValue(name, &type, nullptr, 0);
    if (stored < 0) {
        m_err->AddPoint("TJ16O5MAD184JPT");
        return 0;
    }
    if (type != REG_SZ && type != REG_EXPAND_SZ) {
        Fail("92GHVNDPVDC7SUV", hp::kErrInvalidData, Dump32(type) + Dump32(static_cast<uint32_t>(stored)),
            ValueContext(name));
        return 0;
    }
    std::string text;
    // A value of zero bytes gives an empty text. "abc" stored with its zero is 4 bytes and yields
    // 3 characters.
    if (stored > 0) {
        std::vector<char> buf(static_cast<size_t>(stored), '\0');
        const int read = QueryValue(name, nullptr, buf.data(), static_cast<uint32_t>(stored));
        if (read < 0) {
            m_err->AddPoint("PKOE3HPDAPO99GQ");
            return 0;
        }
        // The stored bytes up to the first zero, or all of them when none ends them.
        text.assign(buf.data(), strnlen(buf.data(), static_cast<size_t>(read)));
    }
    // When the expansion fails the caller still gets the unexpanded text, but with result 0 and
    // the error recorded.
    if (expand) {
        std::string expanded;
        if (!ExpandEnvText(text.c_str(), expanded, m_err)) {
            *out = text;
            m_err->AddPoint("BT797Y3PMVR6GZF");
            return 0;
        }
        text = expanded;
    }
    *out = text;
    return 1;
}

// The existence test comes first because GetDword records an error for a missing value. A value of
// the wrong type still gives -1.
int CRegAccess::ReadDword(const char* name, uint32_t* out)
{
    const int exists = ValueExists(name);
    if (exists < 0) {
        m_err->AddPoint("X6RFONXZAWG8FAF");
        return -1;
    }
    if (exists == 0)
        return 0;
    if (!GetDword(name, out)) {
        m_err->AddPoint("6QQO54P2O0JZSDQ");
        return -1;
    }
    return 1;
}

int CRegAccess::ReadStr(const char* name, std::string* out)
{
    const int exists = ValueExists(name);
    if (exists < 0) {
        m_err->AddPoint("DAEI2ISFRS320V6");
        return -1;
    }
    if (exists == 0)
        return 0;
    if (!GetStr(name, out, false)) {
        m_err->AddPoint("G3DXN5IS36IHBNN");
        return -1;
    }
    return 1;
}

int CRegAccess::SetBin(const char* name, const void* data, uint32_t size)
{
    if (!CheckOpen("SD6XMDTYYXB13CJ", name))
        return 0;
    if (size == 0 || !data) {
        Fail("JSG9MSXA4A7NTSZ", hp::kErrInvalidParameter, Dump32(size) + DumpPointer(data), ValueContext(name));
        return 0;
    }
    const uint32_t err = hp::RegSetValue(m_key, name, REG_BINARY, static_cast<const uint8_t*>(data), size);
    if (err != hp::kErrSuccess) {
        // The size goes into the error, not the data itself.
        Fail("C6MWFAXRKTV8ZZE", err, {},
            KeyText(m_key) + BracketLine(name) + Dump32(size) + KeyText(m_root) + BracketLine(m_path.c_str()));
        return 0;
    }
    return 1;
}

int CRegAccess::SetDword(const char* name, uint32_t value)
{
    if (!CheckOpen("RHKQXNP6YI4NPW6", name))
        return 0;
    const uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    const uint32_t err = hp::RegSetValue(m_key, name, REG_DWORD, b, 4);
    if (err != hp::kErrSuccess) {
        Fail("QMC1U9Z27GZ0HZ3", err, {},
            KeyText(m_key) + BracketLine(name) + Dump32(value) + KeyText(m_root) + BracketLine(m_path.c_str()));
        return 0;
    }
    return 1;
}

int CRegAccess::SetStr(const char* name, const char* text)
{
    if (!CheckOpen("DM7GTYCB9TSVREQ", name))
        return 0;
    // Null is stored as an empty text. The ending zero is counted, so "" takes 1 byte and "abc"
    // takes 4.
    const char* t = text ? text : "";
    const uint32_t err = hp::RegSetValue(
        m_key, name, REG_SZ, reinterpret_cast<const uint8_t*>(t), static_cast<uint32_t>(std::strlen(t) + 1));
    if (err != hp::kErrSuccess) {
        Fail("2NHWHNDEJBIZAFL", err, {},
            KeyText(m_key) + BracketLine(name) + BracketLine(t) + KeyText(m_root) + BracketLine(m_path.c_str()));
        return 0;
    }
    return 1;
}

int CRegAccess::DeleteValue(const char* name)
{
    if (!CheckOpen("U56WCVIYCB5EEPY", name))
        return 0;
    const uint32_t err = hp::RegDeleteValue(m_key, name);
    // A missing value counts as deleted, so the call can be repeated.
    if (err != hp::kErrSuccess && err != hp::kErrFileNotFound) {
        Fail("S19EJG72QWE8VE1", err, {}, ValueContext(name));
        return 0;
    }
    return 1;
}

int CRegAccess::DeleteKeyTree(HKEY root, const char* subKey, CMessError* err, uint32_t viewBits)
{
    CErrTarget target(err);
    if (!DeleteSubKeys(root, subKey, target.get(), viewBits)) {
        target->AddPoint("QX27QFBTRAE3F5R");
        return 0;
    }
    return 1;
}

// Deletes the key itself as well as its subkeys, children first, since a plain registry delete
// refuses a key that still has subkeys. For A holding B\D and C the order is A\B\D, A\B, A\C, A. A
// missing key is a success. A failure stops the run, and what was deleted before it stays deleted.
int CRegAccess::DeleteSubKeys(HKEY root, const char* subKey, CMessError* err, uint32_t viewBits)
{
    CErrTarget target(err);
    const std::string context = KeyText(root) + BracketLine(subKey);
    HKEY key = nullptr;
    uint32_t code = hp::RegOpenKey(root, subKey, KEY_READ | viewBits, &key);
    if (code == hp::kErrFileNotFound)
        return 1;
    if (code != hp::kErrSuccess) {
        target->SetError("2N8CU30C91ZDMUV", code);
        target->AddTextExt(context);
        return 0;
    }
    // Closes the handle on the early returns. It holds a reference, so it sees the null set below
    // and does not close the released handle a second time.
    struct Closer {
        HKEY& k;
        ~Closer() { hp::RegCloseKey(k); }
    } closer {key};
    hp::RegKeyInfo info;
    code = hp::RegQueryInfoKey(key, &info);
    if (code != hp::kErrSuccess) {
        target->SetError("Y8D9TDJ40FVY1OX", code, {}, KeyText(key));
        target->AddTextExt(context);
        return 0;
    }
    // All names first: deleting while enumerating would shift the indexes.
    std::vector<std::string> names;
    for (uint32_t i = 0; i < info.subKeys; ++i) {
        std::string name;
        code = hp::RegEnumKey(key, i, &name);
        if (code != hp::kErrSuccess) {
            target->SetError("K50M54ZTXD6RLZL", code, {},
                KeyText(key) + Dump32(i) + Dump32(info.subKeys) + Dump32(static_cast<uint32_t>(name.size())));
            target->AddTextExt(context);
            return 0;
        }
        names.push_back(std::move(name));
    }
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string path = JoinPath(subKey, names[i]);
        if (!DeleteSubKeys(root, path.c_str(), target.get(), viewBits)) {
            // Each level on the way back adds its index and count, so the error shows which branch
            // failed.
            target->AddTextExt(Dump32(static_cast<uint32_t>(i)) + Dump32(info.subKeys));
            target->AddPoint("72L5CXR44F4G863");
            return 0;
        }
    }
    // Released before the delete, so this call no longer holds a handle to the key it removes.
    hp::RegCloseKey(key);
    key = nullptr;
    code = DeleteKey(root, subKey, viewBits);
    if (code != hp::kErrSuccess) {
        target->SetError("0CADKDOPBYH2UGV", code);
        target->AddTextExt(context);
        return 0;
    }
    return 1;
}

uint32_t CRegAccess::DeleteKey(HKEY root, const char* subKey, uint32_t /*viewBits*/)
{
    // One view of the registry here: the 32-bit view needs no separate entry point.
    return hp::RegDeleteKey(root, subKey);
}

// A null short name becomes an empty text, so callers need no null test.
std::string RegRootKeyName(HKEY key)
{
    const char* name = RegRootKeyShortName(reinterpret_cast<uintptr_t>(key));
    return name ? name : "";
}
