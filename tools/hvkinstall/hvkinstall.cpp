// Writes the installation record of this version into the machine-wide settings, so that the
// player starts:
//   hvkinstall [--store FILE] [FOLDER]
// FOLDER is the program's folder as the installed program will see it (default: the current
// one). --store FILE writes the record into that store file instead of the usual machine-wide
// store; `cmake --install` gives the installation's own store under the (staged) prefix, so
// that an install writes only below its prefix and a user may install for themselves.
// scripts/run uses a store under build/ (HVK_CONFIG_ROOT).
#include "AppInfo.h"
#include "InstallRecord.h"
#include "MessError.h"
#include "ProgramGlobals.h"
#include "RegistryStore.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    InitProgramGlobals();
    int arg = 1;
    std::string store;
    if (arg + 1 < argc && std::strcmp(argv[arg], "--store") == 0) {
        store = argv[arg + 1];
        arg += 2;
    }
    if (argc > arg + 1 || (arg < argc && argv[arg][0] == '-')) {
        std::fprintf(stderr, "usage: hvkinstall [--store FILE] [FOLDER]\n");
        return 2;
    }
    std::error_code ec;
    const std::string folder = arg < argc ? argv[arg] : std::filesystem::current_path(ec).string();
    if (!store.empty())
        hvk::platform::RegUseMachineStoreFile(store);
    CMessError err;
    if (!WriteInstallRecord(CAppInfo(), folder, &err)) {
        std::fprintf(stderr, "hvkinstall: %s\n", err.FormatInfo(false, false).c_str());
        return 1;
    }
    std::printf("hvkinstall: %s recorded (folder %s)\n", CAppInfo().GetVersionText().c_str(), folder.c_str());
    return 0;
}
