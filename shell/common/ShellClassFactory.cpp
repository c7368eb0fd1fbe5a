/*
 * Keeps two counts apart: m_refs decides when a factory deletes itself, while the count in
 * CShellModule, raised by each living factory and each server lock, holds the library loaded.
 * HandOut passes a new factory on through QueryInterface.
 */
#include "ShellClassFactory.h"

#include "STLHelper.h"
#include "ShellLog.h"
#include "ShellModule.h"
#include "ShellQi.h"

CShellClassFactory::CShellClassFactory()
{
    CShellModule::AddRef();
}

CShellClassFactory::~CShellClassFactory()
{
    // Written before the count drops, so the factory still counts as alive while it logs.
    CShellLog::Library().Write("CClassFactory::~CClassFactory");
    CShellModule::Release();
}

HRESULT CShellClassFactory::QueryInterface(const IID* iid, void** out)
{
    CShellLog::Library().Write("CClassFactory::QueryInterface>>");
    const ShellQiEntry table[] = {{&IID_IClassFactory, this}, {nullptr, nullptr}};
    const HRESULT hr = ShellQiSearch(table, iid, out);
    CShellLog::Library().Write(FormatStr("CClassFactory::QueryInterface res=0x%08X<<", unsigned(hr)));
    return hr;
}

uint32_t CShellClassFactory::Release()
{
    // Kept in a local because m_refs is gone after the delete.
    const uint32_t left = m_refs.Drop();
    if (left == 0)
        delete this;
    return left;
}

HRESULT CShellClassFactory::LockServer(int32_t lock)
{
    CShellLog::Library().Write(FormatStr("CClassFactory::LockServer, lock=%i", lock ? 1 : 0));
    if (lock)
        CShellModule::AddRef();
    else
        CShellModule::Release();
    return S_OK;
}

HRESULT CShellClassFactory::HandOut(CShellClassFactory* factory, const IID* iid, void** out)
{
    if (!factory)
        return E_OUTOFMEMORY;
    const HRESULT hr = factory->QueryInterface(iid, out);
    // After a failed query this was the last reference, so the factory deletes itself here.
    factory->Release();
    return hr;
}
