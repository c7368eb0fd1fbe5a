/*
 * Turns journal entries into event log records, stepping backwards in time. OpenLog comes first:
 * it opens the reader and sets its transport filter, and m_log tells Next whether it must drop
 * entries itself. Next then gives one record a call.
 */
#include "JournalEventSource.h"

#include "Win32Error.h"

using hvk::platform::JournalRecord;

namespace {

// "System" walks every record and passes over the other two logs' own: a match of several
// transports costs the journal far more than reading past a quarter of the records.
std::vector<std::string> TransportsOfLog(int log)
{
    switch (log) {
    case 0: return {};
    case 1: return {"syslog"};
    default: return {"audit"};
    }
}

bool OfOtherLog(const std::string& transport)
{
    return transport == "syslog" || transport == "audit";
}

} // namespace

CJournalEventSource::CJournalEventSource(std::vector<std::string> files) : m_files(std::move(files)) { }

int CJournalEventSource::LevelOfPriority(int priority)
{
    if (priority <= 2)
        return 1;
    if (priority == 3)
        return 2;
    if (priority == 4)
        return 3;
    return priority <= 6 ? 4 : 5;
}

uint32_t CJournalEventSource::OpenLog(int log)
{
    // Opened once; a failure leaves m_open false, so the next call tries again, and a change of
    // log only sets a new filter.
    if (!m_open) {
        const uint32_t err = m_files.empty() ? m_reader.OpenLocal() : m_reader.OpenFiles(m_files);
        if (err != hvk::platform::kErrSuccess)
            return err;
        m_open = true;
    }
    m_log = log;
    return m_reader.SetTransports(TransportsOfLog(log));
}

int CJournalEventSource::Next(EventLogRecord& rec)
{
    JournalRecord jr;
    int r;
    do
        r = m_reader.Previous(jr);
    while (r > 0 && m_log == 0 && OfOtherLog(jr.transport));
    // Passed on as it came, with rec left untouched.
    if (r <= 0)
        return r;
    rec = EventLogRecord();
    // Whole seconds: 1500000 microseconds become 1.
    rec.time = jr.realtimeUsec / 1000000;
    // A negative priority means the entry has none.
    rec.hasLevel = jr.priority >= 0;
    rec.level = rec.hasLevel ? LevelOfPriority(jr.priority) : 0;
    rec.source = std::move(jr.identifier);
    rec.computer = std::move(jr.hostname);
    rec.hasUid = jr.hasUid;
    rec.uid = jr.uid;
    rec.eventId = jr.pid;
    rec.description = std::move(jr.message);
    return 1;
}
