// The user's side of the desktop's file-type associations: the default application of a mime
// type (mimeapps.list), desktop entries and the user's mime and desktop databases, as the
// freedesktop association rules lay them down. Stands where the shell's association registry
// stands on other systems.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace hvk::platform {

// The desktop ids a mimeapps.list text gives as defaults of a mime type ("[Default
// Applications]", a ';'-separated list), in their order.
std::vector<std::string> MimeAppsDefaults(std::string_view text, std::string_view mime);
// The text with the type's default set to id alone (the group is added when missing); every
// other line is kept as it stands.
std::string MimeAppsWithDefault(std::string_view text, std::string_view mime, std::string_view id);
// The text without a default for the type.
std::string MimeAppsWithoutDefault(std::string_view text, std::string_view mime);
// A key's value in the "[Desktop Entry]" group of a desktop file text; empty when missing.
std::string DesktopEntryValue(std::string_view text, std::string_view key);
// The program of an Exec value: its first word with the desktop-entry quoting removed.
std::string ExecProgram(std::string_view exec);
// The executable a command names: as it stands when it holds a '/', else the first match on
// PATH; empty when none is executable.
std::string FindProgramOnPath(const std::string& program);
// An Exec value's quoting of one argument (double quotes where the rules ask for them).
std::string QuoteExecArg(std::string_view arg);

class CXdgMimeApps {
public:
    // The default application of the type by the lookup order of the rules: the user's
    // configuration, the system's configuration, then the data folders, each first with the
    // current desktop's own list. Empty when none names one.
    static std::string QueryDefault(const std::string& mime);
    // Makes id the user's default of the type ($XDG_CONFIG_HOME/mimeapps.list) and removes
    // the defaults of the type that the user's desktop-specific lists give, which would win
    // over it. 0 or the errno of the failed write.
    static int SetDefault(const std::string& mime, const std::string& id);
    // The desktop file of an id: the user's applications folder, then the system's; empty
    // when none exists.
    static std::string FindDesktopFile(const std::string& id);
    static std::string UserApplicationsFolder();
    static std::string UserMimePackagesFolder();
    // Runs update-mime-database and update-desktop-database over the user's folders, so file
    // managers see the change; a missing tool is no error.
    static void RefreshUserDatabases();
};

// Writes a whole small file through a temporary name in its folder and a rename, creating
// missing folders; 0 or errno.
int WriteTextFileAtomic(const std::string& path, const std::string& text);

} // namespace hvk::platform
