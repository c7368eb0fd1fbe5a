/*
 * Answers the library's entry points: a class request gets a factory only for the handler's own
 * class id, while unloading and registration are passed on to CShellModule and CPropReg.
 */
#include "PropDll.h"

#include "PropClassFactory.h"
#include "PropReg.h"
#include "ShellGuid.h"
#include "ShellModule.h"

#include <new>

HRESULT PropDllGetClassObject(const CLSID* clsid, const IID* iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // The null test must come first, as clsid is dereferenced for the comparison.
    if (!clsid || !GuidEqual(*clsid, CLSID_HvkPropHandler))
        return CLASS_E_CLASSNOTAVAILABLE;
    return CShellClassFactory::HandOut(new (std::nothrow) CPropClassFactory, iid, out);
}

HRESULT PropDllCanUnloadNow()
{
    return CShellModule::CanUnloadNow();
}

HRESULT PropDllRegisterServer(const std::string& libraryPath)
{
    if (libraryPath.empty())
        return HRESULT_FROM_WIN32(2u);
    return CPropReg::Register(libraryPath);
}

HRESULT PropDllUnregisterServer()
{
    return CPropReg::Unregister();
}
