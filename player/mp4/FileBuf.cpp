/*
 * Serves file reads at arbitrary offsets from one heap block that mirrors a contiguous stretch of
 * the file, and passes writes through to it. GetReadPtr drives the read side: Grow makes room,
 * Refill moves the window while reusing overlapping bytes, and Fill does the seek and read. Attach
 * must come before any read or write. A failed refill leaves the window empty, so half-moved bytes
 * are not served later.
 */
#include "FileBuf.h"

#include "MuError.h"
#include "PosixFile.h"
#include "Win32Error.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

CFileBuf::~CFileBuf()
{
    std::free(m_block);
}

void CFileBuf::Attach(IFileMuPltf* file, int32_t minRead)
{
    std::free(m_block);
    m_block = nullptr;
    m_file = file;
    m_minRead = minRead;
    m_start = 0;
    m_capacity = 0;
    m_valid = 0;
}

std::string CFileBuf::FileName() const
{
    return m_file ? m_file->GetFileName() : std::string();
}

// Growing keeps the window's bytes, since realloc copies them, so Refill can still reuse them. The
// 16 extra bytes are not counted as capacity: 4096 asked allocates 4112 and records 4096. On
// failure the old block stays owned and only the window is emptied.
bool CFileBuf::Grow(int32_t len, ErPr_ERR_DESCR* d)
{
    if (len <= m_capacity)
        return true;
    const size_t want = size_t(len) + 16;
    auto* block = static_cast<uint8_t*>(std::realloc(m_block, want));
    if (!block) {
        m_valid = 0;
        char arg[24];
        std::snprintf(arg, sizeof arg, "%zu", want);
        return MU_FAIL(d, MU_NO_MEMORY, "realloc", arg);
    }
    m_block = block;
    m_capacity = len;
    return true;
}

// A short read succeeds; the caller must look at got to notice the end of the file.
bool CFileBuf::Fill(int64_t at, int32_t count, uint8_t* into, int32_t* got, ErPr_ERR_DESCR* d)
{
    *got = 0;
    if (count <= 0)
        return true;
    if (!m_file->SeekFromBegin(at, d))
        return false;
    const uint32_t n = m_file->Read(into, count, d);
    if (MuHasError(d))
        return false;
    *got = int32_t(n);
    return true;
}

// Chooses what to keep of the old window and reads the rest; the window then starts at or
// before a.
bool CFileBuf::Refill(int64_t a, int32_t b, int32_t len, ErPr_ERR_DESCR* d)
{
    const int64_t oldStart = m_start;
    const int64_t oldEnd = m_start + m_valid;
    const int32_t oldValid = m_valid;
    // Emptied first, because the moves below disturb the block before the read that may fail.
    m_valid = 0;
    int32_t got = 0;
    if (oldValid > 0 && a >= oldStart && a < oldEnd && a + b > oldEnd) {
        // Forwards: keep the window's bytes from a on, read behind them.
        const auto kept = int32_t(oldEnd - a);
        std::memmove(m_block, m_block + (a - oldStart), size_t(kept));
        // With a full window of 4096 bytes at 0 and a minimum of 4096, a request for 200 at 4000
        // keeps 96 bytes and reads 4000 more at 4096, just filling the block.
        const int32_t want = std::min(std::max(m_minRead, len - kept), m_capacity - kept);
        if (!Fill(oldEnd, want, m_block + kept, &got, d))
            return false;
        m_start = a;
        m_valid = kept + got;
        return true;
    }
    if (oldValid > 0 && a < oldStart && a + b > oldStart && a + b <= oldEnd) {
        // Backwards: read only the gap in front of the old bytes.
        const int64_t newStart = std::max<int64_t>(0, a - (len - b) / 2);
        const int64_t gap = oldStart - newStart;
        if (gap <= len) {
            const int32_t moved = std::min(oldValid, int32_t(m_capacity - gap));
            std::memmove(m_block + gap, m_block, size_t(moved));
            if (!Fill(newStart, int32_t(gap), m_block, &got, d))
                return false;
            m_start = newStart;
            // After a short gap read the old bytes would lie behind a hole, so only the bytes just
            // read count.
            m_valid = got == gap ? int32_t(gap) + moved : got;
            return true;
        }
        a = newStart;
    }
    if (!Fill(a, len, m_block, &got, d))
        return false;
    m_start = a;
    m_valid = got;
    return true;
}

// Asking for at least the minimum read makes a small request load its neighbours too.
const uint8_t* CFileBuf::GetReadPtr(int64_t offset, int32_t count, ErPr_ERR_DESCR* d, int32_t* available)
{
    if (offset < 0 || count < 0) {
        MU_FAIL(d, hvk::platform::kErrInvalidParameter, "CFileBuf::GetReadPtr", FileName().c_str());
        return nullptr;
    }
    const int32_t len = std::max(count, m_minRead);
    if (!Grow(len, d))
        return nullptr;
    const bool inside = m_valid > 0 && offset >= m_start && offset + count <= m_start + m_valid;
    if (!inside && !Refill(offset, count, len, d)) {
        m_valid = 0;
        return nullptr;
    }
    // If the file ends at 1020, a request for 8 bytes at 1016 has 4: the caller gets 4 in
    // available, or an end-of-file error without it.
    const int64_t have = std::clamp<int64_t>(m_start + m_valid - offset, 0, count);
    if (available)
        *available = int32_t(have);
    else if (have < count) {
        MU_FAIL(d, MU_END_OF_FILE, "<ReadEOF>", FileName().c_str());
        return nullptr;
    }
    return m_block + (offset - m_start);
}

// All or nothing: dest is untouched unless the whole count could be read.
bool CFileBuf::Read(void* dest, int64_t offset, int32_t count, ErPr_ERR_DESCR* d)
{
    const uint8_t* p = GetReadPtr(offset, count, d);
    if (!p)
        return false;
    std::memcpy(dest, p, size_t(count));
    return true;
}

bool CFileBuf::Write(const void* data, int64_t offset, uint32_t count, ErPr_ERR_DESCR* d)
{
    m_valid = 0;
    if (offset >= 0 && !m_file->SeekFromBegin(offset, d))
        return false;
    const auto* p = static_cast<const uint8_t*>(data);
    uint32_t done = 0;
    while (done < count) {
        // Pieces of at most 1 GiB keep the length within int32_t; they follow one another at the
        // file position without another seek.
        const auto piece = int32_t(std::min<uint32_t>(count - done, 1u << 30));
        const uint32_t n = m_file->Write(p + done, piece, d);
        if (MuHasError(d))
            return false;
        done += n;
        if (n < uint32_t(piece))
            return MU_FAIL(d, MU_E_FAIL, "<WriteLess>", FileName().c_str());
    }
    return true;
}

bool CFileBuf::AppendFrom(CFileBuf& src, int64_t offset, uint64_t count, ErPr_ERR_DESCR* d)
{
    m_valid = 0;
    const int in = src.m_file->Descriptor();
    const int out = m_file->Descriptor();
    if (in >= 0 && out >= 0) {
        uint64_t copied = 0;
        const uint32_t err = hvk::platform::CopyFileRange(in, uint64_t(offset), out, count, &copied);
        // A copy that ends early without an error means the source ran out of bytes.
        if (err == 0 && copied < count)
            return MU_FAIL(d, MU_END_OF_FILE, "<ReadEOF>", src.FileName().c_str());
        if (err == 0)
            return true;
        // Only a "not supported" answer falls through to the copy by pieces; other errors end the
        // call.
        if (err != hvk::platform::kErrNotSupported)
            return MU_FAIL(d, err, "CopyFileRange", FileName().c_str());
    }
    constexpr uint64_t kPiece = 65536;
    // 150000 bytes go as 65536, 65536 and 18928. The offset of -1 makes each piece land behind the
    // previous one.
    for (uint64_t done = 0; done < count;) {
        const auto piece = uint32_t(std::min(count - done, kPiece));
        const uint8_t* p = src.GetReadPtr(offset + int64_t(done), int32_t(piece), d);
        if (!p || !Write(p, -1, piece, d))
            return false;
        done += piece;
    }
    return true;
}
