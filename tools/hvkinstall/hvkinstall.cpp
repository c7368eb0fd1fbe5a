// Writes the installation record of this version into the machine-wide settings, so that the
// player starts, and registers the two shell libraries as regsvr32 does: each is loaded and its
// DllRegisterServer called.
//   hvkinstall [--store FILE] [--record-only] [FOLDER]
//   hvkinstall --user-option NAME=NUMBER
// FOLDER is the program's folder as the installed program will see it (default: the current
// one). --store FILE writes into that store file instead of the usual machine-wide store (the
// libraries are told the same through HVK_MACHINE_STORE); `cmake --install` gives the
// installation's own store under the (staged) prefix, so that an install writes only below its
// prefix and a user may install for themselves. --record-only leaves the libraries alone: a
// staged install would register their staged paths, so a package registers them after
// unpacking by running hvkinstall on the installed tree. scripts/run uses a store under build/
// (HVK_CONFIG_ROOT). --user-option sets one yes/no or number option (e.g. CoreUse=1, which no
// options page holds) in the settings of the user who runs it, and does nothing else.
#include "AppInfo.h"
#include "HvkShellApi.h"
#include "InstallRecord.h"
#include "MainOpt.h"
#include "OptTable.h"
#include "RegDefs.h"
#include "MessError.h"
#include "ProgramGlobals.h"
#include "RegistryStore.h"
#include "ShellModule.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <string>

namespace {

// Loads the library and calls its registration entry; false with the reason printed.
bool RegisterLibrary(const std::string& folder, const char* file)
{
    const std::string path = CShellModule::LibraryFor(folder, file);
    if (path.empty()) {
        std::fprintf(stderr, "hvkinstall: %s not found beside %s\n", file, folder.c_str());
        return false;
    }
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    const auto entry = lib ? reinterpret_cast<HvkDllRegisterServerFn>(dlsym(lib, "DllRegisterServer")) : nullptr;
    const HRESULT hr = entry ? entry() : E_FAIL;
    if (!entry)
        std::fprintf(stderr, "hvkinstall: %s: %s\n", path.c_str(), dlerror());
    if (lib)
        dlclose(lib);
    if (FAILED(hr)) {
        std::fprintf(stderr, "hvkinstall: %s: registration failed (0x%08X)\n", path.c_str(), unsigned(hr));
        return false;
    }
    std::printf("hvkinstall: %s registered\n", path.c_str());
    return true;
}

struct Args {
    std::string userOption;
    std::string store;
    bool recordOnly = false;
    std::string folder;
};

bool ParseArgs(int argc, char** argv, Args* out)
{
    int arg = 1;
    for (; arg < argc && argv[arg][0] == '-'; ++arg) {
        if (std::strcmp(argv[arg], "--user-option") == 0 && arg + 1 < argc)
            out->userOption = argv[++arg];
        else if (std::strcmp(argv[arg], "--store") == 0 && arg + 1 < argc)
            out->store = argv[++arg];
        else if (std::strcmp(argv[arg], "--record-only") == 0)
            out->recordOnly = true;
        else
            return false;
    }
    if (argc > arg + 1)
        return false;
    std::error_code ec;
    out->folder = arg < argc ? argv[arg] : std::filesystem::current_path(ec).string();
    return true;
}

// NAME=NUMBER into the calling user's settings; only yes/no and number options of the
// player's table, with a whole number that the option takes.
int SetUserOption(const std::string& assignment)
{
    const size_t eq = assignment.find('=');
    const std::string name = assignment.substr(0, eq);
    const OptDef* def = FindOptDef(name);
    if (eq == std::string::npos || !def || (def->type != OptType::Bool && def->type != OptType::Int)) {
        std::fprintf(stderr, "hvkinstall: %s: not a yes/no or number option of the player\n", name.c_str());
        return 2;
    }
    char* end = nullptr;
    const std::string text = assignment.substr(eq + 1);
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || (def->type == OptType::Bool && value != 0 && value != 1) || value < INT32_MIN
        || value > INT32_MAX) {
        std::fprintf(stderr, "hvkinstall: %s: the value %s is not taken\n", name.c_str(), text.c_str());
        return 2;
    }
    CMainOpt opt;
    if (!opt.ReadRegOpt(CAppInfo().GetRegistryRoot(), HKEY_CURRENT_USER)) {
        std::fprintf(stderr, "hvkinstall: %s\n", g_MessErr.FormatInfo(false, false).c_str());
        return 1;
    }
    opt.SetOptInt(name.c_str(), int32_t(value));
    if (!opt.WriteRegOpt(nullptr, false)) {
        std::fprintf(stderr, "hvkinstall: %s\n", g_MessErr.FormatInfo(false, false).c_str());
        return 1;
    }
    std::printf("hvkinstall: %s=%ld set for this user\n", name.c_str(), value);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    InitProgramGlobals();
    Args args;
    if (!ParseArgs(argc, argv, &args)) {
        std::fprintf(stderr,
            "usage: hvkinstall [--store FILE] [--record-only] [FOLDER]\n"
            "       hvkinstall --user-option NAME=NUMBER\n");
        return 2;
    }
    if (!args.userOption.empty())
        return SetUserOption(args.userOption);
    if (!args.store.empty()) {
        hvk::platform::RegUseMachineStoreFile(args.store);
        ::setenv("HVK_MACHINE_STORE", args.store.c_str(), 1);
    }
    CMessError err;
    if (!WriteInstallRecord(CAppInfo(), args.folder, &err)) {
        std::fprintf(stderr, "hvkinstall: %s\n", err.FormatInfo(false, false).c_str());
        return 1;
    }
    std::printf("hvkinstall: %s recorded (folder %s)\n", CAppInfo().GetVersionText().c_str(), args.folder.c_str());
    if (args.recordOnly)
        return 0;
    const bool filter = RegisterLibrary(args.folder, "libhvkfilt.so");
    const bool handler = RegisterLibrary(args.folder, "libhvkprop.so");
    return filter && handler ? 0 : 1;
}
