/*
 * Lists folders one level at a time, leaving the descent to the caller, and holds the path helpers
 * such walks share. The constructor fixes the device to stay on; Enter and Subfolders then record
 * (device, inode) pairs in one set, so a folder met twice is handed out once. Files needs none of
 * that state and is static. Both listings run through ForEachEntry, which also watches the stop
 * flag.
 */
#include "FolderWalk.h"

#include "XdgFolders.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace {

struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

bool IsDotName(const char* n)
{
    return n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0));
}

// Calls visit(folder descriptor, entry) for every entry but "." and "..", until the stop.
template<class Visit> bool ForEachEntry(const std::string& folder, const std::atomic<int>* stop, Visit visit)
{
    DirPtr dir(::opendir(folder.c_str()));
    if (!dir)
        return false;
    const int fd = ::dirfd(dir.get());
    while (const dirent* e = ::readdir(dir.get())) {
        // A stop still returns true, so the caller must look at its own flag to tell a shortened
        // listing from a full one.
        if (stop && stop->load())
            break;
        if (!IsDotName(e->d_name))
            visit(fd, e);
    }
    return true;
}

} // namespace

bool IsPathCoveredBy(const std::string& path, const std::string& folder)
{
    const std::string f = TrimFolderSlash(folder);
    if (f.empty() || path.compare(0, f.size(), f) != 0)
        return false;
    if (path.size() == f.size())
        return true;
    // The text of "/" already ends in the slash, so whatever follows lies below it. Otherwise the
    // next character decides: "/ab" has 'b' after "/a" and is refused.
    return f == "/" || path[f.size()] == '/';
}

std::string TrimFolderSlash(const std::string& folder)
{
    std::string f = folder;
    while (f.size() > 1 && f.back() == '/')
        f.pop_back();
    return f;
}

std::string JoinPath(const std::string& folder, const std::string& name)
{
    const std::string f = TrimFolderSlash(folder);
    return f == "/" ? "/" + name : f + "/" + name;
}

std::string FolderOfPath(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    // The folder of "/a" is "/", where the plain cut would give an empty text.
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOfPath(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool GetFileIdentity(const std::string& path, FileIdentity* out)
{
    struct stat st { };
    if (::stat(path.c_str(), &st) != 0)
        return false;
    out->size = int64_t(st.st_size);
    out->mtime = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    out->inode = int64_t(st.st_ino);
    return true;
}

bool IsExistingFolder(const std::string& path)
{
    struct stat st { };
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string AsciiLower(std::string name)
{
    // Bytes of multi-byte UTF-8 characters lie outside A to Z and pass unchanged.
    for (char& c : name)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return name;
}

bool IsTrashFolder(const std::string& folder)
{
    const std::string f = TrimFolderSlash(folder);
    const std::string name = NameOfPath(f);
    if (name == ".Trash" || name.rfind(".Trash-", 0) == 0)
        return true;
    const std::string data = hvk::platform::GetSpecialFolderPath(hvk::platform::SpecialFolder::AppData);
    return !data.empty() && f == JoinPath(data, "Trash");
}

bool NameMatchesPattern(const std::string& name, const std::string& pattern)
{
    // FNM_NOESCAPE makes a backslash in the pattern an ordinary character.
    return ::fnmatch(pattern.c_str(), name.c_str(), FNM_NOESCAPE | FNM_CASEFOLD) == 0;
}

CFolderWalk::CFolderWalk(const std::string& start)
{
    struct stat st { };
    // When this fails, m_haveDev stays false and Subfolders compares no devices.
    if (::stat(start.c_str(), &st) == 0) {
        m_haveDev = true;
        m_dev = uint64_t(st.st_dev);
    }
}

bool CFolderWalk::Enter(const std::string& folder)
{
    struct stat st { };
    // Unlike the test in Subfolders, stat follows links, so the start of a walk may itself be a
    // link to a folder.
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    return m_seen.insert({uint64_t(st.st_dev), uint64_t(st.st_ino)}).second;
}

bool CFolderWalk::Subfolders(const std::string& folder, std::vector<std::string>* out, const std::atomic<int>* stop)
{
    return ForEachEntry(folder, stop, [&](int fd, const dirent* e) {
        // Some file systems report DT_UNKNOWN for every entry; those go on to fstatat, which
        // settles the type.
        if (e->d_type == DT_LNK || (e->d_type != DT_DIR && e->d_type != DT_UNKNOWN))
            return;
        struct stat st { };
        // Never through a link: lstat tells a link from the folder it names.
        if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode))
            return;
        if (m_haveDev && uint64_t(st.st_dev) != m_dev)
            return;
        const std::string path = JoinPath(folder, e->d_name);
        if (!IsTrashFolder(path) && m_seen.insert({uint64_t(st.st_dev), uint64_t(st.st_ino)}).second)
            out->push_back(path);
    });
}

bool CFolderWalk::Files(
    const std::string& folder, const std::string& pattern, std::vector<std::string>* out, const std::atomic<int>* stop)
{
    return ForEachEntry(folder, stop, [&](int fd, const dirent* e) {
        if (e->d_type == DT_DIR || !NameMatchesPattern(e->d_name, pattern))
            return;
        struct stat st { };
        // Links and entries of unknown type are looked up with links followed, so a link to a
        // regular file counts and a broken one drops out.
        if (e->d_type != DT_REG && (::fstatat(fd, e->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)))
            return;
        out->push_back(JoinPath(folder, e->d_name));
    });
}
