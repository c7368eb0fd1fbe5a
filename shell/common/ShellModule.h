// What one shell library keeps for its whole life in its host: the count of its live objects
// and server locks, which decides whether the host may unload it, and where its file lies.
// Each library has its own copy (the code is linked into each and nothing else is exported).
#pragma once
#include "HvkShellApi.h"

#include <cstdint>
#include <string>

class CShellModule {
public:
    static void AddRef();
    static void Release();
    static int32_t Count();
    // S_FALSE while objects or locks are alive, else S_OK.
    static HRESULT CanUnloadNow();
    // The file of the loaded module that holds the address (dladdr); empty when unknown.
    static std::string PathOf(const void* address);
    // Where a shell library of this build lies for a program in the folder: beside it (the
    // build tree) or in the installation's library folder "<folder>/../<libdir>/hvplayer".
    // Empty when neither exists.
    static std::string LibraryFor(const std::string& programFolder, const std::string& file);
};
