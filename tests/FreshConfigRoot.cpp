// Linked into every test program: unless the caller chose one, the program's registry and
// certificate stores live in a folder of its own, made when it starts and removed when it ends.
// Without it a test run writes the user's own settings (~/.config) and a second run starts from
// what the first one left there. Unlike a test's own root, it leaves the stores alone: they are
// the program's until it ends, and the variable keeps naming the folder to the last.
#include "ConfigRootFolder.h"

#include <cstdlib>
#include <optional>

namespace {

class FreshConfigRoot {
public:
    FreshConfigRoot()
    {
        if (const char* root = std::getenv("HVK_CONFIG_ROOT"); root && *root)
            return;
        m_Folder.emplace("hvktest-");
    }

private:
    std::optional<ConfigRootFolder> m_Folder;
};

const FreshConfigRoot g_freshRoot;

} // namespace
