/*
 * Queues bytes in two areas so that data never wraps inside one. Write fills the read area and
 * continues in the other; Read copies from any offset without removing anything; Consume moves the
 * read position and swaps the areas when one is used up. Each area has the full capacity, but both
 * together never hold more than one capacity.
 */
#include "DualAreaBuf.h"

#include <algorithm>
#include <cstring>

void CDualAreaBuf::Alloc(uint32_t capacity)
{
    m_cap = capacity;
    m_area[0].assign(capacity, 0);
    m_area[1].assign(capacity, 0);
    Reset();
}

void CDualAreaBuf::Reset()
{
    m_readArea = 0;
    m_readPos = 0;
    m_count[0] = m_count[1] = 0;
}

void CDualAreaBuf::Free()
{
    m_area[0] = {};
    m_area[1] = {};
    m_cap = 0;
    Reset();
}

uint32_t CDualAreaBuf::GetHeld() const
{
    // Only the read area can have a consumed part at its front.
    return m_count[m_readArea] - m_readPos + m_count[1 - m_readArea];
}

void CDualAreaBuf::Write(const uint8_t* data, uint32_t len)
{
    if (!m_cap)
        return;
    // Bytes beyond the free room are dropped.
    len = std::min(len, m_cap - GetHeld());
    auto put = [&](int area, uint32_t n) {
        uint8_t* d = m_area[area].data() + m_count[area];
        if (data) {
            std::memcpy(d, data, n);
            data += n;
        } else {
            std::memset(d, 0, n);
        }
        m_count[area] += n;
    };
    const int r = m_readArea, o = 1 - r;
    // Once the other area holds data, new bytes must go there, or they would be read too early.
    // With capacity 100, 90 bytes in the read area and 30 of them consumed, writing 40 puts 10
    // here and 30 in the other.
    if (m_count[o] == 0) {
        const uint32_t n = std::min(len, m_cap - m_count[r]);
        put(r, n);
        len -= n;
    }
    if (len)
        put(o, std::min(len, m_cap - m_count[o]));
}

uint32_t CDualAreaBuf::Read(uint8_t* dst, uint32_t offset, uint32_t len) const
{
    const int r = m_readArea, o = 1 - r;
    const uint32_t first = m_count[r] - m_readPos;
    uint32_t done = 0;
    if (offset < first) {
        const uint32_t n = std::min(len, first - offset);
        std::memcpy(dst, m_area[r].data() + m_readPos + offset, n);
        done = n;
        // Makes off2 zero, so the copy goes on at the start of the other area.
        offset = first;
    }
    if (done < len) {
        const uint32_t off2 = offset - first;
        if (off2 < m_count[o]) {
            const uint32_t n = std::min(len - done, m_count[o] - off2);
            std::memcpy(dst + done, m_area[o].data() + off2, n);
            done += n;
        }
    }
    return done;
}

void CDualAreaBuf::Consume(uint32_t len)
{
    while (len) {
        const int r = m_readArea;
        const uint32_t avail = m_count[r] - m_readPos;
        // Happens after a Consume of more than was held: the read area stayed used up, and later
        // data went to the other one.
        if (avail == 0) {
            if (m_count[1 - r] == 0)
                return;
            m_count[r] = 0;
            m_readPos = 0;
            m_readArea = 1 - r;
            continue;
        }
        const uint32_t n = std::min(len, avail);
        m_readPos += n;
        len -= n;
        if (m_readPos == m_count[r] && m_count[1 - r] > 0) {
            m_count[r] = 0;
            m_readPos = 0;
            m_readArea = 1 - r;
        }
    }
    if (GetHeld() == 0)
        Reset();
}
