// Where the event-log report takes its records from: one log at a time, newest record first.
// The program reads the systemd journal (CJournalEventSource); tests hand in fakes.
#pragma once
#include <cstdint>
#include <string>

struct EventLogRecord {
    int64_t time = 0;      // seconds since 1970, UTC
    bool hasLevel = false; // false: the record carries no level
    int level = 0;         // 0 log always, 1 critical, 2 error, 3 warning, 4 information, 5 verbose
    std::string source;
    std::string computer;
    bool hasUid = false; // false: no user
    uint32_t uid = 0;
    uint32_t eventId = 0;
    std::string description; // formatted already
};

class IEventLogSource {
public:
    virtual ~IEventLogSource() = default;
    // Starts the listing of one log: 0 "System", 1 "Application", 2 "Security". 0 or a Win32
    // code.
    virtual uint32_t OpenLog(int log) = 0;
    // The next older record: 1 with rec filled, 0 at the end, or minus a Win32 code. Never
    // waits for records to come.
    virtual int Next(EventLogRecord& rec) = 0;
};
