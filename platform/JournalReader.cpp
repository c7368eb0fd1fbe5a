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

uint32_t FromSd(int r)
{
    return r >= 0 ? kErrSuccess : Win32FromErrno(-r);
}

// The value of one field of the current record ("" when it has none).
std::string Field(sd_journal* j, const char* name)
{
    const void* data = nullptr;
    size_t len = 0;
    if (sd_journal_get_data(j, name, &data, &len) < 0)
        return {};
    std::string_view v(static_cast<const char*>(data), len);
    const size_t skip = std::strlen(name) + 1; // "NAME="
    return v.size() >= skip ? std::string(v.substr(skip)) : std::string();
}

bool ParseUnsigned(const std::string& text, uint32_t* value)
{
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
    uint32_t number = 0;
    if (ParseUnsigned(Field(j, "PRIORITY"), &number) && number <= 7)
        rec.priority = static_cast<int>(number);
    rec.transport = Field(j, "_TRANSPORT");
    rec.identifier = Field(j, "SYSLOG_IDENTIFIER");
    if (rec.identifier.empty())
        rec.identifier = Field(j, "_COMM");
    rec.hostname = Field(j, "_HOSTNAME");
    rec.hasUid = ParseUnsigned(Field(j, "_UID"), &rec.uid);
    ParseUnsigned(Field(j, "_PID"), &rec.pid);
    rec.message = Field(j, "MESSAGE");
    return 1;
}

} // namespace hvk::platform
