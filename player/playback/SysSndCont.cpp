/*
 * Holds a growing text in one heap block, where m_used counts the bytes before the terminating
 * zero. A failed allocation sets a flag that turns later appends into no-ops, while the getters
 * still give a printable text.
 */
#include "SysSndCont.h"

#include <cstring>
#include <new>

namespace {

const char kNoMemory[] = " No enough memory.\r\n";

} // namespace

CSysSndCont::CSysSndCont() : m_text(new (std::nothrow) char[30000])
{
    if (m_text)
        m_text[0] = '\0';
    else
        m_outOfMemory = 1;
}

void CSysSndCont::Reset()
{
    m_used = 0;
    if (m_text)
        m_text[0] = '\0';
    else
        m_outOfMemory = 1;
}

std::unique_ptr<char[]> CSysSndCont::Allocate(int size)
{
    return std::unique_ptr<char[]>(new (std::nothrow) char[static_cast<size_t>(size)]);
}

void CSysSndCont::Append(const std::string& text)
{
    if (m_outOfMemory || !m_text)
        return;
    // The 21 bytes are the 20 characters of kNoMemory and its zero. With 29990 bytes used and 100
    // to add, need is 30111 and the capacity becomes 60000.
    const long long need = static_cast<long long>(m_used) + static_cast<long long>(text.size()) + 21;
    long long cap = m_capacity;
    while (cap < need)
        cap *= 2;
    if (cap != m_capacity) {
        // A capacity beyond the int range counts as a failed growth.
        std::unique_ptr<char[]> bigger = cap <= 0x7FFFFFFF ? Allocate(static_cast<int>(cap)) : nullptr;
        if (!bigger) {
            // This fits because the previous append left 21 bytes free.
            std::memcpy(m_text.get() + m_used, kNoMemory, sizeof kNoMemory);
            m_used += static_cast<int>(sizeof kNoMemory) - 1;
            m_outOfMemory = 1;
            return;
        }
        std::memcpy(bigger.get(), m_text.get(), static_cast<size_t>(m_used) + 1);
        m_text = std::move(bigger);
        m_capacity = static_cast<int>(cap);
    }
    std::memcpy(m_text.get() + m_used, text.data(), text.size());
    m_used += static_cast<int>(text.size());
    m_text[m_used] = '\0';
}

const char* CSysSndCont::GetText() const
{
    return m_text ? m_text.get() : kNoMemory;
}

int CSysSndCont::GetLength() const
{
    // The length of kNoMemory, which GetText returns in this case.
    return m_text ? m_used : 20;
}
