#include "IndexBackground.h"

#include "SearchIndexer.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

void LowerThisThread()
{
    const pid_t tid = pid_t(::syscall(SYS_gettid));
    const int now = ::getpriority(PRIO_PROCESS, id_t(tid));
    ::setpriority(PRIO_PROCESS, id_t(tid), now + 1); // never an error when it cannot be lowered
}

} // namespace

CIndexBackground& CIndexBackground::Program()
{
    static CIndexBackground one;
    return one;
}

CIndexBackground::~CIndexBackground()
{
    Shutdown();
}

void CIndexBackground::Kick(const std::string& indexPath)
{
    struct stat st { };
    if (indexPath.empty() || ::stat(indexPath.c_str(), &st) != 0)
        return;
    std::lock_guard<std::mutex> l(m_lock);
    {
        // A request while a pass runs makes that pass run once more when it ends: what it was
        // asked for (a folder added or left out) may have come after it read the folders.
        std::lock_guard<std::mutex> b(m_busyLock);
        if (m_busy.load()) {
            m_again = true;
            return;
        }
        m_busy = 1;
        m_again = false;
    }
    if (m_thread.joinable())
        m_thread.join();
    m_stop = 0;
    m_thread = std::thread([this, indexPath] {
        LowerThisThread();
        CSearchIndexer indexer(indexPath);
        for (;;) {
            std::string err;
            indexer.Update(nullptr, &err, false, &m_stop);
            ++m_passes;
            std::lock_guard<std::mutex> b(m_busyLock);
            if (!m_again || m_stop.load()) {
                m_busy = 0;
                return;
            }
            m_again = false;
        }
    });
}

void CIndexBackground::Shutdown()
{
    m_stop = 1;
    Wait();
}

void CIndexBackground::Wait()
{
    std::lock_guard<std::mutex> l(m_lock);
    if (m_thread.joinable())
        m_thread.join();
}
