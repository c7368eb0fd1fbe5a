// Linked into every test program: unless the caller chose one, the program's registry and
// certificate stores live in a folder of its own, made when it starts and removed when it ends.
// Without it a test run writes the user's own settings (~/.config) and a second run starts from
// what the first one left there.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace {

class FreshConfigRoot {
public:
    FreshConfigRoot()
    {
        if (const char* root = std::getenv("HVK_CONFIG_ROOT"); root && *root)
            return;
        std::string tmpl = (std::filesystem::temp_directory_path() / "hvktest-XXXXXX").string();
        if (!::mkdtemp(tmpl.data()))
            return;
        m_Dir = tmpl;
        ::setenv("HVK_CONFIG_ROOT", m_Dir.c_str(), 1);
    }
    ~FreshConfigRoot()
    {
        if (m_Dir.empty())
            return;
        std::error_code ec;
        std::filesystem::remove_all(m_Dir, ec);
    }
    FreshConfigRoot(const FreshConfigRoot&) = delete;
    FreshConfigRoot& operator=(const FreshConfigRoot&) = delete;

private:
    std::string m_Dir;
};

const FreshConfigRoot g_freshRoot;

} // namespace
