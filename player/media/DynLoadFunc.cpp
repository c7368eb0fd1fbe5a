/*
 * Loads libraries at run time and looks up groups of functions in them. Each entry links itself
 * into one global list when constructed; a leader and the entries after it form a group that
 * shares one module. A group loads as a whole or not at all, and the list lock guards both the
 * links and the loading.
 */
#include "DynLoadFunc.h"

#include "DynLoad.h"
#include "MuError.h"
#include "STLHelper.h"

namespace {
constexpr uint32_t kErrProcNotFound = 127;
}

// The sentinel links the ring; it is never destroyed, so entries of static tables may unlink
// themselves at exit in any order.
struct CDynLoadFunc::List {
    std::mutex lock;
    CDynLoadFunc* first = nullptr;
    CDynLoadFunc* last = nullptr;
};

CDynLoadFunc::List& CDynLoadFunc::TheList()
{
    // Created on first use, so entries in any source file can register during static
    // initialisation.
    static List* list = new List;
    return *list;
}

std::mutex& CDynLoadFunc::ListLock()
{
    return TheList().lock;
}

CDynLoadFunc::CDynLoadFunc(const char* function, const char* library, uint32_t flags)
    : m_flags(flags), m_name(function), m_library(library)
{
    List& l = TheList();
    // The leader takes the lock and the kLast entry releases it, which keeps another thread's
    // entries out of the group. A group must therefore be constructed in order on one thread, and
    // a group of one needs both flags.
    if (flags & kLeader)
        l.lock.lock();
    m_prev = l.last;
    if (l.last)
        l.last->m_next = this;
    else
        l.first = this;
    l.last = this;
    m_leader = (flags & kLeader) || !m_prev ? this : m_prev->m_leader;
    if (flags & kLast)
        l.lock.unlock();
}

CDynLoadFunc::~CDynLoadFunc()
{
    List& l = TheList();
    // Destruction runs in reverse order, so here kLast takes the lock and the leader, destroyed
    // last, releases it.
    if (m_flags & kLast)
        l.lock.lock();
    (m_prev ? m_prev->m_next : l.first) = m_next;
    (m_next ? m_next->m_prev : l.last) = m_prev;
    if (m_module)
        hvk::platform::DynFreeLibrary(m_module);
    if (m_flags & kLeader)
        l.lock.unlock();
}

void CDynLoadFunc::Unload()
{
    // Pointers are cleared before the library is freed, so none is left pointing into an unloaded
    // module.
    for (CDynLoadFunc* e = this; e && e->m_leader == this; e = e->m_next)
        e->m_function.store(nullptr, std::memory_order_release);
    hvk::platform::DynFreeLibrary(m_module);
    m_module = nullptr;
}

bool CDynLoadFunc::Load(ErPr_ERR_DESCR* d, const char* library)
{
    // A group that is already loaded stays as it is, even when another library is named.
    if (Function())
        return true;
    const char* name = library && *library ? library : m_library;
    uint32_t code = 0;
    std::string why;
    m_module = hvk::platform::DynLoadLibrary(name ? name : "", &code, &why);
    if (!m_module)
        return MU_FAIL(d, code, "LoadLibrary", name);
    m_loadedFrom = name;
    // Works only when called on the leader, since the walk ends at the first entry with a
    // different leader. One missing function undoes the whole group.
    for (CDynLoadFunc* e = this; e && e->m_leader == this; e = e->m_next) {
        void* f = hvk::platform::DynSymbol(m_module, e->m_name);
        if (!f) {
            Unload();
            return MU_FAIL(d, kErrProcNotFound, "GetProcAddress", FormatStr("%s, %s", name, e->m_name).c_str());
        }
        e->m_function.store(f, std::memory_order_release);
    }
    return true;
}

bool CDynLoadFunc::LoadLocked(ErPr_ERR_DESCR* d, const char* library)
{
    if (d)
        d->Clear();
    // The mutex is not recursive, so the caller must not already hold ListLock.
    std::lock_guard lock(ListLock());
    return Load(d, library);
}

std::vector<CDynLoadFunc::GroupState> CDynLoadFunc::Groups()
{
    std::vector<GroupState> out;
    List& l = TheList();
    std::lock_guard lock(l.lock);
    for (CDynLoadFunc* e = l.first; e; e = e->m_next) {
        // The leader's pointer can speak for the whole group, as loading is all or nothing. Groups
        // of three and two entries give counts of 3 and 2.
        if (e->m_leader == e)
            out.push_back({e->m_loadedFrom.empty() ? (e->m_library ? e->m_library : "") : e->m_loadedFrom, 0,
                e->Function() != nullptr});
        if (!out.empty())
            ++out.back().functions;
    }
    return out;
}
