/*
 * Walks the registry list entry by entry: Clear collects the subkey names, reads each entry's path
 * and stamp, and lets Judge choose between deleting, keeping and dropping. Only a kept entry stays
 * in the registry for the next run. The default value of an entry holds the path, "Extracted" the
 * stamp.
 */
#include "OpenAttachList.h"

#include "AppInfo.h"
#include "MessError.h"
#include "RegAccess.h"
#include "RegistryStore.h"
#include "WorkAttach.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Delete removes the file and its entry, Keep leaves both, Drop removes the entry only.
enum class Verdict { Delete, Keep, Drop };

Verdict Judge(const std::string& path, const std::string& stamp, const fs::path& folder)
{
    std::error_code ec;
    const fs::path p(path);
    // No link is followed: the entry must be the file itself, directly in the folder.
    if (!p.is_absolute() || fs::weakly_canonical(p.parent_path(), ec) != folder || ec)
        return Verdict::Drop;
    const std::string now = AttachFileStamp(path);
    // Not a regular file (a link, a folder, gone), or listed without its stamp: not ours to judge.
    if (now.empty() || stamp.empty())
        return Verdict::Drop;
    return now == stamp ? Verdict::Delete : Verdict::Keep;
}

} // namespace

std::string COpenAttachList::KeyPath()
{
    return CAppInfo().GetRegistryRoot() + "\\OpenAttachList";
}

int COpenAttachList::Clear(const std::string& privateFolder, std::vector<std::string>* kept)
{
    CMessError err(1);
    CRegAccess list(&err);
    if (privateFolder.empty() || list.OpenIfExists(HKEY_CURRENT_USER, KeyPath().c_str(), KEY_READ) != 1)
        return 0;
    // The names are gathered before any key is deleted, since deleting while enumerating by index
    // would shift the remaining keys and skip some.
    std::vector<std::string> names;
    std::string name;
    for (uint32_t i = 0; hvk::platform::RegEnumKey(list.GetKey(), i, &name) == 0; ++i)
        names.push_back(name);
    list.Close();
    std::error_code ec;
    // Resolved once in the same way as each parent folder in Judge, so that the two compare equal.
    const fs::path folder = fs::weakly_canonical(privateFolder, ec);
    if (ec)
        return 0;
    int deleted = 0;
    for (const std::string& n : names) {
        const std::string key = KeyPath() + "\\" + n;
        CRegAccess entry(&err);
        std::string path, stamp;
        // An entry that cannot be opened leaves path empty, which is not absolute, so Judge
        // answers Drop.
        if (entry.OpenIfExists(HKEY_CURRENT_USER, key.c_str(), KEY_READ) == 1) {
            entry.ReadStr("", &path);
            entry.ReadStr("Extracted", &stamp);
        }
        entry.Close();
        const Verdict v = Judge(path, stamp, folder);
        if (v == Verdict::Keep) {
            if (kept)
                kept->push_back(path);
            continue;
        }
        if (v == Verdict::Delete && fs::remove(path, ec))
            ++deleted;
        CRegAccess::DeleteKeyTree(HKEY_CURRENT_USER, key.c_str(), &err);
    }
    return deleted;
}
