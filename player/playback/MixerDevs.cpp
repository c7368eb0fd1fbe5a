/*
 * Holds the list of mixers and answers lookups in it by index, id or name. A new fill replaces the
 * whole list, so an index found before it may no longer fit. Searches run from the front and give
 * -1 on a miss, or an empty name.
 */
#include "MixerDevs.h"

#include "MessError.h"
#include "STLHelper.h"

void CMixerDevs::Init()
{
    InitFrom(hvk::platform::MixerCards());
}

void CMixerDevs::InitFrom(const std::vector<hvk::platform::MixerCardInfo>& cards)
{
    m_devs.clear();
    g_MessErr.Prot(FormatStr("INITMIXERS: cnt=%d", static_cast<int>(cards.size())));
    for (const auto& c : cards) {
        m_devs.push_back({c.name, c.id});
        g_MessErr.Prot(FormatStr("INITMIXERS: add(%d, [%s])", c.id, c.name.c_str()));
    }
}

int CMixerDevs::FindById(int mixerId) const
{
    for (size_t i = 0; i < m_devs.size(); ++i)
        if (m_devs[i].mixerId == mixerId)
            return static_cast<int>(i);
    return -1;
}

std::string CMixerDevs::GetName(int index) const
{
    return index >= 0 && index < GetCount() ? m_devs[static_cast<size_t>(index)].name : std::string();
}

// A missing id arrives at GetName as -1, which its range check turns into an empty name.
std::string CMixerDevs::GetNameById(int mixerId) const
{
    return GetName(FindById(mixerId));
}

int CMixerDevs::FindByName(const std::string& name) const
{
    for (size_t i = 0; i < m_devs.size(); ++i)
        if (m_devs[i].name == name)
            return static_cast<int>(i);
    return -1;
}

int CMixerDevs::FindIdByName(const std::string& name) const
{
    const int i = FindByName(name);
    return i < 0 ? -1 : m_devs[static_cast<size_t>(i)].mixerId;
}
