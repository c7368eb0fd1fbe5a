// The registration of the search filter in the machine's registry: its class with the
// library's file, the persistent handler of the recording type naming the filter, and the
// recording extension's persistent handler. The extension's own default is written only when
// it has none, and unregistering removes only the filter's keys, so another program's
// association of ".hvk" stays as it is.
#pragma once
#include "HvkShellApi.h"

#include <string>

class CFilterReg {
public:
    // Writes every row naming the library file, or none of them.
    static HRESULT Register(const std::string& libraryPath);
    // Removes the filter's class, the persistent handler and ".hvk\PersistentHandler".
    static HRESULT Unregister();
    // Every row is there and names the library file.
    static bool IsRegistered(const std::string& libraryPath);
};
