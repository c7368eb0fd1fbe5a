/*
 * Maps a mutex name to a lock file and takes an exclusive flock on it by polling until a deadline.
 * Lock opens the file when no descriptor is held and keeps that descriptor after a timeout, so the
 * next try reuses it. Unlock closes it, and the destructor goes through Unlock.
 */
#include "NamedMutex.h"

#include "Win32Error.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace hvk::platform {

NamedMutex::NamedMutex(std::string name) : m_name(std::move(name)) { }

NamedMutex::~NamedMutex()
{
    Unlock();
}

std::string NamedMutex::FileNameFor(const std::string& name)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(name.size() + 5);
    for (unsigned char c : name) {
        // A leading dot is escaped, so ".a" becomes "%2Ea" and "." or ".." cannot come out as a
        // name. '%' is escaped as well, which keeps "a/b" (a%2Fb) apart from "a%2Fb" (a%252Fb).
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
            || (c == '.' && !out.empty())) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    // File names are limited to 255 bytes; a longer name keeps its end, where the names differ.
    constexpr size_t kMax = 240;
    if (out.size() > kMax)
        out.erase(0, out.size() - kMax);
    return out + ".lock";
}

std::string NamedMutex::LockFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string dir;
    // An unset, empty or relative value falls through to the per-user folder under /tmp.
    if (runtime && *runtime == '/') {
        dir = std::string(runtime) + "/hvplayer-locks";
    } else {
        dir = "/tmp/hvplayer-locks-" + std::to_string(static_cast<unsigned long>(getuid()));
    }
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return dir; // the open below reports the failure
    return dir;
}

std::string NamedMutex::LockFilePath() const
{
    return LockFolder() + "/" + FileNameFor(m_name);
}

uint32_t NamedMutex::Lock(unsigned timeoutMs)
{
    // There is no count: one Unlock releases the mutex however many Lock calls succeeded.
    if (IsLocked())
        return kErrSuccess;
    if (m_fd < 0) {
        const std::string path = LockFilePath();
        const std::string dir = path.substr(0, path.rfind('/'));
        // A shared /tmp fallback must be our own private folder, not one planted by another user.
        struct stat st { };
        // lstat does not follow a link, so a symbolic link in the folder's place fails the
        // directory test below.
        if (lstat(dir.c_str(), &st) != 0)
            return LastWin32Error();
        if (!S_ISDIR(st.st_mode) || st.st_uid != getuid())
            return kErrAccessDenied;
        m_fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_fd < 0)
            return LastWin32Error();
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
            m_locked = true;
            return kErrSuccess;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            const uint32_t err = LastWin32Error();
            // Dropping the descriptor makes the next Lock start with a fresh open.
            close(m_fd);
            m_fd = -1;
            return err;
        }
        // Tested after the attempt, so a timeout of 0 still tries once.
        if (std::chrono::steady_clock::now() >= deadline)
            return kErrTimeout;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void NamedMutex::Unlock()
{
    if (m_fd >= 0) {
        if (m_locked)
            flock(m_fd, LOCK_UN);
        close(m_fd);
    }
    m_fd = -1;
    m_locked = false;
}

} // namespace hvk::platform
