#include "TracePoint.h"

#include <cstring>

namespace {
thread_local const CTracePoint* t_newest = nullptr;
}

__attribute__((noinline)) CTracePoint::CTracePoint(const char* path, size_t len,
                                                   uint32_t line) noexcept
    : m_state(kLive),
      m_line(line),
      m_code(__builtin_extract_return_addr(__builtin_return_address(0))),
      m_data(0),
      m_file(path),
      m_nameLen(0),
      m_older(t_newest)
{
    if (!path || len == 0) {
        m_file = "?";
        len = 1;
    } else if (len > kMaxNameLen) {
        // Readers insist on 1..259 characters; the end of the path names the file.
        m_file = path + (len - kMaxNameLen);
        len = kMaxNameLen;
    }
    m_nameLen = static_cast<uint32_t>(len);
    t_newest = this;
}

CTracePoint::~CTracePoint()
{
    // Volatile: the object dies here, so a plain store would be dropped as dead, yet stack
    // readers look at these bytes afterwards.
    *static_cast<volatile uint32_t*>(&m_state) = kEnded;
    // Scopes end in reverse order on one thread, so this is the newest record.
    t_newest = m_older;
}

const char* CTracePoint::FileNamePart() const noexcept
{
    const char* part = m_file;
    for (const char* p = m_file; *p; ++p) {
        if ((*p == '\\' || *p == '/') && p[1])
            part = p + 1;
    }
    return part;
}

const CTracePoint* CTracePoint::Current() noexcept
{
    return t_newest;
}

bool CTracePoint::LooksLikeRecord(const void* p) noexcept
{
    if (!p)
        return false;
    uint32_t state, nameLen;
    const char* file;
    std::memcpy(&state, static_cast<const char*>(p) + 0, 4);
    std::memcpy(&file, static_cast<const char*>(p) + 24, 8);
    std::memcpy(&nameLen, static_cast<const char*>(p) + 32, 4);
    if (state != kLive && state != kEnded)
        return false;
    if (nameLen < 1 || nameLen > kMaxNameLen || !file)
        return false;
    return file[nameLen] == '\0' && std::strlen(file) == nameLen;
}
