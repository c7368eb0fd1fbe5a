/*
 * Text returns a copy made under the lock, so the reader can use it while appends go on.
 */
#include "FFindTrace.h"

void CFFindTrace::Append(const std::string& text)
{
    std::lock_guard<std::mutex> l(m_lock);
    m_text += text;
}

std::string CFFindTrace::Text() const
{
    std::lock_guard<std::mutex> l(m_lock);
    return m_text;
}

void CFFindTrace::Clear()
{
    std::lock_guard<std::mutex> l(m_lock);
    m_text.clear();
}
