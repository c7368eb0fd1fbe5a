#include "ShellLog.h"

#include "DebugProt.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

CShellLog& CShellLog::Library()
{
    // Ends when the host unloads the library (no object of the library lives then). It is
    // attached to the library's error object, made before it and so ending after it, and
    // detaches first, so that no error reaches an ended log.
    struct Attached {
        CShellLog log;
        Attached() { g_MessErr.SetProt(&log, nullptr); }
        ~Attached() { g_MessErr.SetProt(nullptr, nullptr); }
    };
    static Attached library;
    return library.log;
}

std::string CShellLog::CreateNumberedFile(const std::string& file)
{
    const size_t slash = file.rfind('/');
    const size_t dot = file.rfind('.');
    const std::string stem
        = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? file.substr(0, dot) : file;
    for (int i = 0; i < 1000; ++i) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "_%03i.txt", i);
        const std::string candidate = stem + suffix;
        // Created exclusively, so two objects (or processes) never pick the same number.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return candidate;
        }
        if (errno != EEXIST)
            return std::string();
    }
    return std::string();
}

bool CShellLog::Join(const std::string& file, bool numbered)
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    if (m_log) {
        ++m_users;
        return true;
    }
    const std::string path = numbered ? CreateNumberedFile(file) : file;
    if (path.empty())
        return false;
    auto log = std::make_unique<CDebugProt>();
    log->Setup(std::string(), false, false, 0, 0, 0, 0, false, std::string(), std::string(), nullptr, nullptr, nullptr);
    if (!log->Start(path.c_str(), std::string(), false))
        return false;
    m_log = std::move(log);
    m_path = path;
    m_users = 1;
    return true;
}

void CShellLog::Leave()
{
    std::unique_ptr<CDebugProt> closing;
    {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        if (m_users <= 0 || --m_users > 0)
            return;
        closing = std::move(m_log);
        m_path.clear();
    }
    // Outside the lock: the stop waits for the log's writer.
    if (closing)
        closing->Stop(true);
}

bool CShellLog::IsOn() const
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return m_log != nullptr;
}

std::string CShellLog::FilePath() const
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return m_path;
}

void CShellLog::Write(const std::string& text, bool noStamp)
{
    if (text.empty())
        return;
    WriteLog(text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0 ? text : text + "\r\n", !noStamp, false);
}

bool CShellLog::IsLogSetUp() const
{
    return IsOn();
}

uint32_t CShellLog::WriteLog(const std::string& text, bool stamp, bool deferred)
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return m_log ? m_log->Write(text, stamp, deferred) : 0;
}
