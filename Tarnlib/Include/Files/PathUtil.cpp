#include "PathUtil.h"

#include "MessError.h"
#include "DriveType.h"
#include "PosixFile.h"
#include "XdgFolders.h"

#include <climits>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

using hvk::platform::SpecialFolder;

namespace {

constexpr size_t kMaxPart = 511;

bool IsSep(char c)
{
    return c == '\\' || c == '/';
}

// Native: no drive and no backslash; such paths get '/' as their trailing separator.
bool IsNativeForm(const char* path)
{
    if (path[0] && path[1] == ':')
        return false;
    return std::strchr(path, '\\') == nullptr;
}

bool StatPath(const std::string& path, struct stat& st)
{
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

} // namespace

void TrailBackslash(const char* src, bool add, char* dst, size_t size)
{
    if (!src || !dst || size == 0)
        return;
    dst[0] = '\0';
    size_t len = std::strlen(src);
    if (len == 0)
        return;
    const bool ends = src[len - 1] == '\\';
    if (add) {
        if (!ends) {
            if (len + 1 < size) {
                std::memcpy(dst, src, len);
                dst[len] = '\\';
                dst[len + 1] = '\0';
            }
        } else if (len < size) {
            std::memcpy(dst, src, len + 1);
        }
    } else {
        if (ends) {
            if (len - 1 < size) {
                std::memcpy(dst, src, len - 1);
                dst[len - 1] = '\0';
            }
        } else if (len < size) {
            std::memcpy(dst, src, len + 1);
        }
    }
}

std::string TrailBackslash(const std::string& src, bool add, size_t size)
{
    if (size == 0 || src.empty())
        return {};
    const bool ends = src.back() == '\\';
    if (add) {
        if (!ends)
            return src.size() + 1 < size ? src + '\\' : std::string();
        return src.size() < size ? src : std::string();
    }
    if (ends)
        return src.size() - 1 < size ? src.substr(0, src.size() - 1) : std::string();
    return src.size() < size ? src : std::string();
}

std::string TrailSlash(const std::string& src, bool add)
{
    if (src.empty())
        return {};
    if (add)
        return src.back() == '/' ? src : src + '/';
    std::string s = src;
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

PathParts SplitPath(const char* path)
{
    PathParts p;
    if (!path)
        return p;
    p.FullPath = path;
    const size_t len = p.FullPath.size();
    if (len == 0)
        return p;

    size_t pos = 0;
    std::string drive;
    if (len >= 2 && path[1] == ':') {
        drive.assign(path, 2);
        pos = 2;
    }
    size_t lastSep = std::string::npos;
    size_t lastDot = std::string::npos;
    for (size_t i = pos; i < len; ++i) {
        if (IsSep(path[i]))
            lastSep = i;
        else if (path[i] == '.')
            lastDot = i;
    }
    const size_t nameStart = lastSep == std::string::npos ? pos : lastSep + 1;
    const bool hasExt = lastDot != std::string::npos && lastDot >= nameStart;
    const size_t nameEnd = hasExt ? lastDot : len;

    std::string dir(path + pos, nameStart - pos);
    std::string name(path + nameStart, nameEnd - nameStart);
    std::string ext = hasExt ? std::string(path + lastDot, len - lastDot) : std::string();
    if (dir.size() > kMaxPart || name.size() > kMaxPart || ext.size() > kMaxPart)
        return p;

    p.Drive = drive;
    p.Dir = dir;
    p.Name = name;
    p.Ext = ext;
    p.NameExt = name + ext;

    std::string folder;
    if (!drive.empty()) {
        folder += drive[0];
        folder += ':';
    }
    folder += dir;
    if (!dir.empty() && !IsSep(dir.back()))
        folder += '\\';

    if (IsNativeForm(path)) {
        p.FolderBs = TrailSlash(folder, true);
        p.FolderNoBs = TrailSlash(folder, false);
        p.FolderRootBs = p.FolderNoBs;
        return p;
    }
    p.FolderBs = TrailBackslash(folder, true);
    p.FolderNoBs = TrailBackslash(folder, false);
    p.FolderRootBs = p.FolderNoBs;
    if (!p.FolderRootBs.empty() && p.FolderRootBs.back() == ':')
        p.FolderRootBs += '\\';
    return p;
}

std::string GetExistingPath(const std::string& path, bool isFile)
{
    const bool native = IsNativeForm(path.c_str());
    const char sep = native ? '/' : '\\';
    std::string text = path;
    std::string name;
    if (isFile) {
        PathParts parts = SplitPath(path);
        text = parts.FolderBs;
        name = parts.NameExt;
    }
    if (native) {
        if (text.size() >= 2 && text.back() == '/')
            text.pop_back();
    } else if (text.size() >= 4 && text.back() == '\\') {
        text.pop_back();
    }
    if (!text.empty() && !FolderExists(text)) {
        for (;;) {
            size_t last = text.rfind(sep);
            if (native) {
                if (text == "/" || last == std::string::npos) {
                    text.clear();
                    break;
                }
                text = last == 0 ? std::string("/") : text.substr(0, last);
            } else {
                if (text.size() == 3 || last == std::string::npos || last <= 1) {
                    text.clear();
                    break;
                }
                text = last == 2 ? text.substr(0, 3) : text.substr(0, last);
            }
            if (FolderExists(text))
                break;
        }
    }
    if (!text.empty() && text.back() != sep && !name.empty())
        text += sep;
    return text + name;
}

std::string GetTempFolder()
{
    return TrailSlash(hvk::platform::GetSpecialFolderPath(SpecialFolder::Temp), true);
}

bool GetSpecialFolder(int csidl, std::string& out, CMessError* err)
{
    out.clear();
    SpecialFolder which;
    switch (csidl) {
    case CSIDL_PERSONAL: which = SpecialFolder::Documents; break;
    case CSIDL_APPDATA: which = SpecialFolder::AppData; break;
    case CSIDL_LOCAL_APPDATA: which = SpecialFolder::AppData; break;
    case CSIDL_COMMON_APPDATA: which = SpecialFolder::CommonAppData; break;
    case CSIDL_NETHOOD: which = SpecialFolder::NetworkPlaces; break;
    default:
        // The shell's answer for an identifier it does not know: E_INVALIDARG.
        if (err)
            err->SetError("7F9MI9G963W89XW", 0x80070057u);
        return false;
    }
    out = hvk::platform::GetSpecialFolderPath(which);
    if (out.empty()) {
        if (err)
            err->SetError("WAZMPXKAJ8BIVA6", 1);
        return false;
    }
    return true;
}

std::string GetAppDataFolder(const std::string& subFolder)
{
    // The user's own data folder: the machine-wide one is not writable for users on Linux,
    // and the files kept here (debug logs) belong to one user.
    std::string folder;
    if (!GetSpecialFolder(CSIDL_APPDATA, folder, nullptr) || folder.empty())
        return {};
    return TrailSlash(folder, true) + subFolder + "/";
}

std::string GetDebugFilePath(const std::string& subFolder, const std::string& tag)
{
    return GetAppDataFolder(subFolder) + "Debug/" + "debug_" + tag + ".txt";
}

bool IsPathTooLong(const std::string& path)
{
    if (path.size() >= PATH_MAX)
        return true;
    for (const std::filesystem::path& part : std::filesystem::path(path))
        if (part.native().size() > NAME_MAX)
            return true;
    return false;
}

bool FileExists(const std::string& path)
{
    struct stat st;
    return StatPath(path, st) && !S_ISDIR(st.st_mode);
}

bool FolderExists(const std::string& path)
{
    struct stat st;
    return StatPath(path, st) && S_ISDIR(st.st_mode);
}

bool IsFileReadOnly(const std::string& path)
{
    // The read-only attribute: nobody may write, whoever asks (root included).
    struct stat st;
    return StatPath(path, st) && (st.st_mode & 0222) == 0;
}

bool IsOnFixedDrive(const std::string& path)
{
    if (path.empty() || path[0] != '/' || !IsNativeForm(path.c_str()))
        return false;
    return hvk::platform::GetDriveKind(path) == hvk::platform::DriveKind::Fixed;
}

int FindBadNameChar(const char* text, int start)
{
    if (!text || !text[0])
        return -1;
    const int len = int(std::strlen(text));
    if (start < 0)
        start = 0;
    if (start >= len)
        return -1;
    static const char kBad[] = "<>:\"/\\|*?";
    for (int i = start; i < len; ++i)
        if (std::strchr(kBad, text[i]))
            return i;
    if (text[len - 1] == '.')
        return len - 1;
    return -1;
}

void ReplaceBadNameChars(char* buffer, char replacement)
{
    if (!buffer)
        return;
    int from = 0;
    for (;;) {
        int i = FindBadNameChar(buffer, from);
        if (i < 0)
            return;
        buffer[i] = replacement;
        from = i + 1;
        if (replacement == '.' && buffer[i + 1] == '\0')
            return; // a dot put in place of the trailing dot would be found again
    }
}

void ReplaceBadNameChars(std::string& text, char replacement)
{
    ReplaceBadNameChars(text.data(), replacement);
}
