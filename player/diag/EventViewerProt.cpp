/*
 * Builds a text report from event-log records, with no output besides the returned string.
 * MakeProt writes the legend and lets AppendWinEvt append one listing for each log chosen in the
 * mask. AppendWinEvt opens the log on the source, then pulls records one by one until the source
 * ends or fails, a record is too old, or the length limit would be passed. The name cache and the
 * date of the previous record live for one listing only, so each log starts afresh. The source has
 * a single open log at a time, which is why the listings run one after another.
 */
#include "EventViewerProt.h"

#include "AccountList.h"
#include "JournalEventSource.h"
#include "STLHelper.h"
#include "SimpleCache.h"

#include <ctime>
#include <stdexcept>

// The user names of one listing, by user id in decimal.
class CUserNameCache : public CSimpleCache<50, std::string, std::string> {
public:
    ~CUserNameCache() override { RemoveAll(); }
};

namespace {

struct LevelName {
    const char* abbrev;
    const char* legend;
};

// The position is the level number: LevelAbbrev indexes by it and the legend prints it, so an
// entry inserted in the middle would rename the levels behind it.
const LevelName kLevels[] = {
    {"LOGA", " WINEVENT_LEVEL_LOG_ALWAYS\r\n"},
    {"CRIT", " WINEVENT_LEVEL_CRITICAL\r\n"},
    {"ERRO", " WINEVENT_LEVEL_ERROR\r\n"},
    {"WARN", " WINEVENT_LEVEL_WARNING\r\n"},
    {"INFO", " WINEVENT_LEVEL_INFO\r\n"},
    {"VERB", " WINEVENT_LEVEL_VERBOSE\r\n"},
};

const char* const kLogNames[] = {"System", "Application", "Security"};

// Local midnight of today minus (days - 1) days.
int64_t StartOfDays(int days)
{
    const time_t now = ::time(nullptr);
    tm local {};
    ::localtime_r(&now, &local);
    local.tm_hour = 0;
    local.tm_min = 0;
    local.tm_sec = 0;
    // With -1 mktime works out itself whether summer time holds at that midnight. The flag taken
    // over from the present moment could be wrong on the day the clocks change.
    local.tm_isdst = -1;
    return static_cast<int64_t>(::mktime(&local)) - static_cast<int64_t>(days - 1) * 86400;
}

tm LocalTime(int64_t t)
{
    const time_t v = static_cast<time_t>(t);
    tm local {};
    ::localtime_r(&v, &local);
    return local;
}

// The local date of the record listed before (the first record is compared with time 0).
struct PrevDate {
    int year, month, day;
    PrevDate()
    {
        const tm zero = LocalTime(0);
        year = zero.tm_year;
        month = zero.tm_mon;
        day = zero.tm_mday;
    }
};

// "%d-%H:%M:%S", with the date line "%y/%m/%d\r\n" before it when the local date differs
// from that of the record before.
std::string TimeColumn(int64_t t, PrevDate& previous)
{
    const tm now = LocalTime(t);
    const bool sameDay = now.tm_year == previous.year && now.tm_mon == previous.month && now.tm_mday == previous.day;
    previous.year = now.tm_year;
    previous.month = now.tm_mon;
    previous.day = now.tm_mday;
    char text[64];
    std::strftime(text, sizeof text, sameDay ? "%d-%H:%M:%S" : "%y/%m/%d\r\n%d-%H:%M:%S", &now);
    return text;
}

std::string Heading(const char* logName)
{
    // The line is cut at 30 characters, two of them the leading line break, so the heading is 28
    // columns wide for each log: "System" gets 21 dashes, "Application" 16.
    std::string line = FormatStr("\r\n%s -----------------------------", logName);
    return line.substr(0, 30) + "\r\n\r\n";
}

} // namespace

CEventViewerProt::CEventViewerProt(int dayLimit, uint32_t maxLength, int cacheSwitch)
    : CEventViewerProt(dayLimit, maxLength, cacheSwitch, std::make_unique<CJournalEventSource>())
{ }

CEventViewerProt::CEventViewerProt(
    int dayLimit, uint32_t maxLength, int cacheSwitch, std::unique_ptr<IEventLogSource> source)
    : m_dayLimit(dayLimit), m_maxLength(maxLength), m_cacheSwitch(cacheSwitch), m_source(std::move(source))
{
    // Fixed once at construction: an object kept past midnight goes on listing from the same
    // start. A limit of 1 gives today's midnight.
    if (m_dayLimit != 0)
        m_startTime = StartOfDays(m_dayLimit);
}

CEventViewerProt::~CEventViewerProt() = default;

std::string CEventViewerProt::LevelAbbrev(int level)
{
    // Level 2 gives "ERRO"; 6 lies past the table and gives "0x06", -1 gives "0xff".
    if (level >= 0 && level < static_cast<int>(std::size(kLevels)))
        return kLevels[level].abbrev;
    return FormatStr("0x%02x", static_cast<unsigned>(level & 0xFF));
}

void CEventViewerProt::FlattenLines(std::string& text)
{
    // The pair has to go first. Replaced singly, its two characters would leave four blanks
    // instead of two.
    CSTLHelper::Replace(text, "\r\n", "  ");
    CSTLHelper::Replace(text, "\r", "  ");
    CSTLHelper::Replace(text, "\n", "  ");
}

std::string CEventViewerProt::SidToUserName(uint32_t uid)
{
    std::string name;
    return hvk::platform::AccountName(uid, &name) ? name : std::string("N/M");
}

// The text is declared outside the try block, so whatever was appended before an exception is
// still returned, followed by the exception line. A mask of 5 lists "System" and "Security".
std::string CEventViewerProt::MakeProt(unsigned logMask)
{
    std::string text;
    try {
        text = "Event Viewer info (begin) ===============\r\n\r\nType of event:\r\n";
        for (int level = 0; level < static_cast<int>(std::size(kLevels)); ++level)
            text += FormatStr("0x%02x ", level) + kLevels[level].abbrev + kLevels[level].legend;
        text += "\r\nTime Type Source; Computer; User; Description\r\n";
        for (int log = 0; log < 3; ++log)
            if (logMask & (1u << log))
                AppendWinEvt(text, kLogNames[log], log);
        text += "Event Viewer info (end) =================\r\n";
    } catch (...) {
        text += "CEventViewerProt: unhandled exception\r\n";
    }
    return text;
}

// A null cache means a fresh lookup for each record. With a cache the result is stored whatever it
// is, so an id without an account costs one lookup per listing too and then yields "N/M" from the
// cache.
std::string CEventViewerProt::UserColumn(const EventLogRecord& rec, CUserNameCache* cache)
{
    if (!rec.hasUid)
        return "N/A";
    if (!cache)
        return SidToUserName(rec.uid);
    const std::string key = std::to_string(rec.uid);
    if (const std::string* name = cache->Lookup(key))
        return *name;
    std::string name = SidToUserName(rec.uid);
    cache->Add(key, name);
    return name;
}

std::string CEventViewerProt::ProtWinEvt(const char* logName, int log)
{
    std::string listing;
    AppendWinEvt(listing, logName, log);
    return listing;
}

// Appends to the report in place: a long listing is never copied as a whole.
void CEventViewerProt::AppendWinEvt(std::string& out, const char* logName, int log)
{
    // The length limit counts from here, so the legend and the logs listed before do not use up
    // this log's share.
    const size_t begin = out.size();
    out += Heading(logName);
    if (!m_source)
        return;
    if (const uint32_t err = m_source->OpenLog(log); err != 0) {
        out += FormatStr("EvtQuery err: %d\r\n", static_cast<int>(err));
        return;
    }
    std::unique_ptr<CUserNameCache> cache;
    if (m_cacheSwitch)
        cache = std::make_unique<CUserNameCache>();
    PrevDate previous;
    EventLogRecord rec;
    for (;;) {
        // Zero is the end of the log, a negative value an error code with its sign turned,
        // anything else a filled record. After an error the lines listed so far stay in the
        // report.
        const int r = m_source->Next(rec);
        if (r == 0)
            break;
        if (r < 0) {
            out += FormatStr("EvtQuery err: %d\r\n", -r);
            break;
        }
        // Leaving the loop instead of skipping the record relies on the source delivering newest
        // first: whatever follows is older still.
        if (m_dayLimit != 0 && rec.time < m_startTime)
            break;
        const std::string user = UserColumn(rec, cache.get());
        const std::string timeColumn = TimeColumn(rec.time, previous);
        std::string description = rec.description;
        FlattenLines(description);
        // A record without a level shows "0x00", which keeps it apart from a real level 0, shown
        // as "LOGA".
        const std::string level = rec.hasLevel ? LevelAbbrev(rec.level) : std::string("0x00");
        std::string line = timeColumn + " " + level + " " + rec.source + "; " + rec.computer + "; " + user + ";  ("
            + std::to_string(rec.eventId) + ")" + description + "\r\n";
        // Tested before appending, so a line is listed whole or not at all, and the first one that
        // does not fit ends the listing even if a shorter one follows. The sum is taken in 64 bits
        // so that it cannot wrap near the largest limit.
        if (static_cast<uint64_t>(m_maxLength) < static_cast<uint64_t>(out.size() - begin) + line.size())
            break;
        out += line;
    }
}
