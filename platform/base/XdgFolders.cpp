/*
 * Resolves the user's and the system's base folders from the environment, user-dirs.dirs and the
 * password database. GetSpecialFolderPath tries the XDG variable first and falls back to a fixed
 * folder, for the user's own ones below HomeFolder. Documents takes a longer path: UserDir calls
 * GetSpecialFolderPath again for Config, which must therefore never depend on UserDir. Nothing is
 * cached, so a changed environment shows in the next call.
 */
#include "XdgFolders.h"

#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace hvk::platform {

namespace {

// An environment value only counts when it is an absolute path (the XDG rule).
std::string AbsEnv(const char* name)
{
    const char* v = std::getenv(name);
    if (!v || v[0] != '/')
        return {};
    return v;
}

std::string StripSlash(std::string p)
{
    // The size check keeps the root folder "/" from becoming an empty string, which callers read
    // as unknown.
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    return p;
}

std::string UnderHome(const char* rel)
{
    std::string home = HomeFolder();
    if (home.empty())
        return {};
    return StripSlash(home) + "/" + rel;
}

// XDG_DOCUMENTS_DIR="$HOME/Documents" in user-dirs.dirs.
std::string UserDir(const char* key)
{
    std::string cfg = GetSpecialFolderPath(SpecialFolder::Config);
    if (cfg.empty())
        return {};
    // A missing file simply yields no lines, so the caller falls back to Documents under the home
    // folder.
    std::ifstream in(cfg + "/user-dirs.dirs");
    std::string line;
    const std::string prefix = std::string(key) + "=";
    while (std::getline(in, line)) {
        // The key must start the line, which also skips comment lines; the first match decides.
        if (line.compare(0, prefix.size(), prefix) != 0)
            continue;
        std::string v = line.substr(prefix.size());
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
            v = v.substr(1, v.size() - 2);
        // With home /home/u, "$HOME/Docs" becomes /home/u/Docs.
        if (v.compare(0, 5, "$HOME") == 0) {
            std::string home = HomeFolder();
            if (home.empty())
                return {};
            v = StripSlash(home) + v.substr(5);
        }
        if (v.empty() || v[0] != '/')
            return {};
        return StripSlash(v);
    }
    return {};
}

} // namespace

std::string HomeFolder()
{
    std::string home = AbsEnv("HOME");
    if (!home.empty())
        return StripSlash(home);
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system names no limit, hence the fixed size.
    std::vector<char> buf(size > 0 ? size_t(size) : 16384);
    struct passwd pw;
    struct passwd* res = nullptr;
    // A user without an entry gives 0 with res null, so both are checked. pw_dir points into buf
    // and is copied on return.
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &res) == 0 && res && res->pw_dir && res->pw_dir[0] == '/')
        return StripSlash(res->pw_dir);
    return {};
}

std::string GetSpecialFolderPath(SpecialFolder which)
{
    switch (which) {
    case SpecialFolder::Documents: {
        std::string d = UserDir("XDG_DOCUMENTS_DIR");
        return d.empty() ? UnderHome("Documents") : d;
    }
    case SpecialFolder::AppData: {
        std::string d = AbsEnv("XDG_DATA_HOME");
        return d.empty() ? UnderHome(".local/share") : StripSlash(d);
    }
    case SpecialFolder::CommonAppData: {
        const char* v = std::getenv("XDG_DATA_DIRS");
        std::string dirs = v ? v : "";
        size_t colon = dirs.find(':');
        // Without a colon, find gives npos and substr takes the whole value.
        std::string first = dirs.substr(0, colon);
        return (!first.empty() && first[0] == '/') ? StripSlash(first) : std::string("/usr/local/share");
    }
    case SpecialFolder::Config: {
        std::string d = AbsEnv("XDG_CONFIG_HOME");
        return d.empty() ? UnderHome(".config") : StripSlash(d);
    }
    case SpecialFolder::State: {
        std::string d = AbsEnv("XDG_STATE_HOME");
        return d.empty() ? UnderHome(".local/state") : StripSlash(d);
    }
    case SpecialFolder::Temp: {
        std::string d = AbsEnv("TMPDIR");
        return d.empty() ? std::string("/tmp") : StripSlash(d);
    }
    case SpecialFolder::NetworkPlaces: return {};
    }
    return {};
}

} // namespace hvk::platform
