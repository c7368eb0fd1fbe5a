// A mutex shared between processes by name: an exclusive
// flock() on a lock file named after the mutex in the user's runtime folder
// ($XDG_RUNTIME_DIR, else a private folder under /tmp). The lock goes with the open file, so
// a process that dies releases it, which is what an abandoned mutex does.
#pragma once
#include <cstdint>
#include <string>

namespace hvk::platform {

class NamedMutex {
public:
    // Takes no lock yet. The name may hold any characters; they are made safe for a file name.
    explicit NamedMutex(std::string name);
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // Waits up to timeoutMs for the lock. 0 on success, 1460 (timeout) when another holder
    // kept it, or the Win32 code of a failure to create or open the lock file.
    uint32_t Lock(unsigned timeoutMs);
    void Unlock();
    bool IsLocked() const { return m_fd >= 0 && m_locked; }

    const std::string& Name() const { return m_name; }
    // Full path of the lock file that stands for the name.
    std::string LockFilePath() const;

    // Folder of the lock files; created (mode 0700) when missing.
    static std::string LockFolder();
    // The name as a file name: letters, digits, '_', '-' and '.' stay, every other byte
    // becomes %XX, so two names never share a file.
    static std::string FileNameFor(const std::string& name);

private:
    std::string m_name;
    int m_fd = -1;
    bool m_locked = false;
};

// Holds a NamedMutex for a scope.
class NamedMutexLock {
public:
    NamedMutexLock(NamedMutex& mutex, unsigned timeoutMs) : m_mutex(mutex), m_result(mutex.Lock(timeoutMs)) { }
    ~NamedMutexLock()
    {
        if (m_result == 0)
            m_mutex.Unlock();
    }
    NamedMutexLock(const NamedMutexLock&) = delete;
    NamedMutexLock& operator=(const NamedMutexLock&) = delete;
    uint32_t Result() const { return m_result; }
    bool Owns() const { return m_result == 0; }

private:
    NamedMutex& m_mutex;
    uint32_t m_result;
};

} // namespace hvk::platform
