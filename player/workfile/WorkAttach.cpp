/*
 * Finds an attachment record in a recording's data, checks it and writes its bytes to a new file.
 * ExtractAttachRecord drives the work: GetAttachRecord gives size and data position,
 * SanitizeAttachName turns the stored path into a plain file name, and the data is then copied
 * piece by piece, deciphered on the way when sealed. Errors go to the channel given, or to the
 * application's when it is null.
 */
#include "WorkAttach.h"

#include "CryptData.h"
#include "MessError.h"
#include "WorkSeal.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kErrBadRecord = 13;
constexpr uint32_t kErrAccess = 5;
constexpr size_t kMaxName = 120;
// Also the amount handed to each decipher call, so changing it changes how sealed data is split.
constexpr size_t kPiece = 65535;

uint32_t U32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint64_t U64(const uint8_t* p)
{
    return uint64_t(U32(p)) | uint64_t(U32(p + 4)) << 32;
}

// Length of the valid UTF-8 sequence at s[i], 0 when invalid.
size_t Utf8Len(std::string_view s, size_t i)
{
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length: 0xC3 >> 5 is 6, so two bytes; 0xE2 >> 4 is 14, so three.
    // 0xC0 and 0xC1 are refused below, as they could only spell ASCII in two bytes.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (!n || i + n > s.size() || (n == 2 && c < 0xC2))
        return 0;
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
            return 0;
    return n;
}

// Cuts to at most max bytes on a character boundary.
std::string CutUtf8(const std::string& s, size_t max)
{
    if (s.size() <= max)
        return s;
    size_t i = 0;
    // Needs valid UTF-8: an invalid byte has length 0 and the loop would not advance.
    // SanitizeAttachName has replaced such bytes before it calls this.
    while (i < s.size()) {
        size_t n = Utf8Len(s, i);
        if (i + n > max)
            break;
        i += n;
    }
    return s.substr(0, i);
}

} // namespace

std::string SanitizeAttachName(std::string_view stored)
{
    size_t cut = stored.find_last_of("/\\");
    std::string_view base = cut == std::string_view::npos ? stored : stored.substr(cut + 1);
    std::string out;
    for (size_t i = 0; i < base.size();) {
        size_t n = Utf8Len(base, i);
        if (!n) {
            // One underscore for each bad byte; the scan resumes at the very next byte, so valid
            // text after it survives.
            out += '_';
            ++i;
            continue;
        }
        unsigned char c = static_cast<unsigned char>(base[i]);
        // strchr would also match a zero byte, but the control character test has caught that
        // first.
        if (n == 1 && (c < 0x20 || c == 0x7F || std::strchr("/\\:*?\"<>|", c)))
            out += '_';
        else
            out.append(base.substr(i, n));
        i += n;
    }
    // Removing leading dots rules out hidden names as well as "." and "..".
    size_t b = out.find_first_not_of(". ");
    out = b == std::string::npos ? std::string() : out.substr(b);
    while (!out.empty() && (out.back() == '.' || out.back() == ' '))
        out.pop_back();
    if (out.size() > kMaxName) {
        size_t dot = out.rfind('.');
        // An extension of up to 16 bytes, dot included, survives the cut: ".pdf" leaves 116 bytes
        // for the stem. A longer one is cut like the rest of the name.
        std::string ext = dot != std::string::npos && out.size() - dot <= 16 ? out.substr(dot) : std::string();
        out = CutUtf8(out.substr(0, out.size() - ext.size()), kMaxName - ext.size()) + ext;
    }
    return out.empty() ? "attachment" : out;
}

std::string AttachPrivateFolder(CMessError* pErr, const std::string& base)
{
    if (!pErr)
        pErr = &g_MessErr;
    std::string dir;
    if (!base.empty())
        dir = base + "/hvplayer-attach";
    else if (const char* rt = std::getenv("XDG_RUNTIME_DIR"); rt && *rt)
        dir = std::string(rt) + "/hvplayer-attach";
    else {
        const char* tmp = std::getenv("TMPDIR");
        dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/hvplayer-attach-" + std::to_string(getuid());
    }
    // A folder that exists already passes here; the checks below decide whether it may be used.
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        pErr->SetError("WATTFOLDER00001", kErrAccess, "The attachment folder \"" + dir + "\" cannot be created.");
        return {};
    }
    // Someone else's folder or a link planted in a shared temporary folder is refused.
    struct stat st { };
    // lstat does not follow a link, so a link fails the directory test instead of passing as its
    // target. The chmod brings an existing folder of the user back to 0700.
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()
        || chmod(dir.c_str(), 0700) != 0) {
        pErr->SetError("WATTFOLDER00002", kErrAccess, "The attachment folder \"" + dir + "\" is not private.");
        return {};
    }
    return dir;
}

bool GetAttachRecord(ISealStore& store, uint64_t P, AttachInfo& out, CMessError* pErr)
{
    if (!pErr)
        pErr = &g_MessErr;
    // The head is an 8-byte tag, the 8-byte total length T and the 4-byte info length X; X bytes
    // of info and then the data follow.
    uint8_t head[20];
    if (!store.ReadAt(P, head, 20) || strncasecmp(reinterpret_cast<char*>(head), "attx#bgn", 8) != 0) {
        pErr->SetError("WATTRECORD00001", kErrBadRecord, "No attachment record at its position.");
        return false;
    }
    uint64_t T = U64(head + 8);
    uint32_t X = U32(head + 16);
    // The length comes from the file: it is checked before anything is allocated for it.
    std::vector<uint8_t> info;
    if (X <= (1u << 20))
        info.resize(X);
    if (X > (1u << 20) || !store.ReadAt(P + 20, info.data(), X)) {
        pErr->SetError("WATTRECORD00002", kErrBadRecord, "The attachment record is damaged.");
        return false;
    }
    // T must be X + 36 + data size: X = 30 with 1000 data bytes needs T = 1066. X < 12 is tested
    // first because the size is read from info bytes 4 to 11. X above 20 leaves room for the path.
    if (X < 12 || uint64_t(X) + 36 + U64(info.data() + 4) != T || X <= 20) {
        pErr->SetError("WATTRECORD00003", kErrBadRecord, "The lengths of the attachment record do not add up.");
        return false;
    }
    out.flags = U32(info.data());
    out.size = U64(info.data() + 4);
    out.dataPos = P + 20 + X;
    // The stored path follows the fixed part of the info block, zero-terminated.
    const char* s = reinterpret_cast<const char*>(info.data() + 20);
    // The length is bounded by the block, so a path without its terminating zero ends with the
    // block.
    out.path.assign(s, strnlen(s, X - 20));
    return true;
}

bool ExtractAttachRecord(ISealStore& store, uint64_t P, const std::string& contentKey, const std::string& folder,
    std::string& outPath, CMessError* pErr)
{
    if (!pErr)
        pErr = &g_MessErr;
    AttachInfo a;
    if (!GetAttachRecord(store, P, a, pErr))
        return false;
    const bool sealed = a.flags & 2;
    if (sealed && contentKey.empty()) {
        pErr->SetError(
            "WATTEXTRACT0001", kErrAccess, "The attachment is sealed. Enter the password of the recording first.");
        return false;
    }
    std::string name = SanitizeAttachName(a.path), ext;
    if (size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) {
        ext = name.substr(dot);
        name.resize(dot);
    }
    int fd = -1;
    for (int n = 1; n <= 999 && fd < 0; ++n) {
        // The number goes before the extension: "report.pdf" gives "~report1.pdf", then
        // "~report2.pdf".
        std::string path = folder + "/~" + name + std::to_string(n) + ext;
        // O_EXCL makes creating the file the test for a free name, so two extractions cannot get
        // the same one. Only EEXIST moves on to the next number; other errors end the search.
        fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0)
            outPath = path;
        else if (errno != EEXIST)
            break;
    }
    if (fd < 0) {
        pErr->SetError("WATTEXTRACT0002", kErrAccess, folder + "/~" + name + ext);
        return false;
    }
    std::vector<uint8_t> buf(kPiece);
    bool ok = true;
    for (uint64_t at = 0; ok && at < a.size;) {
        // 70000 bytes go as pieces of 65535 and 4465.
        size_t n = size_t(std::min<uint64_t>(kPiece, a.size - at));
        ok = store.ReadAt(a.dataPos + at, buf.data(), n);
        if (ok && sealed)
            CryptData_CryptOnceInPlace(contentKey, buf.data(), int32_t(n));
        for (size_t w = 0; ok && w < n;) {
            ssize_t r = write(fd, buf.data() + w, n - w);
            // An interrupted write is repeated and a short one goes on from w; a write of 0 bytes
            // counts as a failure, which keeps the loop from spinning.
            ok = r > 0 || (r < 0 && errno == EINTR);
            if (r > 0)
                w += size_t(r);
        }
        at += n;
    }
    ok = ok && fchmod(fd, 0400) == 0;
    // The file is closed even after a failure, and an error from close counts too, since a delayed
    // write error can first show there.
    ok = close(fd) == 0 && ok;
    if (!ok) {
        // No partial copy stays behind. The message needs outPath, so it is cleared last.
        unlink(outPath.c_str());
        pErr->SetError("WATTEXTRACT0003", kErrAccess, "The attachment could not be extracted to \"" + outPath + "\".");
        outPath.clear();
    }
    return ok;
}

bool AttachCopyStamp(const std::string& path, uint8_t out[kAttachStampSize])
{
    struct stat st { };
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const uint64_t v[2]
        = {uint64_t(st.st_size), uint64_t(st.st_mtim.tv_sec) * 1000000000u + uint64_t(st.st_mtim.tv_nsec)};
    // Size first, then the time in nanoseconds, each lowest byte first whatever the machine's byte
    // order.
    for (int i = 0; i < 2; ++i)
        for (int b = 0; b < 8; ++b)
            out[i * 8 + b] = uint8_t(v[i] >> (8 * b));
    return true;
}
