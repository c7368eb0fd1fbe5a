// The reference count of a shell library's object, changed atomically (a host may release an
// object on another thread than the one that made it). With a name, each change is logged
// "<name>::AddRef(<count before>)" or "<name>::Release(<count before>)".
#pragma once
#include <atomic>
#include <cstdint>

class CShellRefs {
public:
    explicit CShellRefs(const char* logName = nullptr) : m_name(logName) { }
    uint32_t Add();
    // The count left; the caller deletes the object at 0.
    uint32_t Drop();

private:
    std::atomic<uint32_t> m_refs {1};
    const char* m_name;
};
