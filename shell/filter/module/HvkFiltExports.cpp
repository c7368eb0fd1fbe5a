// The four entries of libhvkfilt.so, the only symbols it exports (HvkFilt.map).
#include "FilterDll.h"
#include "ShellModule.h"

extern "C" {

__attribute__((visibility("default"))) HRESULT DllGetClassObject(const CLSID* clsid, const IID* iid, void** out)
{
    return FilterDllGetClassObject(clsid, iid, out);
}

__attribute__((visibility("default"))) HRESULT DllCanUnloadNow()
{
    return FilterDllCanUnloadNow();
}

__attribute__((visibility("default"))) HRESULT DllRegisterServer()
{
    return FilterDllRegisterServer(CShellModule::PathOf(reinterpret_cast<const void*>(&DllRegisterServer)));
}

__attribute__((visibility("default"))) HRESULT DllUnregisterServer()
{
    return FilterDllUnregisterServer();
}

} // extern "C"
