// The event logs read from the systemd journal: "Application" is what came through syslog
// (our own records among them), "Security" the audit records, "System" everything else
// (kernel, drivers, services' own journal and output records). A record's level follows its
// syslog priority, its source is its syslog identifier (else its command), its event number
// its process id.
#pragma once
#include "EventLogSource.h"
#include "JournalReader.h"

#include <string>
#include <vector>

class CJournalEventSource : public IEventLogSource {
public:
    // No files: the machine's journals; else those journal files only.
    explicit CJournalEventSource(std::vector<std::string> files = {});

    uint32_t OpenLog(int log) override;
    int Next(EventLogRecord& rec) override;

    // The level of a syslog priority: 0-2 critical, 3 error, 4 warning, 5-6 information,
    // 7 verbose.
    static int LevelOfPriority(int priority);

private:
    std::vector<std::string> m_files;
    hvk::platform::JournalReader m_reader;
    bool m_open = false;
    int m_log = 0;
};
