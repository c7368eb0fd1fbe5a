/*
 * Keeps a file's content in a byte vector behind the file interface. Reads, writes and seeks share
 * one position, and writing past the end grows the vector up to 4 GiB. The constructors give a
 * file that is already open; on a closed one, reads and writes move nothing. Failures are thrown
 * as a heap-allocated COneErrInfo that the catcher deletes, except in Open, which returns false.
 * Nonzero m_failOpen and m_failRead force such failures.
 */
#include "MemFile.h"

#include "OneErrInfo.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {
// The most a vector-backed file may grow to.
constexpr uint64_t kMaxSize = uint64_t(1) << 32;
} // namespace

CHvkMemFile::CHvkMemFile(std::vector<uint8_t> bytes, std::string path)
    : m_bytes(std::move(bytes)), m_path(std::move(path)), m_open(true)
{ }

CHvkMemFile::CHvkMemFile(const uint8_t* bytes, size_t size, std::string path)
    : m_bytes(bytes, bytes + size), m_path(std::move(path)), m_open(true)
{ }

void CHvkMemFile::Throw(const char* site, uint32_t code, const std::string& arg) const
{
    auto* e = new COneErrInfo();
    e->SetError(site, int(code), nullptr, arg.c_str());
    throw e;
}

bool CHvkMemFile::Open(const std::string& path, uint32_t flags, COneErrInfo* err)
{
    if (m_failOpen) {
        if (err)
            err->SetError("8LGJB5Z7CEDUNKS", int(m_failOpen), nullptr, path.c_str());
        return false;
    }
    m_path = path;
    // Without modeCreate the old bytes stay, even under a new path.
    if ((flags & modeCreate) && !(flags & modeNoTruncate))
        m_bytes.clear();
    m_pos = 0;
    m_open = true;
    return true;
}

std::string CHvkMemFile::GetFileName() const
{
    if (!m_open)
        return {};
    size_t p = m_path.find_last_of("/\\");
    return p == std::string::npos ? m_path : m_path.substr(p + 1);
}

std::string CHvkMemFile::GetFilePath() const
{
    return m_open ? m_path : std::string();
}

void CHvkMemFile::GetFileTimes(uint64_t* creation, uint64_t* lastAccess, uint64_t* lastWrite)
{
    if (creation)
        *creation = 0;
    if (lastAccess)
        *lastAccess = 0;
    if (lastWrite)
        *lastWrite = 0;
}

uint64_t CHvkMemFile::Seek(int64_t offset, int origin)
{
    if (!m_open)
        return 0;
    int64_t base = origin == current ? int64_t(m_pos) : origin == end ? int64_t(m_bytes.size()) : 0;
    int64_t to;
    // The check comes before m_pos changes. A position past the end is allowed: Read returns 0
    // there and Write fills the gap with zeros.
    if (__builtin_add_overflow(base, offset, &to) || to < 0)
        Throw("UJLSROMCWLY8VNB", 131, m_path);
    m_pos = uint64_t(to);
    return m_pos;
}

void CHvkMemFile::SetLength(uint64_t length)
{
    if (!m_open)
        return;
    if (length > kMaxSize)
        Throw("0FCTCIONM7D1X50", 112, m_path);
    // Growth adds zero bytes, and the position moves to the new end.
    m_bytes.resize(size_t(length));
    m_pos = length;
}

uint32_t CHvkMemFile::Read(void* buffer, uint32_t count)
{
    if (!m_open || count == 0)
        return 0;
    ++m_reads;
    if (m_failRead)
        Throw("K47AZIZ1XRE2PUL", m_failRead, m_path);
    if (m_pos >= m_bytes.size())
        return 0;
    uint64_t n = std::min<uint64_t>(count, m_bytes.size() - m_pos);
    std::memcpy(buffer, m_bytes.data() + m_pos, size_t(n));
    m_pos += n;
    return uint32_t(n);
}

uint32_t CHvkMemFile::ReadExact(void* buffer, uint32_t count)
{
    uint32_t n = Read(buffer, count);
    // On a short read the position has already moved past the bytes obtained.
    if (n != count)
        Throw("128F7PYG71YHASD", 38, "file=[" + m_path + "] read=" + std::to_string(count) + "/" + std::to_string(n));
    return n;
}

void CHvkMemFile::Write(const void* buffer, uint32_t count)
{
    if (!m_open || count == 0)
        return;
    // Seek keeps m_pos within the signed 64-bit range, so adding a 32-bit count cannot wrap.
    uint64_t endPos = m_pos + count;
    if (endPos > kMaxSize)
        Throw("XMOE9V6GNITE4G1", 112, m_path);
    if (endPos > m_bytes.size())
        m_bytes.resize(size_t(endPos));
    std::memcpy(m_bytes.data() + m_pos, buffer, count);
    m_pos = endPos;
}

// No lock is recorded, so two requests for the same range never conflict.
bool CHvkMemFile::LockRange(uint64_t, uint64_t, int32_t)
{
    return m_open;
}

void CHvkMemFile::UnlockRange(uint64_t, uint64_t) { }
