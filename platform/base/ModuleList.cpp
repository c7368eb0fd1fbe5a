/*
 * Walks the loaded objects with dl_iterate_phdr and records the address span that the PT_LOAD
 * segments of each one cover.
 */
#include "ModuleList.h"

#include <climits>
#include <link.h>
#include <unistd.h>

namespace hvk::platform {

std::string MainProgramPath()
{
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

namespace {

int AddModule(dl_phdr_info* info, size_t, void* data)
{
    auto* list = static_cast<std::vector<ModuleInfo>*>(data);
    uintptr_t lo = UINTPTR_MAX, hi = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD)
            continue;
        const uintptr_t start = info->dlpi_addr + ph.p_vaddr;
        if (start < lo)
            lo = start;
        if (start + ph.p_memsz > hi)
            hi = start + ph.p_memsz;
    }
    // An object without loadable segments leaves lo at its maximum and hi at 0 and is skipped;
    // returning 0 keeps the walk going.
    if (hi <= lo)
        return 0;
    ModuleInfo m;
    m.path = info->dlpi_name ? info->dlpi_name : "";
    if (m.path.empty() && list->empty())
        m.path = MainProgramPath();
    m.base = lo;
    // Gaps between segments count: 0x1000 to 0x1500 plus 0x3000 to 0x3200 gives a size of 0x2200.
    m.size = hi - lo;
    list->push_back(std::move(m));
    return 0;
}

} // namespace

std::vector<ModuleInfo> ListLoadedModules()
{
    std::vector<ModuleInfo> list;
    dl_iterate_phdr(AddModule, &list);
    return list;
}

} // namespace hvk::platform
