/*
 * Routes event records to syslog or, while a hook is set, to the hook instead. One state guarded
 * by a mutex holds the identity, the open flag and the hook; writes are refused until an open
 * succeeds and again after a close. The hook runs with the mutex held, so it must not call back
 * into these functions.
 */
#include "EventLogSyslog.h"

#include <mutex>
#include <syslog.h>

namespace hvk::platform {

namespace {

struct EventLogState {
    std::mutex lock;
    std::string ident; // openlog keeps the pointer, so the text lives here
    bool open = false;
    EventLogHook hook;
};

EventLogState& State()
{
    static EventLogState s;
    return s;
}

int PriorityOf(EventSeverity s)
{
    switch (s) {
    case EventSeverity::Success: return LOG_NOTICE;
    case EventSeverity::Information: return LOG_INFO;
    case EventSeverity::Warning: return LOG_WARNING;
    case EventSeverity::Error: return LOG_ERR;
    }
    // Reached only by a value outside the enumeration.
    return LOG_INFO;
}

} // namespace

bool EventLogOpen(const std::string& ident)
{
    if (ident.empty())
        return false;
    EventLogState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    // A second open keeps the first identity; a new one takes effect only after EventLogClose.
    if (s.open)
        return true;
    s.ident = ident;
    if (!s.hook)
        openlog(s.ident.c_str(), LOG_PID, LOG_USER);
    s.open = true;
    return true;
}

bool EventLogWrite(EventSeverity severity, const std::string& text)
{
    EventLogState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    if (!s.open)
        return false;
    if (s.hook)
        s.hook(s.ident, severity, text);
    else
        syslog(PriorityOf(severity), "%s", text.c_str());
    return true;
}

void EventLogClose()
{
    EventLogState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    if (s.open && !s.hook)
        closelog();
    s.open = false;
}

void SetEventLogHook(EventLogHook hook)
{
    EventLogState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    s.hook = std::move(hook);
}

} // namespace hvk::platform
