/*
 * Presents a recording in its state before a broken write, without changing the file. Seek moves a
 * position of its own, and Read serves it from the file below the journal's place and from the
 * saved bytes above it. The old length, not the file's real one, bounds reads and seeks from the
 * end. Changes to an open file throw a COneErrInfo that the catcher must delete.
 */
#include "HvkJournalFile.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr int kErrAccessDenied = 5;
constexpr int kErrSeek = 131;
constexpr int kErrHandleEof = 38;
} // namespace

void CHvkJournalFile::Refuse(const char* site) const
{
    auto* e = new COneErrInfo();
    e->SetError(site, kErrAccessDenied, nullptr, HvkJournalPath(m_file.GetFilePath()).c_str());
    throw e;
}

bool CHvkJournalFile::Open(const std::string& path, uint32_t flags, COneErrInfo* err)
{
    if ((flags & modeAccessMask) != modeRead) {
        if (err)
            err->SetError("P8KQ2ZW5XT0MJRB", kErrAccessDenied, nullptr, HvkJournalPath(path).c_str());
        return false;
    }
    // The object may be opened again, so the position starts over.
    m_pos = 0;
    return m_file.Open(path, flags, err);
}

uint64_t CHvkJournalFile::Seek(int64_t offset, int origin)
{
    if (!IsOpen())
        return 0;
    const int64_t base = origin == current ? int64_t(m_pos) : origin == end ? int64_t(m_img.oldLen) : 0;
    int64_t to = 0;
    // A place past the end is allowed, and Read returns 0 there; only a negative or overflowing
    // one throws, with the position unchanged.
    if (__builtin_add_overflow(base, offset, &to) || to < 0) {
        auto* e = new COneErrInfo();
        e->SetError("Z2WQ7KT4XM1JRNB", kErrSeek, nullptr, m_file.GetFilePath().c_str());
        throw e;
    }
    m_pos = uint64_t(to);
    return m_pos;
}

void CHvkJournalFile::SetLength(uint64_t)
{
    if (IsOpen())
        Refuse("4KWQ9ZT1XM6JRNB");
}

void CHvkJournalFile::Write(const void*, uint32_t)
{
    if (IsOpen())
        Refuse("7TQZ3WK8XM0JRNB");
}

uint32_t CHvkJournalFile::Read(void* buffer, uint32_t count)
{
    if (!IsOpen() || m_pos >= m_img.oldLen)
        return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    // With from 1000 and old length 1500, 200 bytes at 900 are 100 from the file and 100 saved
    // ones; at 1400 just 100 are left.
    const uint64_t want = std::min<uint64_t>(count, m_img.oldLen - m_pos);
    uint64_t got = 0;
    if (m_pos < m_img.from) {
        // The part before the journal's place is the file's own.
        const uint32_t n = uint32_t(std::min<uint64_t>(want, m_img.from - m_pos));
        m_file.Seek(int64_t(m_pos), IMPfFile::begin);
        got = m_file.Read(out, n);
        m_pos += got;
        // A short file read ends here, as saved bytes put after it would stand at the wrong place.
        if (got < n)
            return uint32_t(got);
    }
    if (got < want) {
        // m_pos is at or past from by now, so the difference cannot wrap.
        const uint64_t at = m_pos - m_img.from, n = want - got;
        std::memcpy(out + got, m_img.bytes.data() + at, size_t(n));
        m_pos += n;
        got += n;
    }
    return uint32_t(got);
}

uint32_t CHvkJournalFile::ReadExact(void* buffer, uint32_t count)
{
    const uint32_t got = Read(buffer, count);
    // The position has already moved by the bytes that were read when this throws.
    if (got != count) {
        auto* e = new COneErrInfo();
        e->SetError("K9ZQ4WT2XM7JRNB", kErrHandleEof, nullptr, m_file.GetFilePath().c_str());
        throw e;
    }
    return got;
}
