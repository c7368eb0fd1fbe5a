/*
 * Guards each operation on the result array with one mutex; Append reads the new index under the
 * same lock as its push, so the index belongs to that very result.
 */
#include "FFindResults.h"

int CFFindResults::Append(const CFFindRes& result)
{
    std::lock_guard<std::mutex> l(m_lock);
    m_arr.push_back(result);
    return int(m_arr.size()) - 1;
}

bool CFFindResults::Get(int index, CFFindRes* out) const
{
    std::lock_guard<std::mutex> l(m_lock);
    if (index < 0 || size_t(index) >= m_arr.size())
        return false;
    *out = m_arr[size_t(index)];
    return true;
}

int CFFindResults::Size() const
{
    std::lock_guard<std::mutex> l(m_lock);
    return int(m_arr.size());
}

void CFFindResults::Clear()
{
    std::lock_guard<std::mutex> l(m_lock);
    m_arr.clear();
}
