/*
 * Creates, empties, measures and searches folders and files, reporting failures through a
 * CMessError. CreateFolder makes missing levels from the top down and calls RemoveFolderLevels to
 * undo its work when one fails. Emptying and measuring share a pattern: open the folder without
 * following links, read its entries, examine each relative to the open descriptor and recurse into
 * subfolders. One type table serves both the search for a file by type and the choice of an
 * extension. CreateFolder, RemoveFolderLevels and DeleteFolder record in g_MessErr when they are
 * given no error object.
 */
#include "FolderUtil.h"

#include "ErrTexts.h"
#include "MessError.h"
#include "PathUtil.h"
#include "Win32Error.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <glob.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using hvk::platform::LastWin32Error;
using hvk::platform::Win32FromErrno;

namespace {

// Site codes of the listing failures that the folder walk reports here (a folder that cannot
// be listed is no longer taken for an empty one).
constexpr const char* kSiteDeleteFolderList = "K7DQ2MZLX4RT9FE";

std::string Bracket(const std::string& s)
{
    return BracketLine(s.c_str());
}

std::string Join(const std::string& folder, const char* name)
{
    std::string p = folder;
    if (p.empty() || p.back() != '/')
        p += '/';
    return p + name;
}

// Both walks skip these two entries; following them would lead into the same folder again or out
// to its parent.
bool IsDots(const char* n)
{
    return (n[0] == '.' && n[1] == '\0') || (n[0] == '.' && n[1] == '.' && n[2] == '\0');
}

// Opens a folder for a walk without following a link, the named folder included; the
// separators behind the name are left off, as they would make the system follow a link.
int OpenFolderNoFollow(const std::string& path)
{
    return ::open(TrailSlash(path, false).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The code of a failed OpenFolderNoFollow: a link or a file is not a folder to walk.
uint32_t FolderOpenError()
{
    // With the flags used above, a link or a file fails with one of these two codes. errno must
    // still be that of the failed call, so nothing that changes it may run in between.
    return (errno == ENOTDIR || errno == ELOOP) ? uint32_t(hvk::platform::kErrDirectory) : LastWin32Error();
}

// The walk of DeleteFolder below an open folder descriptor (owned by the caller).
bool EmptyFolderAt(int dirFd, const std::string& shown, CMessError& e)
{
    // closedir closes the descriptor it was given, so the listing gets a duplicate and dirFd stays
    // usable for the calls below and for the caller. The duplicate shares the read position, so
    // dirFd should be freshly opened.
    int listFd = fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    if (listFd < 0) {
        e.SetError(kSiteDeleteFolderList, LastWin32Error(), {}, Bracket(shown));
        return false;
    }
    DIR* d = fdopendir(listFd);
    // The descriptor passes to the stream only on success, so here it is closed by hand, after the
    // code has been read from errno.
    if (!d) {
        uint32_t code = LastWin32Error();
        ::close(listFd);
        e.SetError(kSiteDeleteFolderList, code, {}, Bracket(shown));
        return false;
    }
    bool ok = true;
    for (;;) {
        // readdir returns null both at the end and on an error; only errno tells them apart, and
        // the end leaves it unchanged.
        errno = 0;
        dirent* ent = readdir(d);
        if (!ent) {
            if (errno != 0) {
                e.SetError(kSiteDeleteFolderList, Win32FromErrno(errno), {}, Bracket(shown));
                ok = false;
            }
            break;
        }
        if (IsDots(ent->d_name))
            continue;
        const std::string full = Join(shown, ent->d_name);
        struct stat st;
        if (fstatat(dirFd, ent->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue; // gone meanwhile: neither a file nor a folder any more
        if (S_ISDIR(st.st_mode)) {
            // If the folder is swapped for a link after the check above, O_NOFOLLOW makes this
            // open fail instead of following it.
            int sub = openat(dirFd, ent->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0) {
                if (errno == ENOENT)
                    continue;
                e.SetError(kSiteDeleteFolderList, LastWin32Error(), {}, Bracket(full));
                e.AddPoint("PN9JZ6RDS5Z2M6X");
                e.AddTextExt(Bracket(full));
                ok = false;
                break;
            }
            bool subOk = EmptyFolderAt(sub, full, e);
            ::close(sub);
            // The inner call has already set the error; each level on the way up adds its own
            // subfolder. In a walk begun at /a, a file that cannot be deleted in /a/b/c adds
            // /a/b/c first, then /a/b. What was deleted before stays deleted.
            if (!subOk) {
                e.AddPoint("PN9JZ6RDS5Z2M6X");
                e.AddTextExt(Bracket(full));
                ok = false;
                break;
            }
            // Has to come after the recursion, as only an empty folder can be removed; one that
            // has vanished meanwhile is fine.
            if (unlinkat(dirFd, ent->d_name, AT_REMOVEDIR) != 0 && errno != ENOENT) {
                e.SetError("4CRKEH2GKFSMXUE", LastWin32Error(), {}, Bracket(full));
                ok = false;
                break;
            }
        } else {
            // Files, and links as themselves: the target of a link is never touched.
            if (unlinkat(dirFd, ent->d_name, 0) != 0 && errno != ENOENT) {
                e.SetError("P6TBY7FFLZK9FYN", LastWin32Error(), {}, Bracket(full));
                ok = false;
                break;
            }
        }
    }
    closedir(d);
    return ok;
}

// Adds to *total without resetting it, each file rounded up to a multiple of 2048: 1 byte adds
// 2048, 2049 bytes add 4096 and an empty file 0. With recursive off, subfolders are neither
// counted nor listed. After a failure, total and list keep what was gathered so far.
bool FolderSizeAt(
    const std::string& path, bool recursive, uint64_t* total, CMessError& e, std::vector<std::string>* list)
{
    const std::string folder = TrailSlash(path, true);
    int fd = OpenFolderNoFollow(path);
    DIR* d = fd >= 0 ? fdopendir(fd) : nullptr;
    if (!d) {
        const uint32_t code = FolderOpenError();
        if (fd >= 0)
            ::close(fd);
        if (code != hvk::platform::kErrNoMoreFiles)
            e.SetError("PNHIITMGBFPIG3M", code, {}, Bracket(folder));
        return false;
    }
    bool ok = true;
    for (;;) {
        errno = 0;
        dirent* ent = readdir(d);
        if (!ent) {
            if (errno != 0) {
                e.SetError("IV6VECJC2A76KS8", Win32FromErrno(errno), {}, Bracket(folder));
                ok = false;
            }
            break;
        }
        if (IsDots(ent->d_name))
            continue;
        struct stat st;
        if (fstatat(dirfd(d), ent->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        const std::string full = folder + ent->d_name;
        if (S_ISDIR(st.st_mode)) {
            if (!recursive)
                continue;
            // The trailing slash marks folders in the list, and each comes before its contents.
            if (list)
                list->push_back(full + "/");
            if (!FolderSizeAt(full, recursive, total, e, list)) {
                e.AddPoint("XS84UQ4DUOPG459");
                ok = false;
                break;
            }
        } else {
            // A link counts as itself (its own small size), never as what it points to.
            *total += (uint64_t(st.st_size) + 2047) & ~uint64_t(2047);
            if (list)
                list->push_back(full);
        }
    }
    closedir(d);
    return ok;
}

// Ties one type flag to its extensions. The audio and video forms can differ: FTM_WMV is "wma" as
// audio and "wmv" as video.
struct TypeExt {
    FileTypeMask bit;
    const char* find;  // FindFileByTypes
    const char* audio; // GetFileTypeExt, audio form
    const char* video; // GetFileTypeExt, video form
};

// Row order matters: FindFileByTypes tries the types from top to bottom and takes the first file
// that exists.
constexpr TypeExt kTypeExts[] = {
    {FTM_WAV, "wav", "wav", "wav"},
    {FTM_MP3, "mp3", "mp3", "mp3"},
    {FTM_VOX, "vox", "vox", "vox"},
    {FTM_DSS, "dss", "dss", "dss"},
    {FTM_WMA, "wma", "wma", "wmv"},
    {FTM_HVK, "hvk", "hvk", "hvk"},
    {FTM_AVI, "avi", "avi", "avi"},
    {FTM_WMV, "wmv", "wma", "wmv"},
    {FTM_XML, "xml", "xml", "xml"},
    {FTM_PDF, "pdf", "pdf", "pdf"},
    {FTM_KTB, "ktb", "ktb", "ktb"},
    {FTM_TXT, "txt", "txt", "txt"},
    {FTM_XLS, "xls", "xls", "xls"},
    {FTM_DAT, "dat", "dat", "dat"},
    {FTM_CFG, "cfg", "cfg", "cfg"},
    {FTM_LST, "lst", "lst", "lst"},
    {FTM_CSV, "csv", "csv", "csv"},
    {FTM_CHM, "chm", "chm", "chm"},
    {FTM_EXE, "exe", "exe", "exe"},
    {FTM_MP2, "mp2", "mp2", "mp2"},
    {FTM_BMP, "bmp", "", ""},
    {FTM_JPG, "jpg", "", ""},
    {FTM_PNG, "png", "", ""},
    {FTM_M4A, "m4a", "m4a", "mp4"},
    {FTM_MP4, "mp4", "m4a", "mp4"},
    {FTM_MOV, "mov", "mov", "mov"},
    {FTM_HVKN, "hvkn", "", ""},
};

} // namespace

bool CreateFolder(const std::string& path, int* levelsCreated, CMessError* err)
{
    CMessError& e = err ? *err : g_MessErr;
    if (path.empty() || path[0] != '/' || path.find('\\') != std::string::npos) {
        // Relative and Windows-form paths name no place on this system.
        e.SetError("B5BDTXMURXB3K5K", hvk::platform::kErrBadPathname, {}, Bracket(path));
        return false;
    }
    const std::string requested = TrailSlash(path, false);

    // Missing levels, the requested folder first.
    std::vector<size_t> missing;
    // Walks up from the requested folder until one exists, noting the length of each missing
    // prefix. For /a/b/c with only /a present that is 6, then 4.
    std::string text = requested;
    while (text.size() > 1 && !FolderExists(text)) {
        missing.push_back(text.size());
        size_t last = text.rfind('/');
        text = last == 0 ? std::string("/") : text.substr(0, last);
    }
    if (missing.empty())
        return true;

    int made = 0;
    // Runs backwards, so parents are made first: length 4 gives /a/b, then 6 gives /a/b/c. Testing
    // before the decrement lets the unsigned index stop at 0.
    for (size_t i = missing.size(); i-- > 0;) {
        const std::string level = requested.substr(0, missing[i]);
        uint32_t code = 0;
        bool created = false;
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (::mkdir(level.c_str(), 0777) == 0) {
                created = true;
                break;
            }
            // Only a folder counts as done; a file of that name remains an error.
            if (errno == EEXIST && FolderExists(level)) {
                code = 0; // made by someone else meanwhile: that is what we wanted
                break;
            }
            code = errno == EEXIST ? uint32_t(hvk::platform::kErrAlreadyExists) : LastWin32Error();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (created) {
            ++made;
            continue;
        }
        if (code == 0)
            continue;
        const uint32_t count = uint32_t(missing.size());
        // The number of missing levels goes into the message lowest byte first, so 2 becomes the
        // bytes 2, 0, 0, 0.
        const uint8_t le[4] = {uint8_t(count), uint8_t(count >> 8), uint8_t(count >> 16), uint8_t(count >> 24)};
        e.SetError("RUKOLL5LFDZ0O2R", code, {}, Bracket(requested) + Bracket(level) + BinToHexText(le, 4));
        if (made > 0) {
            // Undo what this call made. Errors of the removal are only logged, through an
            // object of their own, so the first error stays the one recorded.
            CMessError removal;
            size_t slash = level.rfind('/');
            // The level that failed was not made here, so removal starts at its parent: a failure
            // at /a/b/c with one level made removes /a/b.
            RemoveFolderLevels(level.substr(0, slash), made, &removal);
        }
        return false;
    }
    if (levelsCreated)
        *levelsCreated = int(missing.size());
    return true;
}

// Removes the path itself and then its parents, one per level: 2 levels of /a/b/c remove c, then
// b. rmdir refuses a folder that is not empty, so no contents are deleted. The first refusal ends
// the work, and levels already removed stay removed.
bool RemoveFolderLevels(const std::string& path, int levels, CMessError* err)
{
    CMessError& e = err ? *err : g_MessErr;
    std::string text = TrailSlash(path, false);
    for (int i = 0; i < levels; ++i) {
        if (text.empty() || text == "/")
            break;
        if (::rmdir(text.c_str()) != 0) {
            e.SetError("NAAF2HZC8GJ9P9B", LastWin32Error(), {}, Bracket(path) + Bracket(text));
            return false;
        }
        size_t last = text.rfind('/');
        if (last == std::string::npos || last == 0)
            break; // the root is never removed
        text = text.substr(0, last);
    }
    return true;
}

// With a null err the failure shows in the result alone; g_MessErr is not used here.
bool DelFile(const std::string& path, CMessError* err)
{
    if (::unlink(path.c_str()) == 0)
        return true;
    uint32_t code = LastWin32Error();
    if (errno == ENOENT) {
        // A missing file is what the caller wants; a missing folder on the way is an error.
        size_t slash = path.rfind('/');
        // Without a slash, or with the last one in first place, the folder is the current one or
        // the root and needs no check.
        if (slash == std::string::npos || slash == 0 || FolderExists(path.substr(0, slash)))
            return true;
        code = hvk::platform::kErrPathNotFound;
    } else if (errno == EISDIR) {
        code = hvk::platform::kErrAccessDenied;
    }
    if (err)
        err->SetError("2QADUGY3N6V1ZOD", code, {}, Bracket(path));
    return false;
}

// Deletes what is inside the folder but leaves the folder itself in place. An empty path or a
// missing folder counts as success.
bool DeleteFolder(const std::string& path, CMessError* err)
{
    if (path.empty())
        return true;
    CMessError& e = err ? *err : g_MessErr;
    int fd = OpenFolderNoFollow(path);
    if (fd < 0) {
        if (errno == ENOENT)
            return true;
        e.SetError(kSiteDeleteFolderList, FolderOpenError(), {}, Bracket(path));
        return false;
    }
    bool ok = EmptyFolderAt(fd, TrailSlash(path, false), e);
    ::close(fd);
    return ok;
}

// An empty path or a null total counts as success and leaves everything untouched. The caller sets
// the starting value of *total.
bool GetFolderSize(
    const std::string& path, bool recursive, uint64_t* total, CMessError* err, std::vector<std::string>* list)
{
    if (path.empty() || !total)
        return true;
    CErrTarget e(err);
    return FolderSizeAt(path, recursive, total, *e, list);
}

bool FindFileByTypes(const std::string& path, FileTypeMask mask, std::string* found)
{
    if (found)
        *found = path;
    if (FileExists(path))
        return true;
    // A name with an extension is taken literally. One without, or with a bare dot at the end, is
    // completed: both "call" and "call." become "call.wav".
    if (SplitPath(path).Ext.size() > 1)
        return false;
    const bool endsInDot = !path.empty() && path.back() == '.';
    for (const auto& t : kTypeExts) {
        if (!(mask & t.bit))
            continue;
        std::string candidate = path + (endsInDot ? "" : ".") + t.find;
        if (FileExists(candidate)) {
            if (found)
                *found = candidate;
            return true;
        }
    }
    return false;
}

std::string GetFileTypeExt(FileTypeMask bit, bool video)
{
    // The flag has to match exactly, so a mask combining several types finds no row.
    for (const auto& t : kTypeExts)
        if (t.bit == bit)
            return video ? t.video : t.audio;
    return {};
}

bool FindFileSize(const std::string& nameOrPattern, uint64_t* size)
{
    if (size)
        *size = 0;
    if (nameOrPattern.empty())
        return false;
    std::string match = nameOrPattern;
    if (nameOrPattern.find_first_of("*?") != std::string::npos) {
        glob_t g {};
        // With several matches the one measured is whichever glob returns first, as GLOB_NOSORT
        // leaves the order open. GLOB_NOESCAPE keeps a backslash an ordinary character.
        int rc = glob(nameOrPattern.c_str(), GLOB_NOSORT | GLOB_NOESCAPE, nullptr, &g);
        if (rc != 0 || g.gl_pathc == 0) {
            globfree(&g);
            return false;
        }
        match = g.gl_pathv[0];
        globfree(&g);
    }
    struct stat st;
    // A link is measured as itself; a folder is found but reported with size 0.
    if (::lstat(match.c_str(), &st) != 0)
        return false;
    if (size)
        *size = S_ISDIR(st.st_mode) ? 0 : uint64_t(st.st_size);
    return true;
}
