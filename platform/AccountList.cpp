/*
 * Reads the password database through the reentrant libc calls, as a locked walk over the entries
 * or a lookup of one uid, with a buffer that grows when an entry does not fit.
 */
#include "AccountList.h"

#include <cerrno>
#include <mutex>
#include <pwd.h>
#include <vector>

namespace hvk::platform {

namespace {
// getpwent keeps one position per process: one walk at a time.
std::mutex g_WalkLock;
} // namespace

std::vector<AccountEntry> ListAccounts()
{
    std::lock_guard<std::mutex> lock(g_WalkLock);
    std::vector<AccountEntry> list;
    std::vector<char> buffer(16384);
    passwd pw {};
    passwd* found = nullptr;
    ::setpwent();
    for (;;) {
        const int rc = ::getpwent_r(&pw, buffer.data(), buffer.size(), &found);
        // Doubles from 16 KiB up to 1 MiB; an entry too big even for that ends the walk below.
        if (rc == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        // The end of the database and an error both stop here, and the entries read so far are
        // returned.
        if (rc != 0 || !found)
            break;
        // The fields point into the buffer, which the next read overwrites, so they are copied.
        AccountEntry e;
        e.uid = found->pw_uid;
        e.hasName = found->pw_name && *found->pw_name;
        if (e.hasName)
            e.name = found->pw_name;
        if (found->pw_dir)
            e.home = found->pw_dir;
        list.push_back(std::move(e));
    }
    ::endpwent();
    return list;
}

bool AccountName(uint32_t uid, std::string* name)
{
    std::vector<char> buffer(16384);
    passwd pw {};
    passwd* found = nullptr;
    for (;;) {
        const int rc = ::getpwuid_r(uid, &pw, buffer.data(), buffer.size(), &found);
        if (rc == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        // An unknown uid gives rc 0 with a null result; name is left unchanged.
        if (rc != 0 || !found || !found->pw_name)
            return false;
        *name = found->pw_name;
        return true;
    }
}

} // namespace hvk::platform
