#include "PropClassFactory.h"

#include "PropHandler.h"
#include "STLHelper.h"
#include "ShellLog.h"
#include "ShellModule.h"
#include "ShellQi.h"

#include <new>

namespace {

void Log(const std::string& line)
{
    CShellLog::Library().Write(line);
}

} // namespace

CPropClassFactory::CPropClassFactory()
{
    CShellModule::AddRef();
}

CPropClassFactory::~CPropClassFactory()
{
    Log("CClassFactory::~CClassFactory");
    CShellModule::Release();
}

HRESULT CPropClassFactory::QueryInterface(const IID* iid, void** out)
{
    Log("CClassFactory::QueryInterface(ENTER)");
    const ShellQiEntry table[] = {{&IID_IClassFactory, this}, {nullptr, nullptr}};
    const HRESULT hr = ShellQiSearch(table, iid, out);
    Log(hr == S_OK ? "CClassFactory::QueryInterface(S_OK)" : "CClassFactory::QueryInterface(E_NOINTERFACE)");
    return hr;
}

uint32_t CPropClassFactory::AddRef()
{
    const uint32_t before = m_refs.fetch_add(1);
    Log(FormatStr("CClassFactory::AddRef(%u)", before));
    return before + 1;
}

uint32_t CPropClassFactory::Release()
{
    const uint32_t before = m_refs.fetch_sub(1);
    Log(FormatStr("CClassFactory::Release(%u)", before));
    if (before == 1)
        delete this;
    return before - 1;
}

HRESULT CPropClassFactory::CreateInstance(IUnknown* outer, const IID* iid, void** out)
{
    Log("CClassFactory::CreateInstance>>");
    if (out)
        *out = nullptr;
    if (outer) {
        Log("CClassFactory::CreateInstance<< CLASS_E_NOAGGREGATION");
        return CLASS_E_NOAGGREGATION;
    }
    auto* handler = new (std::nothrow) PropHandler;
    if (!handler) {
        Log("CClassFactory::CreateInstance<< E_OUTOFMEMORY");
        return E_OUTOFMEMORY;
    }
    const HRESULT hr = handler->QueryInterface(iid, out);
    handler->Release();
    Log(hr == S_OK ? std::string("CClassFactory::CreateInstance<< S_OK")
                   : FormatStr("CClassFactory::CreateInstance<< res=%#08X", unsigned(hr)));
    return hr;
}

HRESULT CPropClassFactory::LockServer(int32_t lock)
{
    Log(FormatStr("CClassFactory::LockServer, lock=%i", lock ? 1 : 0));
    if (lock)
        CShellModule::AddRef();
    else
        CShellModule::Release();
    return S_OK;
}
