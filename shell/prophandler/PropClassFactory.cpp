/*
 * Makes a new PropHandler for each request and returns it as the interface asked for, logging the
 * outcome.
 */
#include "PropClassFactory.h"

#include "PropHandler.h"
#include "STLHelper.h"
#include "ShellLog.h"

#include <new>

HRESULT CPropClassFactory::CreateInstance(IUnknown* outer, const IID* iid, void** out)
{
    CShellLog& log = CShellLog::Library();
    log.Write("CClassFactory::CreateInstance>>");
    if (out)
        *out = nullptr;
    if (outer) {
        log.Write("CClassFactory::CreateInstance<< CLASS_E_NOAGGREGATION");
        return CLASS_E_NOAGGREGATION;
    }
    auto* handler = new (std::nothrow) PropHandler;
    if (!handler) {
        log.Write("CClassFactory::CreateInstance<< E_OUTOFMEMORY");
        return E_OUTOFMEMORY;
    }
    const HRESULT hr = handler->QueryInterface(iid, out);
    // This gives up the factory's own reference: after a successful query the caller's keeps the
    // handler alive, after a failed one the handler deletes itself.
    handler->Release();
    log.Write(hr == S_OK ? std::string("CClassFactory::CreateInstance<< S_OK")
                         : FormatStr("CClassFactory::CreateInstance<< res=%#08X", unsigned(hr)));
    return hr;
}
