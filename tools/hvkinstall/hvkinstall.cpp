// Writes the installation record of this version into the machine-wide settings, so that the
// player starts. Run by `cmake --install` and by scripts/run (on a store under build/ there).
#include "AppInfo.h"
#include "InstallRecord.h"
#include "MessError.h"
#include "ProgramGlobals.h"

#include <cstdio>
#include <filesystem>

int main(int argc, char** argv)
{
    InitProgramGlobals();
    std::error_code ec;
    const std::string folder = argc > 1 ? argv[1] : std::filesystem::current_path(ec).string();
    CMessError err;
    if (!WriteInstallRecord(CAppInfo(), folder, &err)) {
        std::fprintf(stderr, "hvkinstall: %s\n", err.FormatInfo(false, false).c_str());
        return 1;
    }
    std::printf("hvkinstall: %s recorded (folder %s)\n", CAppInfo().GetVersionText().c_str(), folder.c_str());
    return 0;
}
