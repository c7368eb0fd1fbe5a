// The shared objects loaded into this process (dl_iterate_phdr), and the module that holds
// a code address.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace hvk::platform {

struct ModuleInfo {
    std::string path;   // full path; the main program's path for the executable itself
    uintptr_t base = 0; // lowest mapped address of the module
    uint64_t size = 0;  // bytes from base to the end of its last loaded segment
};

// Every loaded module in load order (the main program first).
std::vector<ModuleInfo> ListLoadedModules();

// Path of the running program (/proc/self/exe), empty when unknown.
std::string MainProgramPath();

} // namespace hvk::platform
