#include "FileIStream.h"

#include "CodePage.h"
#include "ErrDescr.h"
#include "OneErrInfo.h"

#include <cstdlib>

namespace {

constexpr uint32_t kErrHandleEof = 38;
constexpr uint32_t kErrAccessDenied = 5;
constexpr uint32_t kErrInvalidAddress = 487;

[[noreturn]] void Throw(const char* site, const char* function, uint32_t code)
{
    ErPr_ERR_DESCR d;
    ErPr_SetErrDescr(&d, ERPR_KIND_SYSTEM, int(code), function, nullptr, "FileIStream.cpp", 0);
    COneErrInfo::ThrowFromDescr(nullptr, site, &d, nullptr, nullptr);
}

} // namespace

// The host's stream may be a C function table (HvkShellApi.h) that carries none of the C++ type
// information UndefinedBehaviorSanitizer's vptr check reads, so calls on it are left unchecked.
__attribute__((no_sanitize("vptr"))) void CFileIStream::Attach(IStream* stream)
{
    m_stream = stream;
    m_size = 0;
    if (!stream)
        return;
    STATSTG st {};
    if (SUCCEEDED(stream->Stat(&st, STATFLAG_NONAME))) {
        m_size = st.cbSize;
        std::free(st.pwcsName); // a stream that names itself anyway
    }
}

bool CFileIStream::Open(const std::string&, uint32_t, COneErrInfo*)
{
    return IsOpen();
}

// A call on the host's stream: no vptr check (see CFileIStream::Attach).
__attribute__((no_sanitize("vptr"))) std::string CFileIStream::GetFilePath() const
{
    if (!m_stream)
        return std::string();
    STATSTG st {};
    if (FAILED(m_stream->Stat(&st, STATFLAG_DEFAULT)))
        return std::string();
    std::string name;
    if (st.pwcsName) {
        std::u16string_view wide(reinterpret_cast<const char16_t*>(st.pwcsName));
        if (!hvk::platform::Utf16ToUtf8(wide, name))
            name.clear();
        std::free(st.pwcsName);
    }
    return name;
}

void CFileIStream::GetFileTimes(uint64_t* creation, uint64_t* lastAccess, uint64_t* lastWrite)
{
    for (uint64_t* p : {creation, lastAccess, lastWrite})
        if (p)
            *p = 0;
}

void CFileIStream::RequireStream(const char* site, const char* function) const
{
    if (!m_stream)
        Throw(site, function, kErrInvalidAddress);
}

uint64_t CFileIStream::Seek(int64_t offset, int origin)
{
    return SeekFrom(offset, origin);
}

// A call on the host's stream: no vptr check (see CFileIStream::Attach).
__attribute__((no_sanitize("vptr"))) uint64_t CFileIStream::SeekFrom(int64_t offset, int origin)
{
    RequireStream("M1Q7VZC3K8PW2TX", "IStream::Seek");
    int64_t target = offset;
    if (origin == current) {
        uint64_t now = 0;
        const HRESULT hr = m_stream->Seek(0, STREAM_SEEK_CUR, &now);
        if (hr != S_OK)
            Throw("H4RT8NB2WQ6ZK1E", "IStream::Seek", uint32_t(hr));
        target = int64_t(now) + offset;
    } else if (origin == end) {
        target = int64_t(GetLength()) + offset;
    }
    uint64_t pos = 0;
    const HRESULT hr = m_stream->Seek(target, STREAM_SEEK_SET, &pos);
    if (hr != S_OK)
        Throw("V9JD3XG7LQ5MC2A", "IStream::Seek", uint32_t(hr));
    return pos;
}

// A call on the host's stream: no vptr check (see CFileIStream::Attach).
__attribute__((no_sanitize("vptr"))) uint32_t CFileIStream::Read(void* buffer, uint32_t count)
{
    RequireStream("T6PK2WN9RZ4HX8B", "IStream::Read");
    uint32_t got = 0;
    const HRESULT hr = m_stream->Read(buffer, count, &got);
    if (FAILED(hr))
        Throw("C3ZX8MV1KQ7TN5R", "IStream::Read", uint32_t(hr));
    return got < count ? got : count;
}

uint32_t CFileIStream::ReadExact(void* buffer, uint32_t count)
{
    if (Read(buffer, count) != count)
        Throw("W2NB7RK5XJ9QD4L", "IStream::Read", kErrHandleEof);
    return count;
}

void CFileIStream::SetLength(uint64_t)
{
    Throw("F8KL3TQ6WZ1MV9C", "SetLength", kErrAccessDenied);
}

void CFileIStream::Write(const void*, uint32_t)
{
    Throw("Q5HW9CZ2NR7KB3X", "Write", kErrAccessDenied);
}

void CFileIStream::Close()
{
    m_stream = nullptr;
    m_size = 0;
}
