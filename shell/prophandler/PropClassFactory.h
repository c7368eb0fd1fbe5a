// The class factory of the property handler library (made only for the handler's class).
#pragma once
#include "HvkShellApi.h"

#include <atomic>

class CPropClassFactory final : public IClassFactory {
public:
    CPropClassFactory();

    HRESULT QueryInterface(const IID* iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    HRESULT CreateInstance(IUnknown* outer, const IID* iid, void** out) override;
    HRESULT LockServer(int32_t lock) override;

private:
    ~CPropClassFactory();

    std::atomic<uint32_t> m_refs {1};
};
