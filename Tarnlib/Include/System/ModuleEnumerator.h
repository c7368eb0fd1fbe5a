// Walks the modules loaded in the process. Only the calling process can be walked: a walk asked
// for another process id lists nothing.
#pragma once
#include "ModuleList.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CModuleEnumerator {
public:
    explicit CModuleEnumerator(int processId);
    virtual ~CModuleEnumerator() = default;

    // The next module's handle (its base address), null at the end; base and size when given.
    void* Next(void** base = nullptr, uint32_t* size = nullptr);
    // Starts the walk again from the first module.
    void Reset();
    // Path of the module that Next returned last (empty before the first).
    const std::string& CurrentPath() const;

private:
    int m_pid;
    std::vector<hvk::platform::ModuleInfo> m_list;
    bool m_taken = false;
    size_t m_next = 0;
};
