/*
 * Checks the arguments of the library's entries and passes them on to the class factory, the
 * module's count and the registration.
 */
#include "FilterDll.h"

#include "FilterClassFactory.h"
#include "FilterReg.h"
#include "ShellModule.h"

#include <new>

HRESULT FilterDllGetClassObject(const CLSID* clsid, const IID* iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // *out is null by now, so a refused call leaves no stale pointer.
    if (!clsid)
        return E_INVALIDARG;
    return CShellClassFactory::HandOut(new (std::nothrow) CFilterClassFactory(*clsid), iid, out);
}

HRESULT FilterDllCanUnloadNow()
{
    return CShellModule::CanUnloadNow();
}

HRESULT FilterDllRegisterServer(const std::string& libraryPath)
{
    if (libraryPath.empty())
        return HRESULT_FROM_WIN32(2u);
    return CFilterReg::Register(libraryPath);
}

HRESULT FilterDllUnregisterServer()
{
    return CFilterReg::Unregister();
}
