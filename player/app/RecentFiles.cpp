/*
 * Keeps the recent paths in memory and moves them to and from numbered profile values. Init has to
 * come before ReadList, because the size starts at 0 and bounds both reading and writing. Add and
 * Remove change only the memory; WriteList stores the result.
 */
#include "RecentFiles.h"

#include "AppProfile.h"
#include "STLHelper.h"

#include <algorithm>

void CRecentFileList::Init(int size, int displayLen)
{
    m_size = std::clamp(size, 0, kMaxSize);
    m_displayLen = std::max(displayLen, 0);
    if (GetSize() > m_size)
        m_files.resize(static_cast<size_t>(m_size));
}

// Reading stops at the first empty value, so entries behind a gap are not loaded.
void CRecentFileList::ReadList()
{
    m_files.clear();
    for (int i = 0; i < m_size; ++i) {
        std::string f = CAppProfile::GetProfileString(kSection, FormatStr("File%d", i + 1), "");
        if (f.empty())
            break;
        m_files.push_back(std::move(f));
    }
}

// Every slot up to the size is written. With size 4 and two files, File3 and File4 get empty
// texts, which replace entries that have since left the list.
void CRecentFileList::WriteList() const
{
    for (int i = 0; i < m_size; ++i)
        CAppProfile::WriteProfileString(kSection, FormatStr("File%d", i + 1), Get(i));
}

std::string CRecentFileList::Get(int index) const
{
    return index >= 0 && index < GetSize() ? m_files[static_cast<size_t>(index)] : std::string();
}

void CRecentFileList::Add(const std::string& path)
{
    if (path.empty() || m_size == 0)
        return;
    const auto same
        = std::find_if(m_files.begin(), m_files.end(), [&](const std::string& f) { return EqualsNoCase(f, path); });
    if (same != m_files.end())
        m_files.erase(same);
    m_files.insert(m_files.begin(), path);
    if (GetSize() > m_size)
        m_files.resize(static_cast<size_t>(m_size));
}

void CRecentFileList::Remove(int index)
{
    if (index >= 0 && index < GetSize())
        m_files.erase(m_files.begin() + index);
}

std::string CRecentFileList::GetDisplayName(int index) const
{
    std::string f = Get(index);
    if (f.empty())
        return f;
    const size_t len = static_cast<size_t>(m_displayLen);
    if (len > 5 && f.size() > len) {
        // Both ends of the path stay readable; the middle gives way.
        const size_t tail = (len - 3) / 2;
        f = f.substr(0, len - 3 - tail) + "..." + f.substr(f.size() - tail);
    }
    return FormatStr("&%d ", index + 1) + f;
}
