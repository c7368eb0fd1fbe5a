// A temporary folder that the program's registry and certificate stores live in while it exists:
// made under the system's temporary folder, named by HVK_CONFIG_ROOT once it is made, and
// removed with its content at the end. What happens to the stores and to the variable
// afterwards is the owner's to decide.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

class ConfigRootFolder {
public:
    // prefix: the start of the folder's name, which mkdtemp completes.
    explicit ConfigRootFolder(const char* prefix)
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
        if (!::mkdtemp(tmpl.data()))
            return;
        m_Dir = tmpl;
        ::setenv("HVK_CONFIG_ROOT", m_Dir.c_str(), 1);
    }
    ~ConfigRootFolder()
    {
        if (m_Dir.empty())
            return;
        std::error_code ec;
        std::filesystem::remove_all(m_Dir, ec);
    }
    ConfigRootFolder(const ConfigRootFolder&) = delete;
    ConfigRootFolder& operator=(const ConfigRootFolder&) = delete;

    // Empty when the folder could not be made (the variable is then left as it was).
    const std::string& Dir() const { return m_Dir; }

private:
    std::string m_Dir;
};
