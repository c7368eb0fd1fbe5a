/*
 * Matches a stored device name against the present devices and keeps the process-wide wave and
 * mixer lists behind one mutex. The getters hand out shared pointers, so a list in use stays alive
 * when another is set.
 */
#include "WaveDevList.h"

#include <mutex>

namespace {

char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix)
{
    if (prefix.size() > text.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (Lower(text[i]) != Lower(prefix[i]))
            return false;
    return true;
}

std::mutex g_listLock;
std::shared_ptr<const IWaveDevList> g_list;
std::shared_ptr<const IMixerDevList> g_mixers;

} // namespace

bool MatchDevName(std::span<const WaveDevInfo> devices, std::string& name)
{
    bool matched = false;
    for (const WaveDevInfo& d : devices)
        if (StartsWithNoCase(d.identity, name)) {
            // The longer name is what the next devices are tested with: "Spk" becomes "Spk A", and
            // a later "Spk A2" then replaces that too.
            name = d.identity;
            matched = true;
        }
    if (matched)
        return true;
    // The roles are swapped here, and an empty display name has to be passed over because it would
    // be the beginning of any name.
    for (const WaveDevInfo& d : devices)
        if (!d.displayName.empty() && StartsWithNoCase(name, d.displayName)) {
            name = d.identity;
            matched = true;
        }
    return matched;
}

void SetWaveDevList(std::shared_ptr<const IWaveDevList> list)
{
    std::lock_guard<std::mutex> g(g_listLock);
    g_list = std::move(list);
}

std::shared_ptr<const IWaveDevList> GetWaveDevList()
{
    std::lock_guard<std::mutex> g(g_listLock);
    return g_list;
}

void SetMixerDevList(std::shared_ptr<const IMixerDevList> list)
{
    std::lock_guard<std::mutex> g(g_listLock);
    g_mixers = std::move(list);
}

std::shared_ptr<const IMixerDevList> GetMixerDevList()
{
    std::lock_guard<std::mutex> g(g_listLock);
    return g_mixers;
}
