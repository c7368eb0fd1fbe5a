#include "FilterClassFactory.h"

#include "HvkFilter.h"
#include "STLHelper.h"
#include "ShellGuid.h"
#include "ShellLog.h"
#include "ShellModule.h"
#include "ShellQi.h"

namespace {

void Log(const std::string& line)
{
    CShellLog::Library().Write(line);
}

} // namespace

CFilterClassFactory::CFilterClassFactory(const CLSID& clsid) : m_clsid(clsid)
{
    CShellModule::AddRef();
}

CFilterClassFactory::~CFilterClassFactory()
{
    Log("CClassFactory::~CClassFactory");
    CShellModule::Release();
}

HRESULT CFilterClassFactory::QueryInterface(const IID* iid, void** out)
{
    Log("CClassFactory::QueryInterface>>");
    const ShellQiEntry table[] = {{&IID_IClassFactory, this}, {nullptr, nullptr}};
    const HRESULT hr = ShellQiSearch(table, iid, out);
    Log(FormatStr("CClassFactory::QueryInterface res=0x%08X<<", unsigned(hr)));
    return hr;
}

uint32_t CFilterClassFactory::AddRef()
{
    const uint32_t before = m_refs.fetch_add(1);
    Log(FormatStr("CClassFactory::AddRef(%u)", before));
    return before + 1;
}

uint32_t CFilterClassFactory::Release()
{
    const uint32_t before = m_refs.fetch_sub(1);
    Log(FormatStr("CClassFactory::Release(%u)", before));
    if (before == 1)
        delete this;
    return before - 1;
}

HRESULT CFilterClassFactory::CreateInstance(IUnknown* outer, const IID* iid, void** out)
{
    Log("CClassFactory::CreateInstance(ENTER)");
    if (out)
        *out = nullptr;
    if (outer) {
        Log("CClassFactory::CreateInstance(CLASS_E_NOAGGREGATION)");
        return CLASS_E_NOAGGREGATION;
    }
    if (!GuidEqual(m_clsid, CLSID_HvkFilter)) {
        Log("CClassFactory::CreateInstance(CLASS_E_CLASSNOTAVAILABLE)");
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    const HRESULT hr = CHvkFilter::CreateInstance(iid, out);
    Log(FormatStr("CClassFactory::CreateInstance res=0x%08X<<", unsigned(hr)));
    return hr;
}

HRESULT CFilterClassFactory::LockServer(int32_t lock)
{
    Log(FormatStr("CClassFactory::LockServer, lock=%i", lock ? 1 : 0));
    if (lock)
        CShellModule::AddRef();
    else
        CShellModule::Release();
    return S_OK;
}
