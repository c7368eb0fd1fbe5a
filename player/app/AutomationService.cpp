/*
 * Installs or removes the per-user service file through which the session bus can start the
 * program. Installing writes a temporary file beside the target and renames it over the old one,
 * so a reader finds either the old or the new content.
 */
#include "AutomationService.h"

#include "XdgFolders.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

std::string AutomationServiceFilePath()
{
    const std::string data = hvk::platform::GetSpecialFolderPath(hvk::platform::SpecialFolder::AppData);
    if (data.empty())
        return {};
    return data + "/dbus-1/services/" + kAutomationServiceName + ".service";
}

namespace {
// The service file's Exec line: arguments with blanks or quotes are quoted.
std::string ExecArg(const std::string& a)
{
    // For example, /opt/my app/player becomes "/opt/my app/player" with the quotes, and a quote or
    // backslash inside gets a backslash before it.
    if (a.find_first_of(" \t\"'\\") == std::string::npos)
        return a;
    std::string q = "\"";
    for (char c : a) {
        if (c == '"' || c == '\\')
            q += '\\';
        q += c;
    }
    return q + "\"";
}
} // namespace

bool RegisterAutomationService(bool install, const std::string& programPath)
{
    const std::string path = AutomationServiceFilePath();
    if (path.empty())
        return false;
    std::error_code ec;
    if (!install)
        return std::filesystem::remove(path, ec) || !ec;
    if (programPath.empty())
        return false;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    const std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::trunc);
        out << "[D-BUS Service]\nName=" << kAutomationServiceName << "\nExec=" << ExecArg(programPath)
            << " -Embedding\n";
        // Flushing brings write errors to light before the rename; a file that could not be opened
        // fails here too.
        if (!out.flush())
            return false;
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::filesystem::remove(tmp, ec);
        return false;
    }
    return true;
}
