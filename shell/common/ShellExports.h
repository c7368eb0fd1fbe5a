// The four entries a shell library exports, forwarded to its own functions; the library's
// version script keeps every other symbol local. Used once per library, in its module source.
#pragma once
#include "HvkShellApi.h"
#include "ShellModule.h"

// Generates the C entry points through which a host reaches a shell library, each one handing the
// call to a function named in the macro's arguments. extern "C" keeps the names unmangled, so the
// host can look them up by name, and the default visibility exports them even when the library is
// built with hidden symbols.
#define HVK_SHELL_EXPORT extern "C" __attribute__((visibility("default")))

// Expands to definitions, so a second use in the same library would define the symbols twice and
// fail to link. Registration gets no path from the host: DllRegisterServer passes its own address
// to CShellModule::PathOf, which finds the file that contains it. That works because the function
// is compiled into the library itself. PathOf may answer an empty string, which registerServer
// then receives.
#define HVK_SHELL_EXPORTS(getClassObject, canUnloadNow, registerServer, unregisterServer)                              \
    HVK_SHELL_EXPORT HRESULT DllGetClassObject(const CLSID* clsid, const IID* iid, void** out)                         \
    {                                                                                                                  \
        return getClassObject(clsid, iid, out);                                                                        \
    }                                                                                                                  \
    HVK_SHELL_EXPORT HRESULT DllCanUnloadNow()                                                                         \
    {                                                                                                                  \
        return canUnloadNow();                                                                                         \
    }                                                                                                                  \
    HVK_SHELL_EXPORT HRESULT DllRegisterServer()                                                                       \
    {                                                                                                                  \
        return registerServer(CShellModule::PathOf(reinterpret_cast<const void*>(&DllRegisterServer)));                \
    }                                                                                                                  \
    HVK_SHELL_EXPORT HRESULT DllUnregisterServer()                                                                     \
    {                                                                                                                  \
        return unregisterServer();                                                                                     \
    }
