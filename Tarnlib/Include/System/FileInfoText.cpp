/*
 * Builds readable descriptions of files from stat data, the build's own version constants and the
 * desktop's MIME settings. Version queries all pass through one function that recognises the
 * system's own files and gives an error text for others; the folder listing puts that summary at
 * the end of each entry. The application lookup goes from extension to MIME type to desktop entry
 * to program. Functions share no mutable state, and most failures show up as text or unchanged
 * outputs.
 */
#include "FileInfoText.h"

#include "AppInfo.h"
#include "ModuleList.h"
#include "PathUtil.h"
#include "STLHelper.h"
#include "TimeText.h"
#include "XdgMimeApps.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The order must match VersionFieldIndex, since the enum values index this table.
constexpr const char* kFieldNames[12]
    = {"Comments", "InternalName", "ProductName", "CompanyName", "LegalCopyright", "ProductVersion", "FileDescription",
        "LegalTrademarks", "PrivateBuild", "FileVersion", "OriginalFilename", "SpecialBuild"};

std::string NamePart(const std::string& path)
{
    const size_t p = path.find_last_of('/');
    return p == std::string::npos ? path : path.substr(p + 1);
}

std::string Canonical(const std::string& path)
{
    // With a null buffer realpath allocates the result, which has to be freed here. It fails for a
    // path that does not exist, which gives an empty string.
    char* r = realpath(path.c_str(), nullptr);
    if (!r)
        return std::string();
    std::string out = r;
    free(r);
    return out;
}

// Our own deliverables carry the build's version.
bool IsOwnFile(const std::string& file)
{
    const std::string canon = Canonical(file);
    if (canon.empty())
        return false;
    // Both sides are resolved, so a relative path or a link to the running program still matches.
    if (canon == Canonical(hvk::platform::MainProgramPath()))
        return true;
    // The name is taken after links are resolved: what counts is the target's name, not the
    // link's, and the folder plays no part.
    const std::string name = NamePart(canon);
    for (const char* own : {"hvplayer", "hvkfilt.so", "hvkprop.so", "libhvkfilt.so", "libhvkprop.so"})
        if (name == own)
            return true;
    return false;
}

} // namespace

const char* VersionFieldName(int index)
{
    return index >= 0 && index < 12 ? kFieldNames[index] : "?";
}

// Fills only the requested fields that have a value; other entries of out keep what they held.
// Indices outside 0 to 11 are skipped without failing the call.
bool GetVersionFields(VersionFields& out, const std::string& file, const int* indices, int count, std::string* errText)
{
    if (!indices || count <= 0)
        return false;
    struct stat st;
    // Any stat failure is reported as 2, the Win32 code for a file not found; an existing file
    // that is not one of ours gets 1813.
    const uint32_t noRecord = ::stat(file.c_str(), &st) != 0 ? 2u : kErrResourceTypeNotFound;
    if (noRecord != kErrResourceTypeNotFound || !IsOwnFile(file)) {
        if (errText)
            *errText = FormatStr("::GetFileVersionInfoSize ERROR=%u", noRecord);
        return false;
    }
    const CAppInfo app;
    const std::string version
        = FormatStr("%d.%d.%d", CAppInfo::kMajorVersion, CAppInfo::kMinorVersion, CAppInfo::kBuildNumber);
    VersionFields own;
    // Uses the name as the caller gave it, so a link shows its own name here although the
    // ownership test looked at its target.
    own[VF_InternalName] = NamePart(file);
    own[VF_ProductName] = app.GetProductName();
    own[VF_CompanyName] = app.GetCompanyName();
    own[VF_ProductVersion] = version;
    own[VF_FileDescription] = app.GetProductName();
    own[VF_FileVersion] = version;
    own[VF_OriginalFilename] = NamePart(file);
    for (int i = 0; i < count; ++i) {
        const int idx = indices[i];
        if (idx >= 0 && idx < 12 && !own[idx].empty())
            out[idx] = own[idx];
    }
    return true;
}

std::string GetVersionSummary(const std::string& file)
{
    static constexpr int kIdx[]
        = {VF_CompanyName, VF_ProductName, VF_ProductVersion, VF_OriginalFilename, VF_FileVersion};
    VersionFields f;
    std::string err;
    // On failure the error text takes the place of the summary, so callers cannot tell the two
    // apart by type.
    if (!GetVersionFields(f, file, kIdx, 5, &err))
        return err;
    std::string s;
    if (!f[VF_CompanyName].empty())
        s += " cm=[" + f[VF_CompanyName] + "]";
    if (!f[VF_ProductName].empty())
        s += " pr=[" + f[VF_ProductName] + "]";
    if (!f[VF_ProductVersion].empty())
        s += " vp=" + f[VF_ProductVersion];
    if (!f[VF_OriginalFilename].empty())
        s += " fl=[" + f[VF_OriginalFilename] + "]";
    if (!f[VF_FileVersion].empty())
        s += " vf=" + f[VF_FileVersion];
    return TrimSpace(s);
}

std::string GetFileVersion(const std::string& file)
{
    const int idx = VF_FileVersion;
    VersionFields f;
    std::string err;
    if (!GetVersionFields(f, file, &idx, 1, &err))
        return err;
    return f[VF_FileVersion];
}

std::string GroupDigits(uint64_t value)
{
    char tmp[32];
    int n = 0, digits = 0;
    // Digits come out lowest first and are reversed at the end: 1234567 is stored as "765 432 1"
    // and returned as "1 234 567". Testing after the first pass makes 0 yield "0". The longest
    // 64-bit value needs 20 digits and 6 blanks, which fits the buffer.
    do {
        if (digits && digits % 3 == 0)
            tmp[n++] = ' ';
        tmp[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
        ++digits;
    } while (value);
    return std::string(std::make_reverse_iterator(tmp + n), std::make_reverse_iterator(tmp));
}

std::string GetSizeText(int64_t count, bool exact, bool noGB)
{
    const double x = static_cast<double>(count);
    std::string text;
    double q = 0;
    const char* unit = nullptr;
    // Each unit takes over at five sixths of its size: 853 is still "853 bytes", while 854 becomes
    // "0.83 KB". With noGB everything from the megabyte threshold up stays in MB.
    if (x < 1024.0 * 5 / 6) {
        text = FormatStr("%lld bytes", static_cast<long long>(count));
    } else if (x < 1048576.0 * 5 / 6) {
        q = x * (1.0 / 1024);
        unit = " KB";
    } else if (x < 1073741824.0 * 5 / 6 || noGB) {
        q = x * (1.0 / 1048576);
        unit = " MB";
    } else {
        q = x * (1.0 / 1073741824);
        unit = " GB";
    }
    if (unit) {
        // Two decimals, rounded half up, without the locale's decimal mark.
        const uint64_t hundredths = static_cast<uint64_t>(q * 100 + 0.5);
        text = FormatStr("%llu.%02llu%s", static_cast<unsigned long long>(hundredths / 100),
            static_cast<unsigned long long>(hundredths % 100), unit);
    }
    // For 1536 this gives "1.50 KB (1 536 bytes)".
    if (exact)
        text += " (" + GroupDigits(static_cast<uint64_t>(count)) + " bytes)";
    return text;
}

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream ss;
    // A file that cannot be opened reads as empty text, so callers need no separate check.
    if (in)
        ss << in.rdbuf();
    return ss.str();
}

std::string MimeOfExtension(const std::string& ext)
{
    // Drops the leading dot, so ext must not be empty; the caller only comes here after seeing
    // that dot.
    const std::string want = ext.substr(1);
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    // The user's own file is searched first, so its entry wins over the system's.
    for (const std::string& file : {home + "/.mime.types", std::string("/etc/mime.types")}) {
        std::istringstream in(ReadAll(file));
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#')
                continue;
            // A line holds a type followed by its extensions: "text/plain txt log" answers
            // text/plain for both txt and log.
            std::istringstream ls(line);
            std::string type, e;
            ls >> type;
            while (ls >> e)
                if (StrCompareNoCase(e, want.c_str()) == 0)
                    return type;
        }
    }
    return std::string();
}

} // namespace

bool GetAssocApp(CMessError* err, const std::string& ext, std::string* progName, std::string* progFile)
{
    (void)err; // nothing here records: an unknown type only leaves the outputs unchanged
    if (ext.empty() || !progName || !progFile)
        return false;
    // Text without a leading dot is taken to be a MIME type already.
    const std::string mime = ext[0] == '.' ? MimeOfExtension(ext) : ext;
    if (mime.empty())
        return true;
    const std::string desktop = hvk::platform::CXdgMimeApps::QueryDefault(mime);
    const std::string entry = desktop.empty() ? desktop : hvk::platform::CXdgMimeApps::FindDesktopFile(desktop);
    if (entry.empty())
        return true;
    const std::string text = ReadAll(entry);
    const std::string name = hvk::platform::DesktopEntryValue(text, "Name");
    if (name.empty())
        return true;
    *progName = name;
    // The name has been stored by now, so a program missing from the path leaves progName updated
    // and progFile as it was.
    const std::string exec = hvk::platform::ExecProgram(hvk::platform::DesktopEntryValue(text, "Exec"));
    const std::string file = hvk::platform::FindProgramOnPath(exec);
    if (!file.empty())
        *progFile = file;
    return true;
}

PathParts SplitFolderPath(const std::string& path)
{
    PathParts out;
    out.FullPath = path;
    if (path.empty())
        return out;
    // A backslash anywhere or a colon in second place selects the Windows separator; otherwise a
    // slash is used.
    const bool windowsForm = path.find('\\') != std::string::npos || (path.size() >= 2 && path[1] == ':');
    const char sep = windowsForm ? '\\' : '/';
    const bool hasSep = path.back() == '/' || path.back() == '\\';
    // The added separator makes the last component part of the folder instead of a file name. Dir
    // is cut from the original path, so it does not gain that separator.
    const PathParts whole = SplitPath(hasSep ? path : path + sep);
    out.Drive = whole.Drive;
    out.Dir = path.substr(out.Drive.size());
    out.FolderBs = whole.FolderBs;
    out.FolderNoBs = whole.FolderNoBs;
    out.FolderRootBs = whole.FolderRootBs;
    return out;
}

std::string GetFolderContentText(const std::string& folder, int limit)
{
    std::string out = "Folder Content (begin) ==================\r\n";
    std::vector<std::string> todo {folder};
    int visited = 0;
    // The list works as a stack. Sub-folders are pushed in name order and popped from the back, so
    // the last name is visited first. A limit of 0 lists the starting folder alone.
    while (!todo.empty() && (limit < 0 || visited <= limit)) {
        std::string dir = todo.back();
        todo.pop_back();
        ++visited;
        dir = SplitFolderPath(dir).FolderBs;
        struct stat st;
        const uint32_t attr = ::stat(dir.c_str(), &st) == 0 ? 0x10u : 0xFFFFFFFFu;
        out += FormatStr("0x%08x [%s]\r\n", attr, dir.c_str());
        DIR* d = opendir(dir.c_str());
        if (!d) {
            out += FormatStr("error1: %d %s\r\n", errno, dir.c_str());
            continue;
        }
        std::vector<std::string> names;
        // readdir returns null both at the end and on an error, and only errno tells them apart.
        // It is cleared before each call because the string work in between may change it.
        errno = 0;
        while (struct dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..")
                names.push_back(n);
            errno = 0;
        }
        // Saved before closedir can overwrite it.
        const int endErr = errno;
        closedir(d);
        // readdir promises no order; sorting makes listings comparable.
        std::sort(names.begin(), names.end());
        for (const std::string& n : names) {
            const std::string path = dir + n;
            struct stat es;
            // lstat describes a link itself, so a link to a folder is not queued and cannot lead
            // the walk in circles. An entry that vanished since it was read is left out.
            if (::lstat(path.c_str(), &es) != 0)
                continue;
            const bool isDir = S_ISDIR(es.st_mode);
            // Permissions and names are mapped to Win32 attribute bits: a plain file named ".cfg"
            // without owner write permission gets 0x20, 0x01 and 0x02, shown as 0x00000023.
            uint32_t a = isDir ? 0x10u : 0x20u;
            if (!(es.st_mode & S_IWUSR))
                a |= 0x01;
            if (n[0] == '.')
                a |= 0x02;
            if (S_ISLNK(es.st_mode))
                a |= 0x400; // a link is listed, never followed
            if (isDir)
                todo.push_back(path);
            // Pads names to a column of 23: a 10-byte name gets 13 blanks, and one of 23 bytes or
            // more gets 3.
            const int pad = 23 - static_cast<int>(n.size());
            uint64_t local = 0;
            const uint64_t ft = UnixSecondsToFileTime(es.st_mtime);
            FileTimeFields f;
            // If the local time cannot be worked out, the date is shown in UTC.
            if (!FileTimeUtcToLocal(ft, local))
                local = ft;
            FileTimeToFields(local, f);
            out += FormatStr("0x%08x [%s]%ssz=%lld dm=%d.%02d.%02d-%02d:%02d:%02d %s\r\n", a, n.c_str(),
                std::string(static_cast<size_t>(pad > 0 ? pad : 3), ' ').c_str(), static_cast<long long>(es.st_size),
                f.year, f.month, f.day, f.hour, f.minute, f.second, GetVersionSummary(path).c_str());
        }
        // Reading broke off early, so the entries above may be only part of the folder.
        if (endErr != 0)
            out += FormatStr("error2: %d\r\n", endErr);
    }
    out += "Folder Content (end) ====================\r\n";
    return out;
}
