/*
 * Creates filters for the host and logs each outcome. Aggregation is refused first, then a foreign
 * class id, and only then does CHvkFilter make the object.
 */
#include "FilterClassFactory.h"

#include "HvkFilter.h"
#include "STLHelper.h"
#include "ShellGuid.h"
#include "ShellLog.h"

HRESULT CFilterClassFactory::CreateInstance(IUnknown* outer, const IID* iid, void** out)
{
    CShellLog& log = CShellLog::Library();
    log.Write("CClassFactory::CreateInstance(ENTER)");
    if (out)
        *out = nullptr;
    if (outer) {
        log.Write("CClassFactory::CreateInstance(CLASS_E_NOAGGREGATION)");
        return CLASS_E_NOAGGREGATION;
    }
    // The factory accepts whatever class id it is built with, so a wrong one first shows here.
    if (!GuidEqual(m_clsid, CLSID_HvkFilter)) {
        log.Write("CClassFactory::CreateInstance(CLASS_E_CLASSNOTAVAILABLE)");
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    const HRESULT hr = CHvkFilter::CreateInstance(iid, out);
    log.Write(FormatStr("CClassFactory::CreateInstance res=0x%08X<<", unsigned(hr)));
    return hr;
}
