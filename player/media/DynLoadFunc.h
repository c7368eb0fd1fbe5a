// Functions resolved at run time, grouped by library: the entries of one group stand next to
// each other in one process-wide list and are loaded as a whole or not at all, so a feature
// whose library is missing (or lacks one function) switches off cleanly.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct ErPr_ERR_DESCR;

class CDynLoadFunc {
public:
    static constexpr uint32_t kLeader = 1; // first entry of a group
    static constexpr uint32_t kInner = 2;
    static constexpr uint32_t kLast = 4; // last entry of a group

    // Entries of a group are constructed one after the other: leader, inner members, last.
    // The leader takes the list lock and the last entry releases it, so a group is linked
    // whole; a one-entry group passes kLeader | kLast.
    CDynLoadFunc(const char* function, const char* library, uint32_t flags);
    // Groups are destroyed in reverse order; the leader frees the library.
    ~CDynLoadFunc();
    CDynLoadFunc(const CDynLoadFunc&) = delete;
    CDynLoadFunc& operator=(const CDynLoadFunc&) = delete;

    // On a group leader, with the list lock held: loads the library (the given name, else the
    // leader's own) and resolves every function of the group; true when all resolve.
    // Failures: "LoadLibrary" (argument the library) or "GetProcAddress" ("%s, %s": library,
    // function), after which the group is unloaded again.
    bool Load(ErPr_ERR_DESCR* d, const char* library);
    // Clears the description, then Load under the list lock.
    bool LoadLocked(ErPr_ERR_DESCR* d, const char* library);

    // The resolved address, null until the group is loaded.
    void* Function() const { return m_function.load(std::memory_order_acquire); }
    const char* FunctionName() const { return m_name; }
    const CDynLoadFunc* Leader() const { return m_leader; }
    uint32_t Flags() const { return m_flags; }

    // The lock of the process-wide list.
    static std::mutex& ListLock();

    // One line per group for diagnostics: the library, the number of functions and whether the
    // group is loaded.
    struct GroupState {
        std::string library;
        int functions = 0;
        bool loaded = false;
    };
    static std::vector<GroupState> Groups();

private:
    struct List;
    static List& TheList();
    void Unload();

    CDynLoadFunc* m_next = nullptr;
    CDynLoadFunc* m_prev = nullptr;
    CDynLoadFunc* m_leader = nullptr;
    uint32_t m_flags = 0;
    const char* m_name = nullptr;
    const char* m_library = nullptr;
    std::atomic<void*> m_function {nullptr};
    void* m_module = nullptr; // the leader's: the loaded library
    std::string m_loadedFrom; // the leader's: the name it was loaded under
};
