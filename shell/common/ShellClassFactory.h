// The part every class factory of the shell libraries shares: its interface table, its
// reference count, the server locks (counted with the library's objects), its log lines and
// the hand-out of a new factory by DllGetClassObject. A library's factory adds CreateInstance.
#pragma once
#include "HvkShellApi.h"
#include "ShellRefs.h"

class CShellClassFactory : public IClassFactory {
public:
    HRESULT QueryInterface(const IID* iid, void** out) override;
    uint32_t AddRef() override { return m_refs.Add(); }
    uint32_t Release() override;
    HRESULT LockServer(int32_t lock) override;

    // Asks a new factory (null: it could not be made) for the interface and drops the
    // creation reference; the answer of DllGetClassObject.
    static HRESULT HandOut(CShellClassFactory* factory, const IID* iid, void** out);

protected:
    CShellClassFactory();
    virtual ~CShellClassFactory();

private:
    CShellRefs m_refs {"CClassFactory"};
};
