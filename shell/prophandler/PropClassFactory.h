// The class factory of the property handler library (made only for the handler's class).
#pragma once
#include "ShellClassFactory.h"

class CPropClassFactory final : public CShellClassFactory {
public:
    HRESULT CreateInstance(IUnknown* outer, const IID* iid, void** out) override;
};
