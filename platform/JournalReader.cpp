/*
 * Walks the systemd journal from the newest record towards older ones and copies selected fields
 * of each into a JournalRecord. One of the two open calls must succeed first; SetTransports may
 * then narrow the records, and each call of Previous steps one record back. They share the one
 * sd_journal handle in Impl, so opening again closes the earlier journal and drops its matches
 * with it.
 */
#include "JournalReader.h"
#include "Win32Error.h"

#include <cstring>
#include <string_view>
#include <systemd/sd-journal.h>

namespace hvk::platform {

struct JournalReader::Impl {
    sd_journal* j = nullptr;
    ~Impl()
    {
        if (j)
            sd_journal_close(j);
    }
};

namespace {

// Zero and positive results all count as success, since sd-journal calls may return a count; a
// negative one is a negated errno.
uint32_t FromSd(int r)
{
    return r >= 0 ? kErrSuccess : Win32FromErrno(-r);
}

// The value after "NAME=" when the field is that one.
bool TakeField(std::string_view field, std::string_view name, std::string* value)
{
    // The size test comes first to keep field[name.size()] in range, and the '=' stops "_UID" from
    // matching a longer name. "PRIORITY=6" has its '=' at position 8 and gives "6".
    if (field.size() <= name.size() || field[name.size()] != '=' || field.compare(0, name.size(), name) != 0)
        return false;
    value->assign(field.substr(name.size() + 1));
    return true;
}

bool ParseUnsigned(const std::string& text, uint32_t* value)
{
    // Ten digits hold 4294967295 and cannot overflow v; 4294967296 passes the loop and is refused
    // after it. A refusal leaves value as it was.
    if (text.empty() || text.size() > 10)
        return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + static_cast<unsigned>(c - '0');
    }
    if (v > UINT32_MAX)
        return false;
    *value = static_cast<uint32_t>(v);
    return true;
}

} // namespace

JournalReader::JournalReader() : m_impl(std::make_unique<Impl>()) { }
JournalReader::~JournalReader() = default;

uint32_t JournalReader::OpenLocal()
{
    m_impl = std::make_unique<Impl>();
    const int r = sd_journal_open(&m_impl->j, SD_JOURNAL_LOCAL_ONLY);
    if (r < 0) {
        m_impl->j = nullptr;
        return FromSd(r);
    }
    return FromSd(sd_journal_seek_tail(m_impl->j));
}

uint32_t JournalReader::OpenFiles(const std::vector<std::string>& files)
{
    m_impl = std::make_unique<Impl>();
    std::vector<const char*> paths;
    for (const std::string& f : files)
        paths.push_back(f.c_str());
    // sd_journal_open_files finds the end of the array by this null.
    paths.push_back(nullptr);
    const int r = sd_journal_open_files(&m_impl->j, paths.data(), 0);
    if (r < 0) {
        m_impl->j = nullptr;
        return FromSd(r);
    }
    return FromSd(sd_journal_seek_tail(m_impl->j));
}

uint32_t JournalReader::SetTransports(const std::vector<std::string>& transports)
{
    if (!m_impl->j)
        return kErrInvalidHandle;
    // Matches on one field are alternatives, so earlier ones left in place would still let their
    // transports through.
    sd_journal_flush_matches(m_impl->j);
    for (const std::string& t : transports) {
        const std::string match = "_TRANSPORT=" + t;
        if (int r = sd_journal_add_match(m_impl->j, match.data(), match.size()); r < 0)
            return FromSd(r);
    }
    return FromSd(sd_journal_seek_tail(m_impl->j));
}

int JournalReader::Previous(JournalRecord& rec)
{
    sd_journal* j = m_impl->j;
    if (!j)
        return -static_cast<int>(kErrInvalidHandle);
    const int r = sd_journal_previous(j);
    if (r <= 0)
        return r == 0 ? 0 : -static_cast<int>(FromSd(r));
    rec = JournalRecord();
    uint64_t usec = 0;
    if (sd_journal_get_realtime_usec(j, &usec) >= 0)
        rec.realtimeUsec = static_cast<int64_t>(usec);
    // One pass over the record's fields: each look-up by name would walk them again.
    std::string priority, comm, uid, pid;
    const void* data = nullptr;
    size_t len = 0;
    sd_journal_restart_data(j);
    while (sd_journal_enumerate_data(j, &data, &len) > 0) {
        const std::string_view f(static_cast<const char*>(data), len);
        // The chain stops at the first name that fits. Values are copied because data stays valid
        // only until the next enumeration.
        TakeField(f, "MESSAGE", &rec.message) || TakeField(f, "PRIORITY", &priority)
            || TakeField(f, "_TRANSPORT", &rec.transport) || TakeField(f, "SYSLOG_IDENTIFIER", &rec.identifier)
            || TakeField(f, "_COMM", &comm) || TakeField(f, "_HOSTNAME", &rec.hostname) || TakeField(f, "_UID", &uid)
            || TakeField(f, "_PID", &pid);
    }
    uint32_t number = 0;
    if (ParseUnsigned(priority, &number) && number <= 7)
        rec.priority = static_cast<int>(number);
    if (rec.identifier.empty())
        rec.identifier = std::move(comm);
    // Without a readable _UID, uid stays 0, which is also root's; hasUid tells the two apart.
    rec.hasUid = ParseUnsigned(uid, &rec.uid);
    ParseUnsigned(pid, &rec.pid);
    return 1;
}

} // namespace hvk::platform
