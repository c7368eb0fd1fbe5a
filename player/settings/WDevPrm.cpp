/*
 * Compares and filters the wave and mixer device settings of a scheme and converts them to and
 * from a key value. The stored form keeps the device names and the UseMDev number, with the scheme
 * id as the entry's name. Device ids are not stored; reading looks them up again by name in the
 * lists passed in.
 */
#include "WDevPrm.h"

#include "RegValue.h"
#include "WaveDevList.h"

#include <climits>

bool CWDevPrm::IsEqual(const CWDevPrm* o, bool withScheme) const
{
    if (!o)
        return false;
    return m_wDevName == o->m_wDevName && m_wDevId == o->m_wDevId && m_mDevName == o->m_mDevName
        && m_mDevId == o->m_mDevId && m_useMDev == o->m_useMDev && (!withScheme || m_schemeId == o->m_schemeId);
}

// Treats q as a filter in which -1 or an empty name means any. Mixer fields play no part.
bool CWDevPrm::Matches(const CWDevPrm& q) const
{
    if (q.m_schemeId != -1 && q.m_schemeId != m_schemeId)
        return false;
    if (!q.m_wDevName.empty() && q.m_wDevName != m_wDevName)
        return false;
    return q.m_wDevId == -1 || q.m_wDevId == m_wDevId;
}

std::unique_ptr<CRegValue> CWDevPrm::ToRegValue() const
{
    // A local node is enough, because the key value built from it holds its own copy.
    CRegNode node;
    node.Add(std::make_unique<CRegValue>("WDevName", m_wDevName.c_str()));
    node.Add(std::make_unique<CRegValue>("MDevName", m_mDevName.c_str()));
    node.Add(std::make_unique<CRegValue>("UseMDev", static_cast<int32_t>(m_useMDev)));
    return std::make_unique<CRegValue>(std::to_string(m_schemeId).c_str(), node);
}

void CWDevPrm::FromRegValue(const CRegValue* entry, const IWaveDevList* waves, const IMixerDevList* mixers)
{
    // Resetting first means an unusable entry leaves defaults, not the previous settings.
    Reset();
    if (!entry || entry->GetKind() != kRegKindKey || !entry->GetNode(0))
        return;
    m_schemeId = LeadingInt(entry->GetName());
    CRegNode* node = entry->GetNode(0);
    if (const CRegValue* v = node->Find("WDevName"); v && v->GetStr(0)) {
        m_wDevName = v->GetStr(0);
        m_wDevId = waves ? waves->FindIdByName(m_wDevName) : -1;
    }
    if (const CRegValue* v = node->Find("MDevName"); v && v->GetStr(0)) {
        m_mDevName = v->GetStr(0);
        m_mDevId = mixers ? mixers->FindIdByName(m_mDevName) : -1;
    }
    // GetInt gives 0 for another kind, so the check keeps such a value from replacing the default.
    if (const CRegValue* v = node->Find("UseMDev"); v && v->GetKind() == kRegKindInt)
        m_useMDev = v->GetInt(0);
}

std::string CWDevPrm::Text() const
{
    std::string t = "SchemID=" + std::to_string(m_schemeId) + " WDev=" + std::to_string(m_wDevId) + ",[" + m_wDevName
        + "] UseMDev=" + std::to_string(m_useMDev);
    if (m_useMDev)
        t += " MDev=" + std::to_string(m_mDevId) + ",[" + m_mDevName + "]";
    return t;
}

int LeadingInt(const char* text)
{
    if (!text)
        return 0;
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    bool neg = false;
    if (*p == '+' || *p == '-')
        neg = *p++ == '-';
    long long v = 0;
    // Digits stop being added once v reaches INT_MAX, so long long cannot overflow; "99999999999"
    // stops at 9999999999 and is clamped to 2147483647 below.
    for (; *p >= '0' && *p <= '9'; ++p)
        if (v < INT_MAX)
            v = v * 10 + (*p - '0');
    v = neg ? -v : v;
    return static_cast<int>(v > INT_MAX ? INT_MAX : (v < INT_MIN ? INT_MIN : v));
}
