// Writes the installation record of this version into the machine-wide settings, so that the
// player starts, and registers the two shell libraries as regsvr32 does: each is loaded and its
// DllRegisterServer called. Run by `cmake --install` and by scripts/run (on a store under build/
// there). Usage: hvkinstall [PROGRAM-FOLDER]
#include "AppInfo.h"
#include "HvkShellApi.h"
#include "InstallRecord.h"
#include "MessError.h"
#include "ProgramGlobals.h"
#include "ShellModule.h"

#include <cstdio>
#include <dlfcn.h>
#include <filesystem>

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

} // namespace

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
    const bool filter = RegisterLibrary(folder, "libhvkfilt.so");
    const bool handler = RegisterLibrary(folder, "libhvkprop.so");
    return filter && handler ? 0 : 1;
}
