/*
 * Holds the counter behind the unload decision and finds library files on disk, either from an
 * address in a loaded module or from a program's folder.
 */
#include "ShellModule.h"

#include <atomic>
#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>

namespace {

std::atomic<int32_t>& Objects()
{
    // Atomic because objects may come and go on several threads of the host.
    static std::atomic<int32_t> count {0};
    return count;
}

} // namespace

void CShellModule::AddRef()
{
    Objects().fetch_add(1);
}

void CShellModule::Release()
{
    Objects().fetch_sub(1);
}

int32_t CShellModule::Count()
{
    return Objects().load();
}

HRESULT CShellModule::CanUnloadNow()
{
    return Count() > 0 ? S_FALSE : S_OK;
}

std::string CShellModule::PathOf(const void* address)
{
    Dl_info info {};
    if (!address || !dladdr(address, &info) || !info.dli_fname || !*info.dli_fname)
        return std::string();
    // Resolves symbolic links into a buffer that must be freed; if that fails, the loader's own
    // name is used.
    char* real = realpath(info.dli_fname, nullptr);
    if (!real)
        return info.dli_fname;
    std::string path = real;
    std::free(real);
    return path;
}

std::string CShellModule::LibraryFor(const std::string& programFolder, const std::string& file)
{
    namespace fs = std::filesystem;
    // With an error code, a missing path is passed over instead of throwing.
    std::error_code ec;
    for (const fs::path& p :
        {fs::path(programFolder) / file, fs::path(programFolder) / ".." / HVK_SHELL_LIBDIR_REL / file})
        if (fs::is_regular_file(p, ec))
            return fs::weakly_canonical(p, ec).string();
    return std::string();
}
