/*
 * Feeds event records from memory to CEventViewerProt and compares the text of its report. Report
 * hands a FakeSource to a new object and calls MakeProt, which opens the logs chosen by the mask
 * and fetches records until the source reports an end or an error. Bit 1 selects logs[0] under the
 * heading System, bit 2 logs[1] under Application and bit 4 logs[2] under Security. The report
 * shows local times, so tests that compare them set a fixed time zone first.
 */
#include "EventViewerProt.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <vector>

namespace {

// Central European time without its summer rule: local time is UTC + 1 all year.
class FixedZone {
public:
    // In a TZ string the sign counts westward, so "CET-1" lies one hour east of UTC. The old value
    // is copied because setenv may invalidate the pointer from getenv, and tzset makes the C
    // library take up the change.
    FixedZone()
    {
        const char* old = std::getenv("TZ");
        m_Had = old != nullptr;
        if (old)
            m_Old = old;
        ::setenv("TZ", "CET-1", 1);
        ::tzset();
    }
    ~FixedZone()
    {
        if (m_Had)
            ::setenv("TZ", m_Old.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    // Keeps a TZ that was not set apart from one set to an empty string, so that the destructor
    // can restore either.
    bool m_Had = false;
    std::string m_Old;
};

// Logs of records in memory, newest first as handed in.
class FakeSource : public IEventLogSource {
public:
    // Indexed by the log number passed to OpenLog; the three lists exist from the start, so a test
    // fills just the ones it needs.
    std::vector<std::vector<EventLogRecord>> logs = std::vector<std::vector<EventLogRecord>>(3);
    uint32_t openError = 0;
    int nextError = 0;    // returned after the records, when not 0
    bool throwAt = false; // throws after the records
    // Starts at the first record again, so one source can serve several logs of a report in turn.
    // 0 means success.
    uint32_t OpenLog(int log) override
    {
        m_Log = log;
        m_Pos = 0;
        return openError;
    }
    // Returns 1 with a record, 0 at the end and a negated error code on failure: nextError 13
    // comes back as -13. Failures come after the records, so a test can see that those already
    // read are kept.
    int Next(EventLogRecord& rec) override
    {
        const auto& list = logs[static_cast<size_t>(m_Log)];
        if (m_Pos < list.size()) {
            rec = list[m_Pos++];
            return 1;
        }
        if (throwAt)
            throw std::runtime_error("source broke");
        return nextError ? -nextError : 0;
    }

private:
    int m_Log = 0;
    size_t m_Pos = 0;
};

// Leaves hasUid unset, which the report shows as "N/A" in the user column.
EventLogRecord Rec(int64_t t, int level, const char* source, const char* text)
{
    EventLogRecord r;
    r.time = t;
    r.hasLevel = true;
    r.level = level;
    r.source = source;
    r.computer = "bench7";
    r.eventId = 321;
    r.description = text;
    return r;
}

// Legend and column titles that open each report; they are compared literally, so a change of the
// wording must be made here too.
const char* const kHead = "Event Viewer info (begin) ===============\r\n\r\nType of event:\r\n"
                          "0x00 LOGA WINEVENT_LEVEL_LOG_ALWAYS\r\n"
                          "0x01 CRIT WINEVENT_LEVEL_CRITICAL\r\n"
                          "0x02 ERRO WINEVENT_LEVEL_ERROR\r\n"
                          "0x03 WARN WINEVENT_LEVEL_WARNING\r\n"
                          "0x04 INFO WINEVENT_LEVEL_INFO\r\n"
                          "0x05 VERB WINEVENT_LEVEL_VERBOSE\r\n"
                          "\r\nTime Type Source; Computer; User; Description\r\n";
const char* const kEnd = "Event Viewer info (end) =================\r\n";

// 2023-11-14 23:00:00 UTC, 2023-11-15 00:00:00 in the zone of the tests.
constexpr int64_t kT0 = 1700002800;

// The object takes ownership of src and has deleted it by the time this returns: set it up before
// the call and do not use it afterwards. The defaults let the old kT0 records through, as 0 days
// means no day limit.
std::string Report(FakeSource* src, unsigned mask, int days = 0, uint32_t maxLength = 0xFFFFFFFFu)
{
    CEventViewerProt prot(days, maxLength, 1, std::unique_ptr<IEventLogSource>(src));
    return prot.MakeProt(mask);
}

TEST(EventViewerProt, EmptyMaskGivesLegendAndFrameOnly)
{
    EXPECT_EQ(Report(new FakeSource, 0), std::string(kHead) + kEnd);
}

// The thirty include the leading line break: 2 + 12 for "Application " + 16 dashes. A longer name
// gets fewer dashes.
TEST(EventViewerProt, HeadingsAreCutToThirtyCharacters)
{
    const std::string text = Report(new FakeSource, 7);
    EXPECT_EQ(text,
        std::string(kHead) + "\r\nSystem ---------------------\r\n\r\n" + "\r\nApplication ----------------\r\n\r\n"
            + "\r\nSecurity -------------------\r\n\r\n" + kEnd);
}

TEST(EventViewerProt, TimeColumnCarriesTheDateOnTheFirstRecordAndEachNewDay)
{
    FixedZone zone;
    auto* src = new FakeSource;
    // Local (UTC + 1): 15th 00:30:05, 15th 00:10:00, 14th 23:59:59.
    src->logs[1] = {Rec(kT0 + 1805, 4, "hvplayer", "started"), Rec(kT0 + 600, 3, "hvplayer", "slow"),
        Rec(kT0 - 1, 2, "cron", "failed")};
    src->logs[1][0].hasUid = true; // uid 0 is root everywhere
    src->logs[1][2].hasUid = true;
    src->logs[1][2].uid = 3999999; // no account
    const std::string text = Report(src, 2);
    EXPECT_EQ(text,
        std::string(kHead) + "\r\nApplication ----------------\r\n\r\n"
            + "23/11/15\r\n15-00:30:05 INFO hvplayer; bench7; root;  (321)started\r\n"
            + "15-00:10:00 WARN hvplayer; bench7; N/A;  (321)slow\r\n"
            + "23/11/14\r\n14-23:59:59 ERRO cron; bench7; N/M;  (321)failed\r\n" + kEnd);
}

// A level without a name appears as its low byte in hex: 300 is 0x12c and gives "0x2c". A missing
// level gives "0x00", whereas a level 0 that is present gives "LOGA".
TEST(EventViewerProt, LevelColumnOfUnknownAndMissingLevels)
{
    struct Case {
        bool hasLevel;
        int level;
        const char* column;
    } const cases[] = {{true, 0, "LOGA"}, {true, 1, "CRIT"}, {true, 5, "VERB"}, {true, 9, "0x09"}, {true, 300, "0x2c"},
        {false, 0, "0x00"}};
    for (const Case& c : cases) {
        auto* src = new FakeSource;
        src->logs[0] = {Rec(kT0, c.level, "kernel", "x")};
        src->logs[0][0].hasLevel = c.hasLevel;
        const std::string text = Report(src, 1);
        EXPECT_NE(text.find(std::string(" ") + c.column + " kernel; "), std::string::npos) << c.column << text;
    }
}

TEST(EventViewerProt, DayLimitEndsTheListing)
{
    const int64_t now = ::time(nullptr);
    auto* src = new FakeSource;
    // Records come newest first, so the first one that is too old ends the listing; "after" is
    // recent but stands behind it and must not appear.
    src->logs[1] = {Rec(now, 4, "a", "today"), Rec(now - 8 * 86400, 4, "b", "old"), Rec(now, 4, "c", "after")};
    const std::string text = Report(src, 2, 7);
    EXPECT_NE(text.find("today"), std::string::npos) << text;
    EXPECT_EQ(text.find("old"), std::string::npos) << text;
    EXPECT_EQ(text.find("after"), std::string::npos) << text;
    EXPECT_NE(text.find(kEnd), std::string::npos);
}

TEST(EventViewerProt, DayLimitOneStartsAtLocalMidnight)
{
    FixedZone zone;
    CEventViewerProt prot(1, 0xFFFFFFFFu, 0, std::make_unique<FakeSource>());
    const time_t start = static_cast<time_t>(prot.GetStartTime());
    tm local {};
    ::localtime_r(&start, &local);
    EXPECT_EQ(local.tm_hour, 0);
    EXPECT_EQ(local.tm_min, 0);
    EXPECT_EQ(local.tm_sec, 0);
    EXPECT_LE(::time(nullptr) - start, 86400);
    CEventViewerProt week(7, 0xFFFFFFFFu, 0, std::make_unique<FakeSource>());
    // One day means today since midnight, so seven days start six days earlier. Without a summer
    // rule, each of these days has exactly 86400 seconds.
    EXPECT_EQ(prot.GetStartTime() - week.GetStartTime(), 6 * 86400);
}

TEST(EventViewerProt, MaximumLengthStopsBeforeTheLineThatPassesItAndKeepsTheEndLine)
{
    FixedZone zone;
    const std::string heading = "\r\nSystem ---------------------\r\n\r\n";
    const std::string first = "23/11/15\r\n15-00:00:00 INFO k; bench7; N/A;  (321)one\r\n";
    auto* src = new FakeSource;
    src->logs[0] = {Rec(kT0, 4, "k", "one"), Rec(kT0, 4, "k", "two")};
    // The limit covers the heading and the first record exactly, which still fits. The legend is
    // not counted, or "one" would be missing too.
    const std::string text = Report(src, 1, 0, static_cast<uint32_t>(heading.size() + first.size()));
    EXPECT_EQ(text, std::string(kHead) + heading + first + kEnd);
}

// Each line break becomes two spaces, whether it is "\r\n" or a single character. "\n\r" counts as
// two breaks and gives four, so the text can grow.
TEST(EventViewerProt, DescriptionsAreFlattened)
{
    struct Case {
        const char* in;
        const char* out;
    } const cases[] = {
        {"a\r\nb", "a  b"}, {"a\rb", "a  b"}, {"a\nb", "a  b"}, {"a\n\r", "a    "}, {"ends\r\n", "ends  "}, {"", ""}};
    for (const Case& c : cases) {
        std::string s = c.in;
        CEventViewerProt::FlattenLines(s);
        EXPECT_EQ(s, c.out) << c.in;
    }
    auto* src = new FakeSource;
    src->logs[1] = {Rec(kT0, 4, "svc", "line one\nline two\n")};
    const std::string text = Report(src, 2);
    EXPECT_NE(text.find(")line one  line two  \r\n"), std::string::npos) << text;
}

TEST(EventViewerProt, SourceFailuresEndTheirListingOnly)
{
    auto* src = new FakeSource;
    src->openError = 5;
    // Both logs fail to open, and each heading is followed by its own error line: the first
    // failure does not keep the second log from being tried.
    std::string text = Report(src, 3);
    EXPECT_NE(text.find("System ---------------------\r\n\r\nEvtQuery err: 5\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Application ----------------\r\n\r\nEvtQuery err: 5\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find(kEnd), std::string::npos);

    // A new source is needed, since Report has deleted the previous one.
    src = new FakeSource;
    src->logs[0] = {Rec(kT0, 4, "k", "kept")};
    src->nextError = 13;
    text = Report(src, 1);
    EXPECT_NE(text.find("(321)kept\r\nEvtQuery err: 13\r\n"), std::string::npos) << text;
}

TEST(EventViewerProt, AnExceptionEndsTheReportWithItsLine)
{
    auto* src = new FakeSource;
    src->logs[0] = {Rec(kT0, 4, "k", "one")};
    src->throwAt = true;
    // The mask also asks for Application, but the exception in System ends the whole report:
    // neither that heading nor the end line follows.
    const std::string text = Report(src, 3);
    EXPECT_EQ(text.rfind(kHead, 0), 0u);
    // The closing line has 37 characters and a line break of 2, so 39.
    EXPECT_EQ(text.substr(text.size() - 39), "CEventViewerProt: unhandled exception\r\n");
    EXPECT_EQ(text.find("Application"), std::string::npos) << text;
    EXPECT_EQ(text.find(kEnd), std::string::npos) << text;
}

TEST(EventViewerProt, UserNamesOfIds)
{
    EXPECT_EQ(CEventViewerProt::SidToUserName(0), "root");
    EXPECT_EQ(CEventViewerProt::SidToUserName(3999999), "N/M");
}

} // namespace
