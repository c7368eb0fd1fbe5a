/*
 * Goes through the subkeys of the list one by one: ReadEntry fetches path and stamp,
 * IsOurUnchangedCopy decides about the file, and the loop deletes the file and then the subkey.
 * The file goes first, so a failed deletion leaves the entry that still names it. An entry that
 * cannot be read is skipped with its subkey intact. Problems go to the log and are not returned to
 * the caller.
 */
#include "AttachCleanup.h"

#include "RegDefs.h"
#include "RegistryStore.h"
#include "STLHelper.h"
#include "WorkAttach.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace hvk::platform;

namespace {
constexpr uint32_t kNotFound = 2;
constexpr uint32_t kNoMoreItems = 259;

// Resolves the folder part and leaves the last name alone, so a link in that place is not
// followed: "/tmp/a/x.doc" gives the real path of "/tmp/a". A path without a slash, or directly
// under the root, gives an empty string.
std::string RealFolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return {};
    char buf[PATH_MAX];
    return ::realpath(path.substr(0, slash).c_str(), buf) ? std::string(buf) : std::string();
}

// True when the copy may be deleted: a plain file directly in the folder, unchanged.
bool IsOurUnchangedCopy(const std::string& path, const std::string& realFolder, const std::vector<uint8_t>& stamp)
{
    // The empty test is needed because RealFolderOf also returns an empty string on failure, and
    // two empty strings would compare equal.
    if (realFolder.empty() || RealFolderOf(path) != realFolder)
        return false;
    uint8_t now[kAttachStampSize];
    // The size is tested before memcmp, which would otherwise read past a short or absent stamp.
    return stamp.size() == kAttachStampSize && AttachCopyStamp(path, now)
        && std::memcmp(now, stamp.data(), kAttachStampSize) == 0;
}

struct Entry {
    std::string path;
    std::vector<uint8_t> stamp;
};

// Reads one entry; false (logged) when it cannot be read and must be left alone.
bool ReadEntry(RegKey list, const std::string& name, Entry* e, const AttachCleanupLog& log)
{
    RegKey sub = nullptr;
    uint32_t rc = RegOpenKey(list, name.c_str(), KEY_READ, &sub);
    if (rc != 0) {
        log(FormatStr("OpenAttachList: Open ERROR=%d [%s]\r\n", int(rc), name.c_str()));
        return false;
    }
    uint32_t type = 0;
    std::vector<uint8_t> data;
    rc = RegGetValue(sub, "", &type, &data);
    // The text ends at the first zero byte. A missing value is no error: the path stays empty and
    // the caller just removes the entry.
    if (rc == 0 && (type == REG_SZ || type == REG_EXPAND_SZ))
        e->path.assign(data.begin(), std::find(data.begin(), data.end(), uint8_t(0)));
    else if (rc != kNotFound && rc != 0) {
        log(FormatStr("OpenAttachList: QueryStringValue ERROR=%d [%s]\r\n", int(rc), name.c_str()));
        RegCloseKey(sub);
        return false;
    }
    // Without a binary stamp e->stamp stays empty, the size test later fails, and the file is kept
    // while its entry goes.
    if (RegGetValue(sub, kAttachStampValue, &type, &data) == 0 && type == REG_BINARY)
        e->stamp = data;
    rc = RegGetValue(sub, "DeleteRules", &type, &data);
    RegCloseKey(sub);
    // Just the type matters here: the value may be absent, but one of another type makes the whole
    // entry be left alone.
    if (rc == 0 && type != REG_DWORD) {
        log(FormatStr("OpenAttachList: QueryDWORDValue ERROR=%d [%s]\r\n", 13, name.c_str()));
        return false;
    }
    return true;
}
} // namespace

void ClearOpenAttachEntries(const std::string& regRoot, const std::string& folder, const AttachCleanupLog& log)
{
    RegKey list = nullptr;
    if (RegOpenKey(RegCurrentUser(), (regRoot + "\\OpenAttachList").c_str(), KEY_READ | KEY_WRITE, &list) != 0)
        return;
    RegKeyInfo info;
    uint32_t rc = RegQueryInfoKey(list, &info);
    if (rc != 0) {
        if (rc != kNotFound)
            log(FormatStr("OpenAttachList: GetCntSubKey ERROR=%d\r\n", int(rc)));
        RegCloseKey(list);
        return;
    }
    char buf[PATH_MAX];
    // Both sides of the comparison are resolved, so a link within the configured folder's path
    // does not make its own copies look foreign.
    const std::string realFolder
        = !folder.empty() && ::realpath(folder.c_str(), buf) ? std::string(buf) : std::string();
    for (int i = 0; i < int(info.subKeys); ++i) {
        std::string name;
        rc = RegEnumKey(list, uint32_t(i), &name);
        if (rc == kNoMoreItems)
            break;
        if (rc != 0) {
            log(FormatStr("OpenAttachList: EnumKey ERROR=%d\r\n", int(rc)));
            break;
        }
        Entry e;
        if (!ReadEntry(list, name, &e, log))
            continue;
        struct stat st { };
        // lstat does not follow links, so a link with a missing target still counts as present and
        // is examined.
        if (!e.path.empty() && ::lstat(e.path.c_str(), &st) == 0) {
            if (IsOurUnchangedCopy(e.path, realFolder, e.stamp)) {
                if (::unlink(e.path.c_str()) != 0) {
                    // Kept for the next run.
                    log(FormatStr("OpenAttachList: DeleteFile ERROR=%d [%s]\r\n", errno, e.path.c_str()));
                    continue;
                }
            } else {
                log(FormatStr("OpenAttachList: kept, not an unchanged copy [%s]\r\n", e.path.c_str()));
            }
        }
        // Deleting a subkey moves the later ones down, so the index steps back to meet the next
        // one. With A, B and C, deleting A puts B at 0, and the loop reads 0 again; once all are
        // gone, the enumeration reports no more items and the loop ends. A failed deletion leaves
        // the index to advance, so the same entry is not retried endlessly.
        rc = RegDeleteTree(list, name.c_str());
        if (rc == 0)
            --i;
        else
            log(FormatStr("OpenAttachList: DeleteSubKey ERROR=%d [%s]\r\n", int(rc), name.c_str()));
    }
    RegCloseKey(list);
}
