// The class factory of the search filter library: made for any class id by
// DllGetClassObject; only the filter's class makes objects.
#pragma once
#include "ShellClassFactory.h"

class CFilterClassFactory final : public CShellClassFactory {
public:
    explicit CFilterClassFactory(const CLSID& clsid) : m_clsid(clsid) { }

    HRESULT CreateInstance(IUnknown* outer, const IID* iid, void** out) override;

private:
    CLSID m_clsid;
};
