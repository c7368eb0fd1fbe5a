/*
 * Reads and edits the mimeapps.list files that tie MIME types to desktop entries, and finds the
 * entries and programs behind them. The text functions work on whole file contents and touch no
 * file; the CXdgMimeApps methods read the lists, pass the text through them and write it back with
 * WriteTextFileAtomic. Lookups walk the lists from the user's folders to the system's, and the
 * first list with an answer wins. Changes go only to the user's config folder.
 */
#include "XdgMimeApps.h"

#include "HostInfo.h"
#include "XdgFolders.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace hvk::platform {

namespace {

constexpr std::string_view kDefaultGroup = "[Default Applications]";

// Also strips '\r', so files with CRLF line ends compare like others. The result is a view into
// the caller's text.
std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// The views point into text, which must outlive them. A final newline adds no empty line: "a\nb\n"
// gives two lines, while "a\n\nb" gives three.
std::vector<std::string_view> Lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        lines.push_back(text.substr(0, nl));
        if (nl == std::string_view::npos)
            break;
        text.remove_prefix(nl + 1);
    }
    return lines;
}

bool IsGroup(std::string_view line)
{
    return !Trim(line).empty() && Trim(line).front() == '[';
}

// The key of a "key=value" line, empty for others.
std::string_view KeyOf(std::string_view line)
{
    const size_t eq = line.find('=');
    return eq == std::string_view::npos ? std::string_view() : Trim(line.substr(0, eq));
}

std::string_view ValueOf(std::string_view line)
{
    // Splits at the first '=', so "a=b=c" has the value "b=c".
    const size_t eq = line.find('=');
    return eq == std::string_view::npos ? std::string_view() : Trim(line.substr(eq + 1));
}

// Rebuilds the text with the type's line in the default group replaced by newLine (dropped
// when empty); the group is added at the end when a line must go in and it is missing.
std::string ReplaceDefault(std::string_view text, std::string_view mime, const std::string& newLine)
{
    std::string out;
    // For a removal placed starts out true, so none of the insertions below run and matching lines
    // are just dropped.
    bool inGroup = false, groupSeen = false, placed = newLine.empty();
    for (std::string_view line : Lines(text)) {
        if (IsGroup(line)) {
            // The default group ends here without a line for the type, so the new one goes in
            // before the next header.
            if (inGroup && !placed) {
                out += newLine + "\n";
                placed = true;
            }
            inGroup = Trim(line) == kDefaultGroup;
            groupSeen = groupSeen || inGroup;
        } else if (inGroup && KeyOf(line) == mime) {
            if (!placed)
                out += newLine + "\n";
            // Further lines for the same type in the group are dropped, leaving one at most.
            placed = true;
            continue;
        }
        out.append(line) += "\n";
    }
    // Reached when the default group is the last one in the text or is missing altogether.
    if (!placed) {
        if (!groupSeen) {
            if (!out.empty() && out != "\n")
                out += "\n";
            out.append(kDefaultGroup) += "\n";
        }
        out += newLine + "\n";
    }
    return out;
}

std::vector<std::string> SplitList(const std::string& value, char sep)
{
    std::vector<std::string> parts;
    size_t from = 0;
    while (from <= value.size()) {
        size_t to = value.find(sep, from);
        if (to == std::string::npos)
            to = value.size();
        // Empty parts are skipped, so the usual trailing separator adds nothing: "a;;b;" gives a
        // and b.
        if (to > from)
            parts.push_back(value.substr(from, to - from));
        from = to + 1;
    }
    return parts;
}

std::string EnvOr(const char* name, const std::string& fallback)
{
    // A variable set to an empty string counts as unset.
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : fallback;
}

// The current desktop's names, lower case, as its own lists are named ("gnome-mimeapps.list").
std::vector<std::string> CurrentDesktops()
{
    std::vector<std::string> names = SplitList(EnvOr("XDG_CURRENT_DESKTOP", ""), ':');
    for (auto& n : names)
        for (char& c : n)
            c = char(std::tolower(static_cast<unsigned char>(c)));
    return names;
}

std::vector<std::string> ConfigDirs()
{
    return SplitList(EnvOr("XDG_CONFIG_DIRS", "/etc/xdg"), ':');
}
std::vector<std::string> DataDirs()
{
    return SplitList(EnvOr("XDG_DATA_DIRS", "/usr/local/share:/usr/share"), ':');
}

// The mimeapps.list files in the order the rules look them up.
std::vector<std::string> LookupLists()
{
    std::vector<std::string> folders {GetSpecialFolderPath(SpecialFolder::Config)};
    for (const auto& d : ConfigDirs())
        folders.push_back(d);
    folders.push_back(CXdgMimeApps::UserApplicationsFolder());
    for (const auto& d : DataDirs())
        folders.push_back(d + "/applications");
    std::vector<std::string> lists;
    for (const auto& folder : folders) {
        if (folder.empty())
            continue;
        // Within each folder the desktop's own lists come before the general one, in the order
        // XDG_CURRENT_DESKTOP names them.
        for (const auto& desktop : CurrentDesktops())
            lists.push_back(folder + "/" + desktop + "-mimeapps.list");
        lists.push_back(folder + "/mimeapps.list");
    }
    return lists;
}

// Runs a program found on PATH, waits for it and returns its exit code, or -1 when it could not be
// started or ended by a signal.
int RunQuietly(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    // The pointers refer to the strings in args, which stay alive until the spawn has returned.
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    // A signal may interrupt the wait; it is repeated so that the child is still reaped and status
    // is filled in.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

// The first line for the type decides, even when its value is empty; QueryDefault then goes on to
// the next list.
std::vector<std::string> MimeAppsDefaults(std::string_view text, std::string_view mime)
{
    bool inGroup = false;
    for (std::string_view line : Lines(text)) {
        if (IsGroup(line))
            inGroup = Trim(line) == kDefaultGroup;
        else if (inGroup && KeyOf(line) == mime)
            return SplitList(std::string(ValueOf(line)), ';');
    }
    return {};
}

// For video/mp4 and player.desktop the line is "video/mp4=player.desktop;". It replaces the type's
// whole list, so earlier alternatives are gone.
std::string MimeAppsWithDefault(std::string_view text, std::string_view mime, std::string_view id)
{
    return ReplaceDefault(text, mime, std::string(mime) + "=" + std::string(id) + ";");
}

std::string MimeAppsWithoutDefault(std::string_view text, std::string_view mime)
{
    return ReplaceDefault(text, mime, {});
}

// Keys match in full and with case, so asking for Name does not return a translated Name[de] line.
// Other groups of the entry, such as its actions, are ignored.
std::string DesktopEntryValue(std::string_view text, std::string_view key)
{
    bool inEntry = false;
    for (std::string_view line : Lines(text)) {
        if (IsGroup(line))
            inEntry = Trim(line) == "[Desktop Entry]";
        else if (inEntry && KeyOf(line) == key)
            return std::string(ValueOf(line));
    }
    return {};
}

// Takes the first word of an Exec line and drops the arguments: "/opt/my app/run" in quotes
// followed by %f gives /opt/my app/run.
std::string ExecProgram(std::string_view exec)
{
    exec = Trim(exec);
    std::string word;
    if (!exec.empty() && exec.front() == '"') {
        for (size_t i = 1; i < exec.size() && exec[i] != '"'; ++i) {
            // A backslash makes the next character literal, which undoes the escapes QuoteExecArg
            // writes.
            if (exec[i] == '\\' && i + 1 < exec.size())
                ++i;
            word += exec[i];
        }
        return word;
    }
    const size_t end = exec.find_first_of(" \t");
    return std::string(exec.substr(0, end));
}

std::string FindProgramOnPath(const std::string& program)
{
    // A name with a slash is a path already and is only checked, not searched for.
    if (program.empty() || program.find('/') != std::string::npos)
        return !program.empty() && ::access(program.c_str(), X_OK) == 0 ? program : std::string();
    for (const auto& dir : SplitList(EnvOr("PATH", "/usr/local/bin:/usr/bin:/bin"), ':')) {
        const std::string candidate = dir + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

std::string QuoteExecArg(std::string_view arg)
{
    if (arg.find_first_of(" \t\n\"'\\><~|&;$*?#()`") == std::string_view::npos)
        return std::string(arg);
    std::string q = "\"";
    for (char c : arg) {
        // These four keep a special meaning inside double quotes, so a$b becomes "a\$b"; the other
        // characters need only the quotes.
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            q += '\\';
        q += c;
    }
    return q + "\"";
}

// Returns the first id listed, without checking that its desktop file exists.
std::string CXdgMimeApps::QueryDefault(const std::string& mime)
{
    for (const auto& list : LookupLists()) {
        const auto ids = MimeAppsDefaults(ReadSystemFile(list.c_str()), mime);
        if (!ids.empty())
            return ids.front();
    }
    return {};
}

int CXdgMimeApps::SetDefault(const std::string& mime, const std::string& id)
{
    const std::string config = GetSpecialFolderPath(SpecialFolder::Config);
    if (config.empty())
        return ENOENT;
    // The desktop's own lists are looked up before mimeapps.list, so an entry left there would
    // hide the new default. Lists that name no default for the type are not rewritten.
    for (const auto& desktop : CurrentDesktops()) {
        const std::string list = config + "/" + desktop + "-mimeapps.list";
        const std::string text = ReadSystemFile(list.c_str());
        if (!MimeAppsDefaults(text, mime).empty())
            WriteTextFileAtomic(list, MimeAppsWithoutDefault(text, mime));
    }
    const std::string list = config + "/mimeapps.list";
    return WriteTextFileAtomic(list, MimeAppsWithDefault(ReadSystemFile(list.c_str()), mime, id));
}

// The user's folder comes first, so an entry there takes precedence over a system one with the
// same id.
std::string CXdgMimeApps::FindDesktopFile(const std::string& id)
{
    std::vector<std::string> folders {UserApplicationsFolder()};
    for (const auto& d : DataDirs())
        folders.push_back(d + "/applications");
    for (const auto& folder : folders) {
        std::error_code ec;
        const std::string path = folder + "/" + id;
        // The empty check keeps an unknown user folder from turning into a lookup in "/".
        if (!folder.empty() && std::filesystem::is_regular_file(path, ec))
            return path;
    }
    return {};
}

std::string CXdgMimeApps::UserApplicationsFolder()
{
    const std::string data = GetSpecialFolderPath(SpecialFolder::AppData);
    return data.empty() ? data : data + "/applications";
}

std::string CXdgMimeApps::UserMimePackagesFolder()
{
    const std::string data = GetSpecialFolderPath(SpecialFolder::AppData);
    return data.empty() ? data : data + "/mime/packages";
}

// Waits for each tool in turn and ignores the results, so a system without these tools just goes
// on.
void CXdgMimeApps::RefreshUserDatabases()
{
    const std::string data = GetSpecialFolderPath(SpecialFolder::AppData);
    if (data.empty())
        return;
    std::error_code ec;
    if (std::filesystem::is_directory(data + "/mime/packages", ec))
        RunQuietly({"update-mime-database", data + "/mime"});
    if (std::filesystem::is_directory(data + "/applications", ec))
        RunQuietly({"update-desktop-database", data + "/applications"});
}

// Returns 0 or an errno value and creates missing parent folders. The text goes to a temporary
// file that is then renamed over the target, so readers see either the old content or the new, not
// a part of it.
int WriteTextFileAtomic(const std::string& path, const std::string& text)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path target(path);
    fs::create_directories(target.parent_path(), ec);
    if (ec)
        return ec.value();
    // The temporary file lies beside the target because rename cannot cross file systems; the
    // process id keeps two processes from sharing one.
    const std::string tmp = path + ".tmp" + std::to_string(getpid());
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        if (!out) {
            // errno is saved before the removal can change it; EIO stands in when the stream
            // failed without setting one.
            const int err = errno ? errno : EIO;
            fs::remove(tmp, ec);
            return err;
        }
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        fs::remove(tmp, ec);
        return err;
    }
    return 0;
}

} // namespace hvk::platform
