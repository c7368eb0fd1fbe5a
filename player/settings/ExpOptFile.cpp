/*
 * Moves a tree of registry values to and from a file made of a header, a directory of 12-byte
 * entries and the serialized tree. Write takes the caller's tree or reads the registry, strips
 * secrets, consults the check object and builds the whole file in memory before creating anything
 * on disk. Read validates the header, lets ReadBody load the tree and strips secrets again; the
 * tree then goes to the caller, or is checked, completed with the secrets already in the registry
 * and written there. Failures return false, with the details in the shared CMessError.
 */
#include "ExpOptFile.h"

#include "AppInfo.h"
#include "ErrTexts.h"
#include "MessError.h"
#include "OptTable.h"
#include "RegAccess.h"
#include "RegNode.h"
#include "RegValue.h"
#include "STLHelper.h"
#include "Win32Error.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace hvk::platform;

namespace {

// Low byte first, whatever the processor's order: 0x01020304 is stored as 04 03 02 01. GetU32 is
// the inverse.
void PutU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t GetU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint64_t NowFileTime()
{
    using namespace std::chrono;
    const int64_t us = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    // File times count 100-nanosecond steps from 1601, hence ten per microsecond plus the distance
    // from 1601 to 1970.
    return static_cast<uint64_t>(us * 10 + 116444736000000000LL);
}

// One write may take only part of the data, so the loop advances by what was accepted and retries
// after a signal. On false, errno still holds the cause.
bool WriteAll(int fd, const uint8_t* data, size_t len)
{
    while (len > 0) {
        const ssize_t n = ::write(fd, data, len);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}

// Reads exactly len bytes; false on a short read or an error (errno 0 for short).
bool ReadAll(int fd, uint8_t* data, size_t len)
{
    while (len > 0) {
        const ssize_t n = ::read(fd, data, len);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A clean end of file leaves errno as it was; zeroing it lets callers tell a short
            // file from a read error and report kErrHandleEof.
            if (n == 0)
                errno = 0;
            return false;
        }
        data += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}

bool IsSecret(const char* name)
{
    return name && (CRegValue::IsSecretName(name) || IsSecretOptName(name));
}

// Closes the descriptor on every way out of a scope. Code that closes it by hand must set fd back
// to -1, or it would be closed twice.
struct Fd {
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

// Removes secret values at every depth and returns how many went. Keys themselves stay, even when
// emptied.
int StripSecretValues(CRegNode& node)
{
    int dropped = 0;
    for (RegValueLink* l = node.GetFirst(); l;) {
        // Taken before the value can be removed, since the link may not outlive it.
        RegValueLink* next = l->next;
        CRegValue* v = l->value;
        if (v->GetKind() == kRegKindKey) {
            for (int32_t i = 0; i < v->GetCount(); ++i)
                if (CRegNode* sub = v->GetNode(i))
                    dropped += StripSecretValues(*sub);
        } else if (IsSecret(v->GetName())) {
            node.RemoveValue(v, 1);
            ++dropped;
        }
        l = next;
    }
    return dropped;
}

// Copies into the tree to the secrets that from holds and to lacks, descending only where both
// have a key of the same name. A value already in to wins, and a key missing there is not created
// for its secrets.
void CarrySecretValues(CRegNode& from, CRegNode& to)
{
    for (RegValueLink* l = from.GetFirst(); l; l = l->next) {
        CRegValue* v = l->value;
        if (v->GetKind() == kRegKindKey) {
            CRegValue* peer = to.Find(v->GetName());
            if (peer && peer->GetKind() == kRegKindKey && v->GetNode(0) && peer->GetNode(0))
                CarrySecretValues(*v->GetNode(0), *peer->GetNode(0));
        } else if (IsSecret(v->GetName()) && !to.Find(v->GetName())) {
            to.Add(std::make_unique<CRegValue>(*v));
        }
    }
}

CExpOptFile::CExpOptFile(int kind, const ExpOptHeader& header, CMessError* err)
    : m_err(err), m_kind(kind), m_header(header)
{ }

std::string CExpOptFile::SectionId() const
{
    return m_kind == 1 ? "MAIN" : m_kind == 2 ? "CASE" : "PROF";
}

std::string CExpOptFile::Extension() const
{
    return m_kind == 2 ? "xml" : "cfg";
}

std::string CExpOptFile::DefaultFileName() const
{
    const std::string product = CAppInfo().GetProductName(true);
    if (m_kind == 1)
        return "TextSubst_" + product + ".cfg";
    if (m_kind == 2)
        return "Settings_CaseFields.xml";
    return "Options_" + product + ".cfg";
}

std::string CExpOptFile::RegKeyPath() const
{
    return m_kind == 0 ? m_header.keyPath + "\\Profiles" : m_header.keyPath;
}

std::string CExpOptFile::NameValue() const
{
    return m_kind == 1 ? "ExpSubstName" : m_kind == 2 ? "ExpNotaName" : "ExpOptName";
}

HKEY CExpOptFile::ScopeRoot() const
{
    return m_header.scope == 1 ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

bool CExpOptFile::Write(const std::string& path, const CRegNode* tree, bool remember, IExpOptCheck* check)
{
    const std::string context = FormatStr("File: %s\r\nKind: %d", path.c_str(), m_kind);
    CRegNode copy;
    std::unique_ptr<CRegNode> read;
    CRegNode* node = nullptr;
    if (tree) {
        // Works on a copy, so stripping secrets does not alter the caller's tree.
        read = std::make_unique<CRegNode>(*tree);
        node = read.get();
    } else {
        node = &copy;
        if (const uint32_t rc = copy.ReadReg(ScopeRoot(), RegKeyPath().c_str())) {
            m_err->SetError("EXPW1RD8REG4KQ2", rc, {}, context);
            return false;
        }
    }
    // Saved passwords stay on this computer.
    StripSecretValues(*node);
    // Runs after the stripping, so the check object judges the tree that will be written.
    if (check && !check->CheckExport(*node, m_err)) {
        m_err->AddPoint("EXPW2CHK5NO7XA3");
        return false;
    }
    const int64_t size = node->GetStreamSize();
    // The size field has 32 bits, and the 60 bytes in front of the tree must fit in the same
    // range, so the largest tree is 4294967235 bytes. A negative size is an error code and is
    // passed on as such.
    if (size < 1 || size > int64_t(UINT32_MAX) - 60) {
        m_err->SetError(
            "EXPW3SZ0EMP6YB4", size < 0 ? uint32_t(size) : kErrInvalidData, SysErrText(kErrInvalidData), context);
        return false;
    }
    std::vector<uint8_t> buf(60 + static_cast<size_t>(size));
    // Direction 1 stores the tree into the buffer; ReadBody uses 0 to load it.
    const int64_t saved = node->TransferBuf(1, buf.data() + 60, size);
    if (saved < 0) {
        m_err->SetError("EXPW4SAV3NEG8ZC", uint32_t(saved), SysErrText(kErrInvalidData), context);
        return false;
    }
    std::memcpy(buf.data(), m_header.magic.data(), std::min<size_t>(12, m_header.magic.size()));
    // The format number; ReadBody refuses a file whose number is above 1. Raising it here locks
    // out programs with the present reader.
    PutU32(&buf[12], 1);
    PutU32(&buf[16], 0);
    PutU32(&buf[20], uint32_t(m_header.major));
    PutU32(&buf[24], uint32_t(m_header.minor));
    PutU32(&buf[28], uint32_t(m_header.build));
    const uint64_t now = NowFileTime();
    // The 64-bit time is split into two fields, low half first.
    PutU32(&buf[32], uint32_t(now));
    PutU32(&buf[36], uint32_t(now >> 32));
    // One directory entry follows, filling bytes 48 to 59: section id, tree size and the offset 60
    // at which the tree begins.
    PutU32(&buf[40], 1);
    PutU32(&buf[44], 0);
    std::memcpy(&buf[48], SectionId().data(), 4);
    PutU32(&buf[52], uint32_t(size));
    PutU32(&buf[56], 60);

    // Written beside the target and renamed over it only when complete: a failed export
    // leaves any file of that name as it was.
    std::string tmp = path + ".XXXXXX";
    // mkstemp replaces the X characters in tmp with the name it created, so rename and unlink
    // below use the real one. Being in the target's folder keeps the rename within one file
    // system.
    Fd out;
    out.fd = ::mkstemp(tmp.data());
    if (out.fd < 0) {
        m_err->SetError("EXPW5CRE9OPN2DD", Win32FromErrno(errno), {}, context);
        return false;
    }
    // The data is forced to disk before the rename, so the final name does not come to stand for
    // content still unwritten. errno is saved at once because close may change it.
    bool ok = WriteAll(out.fd, buf.data(), buf.size()) && ::fsync(out.fd) == 0;
    int err = ok ? 0 : errno;
    // close can still report a failed write; its error counts only when nothing failed earlier.
    if (::close(out.fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    // Already closed, so the destructor must not close the number again.
    out.fd = -1;
    if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        m_err->SetError("EXPW6WRT1FIL4EE", Win32FromErrno(err), {}, context);
        return false;
    }
    // Only an export of the registry's own settings changes the remembered path; one of a caller's
    // tree does not.
    if (!tree && remember)
        RememberPath(path);
    return true;
}

// Expects fd just behind the header and reads on from there without seeking. True with an empty
// node means a valid file without sections; packed is set by then.
bool CExpOptFile::ReadBody(int fd, const std::string& path, uint64_t fileLen, const uint8_t* header,
    std::unique_ptr<CRegNode>& node, uint32_t& packed)
{
    (void)path;
    const std::string lenText = FormatStr("File length: %llu", (unsigned long long)fileLen);
    // The magic is compared piece by piece, 4 bytes, 8, then 3 more and the last one, so that each
    // mismatch gets its own error point.
    if (std::memcmp(header, m_header.magic.data(), 4) != 0) {
        m_err->SetError("EXPR3MG0ORL5TA1", 0, {}, {});
        return false;
    }
    if (std::memcmp(header, m_header.magic.data(), 8) != 0) {
        m_err->SetError("EXPR4MG1OPT6TB2", 0, "The configuration file has the wrong type of data.");
        return false;
    }
    if (std::memcmp(header + 8, m_header.magic.data() + 8, 3) != 0) {
        m_err->SetError("EXPR5MG2HVK7TC3", 0, "The configuration file is for another program.");
        return false;
    }
    if (header[11] != static_cast<uint8_t>(m_header.magic[11])) {
        m_err->SetError("EXPR6MG3PRG8TD4", 0, "The configuration file is for another program.");
        return false;
    }
    if (GetU32(header + 12) > 1) {
        m_err->SetError("EXPR7FMT4VER9TE", 0, "Use the latest version of the program to open the file.");
        return false;
    }
    const int32_t major = static_cast<int32_t>(GetU32(header + 20));
    const int32_t minor = static_cast<int32_t>(GetU32(header + 24));
    const int32_t build = static_cast<int32_t>(GetU32(header + 28));
    // Minor counts as hundredths of major: 5 and 12 become 512, which is higher than 5 and 9 with
    // 509. The build number is not compared, and 64 bits keep a huge major from overflowing.
    if (int64_t(major) * 100 + minor > int64_t(m_header.major) * 100 + m_header.minor) {
        m_err->SetError("EXPR8VER5HIG0TF", 0, "The configuration file was created for a higher version of the program.",
            FormatStr("File version: %d.%d", major, minor));
        return false;
    }
    // Major takes the top byte, minor the next and build the low 16 bits: 5, 2, 300 gives
    // 0x0502012C. StoreVersion unpacks the same layout.
    packed = (uint32_t(major) & 0xFF) << 24 | (uint32_t(minor) & 0xFF) << 16 | (uint32_t(build) & 0xFFFF);
    const uint32_t entries = GetU32(header + 40);
    if (entries == 0)
        return true;
    // Computed in 64 bits so a large entry count cannot wrap, and compared with the file length
    // before memory is allocated for the directory.
    const uint64_t dirEnd = kExpOptHeaderSize + 12ULL * entries;
    if (dirEnd > fileLen) {
        m_err->SetError("EXPR9DIR6LEN1TG", 0, {}, lenText);
        return false;
    }
    std::vector<uint8_t> dir(12ULL * entries);
    if (!ReadAll(fd, dir.data(), dir.size())) {
        m_err->SetError("EXPRADIR7RD2TH0", errno ? Win32FromErrno(errno) : kErrHandleEof);
        return false;
    }
    const uint32_t size = GetU32(&dir[4]);
    const uint32_t offset = GetU32(&dir[8]);
    if (offset > dirEnd) {
        m_err->SetError("EXPRBOFS8BEY3TI", 0, {}, lenText);
        return false;
    }
    // The subtraction cannot go below zero because dirEnd was checked against fileLen above. It
    // also bounds the allocation that follows by the file's real length.
    if (size > fileLen - dirEnd) {
        m_err->SetError("EXPRCSEC9LEN4TJ", 0, {}, lenText);
        return false;
    }
    std::vector<uint8_t> data(size);
    if (!ReadAll(fd, data.data(), data.size())) {
        m_err->SetError("EXPRDSEC0RD5TK1", errno ? Win32FromErrno(errno) : kErrHandleEof);
        return false;
    }
    node = std::make_unique<CRegNode>();
    const int64_t loaded = node->TransferBuf(0, data.data(), int64_t(data.size()));
    if (loaded < 0) {
        m_err->SetError("EXPRELOD1NEG6TL", uint32_t(loaded), SysErrText(kErrHandleEof));
        // A partly loaded tree must not reach the caller.
        node.reset();
        return false;
    }
    return true;
}

// With place the tree goes to the caller, the registry stays untouched and check is not consulted;
// without it the import goes into the registry. extraAccess matters only for that write, and
// packedVersion is filled only on success.
bool CExpOptFile::Read(const std::string& path, std::unique_ptr<CRegNode>* place, bool remember, uint32_t extraAccess,
    uint32_t* packedVersion, IExpOptCheck* check)
{
    // Reset first, so a failed read does not report the count of an earlier one.
    m_droppedSecrets = 0;
    uint8_t header[kExpOptHeaderSize] = {};
    bool haveHeader = false;
    bool ok = false;
    uint32_t packed = 0;
    std::unique_ptr<CRegNode> node;
    {
        Fd in;
        in.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st { };
        if (in.fd < 0 || ::fstat(in.fd, &st) != 0) {
            m_err->SetError("EXPR1OPN2FIL7TM", Win32FromErrno(errno), {}, path);
        } else if (uint64_t(st.st_size) < kExpOptHeaderSize) {
            m_err->SetError("EXPR2SHT3LEN8TN", 0, {}, FormatStr("File length: %lld", (long long)st.st_size));
        } else if (!ReadAll(in.fd, header, sizeof header)) {
            m_err->SetError("EXPRFHDR4RD9TO2", errno ? Win32FromErrno(errno) : kErrHandleEof);
        } else {
            haveHeader = true;
            ok = ReadBody(in.fd, path, uint64_t(st.st_size), header, node, packed);
        }
    }
    if (ok && node) {
        // Secrets are not taken from a file; the ones this computer holds are kept.
        m_droppedSecrets = StripSecretValues(*node);
        if (place) {
            *place = std::move(node);
        } else if (check && !check->CheckImport(*node, m_err)) {
            m_err->AddPoint("EXPRGCHK5NO0TP3");
            ok = false;
        } else {
            CRegNode current;
            // A failed read is not an error: without readable current settings there are no
            // secrets to keep. The carrying must precede WriteReg, while the old values are still
            // there.
            if (current.ReadReg(ScopeRoot(), RegKeyPath().c_str()) == 0)
                CarrySecretValues(current, *node);
            // One transaction: a failed write leaves the previous profiles.
            if (const uint32_t rc = node->WriteReg(ScopeRoot(), RegKeyPath().c_str(), nullptr, 0, extraAccess)) {
                m_err->SetError("EXPRHWRT6REG1TQ", rc, {},
                    FormatStr("Root: %s\r\nPath: %s", m_header.scope == 1 ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER",
                        RegKeyPath().c_str()));
                ok = false;
            }
        }
    }
    if (ok) {
        if (packedVersion)
            *packedVersion = packed;
        if (!place) {
            // The version record describes the profiles in the registry, so only a profile import
            // updates it, in the same root.
            if (m_kind == 0)
                StoreVersion(ScopeRoot(), packed);
            if (remember)
                RememberPath(path);
        }
        return true;
    }
    std::string ext = FormatStr("File: %s\r\nKind: %d", path.c_str(), m_kind);
    // The header is dumped only when it was read in full; otherwise the buffer would show bytes
    // that are not in the file.
    if (haveHeader)
        ext += "\r\nHeader: " + BinToHexText(header, sizeof header);
    m_err->AddTextExt(ext);
    if (m_err->GetText().empty())
        m_err->SetText("The program cannot open the file \"" + path
            + "\".\r\n\r\nThis file is corrupted or has an incorrect data format.");
    return false;
}

// Splits the path for the next dialog: /home/cfg/a.cfg is kept as folder /home/cfg/ and name
// a.cfg, the name under a value of its own per kind. It goes to the current user even when the
// settings are machine-wide. A key that cannot be opened does not fail the transfer.
void CExpOptFile::RememberPath(const std::string& path)
{
    if (path.empty())
        return;
    const std::filesystem::path p(path);
    std::string folder = p.parent_path().string();
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    CRegAccess reg(m_err);
    if (!reg.Open(HKEY_CURRENT_USER, (m_header.keyPath + "\\OptionVersion").c_str(), KEY_WRITE))
        return;
    reg.SetStr("ExpOptPath", folder.c_str());
    reg.SetStr(NameValue().c_str(), p.filename().c_str());
}

void CExpOptFile::StoreVersion(HKEY root, uint32_t packed)
{
    // Zero means the file gave no version, so the stored one is kept.
    if (packed == 0)
        return;
    CRegAccess reg(m_err);
    if (!reg.Open(root, (m_header.keyPath + "\\ProfVersion").c_str(), KEY_WRITE))
        return;
    reg.SetDword("MajorVer", packed >> 24);
    reg.SetDword("MinorVer", (packed >> 16) & 0xFF);
    reg.SetDword("NumbBuild", packed & 0xFFFF);
}
