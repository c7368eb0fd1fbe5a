// The rules every walk of folders in find in files and the index follows: a directory reached
// through a symbolic link is never entered, a directory already seen (device, inode) is not
// entered again, the walk stays on the file system of the folder it started in, and trash
// folders are passed over. Paths keep their case (the file system tells them apart).
#pragma once
#include <atomic>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

// True when path equals folder or lies below it ("/" after the folder's text): "/a" covers
// "/a" and "/a/b" but not "/ab".
bool IsPathCoveredBy(const std::string& path, const std::string& folder);
// The folder without trailing slashes ("/" stays "/").
std::string TrimFolderSlash(const std::string& folder);
// folder + "/" + name, without doubling the slash of "/".
std::string JoinPath(const std::string& folder, const std::string& name);
// The folder part and the name of a file path.
std::string FolderOfPath(const std::string& path);
std::string NameOfPath(const std::string& path);

// What tells the index that a file changed since it was read: size, modification time in
// nanoseconds and inode.
struct FileIdentity {
    int64_t size = 0;
    int64_t mtime = 0;
    int64_t inode = 0;

    bool operator==(const FileIdentity&) const = default;
};
bool GetFileIdentity(const std::string& path, FileIdentity* out);

// Whether the path names an existing folder (through links).
bool IsExistingFolder(const std::string& path);

// The name with ASCII letters lowered: how the index keeps names for the pattern test.
std::string AsciiLower(std::string name);

// A freedesktop trash folder: the user's $XDG_DATA_HOME/Trash, or a file system's ".Trash"
// or ".Trash-<uid>" folder (and so everything below them).
bool IsTrashFolder(const std::string& folder);
// The file-name pattern test of the walk and the index (* and ?, letters compared without
// case, as the pattern of a search has always been matched).
bool NameMatchesPattern(const std::string& name, const std::string& pattern);

class CFolderWalk {
public:
    // start: the folder the walk begins in; its device is the one the walk stays on.
    explicit CFolderWalk(const std::string& start);

    // The subfolders of folder that the walk may enter, in the order the file system lists
    // them: no symbolic links, no folders seen before, none on another device, no trash.
    // Marks them seen. False when the folder cannot be read.
    bool Subfolders(const std::string& folder, std::vector<std::string>* out, const std::atomic<int>* stop = nullptr);
    // Marks a folder seen (the start of a walk); false when it was seen before or is no folder.
    bool Enter(const std::string& folder);

    // The files of one folder (regular files, links to them included) whose names match the
    // pattern, in the order the file system lists them. False when the folder cannot be read.
    static bool Files(const std::string& folder, const std::string& pattern, std::vector<std::string>* out,
        const std::atomic<int>* stop = nullptr);

private:
    bool m_haveDev = false;
    uint64_t m_dev = 0;
    std::set<std::pair<uint64_t, uint64_t>> m_seen;
};
