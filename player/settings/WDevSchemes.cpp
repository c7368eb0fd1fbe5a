/*
 * Looks up, stores, checks and removes the device choices of one direction in the active profile.
 * FindEntry does the search, loading each entry against the present device lists; Load, Store,
 * IsStoredValid and Remove build on it, and CheckPrm chains them into one pass. These calls nest
 * while the options' lock is held, so that lock must stay recursive. With null options nothing is
 * found or written.
 */
#include "WDevSchemes.h"

#include "OptProf.h"
#include "RegValue.h"
#include "WaveDevList.h"

#include <mutex>

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

} // namespace

CRegNode* CWDevSchemes::GetSchemeKey()
{
    return m_options ? m_options->GetProfKey(GetKeyName()) : nullptr;
}

void CWDevSchemes::SetDevLists(std::shared_ptr<const IWaveDevList> waves, std::shared_ptr<const IMixerDevList> mixers)
{
    m_waves = std::move(waves);
    m_mixers = std::move(mixers);
}

// Only direction 0 falls back to the process-wide list, which holds output devices; for recording
// without a list of its own the result is null.
std::shared_ptr<const IWaveDevList> CWDevSchemes::Waves() const
{
    if (m_waves || m_direction != 0)
        return m_waves;
    return GetWaveDevList();
}

std::shared_ptr<const IMixerDevList> CWDevSchemes::Mixers() const
{
    return m_mixers ? m_mixers : GetMixerDevList();
}

// The first matching key wins. The lock taken here ends with the call, so a caller that goes on to
// use the entry holds the lock itself, as Load and Remove do.
CRegValue* CWDevSchemes::FindEntry(const CWDevPrm& query)
{
    if (!m_options)
        return nullptr;
    Guard g(m_options->Lock());
    CRegNode* key = GetSchemeKey();
    if (!key)
        return nullptr;
    const auto waves = Waves();
    const auto mixers = Mixers();
    for (RegValueLink* l = key->GetFirst(); l; l = l->next) {
        CWDevPrm loaded;
        loaded.FromRegValue(l->value, waves.get(), mixers.get());
        if (l->value->GetKind() == kRegKindKey && loaded.Matches(query))
            return l->value;
    }
    return nullptr;
}

// prm is query and result in one: a hit overwrites it, a miss leaves it as it was.
bool CWDevSchemes::Load(CWDevPrm& prm)
{
    if (!m_options)
        return false;
    Guard g(m_options->Lock());
    CRegValue* found = FindEntry(prm);
    if (!found)
        return false;
    prm.FromRegValue(found, Waves().get(), Mixers().get());
    return true;
}

// One above the highest number in use, with gaps left alone: names 0, 1 and 5 give 6, an empty key
// gives 0.
int CWDevSchemes::NextId()
{
    if (!m_options)
        return 0;
    Guard g(m_options->Lock());
    CRegNode* key = GetSchemeKey();
    int next = 0;
    for (RegValueLink* l = key ? key->GetFirst() : nullptr; l; l = l->next) {
        const int id = LeadingInt(l->value->GetName());
        if (id >= next)
            next = id + 1;
    }
    return next;
}

int CWDevSchemes::Store(CWDevPrm& prm)
{
    if (!m_options)
        return -1;
    Guard g(m_options->Lock());
    // Load would overwrite prm, so the search runs on a copy and only the scheme id is taken over.
    // The lock spans the search and the Add, so two stores cannot pick the same new number.
    CWDevPrm copy = prm;
    prm.m_schemeId = Load(copy) ? copy.m_schemeId : NextId();
    if (CRegNode* key = GetSchemeKey())
        key->Add(prm.ToRegValue());
    return prm.m_schemeId;
}

bool CWDevSchemes::IsStoredValid(const CWDevPrm& prm)
{
    CWDevPrm copy = prm;
    if (!Load(copy) || copy.m_wDevId == -1)
        return false;
    if (!copy.m_useMDev)
        return true;
    const auto mixers = Mixers();
    return mixers && mixers->FindIdByName(copy.m_mDevName) != -1;
}

void CWDevSchemes::Remove(const CWDevPrm& prm)
{
    if (!m_options)
        return;
    Guard g(m_options->Lock());
    if (CRegValue* entry = FindEntry(prm))
        GetSchemeKey()->RemoveValue(entry, 1);
}

void CWDevSchemes::RemoveAll()
{
    if (!m_options)
        return;
    Guard g(m_options->Lock());
    if (CRegNode* key = GetSchemeKey())
        key->Clear();
}

bool CWDevSchemes::Complete(CWDevPrm& prm)
{
    if (prm.m_wDevName.empty() && prm.m_wDevId == -1)
        return false;
    const auto waves = Waves();
    const auto mixers = Mixers();
    if (prm.m_wDevName.empty())
        prm.m_wDevName = waves ? waves->GetDevNameById(prm.m_wDevId) : std::string();
    if (prm.m_wDevId == -1)
        prm.m_wDevId = waves ? waves->FindIdByName(prm.m_wDevName) : -1;
    // The wave id must be settled before this, since the mixer is found through it. Mixer fields
    // passed in are replaced.
    prm.m_mDevId = waves ? waves->GetMixerId(prm.m_wDevId) : -1;
    prm.m_mDevName = mixers ? mixers->GetNameById(prm.m_mDevId) : std::string();
    prm.m_useMDev = prm.m_mDevId != -1 ? 1 : 0;
    return true;
}

// 1. Output only: the id from the name, or the plain name from the id; without either, the
//    default device (name cleared). 2. A valid stored entry is the answer as it stands.
// 3. An entry that is no longer valid is removed. 4. The choice is completed from the lists.
// 5. With store it is written under its old or a new scheme id.
void CWDevSchemes::CheckPrm(CWDevPrm& prm, bool store)
{
    if (m_direction == 0) {
        const auto waves = Waves();
        if (prm.m_wDevId == -1)
            prm.m_wDevId = waves ? waves->FindIdByName(prm.m_wDevName) : -1;
        else
            prm.m_wDevName = waves ? waves->GetDevNameById(prm.m_wDevId) : std::string();
        if (prm.m_wDevId == -1 || prm.m_wDevName.empty()) {
            prm.m_wDevId = waves ? waves->GetDefaultDev() : -1;
            // An empty name matches any entry, so the search below goes by the default device's
            // id; Complete fills the name in later.
            prm.m_wDevName.clear();
        }
    }
    if (!m_options)
        return;
    Guard g(m_options->Lock());
    if (Load(prm)) {
        if (IsStoredValid(prm))
            return;
        Remove(prm);
    }
    Complete(prm);
    if (store)
        Store(prm);
}
