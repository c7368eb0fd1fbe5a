// The registration of the property handler in the machine's registry: its class with the
// library's file and the property handler entry of ".hvk".
#pragma once
#include "HvkShellApi.h"

#include <string>

class CPropReg {
public:
    // Writes every row naming the library file, or none of them.
    static HRESULT Register(const std::string& libraryPath);
    // Removes the handler's class and its entry for ".hvk".
    static HRESULT Unregister();
    static bool IsRegistered(const std::string& libraryPath);
};
