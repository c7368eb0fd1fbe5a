/*
 * Keeps a whole file as one byte vector with a single position that reads and writes share and
 * move on. The three seeks only work out a target and leave the check and the move to SeekTo.
 */
#include "MemFileMuPltf.h"

#include "MuError.h"
#include "StdClasses2.h"
#include "Win32Error.h"

#include <algorithm>
#include <cstring>
#include <new>

uint32_t CMemFileMuPltf::Read(void* buffer, int32_t count, ErPr_ERR_DESCR* d)
{
    if (count < 0)
        return MU_FAIL(d, hvk::platform::kErrInvalidParameter, "ReadFile", m_name.c_str());
    // At or past the end nothing is left and the read succeeds with 0 bytes; with 10 bytes held
    // and the position at 8, asking for 5 gives 2.
    const uint64_t left = m_pos < m_data.size() ? m_data.size() - m_pos : 0;
    const auto n = size_t(std::min<uint64_t>(left, uint64_t(count)));
    if (n)
        std::memcpy(buffer, m_data.data() + m_pos, n);
    m_pos += n;
    ErPr_ClearErrDescr(d);
    return uint32_t(n);
}

uint32_t CMemFileMuPltf::Write(const void* buffer, int32_t count, ErPr_ERR_DESCR* d)
{
    if (count < 0)
        return MU_FAIL(d, hvk::platform::kErrInvalidParameter, "WriteFile", m_name.c_str());
    try {
        // Only a write that passes the end grows the data, and resize fills a gap with zeros: 4
        // bytes written at 14 into 10 give 18, with zeros at 10 to 13.
        if (m_pos + uint64_t(count) > m_data.size())
            m_data.resize(size_t(m_pos + uint64_t(count)));
    } catch (const std::bad_alloc&) {
        return MU_FAIL(d, MU_NO_MEMORY, "WriteFile", m_name.c_str());
    }
    if (count)
        std::memcpy(m_data.data() + m_pos, buffer, size_t(count));
    m_pos += uint64_t(count);
    ErPr_ClearErrDescr(d);
    return uint32_t(count);
}

bool CMemFileMuPltf::SetLength(uint64_t length, ErPr_ERR_DESCR* d)
{
    try {
        m_data.resize(size_t(length));
    } catch (const std::bad_alloc&) {
        return MU_FAIL(d, MU_NO_MEMORY, "SetEndOfFile", m_name.c_str());
    }
    // The position moves to the new end, so a write that follows appends.
    m_pos = length;
    return true;
}

int64_t CMemFileMuPltf::GetFileSize(ErPr_ERR_DESCR* d)
{
    ErPr_ClearErrDescr(d);
    return int64_t(m_data.size());
}

int64_t CMemFileMuPltf::GetPosition(ErPr_ERR_DESCR* d)
{
    ErPr_ClearErrDescr(d);
    return int64_t(m_pos);
}

bool CMemFileMuPltf::SeekTo(int64_t pos, ErPr_ERR_DESCR* d)
{
    if (pos < 0)
        return MU_FAIL(d, 131u, "SetFilePointerEx", m_name.c_str());
    // A position past the end is accepted; the data grows only when something is written there.
    m_pos = uint64_t(pos);
    return true;
}

bool CMemFileMuPltf::SeekFromBegin(int64_t distance, ErPr_ERR_DESCR* d)
{
    return SeekTo(distance, d);
}

bool CMemFileMuPltf::SeekFromCurrent(int64_t distance, ErPr_ERR_DESCR* d)
{
    return SeekTo(int64_t(m_pos) + distance, d);
}

bool CMemFileMuPltf::SeekFromEnd(int64_t distance, ErPr_ERR_DESCR* d)
{
    return SeekTo(int64_t(m_data.size()) + distance, d);
}
