// What the four entries of libhvkprop.so do; the library's exports call these with its own
// file for the registration.
#pragma once
#include "HvkShellApi.h"

#include <string>

HRESULT PropDllGetClassObject(const CLSID* clsid, const IID* iid, void** out);
HRESULT PropDllCanUnloadNow();
HRESULT PropDllRegisterServer(const std::string& libraryPath);
HRESULT PropDllUnregisterServer();
