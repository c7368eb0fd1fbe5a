// A shell library loaded as a desktop host loads it: by file with dlopen (RTLD_LOCAL), its
// four entries looked up by name. Unloaded at the end.
#pragma once
#include "HvkShellApi.h"

#include <dlfcn.h>
#include <string>

namespace shelltest {

class ShellLibrary {
public:
    explicit ShellLibrary(const std::string& file) : path(file)
    {
        handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return;
        getClassObject = reinterpret_cast<HvkDllGetClassObjectFn>(dlsym(handle, "DllGetClassObject"));
        canUnloadNow = reinterpret_cast<HvkDllCanUnloadNowFn>(dlsym(handle, "DllCanUnloadNow"));
        registerServer = reinterpret_cast<HvkDllRegisterServerFn>(dlsym(handle, "DllRegisterServer"));
        unregisterServer = reinterpret_cast<HvkDllUnregisterServerFn>(dlsym(handle, "DllUnregisterServer"));
    }
    ~ShellLibrary()
    {
        if (handle)
            dlclose(handle);
    }
    ShellLibrary(const ShellLibrary&) = delete;
    ShellLibrary& operator=(const ShellLibrary&) = delete;

    bool Loaded() const { return handle && getClassObject && canUnloadNow && registerServer && unregisterServer; }
    // Any symbol but the four is hidden.
    bool Exports(const char* name) const { return handle && dlsym(handle, name); }

    // An object of the class through the library's factory (null on failure, hr says why).
    template<class T> T* Create(const CLSID& clsid, const IID& iid, HRESULT* hr = nullptr)
    {
        void* factory = nullptr;
        HRESULT r = getClassObject(&clsid, &IID_IClassFactory, &factory);
        void* out = nullptr;
        if (r == S_OK) {
            r = static_cast<IClassFactory*>(factory)->CreateInstance(nullptr, &iid, &out);
            static_cast<IClassFactory*>(factory)->Release();
        }
        if (hr)
            *hr = r;
        return static_cast<T*>(out);
    }

    std::string path;
    void* handle = nullptr;
    HvkDllGetClassObjectFn getClassObject = nullptr;
    HvkDllCanUnloadNowFn canUnloadNow = nullptr;
    HvkDllRegisterServerFn registerServer = nullptr;
    HvkDllUnregisterServerFn unregisterServer = nullptr;
};

} // namespace shelltest
