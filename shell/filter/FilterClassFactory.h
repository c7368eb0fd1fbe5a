// The class factory of the search filter library: made for any class id by
// DllGetClassObject; only the filter's class makes objects.
#pragma once
#include "HvkShellApi.h"

#include <atomic>

class CFilterClassFactory final : public IClassFactory {
public:
    explicit CFilterClassFactory(const CLSID& clsid);

    HRESULT QueryInterface(const IID* iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    HRESULT CreateInstance(IUnknown* outer, const IID* iid, void** out) override;
    HRESULT LockServer(int32_t lock) override;

private:
    ~CFilterClassFactory();

    std::atomic<uint32_t> m_refs {1};
    CLSID m_clsid;
};
