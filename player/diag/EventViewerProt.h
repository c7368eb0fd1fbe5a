// The event-log report: the recent records of the logs "System", "Application" and
// "Security" as one text, one line per record (time, level, source, computer, user, event
// number, description), newest first, each log under its own heading, after a legend of the
// levels. It only reads; failures are written into the text where they happen.
#pragma once
#include "EventLogSource.h"

#include <cstdint>
#include <memory>
#include <string>

class CUserNameCache;

class CEventViewerProt {
public:
    // dayLimit 0: every record; d: today and the d - 1 days before (local time). maxLength:
    // a log's listing never grows past it (all bits set: no limit). cacheSwitch non-zero
    // keeps the user names of one listing in a cache. Reads the machine's journal.
    CEventViewerProt(int dayLimit, uint32_t maxLength, int cacheSwitch);
    CEventViewerProt(int dayLimit, uint32_t maxLength, int cacheSwitch, std::unique_ptr<IEventLogSource> source);
    ~CEventViewerProt();
    CEventViewerProt(const CEventViewerProt&) = delete;
    CEventViewerProt& operator=(const CEventViewerProt&) = delete;

    // logMask: bit 0 "System", bit 1 "Application", bit 2 "Security".
    std::string MakeProt(unsigned logMask);

    // The listing of one log, heading included.
    std::string ProtWinEvt(const char* logName, int log);
    // "CRIT", "ERRO" ... or "0x%02x" of an unknown level.
    static std::string LevelAbbrev(int level);
    // Every line break becomes two blanks.
    static void FlattenLines(std::string& text);
    // The account name of a user id; "N/M" when no account has it.
    static std::string SidToUserName(uint32_t uid);
    // The first second listed when a day limit is set (seconds since 1970, UTC).
    int64_t GetStartTime() const { return m_startTime; }

private:
    void AppendWinEvt(std::string& out, const char* logName, int log);
    std::string UserColumn(const EventLogRecord& rec, CUserNameCache* cache);

    int m_dayLimit;
    uint32_t m_maxLength;
    int64_t m_startTime = 0;
    int m_cacheSwitch;
    std::unique_ptr<IEventLogSource> m_source;
};
