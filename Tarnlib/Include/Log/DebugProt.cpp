/*
 * Forwards the log's public calls to a shared CDebugProtCore, which holds all state and does the
 * work. The split lets this object be destroyed while a thread that missed its stop limit still
 * runs on the core. The usual order is Setup, Start, writes and Stop; the destructor shuts the
 * core down.
 */
#include "DebugProt.h"

// The core hands its threads shared_from_this(), so it must be owned by a shared_ptr.
CDebugProt::CDebugProt() : m_core(std::make_shared<CDebugProtCore>()) { }

CDebugProt::~CDebugProt()
{
    // Has to be called explicitly: dropping the pointer would not stop the threads, since each
    // holds its own reference to the core.
    m_core->Shutdown();
}

void CDebugProt::Setup(const std::string& pidText, bool monitor, bool multiAccess, uint32_t lockTimeOut,
    uint32_t retryDelay, uint32_t autoClearDays, uint32_t hideLenKiB, bool noFlush, const std::string& hideFolderName,
    const std::string& hideFileName, StatusCallback callback, void* owner, CEventLogSrc* eventLog)
{
    m_core->Setup(pidText, monitor, multiAccess, lockTimeOut, retryDelay, autoClearDays, hideLenKiB, noFlush,
        hideFolderName, hideFileName, callback, owner, eventLog);
}

bool CDebugProt::Start(const char* logPath, const std::string& header, bool withHidden)
{
    return m_core->Start(logPath, header, withHidden);
}

uint32_t CDebugProt::Stop(bool full)
{
    return m_core->Stop(full);
}

uint32_t CDebugProt::Write(const CTextOrId& text, bool stamp, bool deferred)
{
    // The last argument marks a status sample; ordinary text passes false.
    return m_core->WriteEx(text, stamp, deferred, false);
}

uint32_t CDebugProt::WriteEx(const CTextOrId& text, bool stamp, bool deferred, bool status)
{
    return m_core->WriteEx(text, stamp, deferred, status);
}

bool CDebugProt::IsActive() const
{
    return m_core->IsActive();
}

bool CDebugProt::IsHideOpen() const
{
    return m_core->IsHideOpen();
}

void CDebugProt::SetProgress(int percent)
{
    m_core->SetProgress(percent);
}

uint32_t CDebugProt::GetCurrentTrace(uint32_t count, std::string* text, bool withHeader)
{
    return m_core->GetCurrentTrace(count, text, withHeader);
}

std::string CDebugProt::GetLogPath() const
{
    return m_core->GetLogPath();
}

std::string CDebugProt::GetHidePath() const
{
    return m_core->GetHidePath();
}

uint32_t CDebugProt::GetLastLogError() const
{
    return m_core->GetLastLogError();
}

void CDebugProt::OnTimerTick()
{
    m_core->OnTimerTick();
}

void CDebugProt::OnWindowTimer()
{
    m_core->OnWindowTimer();
}

void CDebugProt::SetHeartbeatPeriod(std::chrono::milliseconds period)
{
    m_core->SetHeartbeatPeriod(period);
}

uint32_t CDebugProt::HeartbeatTicks() const
{
    return m_core->HeartbeatTicks();
}

void CDebugProt::SetStopLimits(std::chrono::milliseconds writer, std::chrono::milliseconds heartbeat)
{
    m_core->SetStopLimits(writer, heartbeat);
}

bool CDebugProt::IsAbandoned() const
{
    return m_core->IsAbandoned();
}

void CDebugProt::Flush()
{
    m_core->Flush();
}

void CDebugProt::SetLastDate(const std::string& date)
{
    m_core->SetLastDate(date);
}

bool CDebugProt::IsLogSetUp() const
{
    // An open hidden log is enough, even with no log file running.
    return m_core->IsActive() || m_core->IsHideOpen();
}

uint32_t CDebugProt::WriteLog(const std::string& text, bool stamp, bool deferred)
{
    // Text from error objects takes the same path as Write, so it is scrubbed and ordered with all
    // other lines.
    return m_core->WriteEx(text, stamp, deferred, false);
}
