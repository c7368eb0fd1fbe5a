// The system's event log as it is read back: the systemd journal (sd-journal), which holds the
// records our event-log layer sends to syslog and those of the rest of the system. Reads only
// what the calling user may read, newest record first, and never waits for new records.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace hvk::platform {

struct JournalRecord {
    int64_t realtimeUsec = 0; // microseconds since 1970, UTC
    int priority = -1;        // syslog priority 0-7; -1 when the record has none
    std::string transport;    // _TRANSPORT: syslog, journal, stdout, kernel, driver, audit
    std::string identifier;   // SYSLOG_IDENTIFIER, else _COMM
    std::string hostname;     // _HOSTNAME
    bool hasUid = false;
    uint32_t uid = 0; // _UID
    uint32_t pid = 0; // _PID (0 when absent)
    std::string message;
};

class JournalReader {
public:
    JournalReader();
    ~JournalReader();
    JournalReader(const JournalReader&) = delete;
    JournalReader& operator=(const JournalReader&) = delete;

    // Opens the journals of this machine (0, or a Win32 code).
    uint32_t OpenLocal();
    // Opens the given journal files only.
    uint32_t OpenFiles(const std::vector<std::string>& files);
    // Keeps only records whose _TRANSPORT is one of these (none: every record); moves back to
    // the newest record.
    uint32_t SetTransports(const std::vector<std::string>& transports);
    // The next older record: 1 with rec filled, 0 past the oldest, or minus a Win32 code.
    int Previous(JournalRecord& rec);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace hvk::platform
