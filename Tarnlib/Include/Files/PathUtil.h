// Path parts and path utilities. Free functions without state, callable from any thread.
//
// Two forms of path meet here. Paths that recordings, URLs and settings carry may be in
// Windows form (drive letter and colon, backslashes, \\server\share); SplitPath and
// TrailBackslash keep their exact Windows-form results for those. Native paths use '/': a
// path with no drive and no backslash is native, and its folder parts end in '/' (the root
// stays "/").
#pragma once
#include <cstddef>
#include <string>

class CMessError;

struct PathParts {
    std::string FullPath;     // the path unchanged
    std::string Drive;        // "C:" when the second character is a colon
    std::string Dir;          // behind the drive up to and including the last separator
    std::string Name;         // file name without extension
    std::string Ext;          // extension with its dot
    std::string FolderBs;     // folder with a trailing separator; empty when there is none
    std::string FolderNoBs;   // folder without it
    std::string FolderRootBs; // as FolderNoBs, but a drive root reads C:\ (and "/" stays "/")
    std::string NameExt;      // file name with extension
};

// Splits a path into its nine parts without consulting the file system; null gives all empty.
// A directory, name or extension of more than 511 characters empties all but FullPath.
PathParts SplitPath(const char* path);
inline PathParts SplitPath(const std::string& path)
{
    return SplitPath(path.c_str());
}

// Adds (add) or removes a trailing backslash; only a backslash counts. The destination holds
// the result, or is empty when the source is missing or the result does not fit in size
// characters (terminating zero included).
void TrailBackslash(const char* src, bool add, char* dst, size_t size);
// The same on strings, with the 520-character limit the callers always used.
std::string TrailBackslash(const std::string& src, bool add, size_t size = 520);
// Native form: adds or removes a trailing '/'; "/" itself keeps its slash.
std::string TrailSlash(const std::string& src, bool add);

// The nearest existing folder of a path (followed by the file's name for a file path);
// empty (or the name alone) when no folder on the way up exists.
std::string GetExistingPath(const std::string& path, bool isFile);

// The temporary folder with its trailing separator ($TMPDIR, else /tmp).
std::string GetTempFolder();

// Shell folder identifiers the player uses.
enum : int {
    CSIDL_PERSONAL = 0x0005,
    CSIDL_NETHOOD = 0x0013,
    CSIDL_APPDATA = 0x001A,
    CSIDL_LOCAL_APPDATA = 0x001C,
    CSIDL_COMMON_APPDATA = 0x0023,
};

// The folder behind a shell identifier, without a trailing separator. False with an empty
// output when it is not known; the error is recorded only when err is given.
bool GetSpecialFolder(int csidl, std::string& out, CMessError* err = nullptr);

// Application-data folder, sub-folder and a trailing separator; empty when none is known.
std::string GetAppDataFolder(const std::string& subFolder);
// <app data>/<sub>/Debug/debug_<tag>.txt (the folder is not created).
std::string GetDebugFilePath(const std::string& subFolder, const std::string& tag);

// A native path the system cannot take: PATH_MAX bytes or more, or a part over NAME_MAX.
// Such a path is refused, never cut (a shortened path may name another file).
bool IsPathTooLong(const std::string& path);

bool FileExists(const std::string& path);     // exists and is not a folder
bool FolderExists(const std::string& path);   // exists and is a folder
bool IsFileReadOnly(const std::string& path); // exists and may not be written (folders too)
// True for a native path on a local disk; false for Windows-form paths (no drives here),
// relative and network paths.
bool IsOnFixedDrive(const std::string& path);

// Index of the first character from start on that a file name may not hold ("<>:\"/\\|*?"),
// else of a trailing dot, else -1.
int FindBadNameChar(const char* text, int start = 0);
inline int FindBadNameChar(const std::string& text, int start = 0)
{
    return FindBadNameChar(text.c_str(), start);
}
// Replaces every such character (and a single trailing dot) in place.
void ReplaceBadNameChars(char* buffer, char replacement);
void ReplaceBadNameChars(std::string& text, char replacement);
