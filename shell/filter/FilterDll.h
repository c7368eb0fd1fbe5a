// What the four entries of libhvkfilt.so do; the library's exports call these with its own
// file for the registration.
#pragma once
#include "HvkShellApi.h"

#include <string>

HRESULT FilterDllGetClassObject(const CLSID* clsid, const IID* iid, void** out);
HRESULT FilterDllCanUnloadNow();
HRESULT FilterDllRegisterServer(const std::string& libraryPath);
HRESULT FilterDllUnregisterServer();
