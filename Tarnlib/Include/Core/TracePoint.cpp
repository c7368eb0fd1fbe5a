/*
 * Each record sits in its scope's stack frame and can be reached in two ways. The constructor
 * links it onto a thread-local chain, which Current, ReadAt and PrintStack use without probing
 * memory, and the destructor stamps it ended and unlinks it. LooksLikeRecord and Describe take an
 * arbitrary address instead, so they go through ReadRecord, which copies the bytes with SafeRead
 * and checks them before use. The chain holds live records only, while probing can also find ended
 * ones whose bytes have not been overwritten.
 */
#include "TracePoint.h"

#include "ErrDescr.h"
#include "FatalSignal.h"
#include "ReleaseModeDebug.h"

#include <cstring>

namespace {
thread_local const CTracePoint* t_newest = nullptr;
}

// Kept out of line so that return address 0 lies in the function that opened the scope; inlined,
// it would lie in that function's own caller.
__attribute__((noinline)) CTracePoint::CTracePoint(const char* path, size_t len, uint32_t line) noexcept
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
    return ErPr_FileNamePart(m_file);
}

const CTracePoint* CTracePoint::Current() noexcept
{
    return t_newest;
}

bool CTracePoint::SafeRead(const void* addr, void* out, size_t n) noexcept
{
    if (n == 0)
        return true;
    return out && hvk::platform::SafeRead(addr, out, n);
}

namespace {

struct RecordBytes {
    uint32_t state;
    uint32_t line;
    uint64_t code;
    uint64_t data;
    const char* file;
    uint32_t nameLen;
    char name[CTracePoint::kMaxNameLen + 1];
};

bool ReadRecord(const void* p, RecordBytes& r) noexcept
{
    // Covers offsets 0 to 39 and so stops before m_older; the last field taken from it ends at 36.
    unsigned char raw[40];
    if (!p || !CTracePoint::SafeRead(p, raw, sizeof raw))
        return false;
    std::memcpy(&r.state, raw + 0, 4);
    std::memcpy(&r.line, raw + 4, 4);
    std::memcpy(&r.code, raw + 8, 8);
    std::memcpy(&r.data, raw + 16, 8);
    std::memcpy(&r.file, raw + 24, 8);
    std::memcpy(&r.nameLen, raw + 32, 4);
    if (r.state != CTracePoint::kLive && r.state != CTracePoint::kEnded)
        return false;
    // The upper bound also keeps the nameLen + 1 bytes read below within the 260-byte name array.
    if (r.nameLen < 1 || r.nameLen > CTracePoint::kMaxNameLen || !r.file)
        return false;
    if (!CTracePoint::SafeRead(r.file, r.name, r.nameLen + 1))
        return false;
    // A zero must stand at nameLen and nowhere earlier: with length 5, the bytes "ab\0cd\0" give a
    // strlen of 2 and are rejected.
    return r.name[r.nameLen] == '\0' && std::strlen(r.name) == r.nameLen;
}

} // namespace

bool CTracePoint::LooksLikeRecord(const void* p) noexcept
{
    RecordBytes r;
    return ReadRecord(p, r);
}

bool CTracePoint::Describe(const void* slot, int32_t flags, const char* label, CReleaseModeDebug* sink)
{
    RecordBytes r;
    if (!ReadRecord(slot, r))
        return false;
    const char* part = ErPr_FileNamePart(r.name);
    if (sink) {
        // A code address of 0x7F1234567890 prints as 7F12.34567890; the low half is padded to
        // eight digits so its leading zeros are not lost.
        sink->Print(flags, "%s%s %s %u %X.%08X D=%llu=%llX", label ? label : "", r.state == kLive ? "Enter" : "Leave",
            part, r.line, static_cast<unsigned>(r.code >> 32), static_cast<unsigned>(r.code & 0xFFFFFFFFu),
            static_cast<unsigned long long>(r.data), static_cast<unsigned long long>(r.data));
    }
    return true;
}

int CTracePoint::ReadAt(const void* p, Copy* out) noexcept
{
    for (const CTracePoint* tp = Current(); tp; tp = tp->Older()) {
        if (tp != p)
            continue;
        if (out) {
            *out = Copy();
            out->state = tp->m_state;
            out->line = tp->m_line;
            out->code = reinterpret_cast<uint64_t>(tp->m_code);
            out->data = tp->m_data;
            const size_t n = tp->m_nameLen < kMaxNameLen ? tp->m_nameLen : kMaxNameLen;
            std::memcpy(out->path, tp->m_file, n);
            out->path[n] = 0;
            // Rebased by offset so that it points into the copy: for "src/a.cpp" it is path + 4.
            // Assigning this Copy to another leaves the pointer aimed at the first one's path.
            out->namePart = out->path + (tp->FileNamePart() - tp->m_file);
        }
        return 1;
    }
    return 0;
}

void CTracePoint::PrintStack(int32_t flags, CReleaseModeDebug* sink)
{
    if (!sink)
        return;
    for (const CTracePoint* tp = Current(); tp; tp = tp->Older()) {
        if (tp->m_data)
            sink->Print(flags, "%s %u D=%llu=%llX", tp->FileNamePart(), tp->m_line, (unsigned long long)tp->m_data,
                (unsigned long long)tp->m_data);
        else
            sink->Print(flags, "%s %u", tp->FileNamePart(), tp->m_line);
    }
}
