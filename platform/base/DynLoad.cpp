/*
 * Thin wrappers over dlopen, dlsym and dlclose; a null handle or name never reaches the loader.
 */
#include "DynLoad.h"

#include "Win32Error.h"

#include <dlfcn.h>

namespace hvk::platform {

void* DynLoadLibrary(const std::string& name, uint32_t* err, std::string* errText)
{
    // RTLD_NOW resolves undefined functions here, so an incomplete library fails at load.
    void* lib = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        const char* why = dlerror();
        if (err)
            *err = kErrModNotFound;
        if (errText)
            *errText = why ? why : "";
    }
    return lib;
}

void* DynSymbol(void* lib, const char* name)
{
    return lib && name ? dlsym(lib, name) : nullptr;
}

void DynFreeLibrary(void* lib)
{
    if (lib)
        dlclose(lib);
}

} // namespace hvk::platform
